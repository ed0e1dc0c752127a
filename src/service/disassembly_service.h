#pragma once

// The disassembly service: the one way from an input to a listing. Every
// front end (command line, desktop workflow, golden listings, benchmark,
// fuzz targets) makes its run with Disassemble (or DisassembleLoaded);
// nothing else reads inputs or runs the engine's steps.
//
//   load (input seam) -> definitions (user's, input's, MCU's; user wins)
//     -> enrich (analysis, symbolise: service/enrich_steps.h)
//     -> collect once -> print (streamed to a writer)
//
// Run, below it, is the engine's part alone (collect and print), for tests
// of the engine.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "definitions/run_definitions.h"
#include "engine/dialect.h"
#include "engine/disassembly_run.h"
#include "engine/listing_writer.h"
#include "engine/settings.h"
#include "input/input.h"
#include "mcu/run_mcu.h"

namespace vorlix {

// What a run needs besides the image.
struct RunRequest {
  Dialect dialect = dialectAtmel;  // out of range: Atmel
  const RunDefinitions* definitions = nullptr;  // read from the committed lists; null: none
  std::string versionText;         // shown in the listing's header
  ListingTime when;                // likewise
  std::vector<std::string> warnings;  // header lines "; warning: " + each
  // Set by another thread to end the run soon (see RunOptions::cancel).
  const std::atomic<bool>* cancel = nullptr;
};

// What a finished run tells its caller.
struct RunReport {
  Dialect dialect = dialectAtmel;  // the dialect written (normalised)
  std::int32_t imageStart = 0;
  std::int32_t imageEnd = 0;
};

// How a run is made: everything a front end decides before it.
struct RunOptions {
  Dialect dialect = dialectAtmel;  // out of range: Atmel
  mcu::McuRequest mcu;             // whose register, bit and vector names join the run
  // The input's symbols and entry label join the user's definitions where
  // those say nothing of the address or name.
  bool inputDefinitions = true;
  bool analyse = false;      // the automatic analysis tells code from data
  bool relocatable = false;  // addresses as expressions of labels (analyses too)
  ReadabilitySettings settings;
  std::string versionText;   // shown in the listing's header
  ListingTime when;          // likewise
  // Whether the result holds the definitions the listing was made with (a
  // front end that saves or shows them); without, the run frees their text
  // as soon as it has read them, and the result's are empty.
  bool keepDefinitions = true;
  // A flag another thread sets to end the run soon (the desktop's Cancel):
  // the run looks at it between its steps, now and then in the analysis'
  // long loops and at each chunk of the listing written, and then ends with
  // the error CancelledError(). What was written of the listing is of no
  // use. None by default.
  const std::atomic<bool>* cancel = nullptr;
};

// The error of a run ended by its cancel flag, and the test for it.
Error CancelledError();
bool WasCancelled(const Error& error);

// Where an instruction or a table of the image leads, as the run found it.
enum class RunReferenceKind : std::uint8_t { Call, Jump, Branch, PointsTo };

struct RunReference {
  std::int32_t from = 0;  // byte address of the instruction or table word
  std::int32_t to = 0;    // byte address it leads to
  RunReferenceKind kind = RunReferenceKind::Jump;
};

// What a finished run tells its front end besides the listing.
struct RunResult {
  RunReport report;
  // With `keepDefinitions`, the definitions the listing was made with: the
  // user's, the input's symbols, the MCU's names and, with `analyse`, what
  // the analysis found.
  DefinitionLists definitions;
  // With `analyse` and `keepDefinitions`: the definitions as they were
  // before the analysis added its findings, so that a front end can tell
  // what it found.
  std::optional<DefinitionLists> beforeAnalysis;
  std::optional<mcu::Mcu> mcu;           // the MCU whose names the run used
  std::optional<mcu::McuError> mcuError; // why the MCU asked for was not found
  InputFormat format = InputFormat::IntelHex;
  InputFacts facts;                      // what the input states beyond its bytes
  // Said to the user beside the listing (the listing's header holds them
  // too): damage the input survived, user names made safe, an image
  // beyond the chosen MCU's flash.
  std::vector<std::string> warnings;
  // With an analysis (`analyse` or `relocatable`): the calls, jumps and
  // branches of the code it traced, and the words of its code pointer
  // tables; ascending by target, then source. Empty otherwise.
  std::vector<RunReference> references;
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
  // The loaded input's format and what it states beyond its bytes.
  InputFormat format() const;
  const InputFacts& facts() const;
  // Drops the image.
  void Release();

  // The listing of the loaded image with `request.definitions` as they
  // stand (collected once, then printed), streamed to `listing` and
  // flushed. The image stays loaded.
  Result<RunReport> Run(const RunRequest& request, ListingWriter& listing);

  // The one run of every front end: loads `source`, adds the input's and
  // the MCU's definitions to the user's `user` lists (the user's entries
  // win), runs the analysis the options ask for and streams the listing to
  // `listing`. The image stays loaded. An MCU that cannot be found is no
  // error: the run goes without one and the result says why.
  Result<RunResult> Disassemble(const InputSource& source, const RunOptions& options, const DefinitionLists& user,
                                ListingWriter& listing);
  // The same for the input already loaded (a re-run, or an image adopted).
  Result<RunResult> DisassembleLoaded(const RunOptions& options, const DefinitionLists& user, ListingWriter& listing);
  // The same with lists the caller gives up: the run works on them instead
  // of on a copy (a large label file is not held twice).
  Result<RunResult> DisassembleLoaded(const RunOptions& options, DefinitionLists&& user, ListingWriter& listing);

 private:
  bool Keep(LoadedInput input, std::string name);
  // Run with the header's warnings lent, not copied (a label file with
  // millions of names made safe has as many).
  Result<RunReport> RunWith(const RunRequest& request, std::vector<std::string>& warnings, ListingWriter& listing);

  struct State;
  State* state_;
};

}  // namespace vorlix
