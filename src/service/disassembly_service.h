#pragma once

// The disassembly service: the one way from an input to a listing. Every
// front end (command line, desktop workflow, golden listings, benchmark,
// fuzz targets) calls it; nothing else reads inputs or runs the engine's
// stages.
//
//   load (input seam) -> collect -> [stages] -> print (streamed to a writer)

#include <cstdint>
#include <string>

#include "common/error.h"
#include "definitions/definition_lists.h"
#include "engine/dialect.h"
#include "engine/disassembly_run.h"
#include "engine/listing_writer.h"
#include "engine/settings.h"
#include "input/input.h"

namespace vorlix {

// What a run needs besides the image.
struct RunRequest {
  Dialect dialect = dialectAtmel;  // out of range: Atmel
  const DefinitionSet* definitions = nullptr;  // the committed lists
  std::string versionText;         // shown in the listing's header
  ListingTime when;                // likewise
};

// What a finished run tells its caller.
struct RunReport {
  Dialect dialect = dialectAtmel;  // the dialect written (normalised)
  std::int32_t imageStart = 0;
  std::int32_t imageEnd = 0;
};

class DisassemblyService {
 public:
  DisassemblyService();
  ~DisassemblyService();
  DisassemblyService(const DisassemblyService&) = delete;
  DisassemblyService& operator=(const DisassemblyService&) = delete;

  // The readability settings every run uses; the shell reads them from the
  // settings file before a run.
  ReadabilitySettings settings;

  // Loads an input and keeps its image for Run, dropping an earlier one.
  Outcome Load(const InputSource& source);
  // Keeps an image made elsewhere (a generated or fuzzed one); `name`
  // stands for the input in the listing's header. False when memory runs
  // out.
  bool Adopt(LoadedInput input, std::string name);
  bool loaded() const;
  std::int32_t imageStart() const;
  std::int32_t imageEnd() const;
  const std::uint8_t* flash() const;  // imageEnd + 3 bytes; null when none is loaded
  // Drops the image.
  void Release();

  // The listing of the loaded image, streamed to `listing` and flushed.
  // The image stays loaded.
  Result<RunReport> Run(const RunRequest& request, ListingWriter& listing);

  // Load and Run in one.
  Result<RunReport> Disassemble(const InputSource& source, const RunRequest& request, ListingWriter& listing);

 private:
  bool Keep(LoadedInput input, std::string name);

  struct State;
  State* state_;
};

}  // namespace vorlix
