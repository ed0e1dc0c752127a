#pragma once

// Both passes of a disassembly run into a string, as the workflow calls
// them, with the checks every listing must pass whatever went in: pass 0
// writes nothing, the engine never writes the flash image, the image end
// comes back even, and the listing is whole CR LF lines ending in ";<eof>".

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/definition_lists.h"
#include "engine/disassembly_run.h"
#include "engine/listing_writer.h"
#include "engine/settings.h"
#include "scratch_file.h"

namespace vorlix::fuzzing {

// `flash` and `markers` hold imageEnd + 3 bytes (imageEnd even); markers
// zero. Returns the listing.
inline std::string RunBothPasses(const std::uint8_t* flash, std::uint8_t* markers, std::int32_t imageStart,
                                 std::int32_t imageEnd, Dialect dialect, const DefinitionSet& lists,
                                 const ReadabilitySettings& settings,
                                 const std::string& hexFileName = "/fuzz/input.hex") {
  const std::vector<std::uint8_t> flashBefore(flash, flash + imageEnd + 3);
  const std::int32_t evenEnd = imageEnd;
  Disassembler engine;
  engine.settings = settings;
  std::string text;
  ListingWriter listing(&text);
  const ListingTime when{2024, 2, 29, 7, 8, 9};
  Check(engine.DisassemblyRun(flash, markers, imageStart, imageEnd, hexFileName, listing, dialect, lists, "3.2.0",
                              0, when) == RunResult::Ok);
  Check(imageEnd == evenEnd);
  Check(text.empty());
  Check(engine.DisassemblyRun(flash, markers, imageStart, imageEnd, hexFileName, listing, dialect, lists, "3.2.0",
                              1, when) == RunResult::Ok);
  listing.Flush();
  Check(imageEnd == evenEnd);
  Check(std::memcmp(flashBefore.data(), flash, flashBefore.size()) == 0);

  // Whole CR LF lines, the last one ";<eof>".
  constexpr std::string_view kEnd = "\r\n;<eof>\r\n";
  Check(text.size() >= kEnd.size() && text.compare(text.size() - kEnd.size(), kEnd.size(), kEnd) == 0);
  std::uint64_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      Check(i + 1 < text.size() && text[i + 1] == '\n');
      ++lines;
      ++i;
    } else {
      Check(text[i] != '\n');
    }
  }
  Check(lines == listing.LineCount());
  return text;
}

}  // namespace vorlix::fuzzing
