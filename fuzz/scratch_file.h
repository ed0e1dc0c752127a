#pragma once

// A file of the fuzzing process that the readers under test open by name.
// It lives in memory and is reached through /proc/self/fd, so writing it
// costs no disk traffic and no file stays behind, not even after a crash.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vorlix::fuzzing {

class ScratchFile {
 public:
  ScratchFile() {
    fd_ = ::memfd_create("vorlix-fuzz", MFD_CLOEXEC);
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~ScratchFile() { ::close(fd_); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }

  // Replaces the file's content.
  void Write(const void* data, std::size_t size) {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
  }
  void Write(std::string_view text) { Write(text.data(), text.size()); }

 private:
  int fd_ = -1;
  std::string path_;
};

// A broken invariant: stops the fuzzer with a crash file.
inline void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace vorlix::fuzzing
