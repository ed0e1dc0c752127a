#pragma once

// Motorola S-record files: S1, S2 and S3 data records (16, 24 and 32-bit
// addresses), the S0 header and the S5/S6 counts (passed over), and the
// S7, S8 or S9 start address, which ends the records like the end of the
// file. Blank lines are passed over. A wrong checksum does not stop the
// reading: such records are counted, with the line of the first.

#include <string>

#include "common/text_file.h"
#include "input/input_contents.h"

namespace vorlix {

// Loads the input; bad records give an InputError naming the line. Throws
// FileError when the file cannot be read.
LoadResult LoadSRecords(const InputOnce& input);

// True when the line looks like an S-record (an "S" and a record digit).
bool LooksLikeSRecord(std::string_view line);

}  // namespace vorlix
