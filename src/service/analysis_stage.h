#pragma once

// The automatic analysis as a stage of a run: after the collection it tells
// code from data, adds what it found to the run's definitions (the user's
// entries win) and has the image collected again with them.

#include <optional>

#include "analysis/analysis.h"
#include "definitions/definition_lists.h"
#include "mcu/mcu_table.h"
#include "service/disassembly_service.h"

namespace vorlix {

// What the analysis knows of an MCU.
analysis::McuFacts McuFactsOf(const mcu::Mcu& mcu);

class AnalysisStage : public RunStage {
 public:
  // `lists` are the lists the run's definitions were read from. With
  // `addToLists` they gain the analysis' entries as text, so that a caller
  // can save or show them; without it they stay as they are and only the
  // run has the entries. Without `mcu`, the MCU that the lists' MCU head
  // names is used, if any.
  explicit AnalysisStage(DefinitionSet& lists, std::optional<mcu::Mcu> mcu = std::nullopt, bool addToLists = true);

  Outcome AfterCollect(CollectedRun& run) override;
  // It reads the image and the marks of the user's blocks and quick words.
  bool ReadsCollection() const override { return false; }

  const analysis::AnalysisResult& result() const { return result_; }
  // A flag that ends the analysis soon (it throws analysis::Cancelled).
  void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

 private:
  DefinitionSet& lists_;
  std::optional<mcu::Mcu> mcu_;
  bool addToLists_ = true;
  analysis::AnalysisResult result_;
  const std::atomic<bool>* cancel_ = nullptr;
};

}  // namespace vorlix
