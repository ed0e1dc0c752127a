#include "engine/disassembly_run.h"

#include <algorithm>
#include <climits>

namespace vorlix {

namespace {

constexpr std::int32_t kLowestSramStart = 0x60;

// Flash size of a run: the configured size, but never smaller than the
// image (the smallest of the MCU sizes 1KB .. 8192KB that holds it, and
// beyond those the next power of two).
std::int64_t RunFlashSize(const RunDefinitions& definitions, std::int32_t imageEnd) {
  const std::int64_t configured = definitions.flashSize;
  if (configured >= imageEnd) return configured;
  std::int64_t size = 1024;
  while (size < imageEnd) size *= 2;
  return size;
}

}  // namespace

std::int32_t RunImageEnd(std::int32_t imageEnd) {
  if (imageEnd < 0) return 0;
  return static_cast<std::int32_t>(std::min<std::int64_t>((std::int64_t{imageEnd} + 1) & ~std::int64_t{1}, INT32_MAX - 1));
}

RunFrame MakeRunFrame(const ImageView& image, int dialect, const RunDefinitions& definitions) {
  RunFrame frame;
  frame.image = image;
  const std::int32_t end = frame.image.imageEnd = RunImageEnd(image.imageEnd);
  frame.dialect = NormalisedDialect(dialect);
  frame.definitions = &definitions;
  frame.flashSize = RunFlashSize(definitions, end);
  frame.sramStart = std::max(definitions.sramStart, kLowestSramStart);
  frame.ioLast = std::int64_t{frame.sramStart} - 33;
  return frame;
}

}  // namespace vorlix
