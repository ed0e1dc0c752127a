#pragma once

// The disassembly service: the one way from an input to a listing. Every
// front end (command line, desktop workflow, golden listings, benchmark,
// fuzz targets) makes its run with Disassemble (or DisassembleLoaded);
// nothing else reads inputs or runs the engine's stages.
//
//   load (input seam) -> definitions (user's, input's, MCU's; user wins)
//     -> [analysis, symbolise] -> collect -> print (streamed to a writer)
//
// Run, below it, is the engine's part alone, for tests of the engine and
// of single stages.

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

// What a stage between collection and printing works on. The definitions
// are the run's own copy: blocks and labels a stage adds reach the printer
// (ApplyDefinitions marks what it adds in the image); the usage tables are
// what the printer's define lines show.
struct CollectedRun {
  const std::uint8_t* flash;  // imageEnd + 3 bytes
  std::uint8_t* markers;      // one per flash byte
  std::int32_t imageStart;
  std::int32_t imageEnd;
  Definitions& definitions;
  UsageTables& usage;
  std::optional<std::int64_t> entry;  // where the input says the program starts
  // Set by a stage that changed the definitions in a way the collection
  // must see (blocks over former code, new labels): the image is then
  // collected again before the listing is printed.
  bool collectAgain = false;
};

// A stage plugged in between "collect" and "print" (an analysis, a
// symboliser). It reports a failure by its outcome; the run then ends with
// that error.
class RunStage {
 public:
  virtual ~RunStage() = default;
  virtual Outcome AfterCollect(CollectedRun& run) = 0;
  // Whether the stage reads what the collection found (the usage tables,
  // the target marks). A stage that reads only the image and the marks of
  // the definitions (blocks, quick words, user labels) answers false: when
  // every stage does and one has the image collected again, the run
  // collects once, after the stages.
  virtual bool ReadsCollection() const { return true; }
};

// What a run needs besides the image.
struct RunRequest {
  Dialect dialect = dialectAtmel;  // out of range: Atmel
  const Definitions* definitions = nullptr;  // read from the committed lists; null: none
  std::string versionText;         // shown in the listing's header
  ListingTime when;                // likewise
  std::vector<RunStage*> stages;   // run in order after the collection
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
  // A flag another thread sets to end the run soon (the desktop's Cancel):
  // the run looks at it between its stages, now and then in the analysis'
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
  // The definitions the listing was made with: the user's, the input's
  // symbols, the MCU's names and, after an analysis, what it found.
  DefinitionSet definitions;
  // With `analyse`: the definitions as they were before the analysis added
  // its findings, so that a front end can tell what it found.
  std::optional<DefinitionSet> beforeAnalysis;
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

  // The listing of the loaded image, streamed to `listing` and flushed.
  // The image stays loaded.
  Result<RunReport> Run(const RunRequest& request, ListingWriter& listing);

  // The one run of every front end: loads `source`, adds the input's and
  // the MCU's definitions to the user's `user` lists (the user's entries
  // win), runs the analysis the options ask for and streams the listing to
  // `listing`. The image stays loaded. An MCU that cannot be found is no
  // error: the run goes without one and the result says why.
  Result<RunResult> Disassemble(const InputSource& source, const RunOptions& options, const DefinitionSet& user,
                                ListingWriter& listing);
  // The same for the input already loaded (a re-run, or an image adopted).
  Result<RunResult> DisassembleLoaded(const RunOptions& options, const DefinitionSet& user, ListingWriter& listing);

 private:
  bool Keep(LoadedInput input, std::string name);

  struct State;
  State* state_;
};

}  // namespace vorlix
