#pragma once

// A place in a run where it stops when the user has cancelled it: a stage
// that does nothing but look at a flag another thread may set.

#include <atomic>

#include "service/disassembly_service.h"

namespace vorlix {

class RunCancel : public RunStage {
 public:
  // May be called from any thread.
  void Cancel() { cancelled_.store(true); }
  bool Cancelled() const { return cancelled_.load(); }
  Outcome AfterCollect(CollectedRun& run) override;
  // It reads nothing of the collection, so the run collects as it would
  // without it.
  bool ReadsCollection() const override { return false; }

 private:
  std::atomic<bool> cancelled_{false};
};

}  // namespace vorlix
