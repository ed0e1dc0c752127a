#pragma once

// The engine's steps over one flash image, as the disassembly service runs
// them:
//
//   MakeRunFrame -> CollectRun (target_collection.h) -> PrintListing (listing_layout.h)
//
// Each step reads the frame and the typed values of the steps before it.
// The definitions are complete before the collection: whatever enriches
// them (an analysis) runs before it, and the image is collected once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "definitions/run_definitions.h"
#include "engine/dialect.h"
#include "engine/target_collection.h"

namespace vorlix {

// Date and time shown in the listing banner.
struct ListingTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Local time now, or SOURCE_DATE_EPOCH in UTC when the environment sets it.
ListingTime ListingTimeNow();

// What the input says about itself beyond its bytes. The listing's header
// states each fact that is present, after the line naming the assembler.
struct InputNotes {
  std::optional<std::int64_t> entry;     // byte address the program starts at
  std::int64_t erasedBytesLeftOut = 0;   // erased flash (0xFF) cut off a dump's end
  int badChecksums = 0;                  // records with a wrong checksum
  int firstBadChecksumLine = 0;          // the line of the first of them
  std::vector<std::string> warnings;     // each a header line "; warning: " + text
  // Byte addresses the input names as code (its entry): each gets a label
  // line, as a jump target does.
  std::vector<std::int64_t> codeAddresses;
};

inline constexpr const char* kOutOfMemoryText = "Out of memory ...\r\nFree some and try again.\r\n";

// What every step of a run reads: the image, the dialect, the run's typed
// definitions and the sizes that follow from them.
struct RunFrame {
  ImageView image;                 // imageEnd even
  Dialect dialect = dialectAtmel;  // normalised
  const RunDefinitions* definitions = nullptr;
  std::int64_t flashSize = 0;      // never smaller than the image
  std::int32_t sramStart = 0;      // 0x60 at least
  std::int64_t ioLast = 0;         // last IO register position (data address - 0x20)
  const RunDefinitions& lists() const { return *definitions; }
};

// The end of the image a run works to: made even, never below 0.
std::int32_t RunImageEnd(std::int32_t imageEnd);

// The frame of a run over `image` (flash and markers imageEnd + 3 bytes,
// the end made even here). A dialect out of range becomes Atmel.
RunFrame MakeRunFrame(const ImageView& image, int dialect, const RunDefinitions& definitions);

// What the listing shows beyond the image and its definitions.
struct ListingHeader {
  std::string inputName;    // its file name part heads the listing
  std::string versionText;
  ListingTime when;
  InputNotes notes;
};

}  // namespace vorlix
