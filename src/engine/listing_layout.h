#pragma once

// The listing layout: the header, the define lines of what the collection
// found in use, the code section (block notes, label lines, readability
// groups around the lines the instruction printer forms), the labels
// without a line of their own and the RAM section.

#include <cstdint>

#include "engine/chunked_code_section.h"
#include "engine/disassembly_run.h"
#include "engine/listing_writer.h"
#include "engine/settings.h"
#include "engine/target_collection.h"

namespace vorlix {

// The print step of a run: the whole listing into `out` (not flushed). The
// markers are made even for the dialect first. An empty image prints
// nothing.
ChunkReport PrintListing(const RunFrame& frame, const UsageTables& usage, const ListingHeader& header,
                         const ReadabilitySettings& settings, ListingWriter& out, const PrintOptions& options = {});

}  // namespace vorlix
