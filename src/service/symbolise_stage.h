#pragma once

// The symbolising stage of a relocatable listing: after the analysis it
// finds the numbers that are addresses (analysis/address_finder.h) and hands
// them to the printer as typed facts in the run's definitions, with a label
// line at each code address they name.

#include <optional>

#include "mcu/mcu_table.h"
#include "service/analysis_stage.h"
#include "service/disassembly_service.h"

namespace vorlix {

class SymboliseStage : public RunStage {
 public:
  // Runs after `analysis` in the same run, and reads its result.
  explicit SymboliseStage(const AnalysisStage& analysis, std::optional<mcu::Mcu> mcu = std::nullopt);

  Outcome AfterCollect(CollectedRun& run) override;
  // It reads the image and the analysis' result only.
  bool ReadsCollection() const override { return false; }

 private:
  const AnalysisStage& analysis_;
  std::optional<mcu::Mcu> mcu_;
};

}  // namespace vorlix
