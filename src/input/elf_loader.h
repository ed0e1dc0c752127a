#pragma once

// ELF files as avr-gcc links them. The image is the flash part of the
// loadable segments: the code and, at its load address, the image of the
// initialised data that the start-up code copies into RAM. EEPROM, fuse,
// lock and signature contents lie outside the flash address range and are
// left out. Typed symbols become InputSymbols: functions and objects in
// flash, and objects in data memory (addresses counted from the start of
// data memory).

#include <string>

#include "common/text_file.h"
#include "input/input_contents.h"

namespace vorlix {

// Flash addresses of an AVR ELF file lie below this; data memory starts
// here, and EEPROM at kElfEepromStart.
inline constexpr std::uint32_t kElfDataStart = 0x800000;
inline constexpr std::uint32_t kElfEepromStart = 0x810000;

// Loads a linked AVR program. Another machine, an object file that is not
// linked, and damaged headers give an InputError. Throws FileError when
// the file cannot be read.
LoadResult LoadElf(const InputOnce& input);

// True when the bytes begin with the ELF magic number.
bool HasElfMagic(std::string_view bytes);

}  // namespace vorlix
