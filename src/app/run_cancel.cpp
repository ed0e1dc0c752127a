#include "app/run_cancel.h"

namespace vorlix {

Outcome RunCancel::AfterCollect(CollectedRun&) {
  // The caller knows it cancelled and says so; the error only ends the run.
  if (Cancelled()) return Error::BadInput({}, " was cancelled.");
  return {};
}

}  // namespace vorlix
