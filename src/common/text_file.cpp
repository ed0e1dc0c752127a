#include "common/text_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>

#include "common/file_error.h"

namespace vorlix {

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

std::string TooLarge(std::size_t limit) {
  return "File too large (more than " + std::to_string(limit >> 20) + " MiB)";
}

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever if none
  // comes; for any other file the flag changes nothing here.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw FileError::FromErrno(path);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int code = errno;
    ::close(fd_);
    errno = code;
    throw FileError::FromErrno(path);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd_);
    throw FileError(path, "Is a directory");
  }
  regular_ = S_ISREG(st.st_mode);
  if (regular_ && st.st_size > 0) sizeHint_ = static_cast<std::size_t>(st.st_size);
  if (S_ISFIFO(st.st_mode)) {
    try {
      WaitForWriter();
    } catch (...) {
      ::close(fd_);
      throw;
    }
  }
  // Reads wait for data from here on, as they do on any pipe.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

InputFile InputFile::StandardInput(const std::string& name) {
  InputFile file;
  file.path_ = name;
  file.fd_ = STDIN_FILENO;
  file.owned_ = false;
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0) throw FileError::FromErrno(file.path_);
  return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(other.fd_),
      owned_(other.owned_),
      regular_(other.regular_),
      sizeHint_(other.sizeHint_),
      early_(std::move(other.early_)),
      earlyUsed_(other.earlyUsed_) {
  other.fd_ = -1;
}

InputFile::~InputFile() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

// A FIFO opened without waiting reads as empty while no writer has it open,
// and fails with EAGAIN while a writer has it open but sent nothing yet.
// Polling tells when data came or a writer came and went.
void InputFile::WaitForWriter() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kFifoWriterWaitSeconds);
  std::string piece(std::size_t{1} << 16, '\0');
  for (;;) {
    const ssize_t n = ::read(fd_, piece.data(), piece.size());
    if (n > 0) {
      piece.resize(static_cast<std::size_t>(n));
      early_ = std::move(piece);
      return;
    }
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // a writer is there
      if (errno == EINTR) continue;
      throw FileError::FromErrno(path_);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      throw FileError(path_, "nothing is writing to it (waited " + std::to_string(kFifoWriterWaitSeconds) +
                                 " seconds)");
    }
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 100)));
    // A writer that came and went without writing leaves an empty input.
    if (ready > 0 && (p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0) return;
  }
}

std::size_t InputFile::Read(char* into, std::size_t size) {
  if (earlyUsed_ < early_.size()) {
    const std::size_t n = std::min(size, early_.size() - earlyUsed_);
    std::memcpy(into, early_.data() + earlyUsed_, n);
    earlyUsed_ += n;
    if (earlyUsed_ == early_.size()) {
      early_ = std::string();
      earlyUsed_ = 0;
    }
    return n;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, into, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw FileError::FromErrno(path_);
  }
}

std::string ReadAll(InputFile& file, const std::string& name, std::size_t limit) {
  if (file.SizeHint() > limit) throw FileError(name, TooLarge(limit));
  // Reads straight into the string: the size the file has now, then more
  // room whenever that fills up (a file that grows, a pipe of no size), never
  // more than one byte past the limit.
  std::string bytes;
  std::size_t used = 0;
  const std::size_t most = limit == SIZE_MAX ? limit : limit + 1;
  bytes.resize(std::min(most, file.SizeHint() > 0 ? file.SizeHint() + 1 : std::size_t{1} << 16));
  for (;;) {
    if (used == bytes.size()) {
      if (used >= most) throw FileError(name, TooLarge(limit));
      bytes.resize(std::min(most, bytes.size() * 2));
    }
    const std::size_t n = file.Read(bytes.data() + used, bytes.size() - used);
    if (n == 0) break;
    used += n;
  }
  if (used > limit) throw FileError(name, TooLarge(limit));
  bytes.resize(used);
  return bytes;
}

std::string ReadWholeFile(const std::string& path, std::size_t limit) {
  InputFile file(path);
  return ReadAll(file, path, limit);
}

InputOnce ReadInputOnce(const std::string& path, std::size_t limit) {
  InputFile file(path);
  InputOnce input{path, !file.IsRegular(), {}};
  if (input.held) input.text = ReadAll(file, path, limit);
  return input;
}

InputOnce ReadStandardInputOnce(const std::string& name, std::size_t limit) {
  InputFile file = InputFile::StandardInput(name);
  return InputOnce{name, true, ReadAll(file, name, limit)};
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  const size_t n = text.size();
  while (start < n) {
    size_t end = start;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    lines.emplace_back(text.substr(start, end - start));
    if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> ReadLines(const std::string& path) {
  return SplitLines(ReadWholeFile(path, kLargestTextFile));
}

namespace {

// Writes all bytes; false with errno set when a write fails.
bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The file that a save through `path` replaces: the file a link names, so
// that the link stays a link; the path itself otherwise (a dangling link
// included).
std::string ReplacedFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target = resolved;
  ::free(resolved);
  return target;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  // A target that is no regular file (a pipe, a terminal, a device such as
  // /dev/stdout) is written where it is: replacing it would put a regular
  // file in its place.
  struct stat existing {};
  if (::stat(path_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
      !S_ISDIR(existing.st_mode)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) throw FileError::FromErrno(path_);
    return;
  }
  target_ = ReplacedFile(path_);
  temp_ = target_ + ".XXXXXX";
  fd_ = ::mkstemp(temp_.data());
  if (fd_ < 0) throw FileError::FromErrno(path_);
  // Keep the permissions an existing target had; a new file gets the usual
  // umask-filtered rights instead of mkstemp's 0600.
  struct stat st {};
  mode_t mode = 0666;
  if (::stat(target_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  if (::fchmod(fd_, mode) != 0) Fail();
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void ReplacingFile::Fail() {
  const int code = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  errno = code;
  throw FileError::FromErrno(path_);
}

void ReplacingFile::Write(std::string_view bytes) {
  if (!WriteAll(fd_, bytes)) Fail();
}

void ReplacingFile::Commit() {
  if (!temp_.empty() && ::fsync(fd_) != 0) Fail();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    errno = errno == 0 ? EIO : errno;
    Fail();
  }
  if (!temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) Fail();
  temp_.clear();
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  ReplacingFile file(path);
  file.Write(bytes);
  file.Commit();
}

std::string DirectoryPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace vorlix
