#include "service/disassembly_service.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <utility>

#include "common/file_error.h"
#include "engine/flash_image.h"
#include "engine/listing_layout.h"
#include "engine/target_collection.h"
#include "engine/text_format.h"
#include "input/input_definitions.h"
#include "service/enrich_steps.h"

namespace vorlix {

Error CancelledError() { return Error::BadInput({}, " was cancelled."); }

bool WasCancelled(const Error& error) {
  return error.kind == ErrorKind::BadInput && error.file.empty() && error.reason == " was cancelled.";
}

namespace {

bool Set(const std::atomic<bool>* flag) { return flag != nullptr && flag->load(std::memory_order_relaxed); }

// The listing writer looks at the run's flag while the run prints, and no
// longer once it is done.
class CancelWhileRunning {
 public:
  CancelWhileRunning(ListingWriter& listing, const std::atomic<bool>* cancel) : listing_(listing) {
    listing_.SetCancel(cancel);
  }
  ~CancelWhileRunning() { listing_.SetCancel(nullptr); }
  CancelWhileRunning(const CancelWhileRunning&) = delete;
  CancelWhileRunning& operator=(const CancelWhileRunning&) = delete;

 private:
  ListingWriter& listing_;
};

// A conditional branch (brbs, brbc and their aliases) at a byte address.
bool IsBranch(const std::uint8_t* flash, std::int32_t at) { return (WordAt(flash, at) & 0xF800) == 0xF000; }

std::vector<RunReference> ReferencesOf(const analysis::AnalysisResult& found, const std::uint8_t* flash,
                                       std::int32_t imageStart, std::int32_t imageEnd) {
  std::vector<RunReference> references;
  references.reserve(found.references.size());
  for (const analysis::Reference& r : found.references) {
    RunReferenceKind kind = RunReferenceKind::Call;
    if (r.kind == analysis::ReferenceKind::Jump) {
      kind = IsBranch(flash, r.from) ? RunReferenceKind::Branch : RunReferenceKind::Jump;
    }
    references.push_back({r.from, r.to, kind});
  }
  // Each word of a code pointer table names a word address of the code.
  // The analysis gave its references in order: only these are sorted, then
  // merged in.
  const auto byTarget = [](const RunReference& a, const RunReference& b) {
    return a.to != b.to ? a.to < b.to : a.from < b.from;
  };
  const auto traced = static_cast<std::ptrdiff_t>(references.size());
  for (const analysis::DataBlock& block : found.blocks) {
    if (block.kind != analysis::BlockKind::CodePointers) continue;
    for (std::int64_t at = block.first; at + 1 <= block.last; at += 2) {
      const std::int64_t to = 2 * std::int64_t{WordAt(flash, at)};
      if (to < imageStart || to >= imageEnd) continue;
      references.push_back({static_cast<std::int32_t>(at), static_cast<std::int32_t>(to), RunReferenceKind::PointsTo});
    }
  }
  std::sort(references.begin() + traced, references.end(), byTarget);
  std::inplace_merge(references.begin(), references.begin() + traced, references.end(), byTarget);
  return references;
}

}  // namespace

struct DisassemblyService::State {
  FlashImage image;  // the loaded flash and the markers of a run
  std::int32_t imageStart = 0;
  std::int32_t imageEnd = 0;
  std::string name;
  InputFormat format = InputFormat::IntelHex;
  InputFacts facts;
  bool markersUsed = false;  // a run has written the markers since the load
  UsageTables usage;         // what the collection found, from collect to print
};

DisassemblyService::DisassemblyService() : state_(new State) {}

DisassemblyService::~DisassemblyService() { delete state_; }

Outcome DisassemblyService::Load(const InputSource& source) {
  Release();
  Result<LoadedInput> loaded = LoadInput(source);
  if (!loaded) return loaded.error();
  if (!Keep(std::move(loaded.value()), source.path)) return Error::OutOfMemory();
  return {};
}

bool DisassemblyService::Keep(LoadedInput input, std::string name) {
  Release();
  if (!state_->image.Adopt(std::move(input.flash), input.imageEnd)) return false;
  state_->imageStart = input.imageStart;
  state_->imageEnd = input.imageEnd;
  state_->name = std::move(name);
  state_->format = input.format;
  state_->facts = std::move(input.facts);
  return true;
}

bool DisassemblyService::Adopt(LoadedInput input, std::string name) { return Keep(std::move(input), std::move(name)); }

bool DisassemblyService::loaded() const { return state_->image.allocated(); }
std::int32_t DisassemblyService::imageStart() const { return state_->imageStart; }
std::int32_t DisassemblyService::imageEnd() const { return state_->imageEnd; }
const std::uint8_t* DisassemblyService::flash() const { return state_->image.flash(); }
InputFormat DisassemblyService::format() const { return state_->format; }
const InputFacts& DisassemblyService::facts() const { return state_->facts; }

void DisassemblyService::Release() {
  state_->image.Free();
  state_->imageStart = 0;
  state_->imageEnd = 0;
  state_->name.clear();
  state_->format = InputFormat::IntelHex;
  state_->facts = InputFacts();
  state_->markersUsed = false;
}

Result<RunReport> DisassemblyService::Run(const RunRequest& request, ListingWriter& listing) {
  std::vector<std::string> warnings = request.warnings;
  return RunWith(request, warnings, listing);
}

Result<RunReport> DisassemblyService::RunWith(const RunRequest& request, std::vector<std::string>& warnings,
                                              ListingWriter& listing) {
  static const RunDefinitions kNoDefinitions;
  const RunDefinitions& definitions = request.definitions != nullptr ? *request.definitions : kNoDefinitions;
  State& s = *state_;
  if (!loaded()) return Error::BadInput(s.name, " is no intel hex.");
  if (s.markersUsed) std::memset(s.image.markers(), 0, static_cast<std::size_t>(s.image.size()));
  s.markersUsed = true;
  ListingHeader header;
  header.inputName = s.name;
  header.versionText = request.versionText;
  header.when = request.when;
  InputNotes& notes = header.notes;
  if (s.facts.entry) notes.entry = *s.facts.entry;
  notes.erasedBytesLeftOut = s.facts.erasedBytesLeftOut;
  notes.badChecksums = s.facts.badChecksums;
  notes.firstBadChecksumLine = s.facts.firstBadChecksumLine;
  // The header shows the warnings; they go back to the caller after.
  notes.warnings.swap(warnings);
  struct GiveBack {
    std::vector<std::string>& from;
    std::vector<std::string>& to;
    ~GiveBack() { to.swap(from); }
  } giveBack{notes.warnings, warnings};
  // The entry gets a line for its label even where no jump leads to it. A
  // function's label, like any user label, names the jumps and calls that
  // lead to it: so a hex file with the definitions saved from an ELF file
  // reads as the ELF file does.
  if (s.facts.entry && *s.facts.entry != static_cast<std::uint32_t>(s.imageStart)) {
    notes.codeAddresses.push_back(*s.facts.entry);
  }
  const ImageView image{s.image.flash(), s.image.markers(), s.imageStart, s.imageEnd};
  RunFrame frame;
  try {
    frame = MakeRunFrame(image, request.dialect, definitions);
    CollectRun(frame, notes.codeAddresses, s.usage);
    if (Set(request.cancel)) {
      s.usage = UsageTables();
      return CancelledError();
    }
    const CancelWhileRunning watch(listing, request.cancel);
    PrintListing(frame, s.usage, header, settings, listing);
    s.usage = UsageTables();
    listing.Flush();
  } catch (const ListingWriter::Cancelled&) {
    s.usage = UsageTables();
    return CancelledError();
  } catch (const FileError& error) {
    s.usage = UsageTables();
    return Error::FromFileError(error);
  } catch (const std::bad_alloc&) {
    s.usage = UsageTables();
    return Error::OutOfMemory();
  }
  return RunReport{frame.dialect, frame.image.imageStart, frame.image.imageEnd};
}

Result<RunResult> DisassemblyService::Disassemble(const InputSource& source, const RunOptions& options,
                                                  const DefinitionLists& user, ListingWriter& listing) {
  const Outcome loaded = Load(source);
  if (!loaded) return loaded.error();
  return DisassembleLoaded(options, user, listing);
}

Result<RunResult> DisassemblyService::DisassembleLoaded(const RunOptions& options, const DefinitionLists& user,
                                                        ListingWriter& listing) {
  if (!loaded()) return Error::BadInput(state_->name, " is no intel hex.");
  try {
    return DisassembleLoaded(options, DefinitionLists(user), listing);
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory();
  }
}

Result<RunResult> DisassemblyService::DisassembleLoaded(const RunOptions& options, DefinitionLists&& user,
                                                        ListingWriter& listing) {
  State& s = *state_;
  if (!loaded()) return Error::BadInput(s.name, " is no intel hex.");
  try {
    RunResult result;
    result.format = s.format;
    result.facts = s.facts;
    // Merge: the input's symbols and entry label join first: they are the
    // program's own names, which the MCU's handler labels leave alone. Then
    // the MCU's names; the user's entries win over both.
    const bool userIORegs = mcu::HasUserIORegs(user);
    DefinitionLists& lists = result.definitions;
    lists = std::move(user);
    std::vector<std::string> renamed =
        AddInputDefinitions(lists, s.facts, static_cast<std::uint32_t>(s.imageStart),
                            static_cast<std::uint32_t>(s.imageEnd), options.inputDefinitions);
    // What the input survived (damaged tables), user names made safe, then
    // an image beyond the chosen MCU's flash.
    result.warnings = s.facts.warnings;
    result.warnings.insert(result.warnings.end(), std::make_move_iterator(renamed.begin()),
                           std::make_move_iterator(renamed.end()));
    renamed = std::vector<std::string>();
    const mcu::McuSelection chip =
        mcu::ApplyRunMcu(options.mcu, lists, userIORegs, s.facts.device,
                         mcu::FlashView{s.image.flash(), s.imageStart, s.imageEnd, s.facts.vectorTable});
    result.mcu = chip.mcu;
    result.mcuError = chip.error;
    if (chip.warning) result.warnings.push_back(*chip.warning);
    // The analysis and the addresses it finds know the chosen MCU, else the
    // one the definitions' head names.
    const std::optional<mcu::Mcu> stepMcu = chip.mcu ? chip.mcu : mcu::McuOfHead(lists.MCUList);
    RunDefinitions definitions = ReadDefinitions(lists);
    if (!options.keepDefinitions) lists = DefinitionLists();

    // Enrich: the analysis and the symboliser add what they find to the
    // run's definitions; with `analyse`, the result's lists gain it too.
    if (options.analyse || options.relocatable) {
      if (Set(options.cancel)) return CancelledError();
      StepImage image{s.image.flash(), s.imageStart, RunImageEnd(s.imageEnd), std::nullopt};
      if (s.facts.entry) image.entry = *s.facts.entry;
      AnalysisContribution found = AnalyseImage(image, definitions, stepMcu, options.cancel);
      if (options.analyse && options.keepDefinitions) {
        result.beforeAnalysis = lists;
        analysis::AddEntriesToLists(found.entries, lists);
      }
      AddToRun(found, definitions);
      result.references = ReferencesOf(found.found, s.image.flash(), s.imageStart, s.imageEnd);
      if (Set(options.cancel)) return CancelledError();
      if (options.relocatable) AddToRun(SymboliseImage(image, definitions, found.found, stepMcu), definitions);
    }
    if (Set(options.cancel)) return CancelledError();

    // Collect once, print.
    settings = options.settings;
    RunRequest request;
    request.dialect = options.dialect;
    request.definitions = &definitions;
    request.versionText = options.versionText;
    request.when = options.when;
    request.cancel = options.cancel;
    const Result<RunReport> run = RunWith(request, result.warnings, listing);
    if (!run) return run.error();
    result.report = run.value();
    return result;
  } catch (const analysis::Cancelled&) {
    return CancelledError();
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory();
  }
}

}  // namespace vorlix
