#include "service/symbolise_stage.h"

#include <algorithm>
#include <utility>

#include "analysis/address_finder.h"

namespace vorlix {

SymboliseStage::SymboliseStage(const AnalysisStage& analysis, std::optional<mcu::Mcu> mcu)
    : analysis_(analysis), mcu_(std::move(mcu)) {}

Outcome SymboliseStage::AfterCollect(CollectedRun& run) {
  const analysis::AnalysisResult& result = analysis_.result();
  analysis::AddressSearch search;
  search.flash = run.flash;
  search.imageStart = run.imageStart;
  search.imageEnd = run.imageEnd;
  search.analysis = &result;
  std::int64_t flash = 1024;
  while (flash < run.imageEnd || flash < run.definitions.flashSize) flash *= 2;
  search.flashSize = flash;
  search.ramStart = std::max(run.definitions.sramStart, 0x60);
  if (mcu_ && mcu_->ramEnd() > 0) search.ramEnd = mcu_->ramEnd();
  std::vector<AddressFact> facts = analysis::FindAddresses(search);

  // An address word that starts on the last byte of a block and ends on
  // the first of the next one (the analysis split a table from the string
  // before it one byte late) moves the boundary, so the word stands whole
  // in one block.
  // The header lists such blocks as the lists have them: their fields are
  // kept before they move.
  LargeVector<BlockDefinition>& blocks = run.definitions.blocks;
  auto keepListed = [](BlockDefinition& block) {
    if (block.listed && block.listedFields.empty()) AppendListedFields(block.listedFields, block);
  };
  for (const AddressFact& fact : facts) {
    if (fact.part != AddressPart::Word) continue;
    for (BlockDefinition& next : blocks) {
      if (!next.marks || next.first != fact.at + 1) continue;
      for (BlockDefinition& before : blocks) {
        if (!before.marks || before.last != fact.at || before.first > fact.at) continue;
        keepListed(before);
        keepListed(next);
        before.last = static_cast<std::int32_t>(fact.at - 1);
        if (before.last < before.first) before.marks = false;
        next.first = static_cast<std::int32_t>(fact.at);
        if (next.titleAt == fact.at + 1) next.titleAt = static_cast<std::int32_t>(fact.at);
      }
    }
  }

  // A code address that an expression names needs a label line of its own.
  LargeVector<std::int64_t>& entries = run.definitions.codeEntries;
  for (const AddressFact& fact : facts) {
    if (!fact.sure || fact.kind == AddressKind::Ram) continue;
    const std::int64_t t = fact.target;
    if (t % 2 == 0 && t >= 0 && static_cast<std::size_t>(t) < result.bytes.size() &&
        result.bytes[static_cast<std::size_t>(t)] == analysis::kCode) {
      entries.push_back(t);
    }
  }
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  run.definitions.addressFacts = std::move(facts);
  // Erased flash that runs to the end of the flash.
  const std::int64_t flashEnd = mcu_ ? std::int64_t{mcu_->flashSize()} : std::int64_t{run.definitions.flashSize};
  for (const analysis::DataBlock& block : result.blocks) {
    if (block.kind == analysis::BlockKind::Erased && block.last + 1 == run.imageEnd && run.imageEnd == flashEnd) {
      run.definitions.erasedTail = block.first;
    }
  }
  run.collectAgain = true;
  return {};
}

}  // namespace vorlix
