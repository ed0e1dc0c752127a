#include "service/enrich_steps.h"

#include <algorithm>
#include <utility>

#include "analysis/address_finder.h"

namespace vorlix {

namespace {

// The flash the analysis assumes: the configured size, but never less than
// the image (the next power of two from 1KB).
std::int64_t AnalysisFlashSize(std::int64_t configured, std::int64_t imageEnd) {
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

AnalysisContribution AnalyseImage(const StepImage& image, const RunDefinitions& definitions,
                                  const std::optional<mcu::Mcu>& mcu, const std::atomic<bool>* cancel) {
  analysis::AnalysisInput input;
  input.flash = image.flash;
  input.imageStart = image.imageStart;
  input.imageEnd = image.imageEnd;
  input.flashSize = AnalysisFlashSize(definitions.flashSize, image.imageEnd);
  analysis::AddUserData(definitions, image.imageEnd, input);
  if (image.entry) input.entries.push_back(*image.entry);
  for (const LabelDefinition& label : definitions.labels) {
    if (label.kind == 'L' && label.number >= 0) input.entries.push_back(2 * std::int64_t{label.number});
  }
  if (mcu) input.mcu = McuFactsOf(*mcu);
  input.cancel = cancel;

  AnalysisContribution out;
  out.found = analysis::Analyse(input);
  input = analysis::AnalysisInput();  // its copies of the user's blocks are of no more use
  out.entries = analysis::EntriesFor(definitions, out.found, image.imageEnd, definitions.blocks.size(),
                                     definitions.labels.size());
  out.references = analysis::CodeReferencesOf(out.found);
  return out;
}

void AddToRun(AnalysisContribution& contribution, RunDefinitions& definitions) {
  definitions.references = std::move(contribution.references);
  analysis::AddEntriesToDefinitions(std::move(contribution.entries), definitions);
  contribution.entries = analysis::AnalysisEntries();
  definitions.stringsAsText = true;
}

SymbolContribution SymboliseImage(const StepImage& image, const RunDefinitions& definitions,
                                  const analysis::AnalysisResult& found, const std::optional<mcu::Mcu>& mcu) {
  analysis::AddressSearch search;
  search.flash = image.flash;
  search.imageStart = image.imageStart;
  search.imageEnd = image.imageEnd;
  search.analysis = &found;
  std::int64_t flash = 1024;
  while (flash < image.imageEnd || flash < definitions.flashSize) flash *= 2;
  search.flashSize = flash;
  search.ramStart = std::max(definitions.sramStart, 0x60);
  if (mcu && mcu->ramEnd() > 0) search.ramEnd = mcu->ramEnd();

  SymbolContribution out;
  out.addressFacts = analysis::FindAddresses(search);
  for (const AddressFact& fact : out.addressFacts) {
    if (fact.part == AddressPart::Word) out.boundaryWords.push_back(fact.at);
    // A code address that an expression names needs a label line of its own.
    if (!fact.sure || fact.kind == AddressKind::Ram) continue;
    const std::int64_t t = fact.target;
    if (t % 2 == 0 && t >= 0 && static_cast<std::size_t>(t) < found.bytes.size() &&
        found.bytes[static_cast<std::size_t>(t)] == analysis::kCode) {
      out.codeEntries.push_back(t);
    }
  }
  // Erased flash that runs to the end of the flash.
  const std::int64_t flashEnd = mcu ? std::int64_t{mcu->flashSize()} : std::int64_t{definitions.flashSize};
  for (const analysis::DataBlock& block : found.blocks) {
    if (block.kind == analysis::BlockKind::Erased && block.last + 1 == image.imageEnd && image.imageEnd == flashEnd) {
      out.erasedTail = block.first;
    }
  }
  return out;
}

void AddToRun(SymbolContribution contribution, RunDefinitions& definitions) {
  // An address word that starts on the last byte of a block and ends on
  // the first of the next one (the analysis split a table from the string
  // before it one byte late) moves the boundary, so the word stands whole
  // in one block. The header lists such blocks as the lists have them:
  // their fields are kept before they move.
  LargeVector<BlockDefinition>& blocks = definitions.blocks;
  auto keepListed = [](BlockDefinition& block) {
    if (block.listed && block.listedFields.empty()) AppendListedFields(block.listedFields, block);
  };
  for (const std::int64_t at : contribution.boundaryWords) {
    for (BlockDefinition& next : blocks) {
      if (!next.marks || next.first != at + 1) continue;
      for (BlockDefinition& before : blocks) {
        if (!before.marks || before.last != at || before.first > at) continue;
        keepListed(before);
        keepListed(next);
        before.last = static_cast<std::int32_t>(at - 1);
        if (before.last < before.first) before.marks = false;
        next.first = static_cast<std::int32_t>(at);
        if (next.titleAt == at + 1) next.titleAt = static_cast<std::int32_t>(at);
      }
    }
  }
  LargeVector<std::int64_t>& entries = definitions.codeEntries;
  entries.insert(entries.end(), contribution.codeEntries.begin(), contribution.codeEntries.end());
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  definitions.addressFacts = std::move(contribution.addressFacts);
  if (contribution.erasedTail >= 0) definitions.erasedTail = contribution.erasedTail;
}

}  // namespace vorlix
