#pragma once

// The steps that enrich a run's definitions before its one collection:
// each reads the image and the run's typed definitions and returns what it
// found as a typed contribution, which the run then adds to its
// definitions. Neither reads nor writes the engine's marks of the image.
//
//   AnalyseImage   code told from data: blocks, labels, quick words, code
//                  entries, notes, who calls and jumps where
//   SymboliseImage the numbers that are addresses (a relocatable listing),
//                  the code addresses they name, the erased tail

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/analysis_definitions.h"
#include "definitions/run_definitions.h"
#include "mcu/mcu_table.h"

namespace vorlix {

// What a step reads of the image.
struct StepImage {
  const std::uint8_t* flash = nullptr;  // imageEnd + 3 bytes
  std::int32_t imageStart = 0;
  std::int32_t imageEnd = 0;            // even
  std::optional<std::int64_t> entry;    // where the input says the program starts
};

// What the analysis knows of an MCU.
analysis::McuFacts McuFactsOf(const mcu::Mcu& mcu);

// What the analysis adds to a run.
struct AnalysisContribution {
  analysis::AnalysisResult found;     // the symboliser and the run's references read it
  analysis::AnalysisEntries entries;  // nothing where the definitions said something already
  LargeVector<CodeReference> references;
};

// The analysis of `image`, with the user's blocks, quick words and code
// labels from `definitions`. `mcu`: the chosen MCU, if any. With `cancel`
// set it throws analysis::Cancelled.
AnalysisContribution AnalyseImage(const StepImage& image, const RunDefinitions& definitions,
                                  const std::optional<mcu::Mcu>& mcu, const std::atomic<bool>* cancel);

// Adds the analysis' entries to the run's definitions (after the run's own
// blocks and labels), its references, and has strings shown as text.
void AddToRun(AnalysisContribution& contribution, RunDefinitions& definitions);

// What the symboliser adds to a run.
struct SymbolContribution {
  std::vector<AddressFact> addressFacts;  // ascending by `at`
  // Address words that start on the last byte of one block and end on the
  // first byte of the next: the boundary moves one byte down.
  std::vector<std::int64_t> boundaryWords;
  std::vector<std::int64_t> codeEntries;  // code addresses an expression names
  std::int64_t erasedTail = -1;           // erased flash to the flash's end, -1 none
};

// The numbers of `image` that are addresses, as the analysis `found` and
// the run's definitions (after the analysis' entries) tell.
SymbolContribution SymboliseImage(const StepImage& image, const RunDefinitions& definitions,
                                  const analysis::AnalysisResult& found, const std::optional<mcu::Mcu>& mcu);

void AddToRun(SymbolContribution contribution, RunDefinitions& definitions);

}  // namespace vorlix
