#include "engine/flash_image.h"

#include "common/large_memory.h"

#include <cstring>

namespace vorlix {

namespace {

constexpr std::int64_t kTailBytes = 3;
constexpr std::uint8_t kBlockBits = mkInBlock | mkBlockStart | mkBlockEnd;

LargeBuffer ZeroMarkers(std::size_t bytes) noexcept {
  LargeBuffer markers = NewLargeBuffer(bytes);
  if (!markers) return markers;
  std::memset(markers.get(), 0, bytes);
  return markers;
}

}  // namespace

bool FlashImage::Allocate(std::int32_t imageEnd) noexcept {
  Free();
  if (imageEnd < 0) return false;
  const std::int64_t size = std::int64_t{imageEnd} + kTailBytes;
  const auto bytes = static_cast<std::size_t>(size);
  LargeBuffer flash = NewLargeBuffer(bytes);
  if (!flash) return false;
  LargeBuffer markers = ZeroMarkers(bytes);
  if (!markers) return false;
  // Flash the reader never covers reads as erased flash.
  std::memset(flash.get() + imageEnd, 0xFF, kTailBytes);
  flash_ = std::move(flash);
  markers_ = std::move(markers);
  size_ = size;
  return true;
}

bool FlashImage::Adopt(LargeBuffer flash, std::int32_t imageEnd) noexcept {
  Free();
  if (imageEnd < 0 || !flash) return false;
  const std::int64_t size = std::int64_t{imageEnd} + kTailBytes;
  LargeBuffer markers = ZeroMarkers(static_cast<std::size_t>(size));
  if (!markers) return false;
  flash_ = std::move(flash);
  markers_ = std::move(markers);
  size_ = size;
  return true;
}

void FlashImage::Free() noexcept {
  flash_.reset();
  markers_.reset();
  size_ = 0;
}

void NormaliseMarkers(std::uint8_t* markers, std::int32_t imageEnd, Dialect dialect) {
  if (markers == nullptr || imageEnd < 0) return;
  const std::int64_t n = imageEnd;
  const bool atmel = NormalisedDialect(dialect) == dialectAtmel;

  // Which bits any byte holds: an image without blocks is done after this.
  std::uint64_t anyEight = 0;
  std::int64_t cleared = 0;
  for (; cleared + 8 <= n; cleared += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, markers + cleared, sizeof eight);
    eight &= ~(0x0101010101010101ull * mkBlockEnd);
    std::memcpy(markers + cleared, &eight, sizeof eight);
    anyEight |= eight;
  }
  std::uint8_t any = 0;
  for (int shift = 0; shift < 64; shift += 8) any |= static_cast<std::uint8_t>(anyEight >> shift);
  for (std::int64_t i = cleared; i < n; ++i) {
    markers[i] &= static_cast<std::uint8_t>(~mkBlockEnd);
    any |= markers[i];
  }
  // The three bytes past the image never belong to a block, so every block
  // ends inside the image and a data run never walks past the buffer.
  for (std::int64_t i = n; i < n + kTailBytes; ++i) {
    markers[i] &= static_cast<std::uint8_t>(~kBlockBits);
  }
  // The first word of flash never belongs to a constant block.
  if (n > 1) {
    markers[0] &= static_cast<std::uint8_t>(~kBlockBits);
    markers[1] &= static_cast<std::uint8_t>(~kBlockBits);
  }
  if (!(any & mkInBlock)) return;

  // Block starts move down to even addresses; a user label there moves along.
  for (std::int64_t i = 2; i < n; ++i) {
    // Nothing happens outside blocks, nor inside one (no start, and the
    // byte before in the block too).
    if (i + 8 <= n && (NoneMarked(markers + i, mkInBlock) ||
                       ((markers[i - 1] & mkInBlock) && AllMarked(markers + i, mkInBlock) &&
                        NoneMarked(markers + i, mkBlockStart)))) {
      i += 7;
      continue;
    }
    std::uint8_t& cur = markers[i];
    std::uint8_t& prev = markers[i - 1];
    if (!(cur & mkInBlock) || i % 2 == 0) continue;
    const bool beginsBlock = !(prev & mkInBlock);
    const bool startAfterBlock = !beginsBlock && (cur & mkBlockStart) && atmel;
    if (!beginsBlock && !startAfterBlock) continue;
    const bool label = (cur & mkUserLabel) || (beginsBlock && (prev & mkUserLabel));
    cur &= static_cast<std::uint8_t>(~(mkBlockStart | mkUserLabel));
    prev |= mkInBlock | mkBlockStart;
    if (label) prev |= mkUserLabel;
  }

  // Block ends: before a block that follows another one, and at the last byte
  // of every run; the Atmel dialect ends blocks at odd addresses.
  for (std::int64_t i = 2; i <= n; ++i) {
    // Nothing happens at byte i unless byte i - 1 belongs to a block, nor
    // inside a block where no other one starts.
    if (i + 8 <= n && (NoneMarked(markers + i - 1, mkInBlock) ||
                       (AllMarked(markers + i, mkInBlock) && NoneMarked(markers + i, mkBlockStart)))) {
      i += 7;
      continue;
    }
    std::uint8_t& cur = markers[i];
    std::uint8_t& prev = markers[i - 1];
    if (cur & mkInBlock) {
      if ((cur & mkBlockStart) && (prev & mkInBlock)) prev |= mkBlockEnd;
    } else if (prev & mkInBlock) {
      if (atmel && i % 2 == 1) {
        cur |= mkInBlock | mkBlockEnd;
      } else {
        prev |= mkBlockEnd;
      }
    }
  }
}

DataRun DataRunLength(const std::uint8_t* markers, std::int32_t p, int most) {
  const int kMaxLine = most;
  DataRun run;
  const std::uint8_t* at = markers + p;
  if (at[0] & mkBlockStart) {
    run.count = 1;
    run.beginOfBlock = true;
  }
  while (run.count < kMaxLine && (at[run.count] & kBlockBits)) {
    const std::uint8_t bits = at[run.count];
    if (bits & mkBlockStart) {
      // Another block starts here.
      run.endOfBlock = true;
      run.count -= 1;
      break;
    }
    run.count += 1;
    if (bits & mkBlockEnd) {
      run.endOfBlock = true;
      break;
    }
  }
  return run;
}

}  // namespace vorlix
