#pragma once

// Temporary files that must not outlive an interrupted program. While one
// is registered, SIGINT, SIGTERM, SIGHUP and SIGXFSZ remove every registered
// file and then end the program by the same signal, so that the exit status
// still tells the shell what happened. A signal that the program ignores
// (nohup, a test that wants EFBIG instead of SIGXFSZ) or that already has a
// handler of its own is left alone.
//
// The registry is process-wide by necessity: a signal handler can reach no
// object. It holds at most kSlots files at once; more are not registered.

#include <string>

namespace vorlix {

class RemoveOnInterrupt {
 public:
  static constexpr int kSlots = 16;

  explicit RemoveOnInterrupt(const std::string& path);
  ~RemoveOnInterrupt();
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

 private:
  int slot_ = -1;
};

}  // namespace vorlix
