#pragma once

// Intel HEX reader, the first format of the input seam: measures a hex
// file (lowest and one past the highest byte address written) and fills a
// flash image from it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/large_memory.h"

namespace vorlix {

inline constexpr std::int32_t kNoImageStart = 2147483647;

// The largest flash of any AVR the MCU settings offer (8192KB). Data at or
// beyond it cannot be flash, and an image that reached it would cost memory
// out of all proportion to the file.
inline constexpr std::int64_t kLargestFlashBytes = std::int64_t{8192} * 1024;

// What a read found besides the image bounds.
struct HexReadResult {
  // Data lies at or beyond kLargestFlashBytes, first at `address`; the read
  // stopped there, with imageEnd 0.
  bool beyondFlash = false;
  std::int64_t address = 0;
  // The start address of the last start record (type 3: segment times 16
  // plus offset; type 5: the linear address), when there was one.
  std::optional<std::int64_t> entry;
  // Fill mode only: records whose checksum is wrong or does not read, and
  // the 1-based line of the first of them. Their data is used all the same.
  int badChecksums = 0;
  int firstBadChecksumLine = 0;
};

// 0..15 for a hex digit of either case, -1 for anything else.
int HexDigitValue(char c);

// Reads the byte whose two hex digits stand at the 1-based `position` of
// `line`. Fails (-1, position unchanged) when fewer than three characters
// remain from the position on, or on a non-digit; else advances by 2.
int ReadHexByte(std::string_view line, int& position);

// Record types 0 (data), 1 (end), 2 and 4 (segment and linear bases), 3
// and 5 (start addresses: they never change the image). A base or start
// record of another length is passed over.
//
// Measure mode (`measure` true): buffer untouched (may be null); sets
// imageStart / imageEnd to the bounds of the data (kNoImageStart / 0 when
// there is none). Fill mode: imageEnd bytes of the buffer become 0xFF, then
// the data is stored. Malformed input sets imageEnd to 0; so does data at or
// beyond kLargestFlashBytes (the result says where) and, when filling, data
// past the buffer. Throws FileError when the file cannot be read.
HexReadResult ReadHexFile(const std::string& fileName, std::uint8_t* buffer,
                          std::int32_t& imageStart, std::int32_t& imageEnd, bool measure);

// The same for hex text already in memory (an input that can be read only
// once, such as a pipe).
HexReadResult ReadHexText(std::string_view text, std::uint8_t* buffer, std::int32_t& imageStart,
                          std::int32_t& imageEnd, bool measure);

// A hex input read in one pass: what the measure and the fill above find
// together, with the buffer the fill needs made as the data comes.
struct HexImage {
  enum class Status {
    ok,
    noBounds,     // measuring fails: malformed records, no data, or data beyond
                  // the largest flash (result.beyondFlash says so)
    broken,       // the bounds read, but a record's data does not
    outOfMemory,  // no room for the flash
  };
  Status status = Status::noBounds;
  HexReadResult result;
  // The flash by byte address: the data on erased flash (0xFF), erased at
  // least kHexTailBytes bytes past imageEnd. Null unless status is ok.
  LargeBuffer flash;
  std::int32_t imageStart = kNoImageStart;
  std::int32_t imageEnd = 0;
};

inline constexpr std::int64_t kHexTailBytes = 4;

// The hex file or text read once. Throws FileError when the file cannot be
// read.
HexImage LoadHexFile(const std::string& fileName);
HexImage LoadHexText(std::string_view text);

}  // namespace vorlix
