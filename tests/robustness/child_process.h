#pragma once

// Work done in a child process, so that a limit on the file size (a full
// disk, as far as the child can tell) or the peak memory of one program can
// be measured without touching the test process.
//
// The peak memory is the program's own high-water mark, read from
// /proc/PID/status while it runs: the rusage of a forked child would also
// count the pages it shared with this process before it started the program.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlix::testing {

struct ChildResult {
  int status = -1;              // exit status, or 128 + signal
  std::string out;              // standard output (its last `keepOut` bytes)
  std::uint64_t outBytes = 0;   // all bytes written to standard output
  std::string err;              // standard error
  long peakKilobytes = 0;       // peak resident memory of the program (RunProgram)
};

namespace child_detail {

// In the child: a file size limit, with SIGXFSZ ignored so that a write
// past it fails with EFBIG as on a full disk instead of killing the process.
inline void LimitFileSize(rlim_t bytes) {
  if (bytes == RLIM_INFINITY) return;
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, SIG_IGN);
}

// The high-water mark of resident memory of process `pid` while it runs
// the program named `name` (the name the kernel keeps, 15 characters at
// most), or 0.
inline long PeakKilobytes(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  bool running = false;
  while (std::getline(status, line)) {
    if (line.rfind("Name:", 0) == 0) running = line.find(name.substr(0, 15)) != std::string::npos;
    if (running && line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Reads both pipes to their end, keeping the last `keepOut` bytes of the
// first; samples the peak memory of `watch` running `name` meanwhile.
inline void Drain(int outFd, int errFd, std::size_t keepOut, ChildResult& result, pid_t watch = 0,
                  const std::string& name = "") {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  char buffer[1 << 16];
  while (open > 0) {
    if (watch > 0) result.peakKilobytes = std::max(result.peakKilobytes, PeakKilobytes(watch, name));
    if (::poll(fds, 2, 10) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      if (i == 1) {
        result.err.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      result.outBytes += static_cast<std::uint64_t>(n);
      result.out.append(buffer, static_cast<std::size_t>(n));
      if (result.out.size() > keepOut) result.out.erase(0, result.out.size() - keepOut);
    }
  }
}

inline void Wait(pid_t pid, ChildResult& result) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Forks; the child gets the pipes of its standard output and error, the
// file size limit, and runs `child`, which must not return.
inline ChildResult Fork(rlim_t fileSizeLimit, std::size_t keepOut, const std::function<void(int, int)>& child,
                        const std::string& watchName = "") {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    LimitFileSize(fileSizeLimit);
    child(outPipe[1], errPipe[1]);
    ::_exit(126);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ChildResult result;
  Drain(outPipe[0], errPipe[0], keepOut, result, watchName.empty() ? 0 : pid, watchName);
  Wait(pid, result);
  return result;
}

}  // namespace child_detail

// Runs a program (argv[0] is its path) with standard input from /dev/null.
inline ChildResult RunProgram(const std::vector<std::string>& argv, rlim_t fileSizeLimit = RLIM_INFINITY,
                              std::size_t keepOut = SIZE_MAX) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return child_detail::Fork(fileSizeLimit, keepOut, [&](int out, int err) {
    ::dup2(::open("/dev/null", O_RDONLY), 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }, argv[0].substr(argv[0].rfind('/') + 1));
}

// Runs `body` in a forked child under the file size limit; its result comes
// back as `out`.
inline ChildResult RunInChild(rlim_t fileSizeLimit, const std::function<std::string()>& body) {
  return child_detail::Fork(fileSizeLimit, SIZE_MAX, [&](int out, int) {
    const std::string text = body();
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(out, text.data() + done, text.size() - done);
      if (n <= 0) ::_exit(3);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  });
}

}  // namespace vorlix::testing
