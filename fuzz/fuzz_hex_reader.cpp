// Reads any input as a hex file the way the open workflow does: measure,
// allocate the image, fill. The sanitizer catches writes outside the buffer;
// the checks below catch writes into the three bytes past the image, data
// outside the measured bounds, and lines split otherwise than by a plain
// loop over the whole text.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/flash_image.h"
#include "input/intel_hex_reader.h"
#include "plain_lines.h"
#include "scratch_file.h"

namespace {

using vorlix::fuzzing::Check;
using vorlix::fuzzing::PlainLines;

// Largest image the target fills; larger ones are filled into a buffer of
// this size, which the reader must refuse without writing past it.
constexpr std::int32_t kLargestFill = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vorlix::fuzzing::ScratchFile input;
  input.Write(data, size);
  std::int32_t start = 0;
  std::int32_t end = 0;
  const vorlix::HexReadResult measured = vorlix::ReadHexFile(input.path(), nullptr, start, end, true);
  Check(end <= vorlix::kLargestFlashBytes);
  Check(!measured.beyondFlash || (end == 0 && measured.address >= vorlix::kLargestFlashBytes));
  // The same text held in memory (a pipe read once) reads alike.
  std::int32_t heldStart = 0;
  std::int32_t heldEnd = 0;
  const vorlix::HexReadResult held = vorlix::ReadHexText(
      std::string_view(reinterpret_cast<const char*>(data), size), nullptr, heldStart, heldEnd, true);
  Check(heldStart == start && heldEnd == end);
  Check(held.beyondFlash == measured.beyondFlash && held.address == measured.address);
  static vorlix::fuzzing::ScratchFile plain;
  plain.Write(PlainLines(std::string_view(reinterpret_cast<const char*>(data), size)));
  std::int32_t plainStart = 0;
  std::int32_t plainEnd = 0;
  vorlix::ReadHexFile(plain.path(), nullptr, plainStart, plainEnd, true);
  Check(plainStart == start && plainEnd == end);
  if (end == 0) return 0;
  Check(start >= 0 && start < end);

  const std::int32_t evenEnd = end + (end & 1);
  const std::int32_t fillEnd = evenEnd <= kLargestFill ? evenEnd : kLargestFill;
  vorlix::FlashImage image;
  Check(image.Allocate(fillEnd));
  std::int32_t fillStart = start;
  std::int32_t filled = fillEnd;
  vorlix::ReadHexFile(input.path(), image.flash(), fillStart, filled, false);
  Check(fillStart == start);
  Check(filled == 0 || filled == fillEnd);
  Check(filled == 0 || fillEnd == evenEnd);  // a cut buffer cannot take the data

  vorlix::FlashImage plainImage;
  Check(plainImage.Allocate(fillEnd));
  std::int32_t plainFilled = fillEnd;
  vorlix::ReadHexFile(plain.path(), plainImage.flash(), plainStart, plainFilled, false);
  Check(plainFilled == filled);
  Check(filled == 0 || std::memcmp(plainImage.flash(), image.flash(), static_cast<std::size_t>(fillEnd)) == 0);

  const std::uint8_t* flash = image.flash();
  for (std::int32_t i = fillEnd; i < fillEnd + 3; ++i) Check(flash[i] == 0xFF);
  if (filled != 0) {
    // Data lies inside the measured bounds; the rest is erased flash.
    for (std::int32_t i = 0; i < start; ++i) Check(flash[i] == 0xFF);
    for (std::int32_t i = end; i < fillEnd; ++i) Check(flash[i] == 0xFF);
  }
  return 0;
}
