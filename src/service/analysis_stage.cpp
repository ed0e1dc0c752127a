#include "service/analysis_stage.h"

#include <utility>

#include "analysis/analysis_definitions.h"
#include "mcu/mcu_definitions.h"

namespace vorlix {

namespace {

// The flash a run assumes: the configured size, but never less than the
// image (the next power of two from 1KB).
std::int64_t FlashSizeFor(std::int64_t configured, std::int64_t imageEnd) {
  if (configured >= imageEnd && configured > 0 && (configured & (configured - 1)) == 0) return configured;
  std::int64_t size = 1024;
  while (size < imageEnd || size < configured) size *= 2;
  return size;
}

}  // namespace

analysis::McuFacts McuFactsOf(const mcu::Mcu& mcu) {
  analysis::McuFacts facts;
  facts.known = true;
  facts.vectorSize = mcu.vectorSize();
  facts.vectorCount = mcu.vectorCount();
  // The cores with up to 8KB of flash have no jmp and call; elpm needs more
  // than 64KB, eijmp and eicall more than 128KB.
  facts.hasJmp = mcu.flashSize() > 8192;
  facts.hasElpm = mcu.flashSize() > 65536;
  facts.hasEijmp = mcu.flashSize() > 131072;
  return facts;
}

AnalysisStage::AnalysisStage(DefinitionSet& lists, std::optional<mcu::Mcu> mcu, bool addToLists)
    : lists_(lists), mcu_(std::move(mcu)), addToLists_(addToLists) {}

Outcome AnalysisStage::AfterCollect(CollectedRun& run) {
  analysis::AnalysisInput input;
  input.flash = run.flash;
  input.markers = run.markers;
  input.imageStart = run.imageStart;
  input.imageEnd = run.imageEnd;
  input.flashSize = FlashSizeFor(run.definitions.flashSize, run.imageEnd);
  if (run.entry) input.entries.push_back(*run.entry);
  for (const LabelDefinition& label : run.definitions.labels) {
    if (label.kind == 'L' && label.number >= 0) input.entries.push_back(2 * std::int64_t{label.number});
  }
  std::optional<mcu::Mcu> chip = mcu_;
  if (!chip) chip = mcu::McuOfHead(lists_.MCUList);
  if (chip) input.mcu = McuFactsOf(*chip);
  input.cancel = cancel_;

  result_ = analysis::Analyse(input);
  // The findings reach the run as typed definitions; the lists gain their
  // text only where a caller keeps or shows them.
  analysis::AnalysisEntries entries = analysis::EntriesFor(lists_, result_, run.imageEnd, run.definitions.blocks.size(),
                                                          run.definitions.labels.size());
  if (addToLists_) analysis::AddEntriesToLists(entries, lists_);
  run.definitions.references = analysis::CodeReferencesOf(result_);
  analysis::AddEntriesToDefinitions(std::move(entries), run.definitions);
  run.definitions.stringsAsText = true;
  run.collectAgain = true;
  return {};
}

}  // namespace vorlix
