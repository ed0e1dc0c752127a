#pragma once

// The flash image and its marker bytes, one marker byte per flash byte.

#include <cstdint>
#include <cstring>

#include "common/large_memory.h"
#include "engine/dialect.h"

namespace vorlix {

enum MarkerBit : std::uint8_t {
  mkInBlock = 0x01,     // byte of a constant block: written as data
  mkBlockStart = 0x02,  // first byte of a constant block
  mkBlockEnd = 0x04,    // last byte of a constant block
  mkQuickDW = 0x10,     // low byte of a quick data word
  mkTarget = 0x20,      // a code label is wanted here
  mkUserLabel = 0x40,   // a user label names this address
};

// Both buffers of one run: imageEnd + 3 bytes each. Markers start at 0 and
// the three flash bytes past the image read 0xFF.
class FlashImage {
 public:
  // Allocates for an (even) imageEnd, dropping earlier buffers. False when
  // memory runs out or imageEnd is negative.
  bool Allocate(std::int32_t imageEnd) noexcept;
  // Takes a flash buffer of imageEnd + 3 bytes (its last three erased) and
  // allocates the markers beside it. False when memory runs out; the
  // buffer is then dropped.
  bool Adopt(LargeBuffer flash, std::int32_t imageEnd) noexcept;
  void Free() noexcept;
  bool allocated() const { return flash_ != nullptr; }

  std::uint8_t* flash() { return flash_.get(); }
  std::uint8_t* markers() { return markers_.get(); }
  const std::uint8_t* flash() const { return flash_.get(); }
  const std::uint8_t* markers() const { return markers_.get(); }
  std::int64_t size() const { return size_; }  // imageEnd + 3

 private:
  LargeBuffer flash_;
  LargeBuffer markers_;
  std::int64_t size_ = 0;
};

// Whether any of the n markers from m has one of `bits`.
inline bool AnyMarked(const std::uint8_t* m, std::int64_t n, std::uint8_t bits) {
  std::uint8_t any = 0;
  for (std::int64_t i = 0; i < n; ++i) any |= m[i];
  return (any & bits) != 0;
}

// True when none of the eight marker bytes from `m` on has `bit` set: most
// of an image has none of the rarer bits, and scans pass over it eight
// bytes at a time.
inline bool NoneMarked(const std::uint8_t* m, std::uint8_t bit) {
  std::uint64_t bytes;
  std::memcpy(&bytes, m, sizeof bytes);
  return (bytes & (0x0101010101010101ull * bit)) == 0;
}

// True when each of the eight marker bytes from `m` on has `bit` set (the
// inside of a constant block).
inline bool AllMarked(const std::uint8_t* m, std::uint8_t bit) {
  std::uint64_t bytes;
  std::memcpy(&bytes, m, sizeof bytes);
  const std::uint64_t mask = 0x0101010101010101ull * bit;
  return (bytes & mask) == mask;
}

// Adapts the block bits to the dialect over bytes 0..imageEnd (markers hold
// imageEnd + 3 bytes). Only Atmel versus the rest matters. The three bytes
// past the image lose their block bits, so every block ends inside it.
void NormaliseMarkers(std::uint8_t* markers, std::int32_t imageEnd, Dialect dialect);

struct DataRun {
  int count = 0;           // bytes of the next data line, 0..8
  bool beginOfBlock = false;
  bool endOfBlock = false;
};

// The next data line of a constant block at byte p: at most `most` bytes.
DataRun DataRunLength(const std::uint8_t* markers, std::int32_t p, int most = 8);

}  // namespace vorlix
