#pragma once

// Inputs whose cost grows with what a file says rather than with its
// image: many tiny records, and many ELF objects against many user blocks.

#include <cstddef>
#include <string>

namespace vorlix {

// Writes the same sequence of 1-byte data records twice: as Motorola S1
// records to `srecFile` (`fileBytes` of them, about) and as Intel HEX
// records to `hexFile`. The records walk the 64 KiB that S1 addresses
// reach again and again, so later records overwrite earlier ones and the
// image is 64 KiB. Throws FileError.
void WriteOneByteRecords(const std::string& srecFile, const std::string& hexFile, std::size_t fileBytes);

// Seconds that joining `objects` flash objects of an input to `blocks`
// user constant blocks takes (AddInputDefinitions), every object checked
// against the blocks.
double InputObjectsAgainstUserBlocks(std::size_t objects, std::size_t blocks);

}  // namespace vorlix
