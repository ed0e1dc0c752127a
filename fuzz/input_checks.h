#pragma once

// What every loader's result must hold, whatever the input.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "input/input_contents.h"
#include "scratch_file.h"

namespace vorlix::fuzzing {

// A load gives data inside the largest flash, or an error message that
// names the file. Copying the data into an image stays inside it.
inline void CheckLoadResult(const LoadResult& result) {
  if (!result) {
    const std::string text = result.error().InputText();
    Check(text.size() > 4 && text.front() == '"' && text.back() == '.');
    return;
  }
  const InputContents& loaded = result.value();
  Check(!loaded.Empty());
  for (const ImageSegment& segment : loaded.segments) {
    Check(segment.address <= kFlashAddressEnd && segment.bytes.size() <= kFlashAddressEnd - segment.address);
  }
  Check(loaded.Start() < loaded.End() && loaded.End() <= kFlashAddressEnd);
  Check((loaded.badChecksums == 0) == (loaded.firstBadChecksumLine == 0));
  // An image cut short takes what fits (a large one would slow the fuzzer).
  const std::uint32_t size = std::min<std::uint32_t>(loaded.End(), 1u << 16);
  std::vector<std::uint8_t> image(size, 0xFF);
  loaded.CopyInto(image.data(), size);
}

}  // namespace vorlix::fuzzing
