#pragma once

// The input seam: where a flash image comes from. One call turns an input
// (a file, or bytes already read from standard input) into the flash image
// and its bounds, or into an error with the message for the user. It reads
// Intel HEX, Motorola S-records, AVR ELF files and raw binaries.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/error.h"
#include "common/large_memory.h"
#include "input/input_contents.h"
#include "input/input_format.h"

namespace vorlix {

struct InputSource {
  InputSource() = default;
  InputSource(std::string path, std::optional<std::string> bytes = std::nullopt)  // NOLINT: a path is a source
      : path(std::move(path)), bytes(std::move(bytes)) {}

  // Names the input: in messages, in the listing's header, and as the base
  // name of the definition files beside it.
  std::string path;
  // The input's bytes when they were read already (standard input, or a
  // FIFO held for a re-run); without them `path` is read, once: a pipe or
  // a FIFO is held in memory (at most kLargestTextFile bytes).
  std::optional<std::string> bytes;
  // The input's format; without it the input tells (DetectFormat).
  std::optional<InputFormat> format;
  // The byte address of a raw binary's first byte.
  std::uint32_t base = 0;
};

// The flash image of an input, and what the input states beyond the bytes.
struct LoadedInput {
  // imageEnd + 3 bytes: the input's data, 0xFF where it wrote nothing.
  LargeBuffer flash;
  std::int32_t imageStart = 0;  // lowest byte address written
  std::int32_t imageEnd = 0;    // one past the highest, made even
  InputFormat format = InputFormat::IntelHex;
  InputFacts facts;
};

// Reads the input. Errors: BadInput for input without readable bounds
// (Intel HEX: " is no intel hex."; the other formats name what is wrong
// and where) and for input of no known format, BrokenInput (" is no intel
// hex.") for a hex record that breaks while the data is read, OutOfBounds
// for data beyond the largest AVR flash (refused before anything is
// allocated), OutOfMemory when the image does not fit, File when the input
// cannot be read.
Result<LoadedInput> LoadInput(const InputSource& source);

// A flash image of imageEnd + 3 bytes, erased (0xFF); null when memory runs
// out or imageEnd is negative.
LargeBuffer ErasedFlash(std::int32_t imageEnd) noexcept;

}  // namespace vorlix
