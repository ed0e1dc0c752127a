#pragma once

// Raw binary flash dumps (as avrdude's "-U flash:r:dump.bin:r" writes
// them): the file's bytes are the flash from a base address on. The run of
// erased flash (0xFF) at the end of a dump is left out of the image, all
// but one byte where the image would otherwise end at an odd address, and
// counted.

#include <cstdint>
#include <string>

#include "common/text_file.h"
#include "input/input_contents.h"

namespace vorlix {

// Loads the input with its first byte at byte address `base`. An empty file,
// one of erased flash only, and data past the largest flash give an
// InputError. Throws FileError when the file cannot be read.
LoadResult LoadRawBinary(const InputOnce& input, std::uint32_t base);

}  // namespace vorlix
