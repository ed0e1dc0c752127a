// The main window's long work: a run off the window's thread with a
// progress bar and Cancel, and the listing a cancelled re-run brings back.

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "ui/listing_view.h"
#include "ui/main_form.h"
#include "ui/workbench_view.h"

namespace vorlix {

// Waits up to LongWorkMs for the work to finish; only if it is still running does a modal progress
// dialog appear. Returns false if Cancel was pressed, and rethrows any exception from the work on
// the calling thread.
bool MainForm::runLong(const std::function<void()>& work, const std::function<void()>& cancel) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr failure;
  // The worker and the lambdas below capture locals by reference, so the join further down must
  // come before the function returns.
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      // Written without the lock; it is read only after join, which orders the write before the
      // read.
      failure = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(mutex);
    done = true;
    ended.notify_all();
  });
  const auto isDone = [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    return done;
  };
  bool cancelled = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate also covers a worker that finished before the wait began.
    ended.wait_for(lock, std::chrono::milliseconds(LongWorkMs), [&] { return done; });
  }
  if (!isDone()) {
    // The window stays alive while the work goes on; only Cancel answers.
    QProgressDialog progress("Disassembling ... please wait ...", "&Cancel", 0, 0, this);
    progress.setObjectName("RunProgress");
    progress.setWindowTitle("Vorlix");
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    connect(&progress, &QProgressDialog::canceled, this, [&] {
      // The guard means cancel() runs at most once, however often canceled fires.
      if (cancelled) return;
      cancelled = true;
      cancel();
      progress.setLabelText("Cancelling ...");
      progress.show();
    });
    QEventLoop wait;
    QTimer poll;
    // Polling every 20 ms lets the event loop keep the window responsive until the worker sets
    // done.
    connect(&poll, &QTimer::timeout, &wait, [&] {
      if (isDone()) wait.quit();
    });
    poll.start(20);
    progress.show();
    wait.exec();
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return !cancelled;
}

void MainForm::restoreListing() {
  if (!previous_) return;
  // The saved listing is moved out and previous_ is cleared, so a second call does nothing.
  ShownListing shown = std::move(*previous_);
  previous_.reset();
  workbench_->logic().TextChanged();
  MainEditor->setText(std::move(shown.text));
  MainEditor->setSyntax(shown.dialect);
  MainEditor->setModified(shown.modified);
  // Anchor and caret are equal, so the caret is restored with no selection.
  MainEditor->select(shown.caret, shown.caret);
  MainEditor->scrollToLine(shown.firstLine);
  workbench_->ListingRestored();
  setMenuEnabled(MenuItem::Search, true);
  setMenuEnabled(MenuItem::Presets, true);
}

}  // namespace vorlix
