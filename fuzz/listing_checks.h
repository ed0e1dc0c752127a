#pragma once

// A whole disassembly run into a string through the service's one run, with the
// checks every listing must pass whatever went in: the run never writes the
// flash image, the image end comes back as it went in, and the listing is
// whole CR LF lines ending in ";<eof>".

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/definition_lists.h"
#include "engine/listing_writer.h"
#include "engine/settings.h"
#include "input/input.h"
#include "service/disassembly_service.h"
#include "scratch_file.h"

namespace vorlix::fuzzing {

// `flash` holds imageEnd + 3 bytes (imageEnd even); `lists` are the user's
// definitions; `options` give the MCU and the analysis (their dialect,
// settings, version and time are set here). Returns the listing.
inline std::string RunListing(const std::uint8_t* flash, std::int32_t imageStart, std::int32_t imageEnd,
                                 Dialect dialect, const DefinitionLists& lists, const ReadabilitySettings& settings,
                                 const std::string& hexFileName = "/fuzz/input.hex", RunOptions options = {}) {
  const std::vector<std::uint8_t> flashBefore(flash, flash + imageEnd + 3);
  LoadedInput input;
  input.flash = ErasedFlash(imageEnd);
  Check(input.flash != nullptr);
  std::memcpy(input.flash.get(), flash, flashBefore.size());
  input.imageStart = imageStart;
  input.imageEnd = imageEnd;
  DisassemblyService service;
  Check(service.Adopt(std::move(input), hexFileName));
  std::string text;
  ListingWriter listing(&text);
  options.dialect = dialect;
  options.settings = settings;
  options.versionText = "3.2.0";
  options.when = ListingTime{2024, 2, 29, 7, 8, 9};
  const Result<RunResult> run = service.DisassembleLoaded(options, lists, listing);
  Check(run.ok());
  Check(run.value().report.imageEnd == imageEnd);
  Check(std::memcmp(flashBefore.data(), service.flash(), flashBefore.size()) == 0);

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
