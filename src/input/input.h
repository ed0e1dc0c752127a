#pragma once

// The input seam: where a flash image comes from. One call turns an input
// (a file, or bytes already read from standard input) into the flash image
// and its bounds, or into an error with the message for the user. Intel
// HEX is the format it reads; further formats plug in behind LoadInput.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/error.h"

namespace vorlix {

struct InputSource {
  // Names the input: in messages, in the listing's header, and as the base
  // name of the definition files beside it.
  std::string path;
  // The input's bytes when they were read already (standard input, or a
  // FIFO held for a re-run); without them `path` is read, once: a pipe or
  // a FIFO is held in memory (at most kLargestTextFile bytes).
  std::optional<std::string> bytes;
};

// The flash image of an input. Facts a format knows beyond the bytes (an
// entry address, symbols, warnings) join this value as fields of their own.
struct LoadedInput {
  // imageEnd + 3 bytes: the input's data, 0xFF where it wrote nothing.
  std::unique_ptr<std::uint8_t[]> flash;
  std::int32_t imageStart = 0;  // lowest byte address written
  std::int32_t imageEnd = 0;    // one past the highest, made even
};

// Reads the input. Errors: BadInput (" is no intel hex.") for input
// without readable bounds, BrokenInput (the same text) for a record that
// breaks while the data is read, OutOfBounds for data beyond the largest
// AVR flash (refused before anything is allocated), OutOfMemory when the
// image does not fit, File when the input cannot be read.
Result<LoadedInput> LoadInput(const InputSource& source);

// A flash image of imageEnd + 3 bytes, erased (0xFF); null when memory runs
// out or imageEnd is negative.
std::unique_ptr<std::uint8_t[]> ErasedFlash(std::int32_t imageEnd) noexcept;

}  // namespace vorlix
