// Reads any input as a hex file the way the open workflow does: measure,
// allocate the image, fill. The sanitizer catches writes outside the buffer;
// the checks below catch writes into the three bytes past the image and data
// outside the measured bounds.

#include <cstdint>
#include <string>

#include "engine/flash_image.h"
#include "hexfile/intel_hex_reader.h"
#include "scratch_file.h"

namespace {

using vorlix::fuzzing::Check;

// Largest image the target fills; larger ones are filled into a buffer of
// this size, which the reader must refuse without writing past it.
constexpr std::int32_t kLargestFill = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vorlix::fuzzing::ScratchFile input;
  input.Write(data, size);
  std::int32_t start = 0;
  std::int32_t end = 0;
  vorlix::ReadHexFile(input.path(), nullptr, start, end, true);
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

  const std::uint8_t* flash = image.flash();
  for (std::int32_t i = fillEnd; i < fillEnd + 3; ++i) Check(flash[i] == 0xFF);
  if (filled != 0) {
    // Data lies inside the measured bounds; the rest is erased flash.
    for (std::int32_t i = 0; i < start; ++i) Check(flash[i] == 0xFF);
    for (std::int32_t i = end; i < fillEnd; ++i) Check(flash[i] == 0xFF);
  }
  return 0;
}
