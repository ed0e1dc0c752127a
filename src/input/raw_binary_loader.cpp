#include "input/raw_binary_loader.h"

#include "input/input_file_reading.h"

namespace vorlix {

LoadResult LoadRawBinary(const InputOnce& input, std::uint32_t base) {
  const std::string& path = input.path;
  if (base >= kFlashAddressEnd) return BeyondFlashError(path, base);
  const auto room = static_cast<std::size_t>(kFlashAddressEnd - base);
  std::string bytes;
  if (!ReadInputUpTo(input, room, bytes)) return BeyondFlashError(path, kFlashAddressEnd);
  if (bytes.empty()) return MakeInputError(path, "the file is empty");

  std::size_t kept = bytes.size();
  while (kept > 0 && static_cast<std::uint8_t>(bytes[kept - 1]) == 0xFF) --kept;
  if (kept == 0) return MakeInputError(path, "the file holds only erased flash (0xFF bytes)");
  // The image ends at an even address (a whole word); the 0xFF that fills
  // the word is one of the file's own when it has one.
  if ((base + kept) % 2 != 0 && kept < bytes.size()) ++kept;

  InputContents loaded;
  loaded.Append(base, reinterpret_cast<const std::uint8_t*>(bytes.data()), kept);
  loaded.erasedBytesLeftOut = static_cast<std::uint32_t>(bytes.size() - kept);
  return loaded;
}

}  // namespace vorlix
