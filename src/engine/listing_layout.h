#pragma once

// The listing layout: the header, the define lines of what the collection
// found in use, the code section (block notes, label lines, readability
// groups around the lines the instruction printer forms), the labels
// without a line of their own and the RAM section.

#include <cstdint>

#include "engine/disassembly_run.h"
#include "engine/listing_writer.h"
#include "engine/settings.h"
#include "engine/target_collection.h"

namespace vorlix {

// How the print step may use the machine. Whatever they say, the listing
// is the same byte for byte.
struct PrintOptions {
  // A code section of at least `chunksFrom` bytes is formed in chunks of
  // about `chunkBytes` on two threads (where the machine has two cores),
  // and written in order; 0: in one part.
  std::int64_t chunksFrom = std::int64_t{512} << 10;
  std::int64_t chunkBytes = std::int64_t{16} << 10;
  // The chunks start at every `chunkBytes` exactly, not at a place where
  // the lines are sure to meet (tests: the lines then often do not meet).
  bool exactChunks = false;
};

// How the code section was formed.
struct ChunkReport {
  int chunks = 0;         // 0: in one part
  int startsMet = 0;      // chunk starts where the lines met; after the first
                          // that they missed, the rest is formed in one part
};

// The print step of a run: the whole listing into `out` (not flushed). The
// markers are made even for the dialect first. An empty image prints
// nothing.
ChunkReport PrintListing(const RunFrame& frame, const UsageTables& usage, const ListingHeader& header,
                         const ReadabilitySettings& settings, ListingWriter& out, const PrintOptions& options = {});

}  // namespace vorlix
