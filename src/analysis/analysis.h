#pragma once

// Automatic analysis of a flash image: code found by following the flow
// from the entry points, the rest told apart as data and classified
// (strings, tables, code pointer tables, erased flash, the initialiser of
// RAM variables), and who calls or jumps to each code entry.
//
//   flow.h                 recursive traversal, computed jumps and calls
//   register_state.h       registers along a path (Z for icall, ijmp, lpm)
//   data_classification.h  what the unreached bytes are
//   analysis_definitions.h the results as entries of the definition lists

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/large_memory.h"

namespace vorlix::analysis {

// What is known of the MCU. Without it, the vector table is the leading
// run of jmp/rjmp words and every instruction counts as present.
struct McuFacts {
  bool known = false;
  unsigned vectorSize = 0;   // bytes per slot
  unsigned vectorCount = 0;  // slots, reset included
  bool hasJmp = true;        // jmp, call
  bool hasElpm = true;       // elpm
  bool hasEijmp = true;      // eijmp, eicall
};

// Bytes first..last (inclusive) that the user's definitions say are data.
struct ByteRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

struct AnalysisInput {
  const std::uint8_t* flash = nullptr;    // imageEnd + 3 bytes
  // What the user's definitions say is data, which the analysis leaves as
  // it is: their constant blocks, and their quick data words (byte
  // addresses, two bytes each).
  LargeVector<ByteRange> userBlocks;
  std::vector<std::int64_t> userWords;
  std::int32_t imageStart = 0;
  std::int32_t imageEnd = 0;              // even
  std::int64_t flashSize = 8192;          // bytes, a power of two
  std::vector<std::int64_t> entries;      // byte addresses known to be code (input entry, user code labels)
  McuFacts mcu;
  // Set by another thread to end the analysis soon: Analyse then throws
  // Cancelled. None: it runs to its end.
  const std::atomic<bool>* cancel = nullptr;
  mutable std::uint32_t cancelTicks = 0;  // calls of CheckCancel so far
};

struct Cancelled {};

// The long loops' look at `cancel`: one in every 4096 calls reads the flag.
inline void CheckCancel(const AnalysisInput& in) {
  if ((++in.cancelTicks & 4095u) == 0 && in.cancel != nullptr && in.cancel->load(std::memory_order_relaxed)) {
    throw Cancelled{};
  }
}

enum class BlockKind : std::uint8_t { String, Table, CodePointers, Erased, DataInitialiser };

// The title a block of a kind carries in the constant block list.
std::string_view KindTitle(BlockKind kind);

struct DataBlock {
  std::int64_t first = 0;  // byte addresses, inclusive
  std::int64_t last = 0;
  BlockKind kind = BlockKind::Table;
};

enum class ReferenceKind : std::uint8_t { Call, Jump };

struct Reference {
  std::int32_t from = 0;  // byte address of the instruction
  std::int32_t to = 0;    // byte address of the code entry
  ReferenceKind kind = ReferenceKind::Jump;
};

// Why a code entry was found.
enum class EntryKind : std::uint8_t { Root, Function, Case };

struct CodeEntry {
  std::int64_t address = 0;  // byte address
  EntryKind kind = EntryKind::Function;
  bool doubtful = false;     // a path from here met a word that is no instruction of the MCU
};

// Per byte of the image.
enum ByteClass : std::uint8_t { kUnknown = 0, kCode = 1, kData = 2, kUserData = 3 };

struct AnalysisResult {
  LargeVector<std::uint8_t> bytes;     // ByteClass, indexed by byte address [0, imageEnd)
  LargeVector<DataBlock> blocks;       // ascending, disjoint
  std::vector<std::int64_t> quickWords;  // byte addresses of single data words between code
  LargeVector<CodeEntry> entries;      // ascending by address
  LargeVector<Reference> references;   // ascending by target, then source
};

AnalysisResult Analyse(const AnalysisInput& input);

}  // namespace vorlix::analysis
