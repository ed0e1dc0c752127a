#pragma once

// What the bytes that no path reaches are: zero-terminated strings, runs of
// erased flash (0xFF), tables of code addresses, other byte and word tables,
// and the blocks the flow already knows (the RAM initialiser, tables that a
// computed jump reads). Places that code reads with lpm/elpm or loads into a
// register pair start a block of their own.

#include <cstdint>
#include <vector>

#include "analysis/analysis.h"

namespace vorlix::analysis {

struct ClassificationInput {
  const std::uint8_t* flash = nullptr;
  std::int32_t imageStart = 0;
  std::int32_t imageEnd = 0;
  std::int64_t vectorEnd = 0;                      // code pointers point at or above it
  const LargeVector<std::uint8_t>* bytes = nullptr;  // ByteClass per byte
  // Where a code pointer may point, a bit per word (bit a % 64 of element
  // a / 64 for word address a): an instruction that code enters (a code
  // entry, or where a jump or call leads) begins there.
  const LargeVector<std::uint64_t>* targets = nullptr;
  std::vector<DataBlock> known;                    // found by the flow
  std::vector<std::int64_t> splits;                // byte addresses that begin a block
};

struct Classification {
  LargeVector<DataBlock> blocks;         // ascending, disjoint
  std::vector<std::int64_t> quickWords;  // byte addresses
};

// A zero-terminated string of at least two printable characters starting at
// `p` and ending before `end`: its length with the zero, or 0.
std::int64_t StringLength(const std::uint8_t* flash, std::int64_t p, std::int64_t end);

Classification ClassifyData(const ClassificationInput& input);

}  // namespace vorlix::analysis
