// Loads any input as a raw flash dump, its base taken from the first three
// bytes. The image must be the file's bytes from the base on up to the
// erased run at the end, which is counted, or an error.

#include <cstdint>
#include <cstring>

#include "input/raw_binary_loader.h"
#include "input_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vorlix::fuzzing::Check;
  if (size < 3) return 0;
  const std::uint32_t base = (data[0] | data[1] << 8 | data[2] << 16) & 0x7FFFFF;
  data += 3;
  size -= 3;
  static vorlix::fuzzing::ScratchFile input;
  input.Write(data, size);
  const vorlix::LoadResult result = vorlix::LoadRawBinary(vorlix::InputOnce{input.path(), false, {}}, base);
  vorlix::fuzzing::CheckLoadResult(result);
  if (!result) return 0;
  const vorlix::InputContents* loaded = &result.value();
  Check(loaded->segments.size() == 1 && loaded->segments[0].address == base && !loaded->entry);
  const auto& kept = loaded->segments[0].bytes;
  Check(kept.size() + loaded->erasedBytesLeftOut == size);
  Check(std::memcmp(kept.data(), data, kept.size()) == 0);
  for (std::size_t i = kept.size(); i < size; ++i) Check(data[i] == 0xFF);
  // Only the byte that completes the last word may be erased flash.
  Check(kept.back() != 0xFF || ((base + kept.size()) % 2 == 0 && kept.size() >= 2 && kept[kept.size() - 2] != 0xFF));
  return 0;
}
