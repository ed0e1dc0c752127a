/*
 * Keeps a process-wide table of temporary file paths that a signal handler deletes on SIGINT,
 * SIGTERM, SIGHUP or SIGXFSZ before it ends the program by that same signal. Each
 * RemoveOnInterrupt copies its path into a free slot under a mutex. The first live registration
 * installs the handlers, and the last one to leave restores the ones they replaced.
 */
#include "common/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vorlix {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Atomic pointers so that the handler can read them without a lock; nullptr marks a free slot.
std::atomic<char*> gPaths[RemoveOnInterrupt::kSlots];

// Registration and the handlers' installation, never touched by a handler.
std::mutex gMutex;
// Live registrations; the handlers stay installed while this is above zero.
int gRegistered = 0;
struct sigaction gPrevious[kSignalCount];
bool gInstalled[kSignalCount] = {};

// Only async-signal-safe calls: unlink, sigaction, raise.
void OnSignal(int signal) {
  for (std::atomic<char*>& slot : gPaths) {
    const char* path = slot.load();
    if (path != nullptr) ::unlink(path);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  // Delivered with its default action once this handler returns and the
  // signal is no longer blocked.
  ::raise(signal);
}

void Install() {
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction current {};
    if (::sigaction(kSignals[i], nullptr, &current) != 0) continue;
    // Takes over only a signal still at its plain default; ignored or already handled signals are
    // left as they are.
    const bool plainDefault = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
    if (!plainDefault) continue;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigemptyset(&action.sa_mask);
    // All four signals are blocked while the handler runs, so a second one cannot cut the
    // unlinking short.
    for (const int other : kSignals) ::sigaddset(&action.sa_mask, other);
    if (::sigaction(kSignals[i], &action, &gPrevious[i]) == 0) gInstalled[i] = true;
  }
}

void Uninstall() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (!gInstalled[i]) continue;
    ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    gInstalled[i] = false;
  }
}

}  // namespace

RemoveOnInterrupt::RemoveOnInterrupt(const std::string& path) {
  char* copy = ::strdup(path.c_str());
  // If the copy fails, slot_ stays -1, nothing is registered and the destructor does nothing.
  if (copy == nullptr) return;
  const std::lock_guard<std::mutex> lock(gMutex);
  for (int i = 0; i < kSlots; ++i) {
    char* expected = nullptr;
    if (gPaths[i].compare_exchange_strong(expected, copy)) {
      slot_ = i;
      break;
    }
  }
  // All kSlots slots were taken, so the path goes unregistered.
  if (slot_ < 0) {
    std::free(copy);
    return;
  }
  if (gRegistered++ == 0) Install();
}

RemoveOnInterrupt::~RemoveOnInterrupt() {
  if (slot_ < 0) return;
  const std::lock_guard<std::mutex> lock(gMutex);
  // The slot is emptied before the copy is freed, so the handler cannot load a freed path.
  char* path = gPaths[slot_].exchange(nullptr);
  if (--gRegistered == 0) Uninstall();
  std::free(path);
}

}  // namespace vorlix
