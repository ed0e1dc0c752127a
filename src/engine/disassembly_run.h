#pragma once

// The engine's entry point: two passes over the flash image. Pass 0 marks
// targets and collects usage; pass 1 writes the listing.

#include <cstdint>
#include <optional>
#include <vector>
#include <string>

#include "definitions/run_definitions.h"
#include "engine/dialect.h"
#include "engine/listing_writer.h"
#include "engine/settings.h"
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
  // Byte addresses the input names as code (its entry): each gets a label
  // line, as a jump target does.
  std::vector<std::int64_t> codeAddresses;
};

enum class RunResult { Ok, OutOfMemory };

inline constexpr const char* kOutOfMemoryText = "Out of memory ...\r\nFree some and try again.\r\n";

// The engine object (owns the readability settings and the tables that live
// from pass 0 to pass 1). One per shell.
class Disassembler {
 public:
  Disassembler();
  ~Disassembler();
  Disassembler(const Disassembler&) = delete;
  Disassembler& operator=(const Disassembler&) = delete;

  ReadabilitySettings settings;
  InputNotes notes;

  // One pass. `flashImage` and `markerBytes` hold imageEnd + 3 bytes.
  // imageEnd is made even; on OutOfMemory it becomes 0 (the caller shows
  // kOutOfMemoryText). `dialect` may be reset to Atmel when out of range.
  // Pass 1 writes the whole listing into `listing`.
  RunResult DisassemblyRun(const std::uint8_t* flashImage, std::uint8_t* markerBytes,
                           std::int32_t& imageStart, std::int32_t& imageEnd,
                           const std::string& hexFileName, ListingWriter& listing,
                           Dialect& dialect, const Definitions& lists,
                           const std::string& versionText, int pass,
                           const ListingTime& when);

  // What pass 0 found in use, read by pass 1.
  UsageTables& usage();

 private:
  struct State;
  State* state_;
};

}  // namespace vorlix
