#include "common/text_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/file_error.h"
#include "common/interrupt_cleanup.h"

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

// True for a name under /dev or /proc, where nothing is ever created,
// renamed or replaced.
bool InSystemFolder(std::string_view path) {
  for (const std::string_view folder : {std::string_view("/dev"), std::string_view("/proc")}) {
    if (path.rfind(folder, 0) == 0 && (path.size() == folder.size() || path[folder.size()] == '/')) return true;
  }
  return false;
}

// The folder of a path with every link and "." or ".." resolved, or ""
// when it cannot be.
std::string RealFolder(const std::string& path) {
  const std::string folder = DirectoryPart(path);
  char resolved[PATH_MAX];
  return ::realpath(folder.empty() ? "." : folder.c_str(), resolved) != nullptr ? std::string(resolved) + "/"
                                                                                : std::string();
}

// The open descriptor a name stands for: /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N and /proc/PID/fd/N of this process.
std::optional<int> DescriptorNamed(std::string_view path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  std::string_view number;
  const std::string ownProc = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                        std::string_view("/proc/thread-self/fd/"), std::string_view(ownProc)}) {
    if (path.rfind(prefix, 0) == 0) number = path.substr(prefix.size());
  }
  if (number.empty() || number.size() > 9) return std::nullopt;
  int fd = 0;
  for (const char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    fd = fd * 10 + (c - '0');
  }
  return fd;
}

// The file that a save through `path` replaces: the file at the end of its
// chain of links, dangling or not, so that links stay links.
std::string ReplacedFile(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    // The links there (/dev/stdout, /proc/self/fd/1) name open files, not
    // places: they are written through as they are.
    if (InSystemFolder(current)) return current;
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n <= 0) return current;
    link.resize(static_cast<size_t>(n));
    if (link.front() != '/') link.insert(0, DirectoryPart(current));
    current = std::move(link);
  }
  errno = ELOOP;
  throw FileError::FromErrno(path);
}

constexpr std::string_view kTempSuffix = ".vorlix-tmp";

// FNV-1a of the name: tells apart long names whose shortened forms agree.
std::uint32_t NameHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

// Signals that would end the program half way through an in-place write.
sigset_t InterruptSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&set, signal);
  return set;
}

}  // namespace

std::string TemporaryNameFor(const std::string& target) {
  const std::string name = FileNamePart(target);
  std::string temp = DirectoryPart(target);
  temp += '.';
  if (1 + name.size() + kTempSuffix.size() <= NAME_MAX) {
    temp += name;
  } else {
    char hash[16];
    std::snprintf(hash, sizeof hash, "~%08X", NameHash(name));
    temp.append(name, 0, NAME_MAX - 1 - std::strlen(hash) - kTempSuffix.size());
    temp += hash;
  }
  temp += kTempSuffix;
  return temp;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SameFileOrName(const std::string& a, const std::string& b) {
  if (SameFile(a, b)) return true;
  if (a.empty() || b.empty()) return false;
  std::string placeA, placeB;
  try {
    placeA = ReplacedFile(a);
    placeB = ReplacedFile(b);
  } catch (const FileError&) {
    return false;
  }
  if (FileNamePart(placeA) != FileNamePart(placeB)) return false;
  const std::string folderA = DirectoryPart(placeA), folderB = DirectoryPart(placeB);
  struct stat fa {}, fb {};
  return ::stat(folderA.empty() ? "." : folderA.c_str(), &fa) == 0 &&
         ::stat(folderB.empty() ? "." : folderB.c_str(), &fb) == 0 && fa.st_dev == fb.st_dev && fa.st_ino == fb.st_ino;
}

ReplacingFile::ReplacingFile(std::string path, std::chrono::milliseconds readerWait) : path_(std::move(path)) {
  // An open descriptor named by its path is written as it is, whatever it
  // is (a pipe, a socket, a file deleted meanwhile).
  std::optional<int> descriptor = DescriptorNamed(path_);
  if (!descriptor) {
    target_ = ReplacedFile(path_);
    descriptor = DescriptorNamed(target_);
  }
  if (descriptor) {
    fd_ = ::fcntl(*descriptor, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) throw FileError::FromErrno(path_);
    return;
  }
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  const int missing = errno;
  // A target that is no regular file (a pipe, a terminal, a device) is
  // written where it is: replacing it would put a regular file in its
  // place. Under /dev and /proc nothing is created or replaced.
  if ((exists && !S_ISREG(existing.st_mode)) || InSystemFolder(path_) || InSystemFolder(target_) ||
      InSystemFolder(RealFolder(target_))) {
    if (!exists) {
      errno = missing;
      throw FileError::FromErrno(path_);
    }
    if (S_ISDIR(existing.st_mode)) throw FileError(path_, "Is a directory");
    OpenWhereItIs(S_ISFIFO(existing.st_mode), readerWait);
    return;
  }
  // Renaming over a file needs only the folder's rights; a file its owner
  // made read-only stays as it is, as for a shell's ">".
  if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) throw FileError::FromErrno(path_);

  if (exists && existing.st_nlink > 1) {
    OpenScratch();
  } else if (!OpenTemporary()) {
    const int code = errno;
    const bool folderRefuses = code == EACCES || code == EPERM || code == EROFS;
    if (!exists || !folderRefuses) {
      errno = code;
      throw FileError::FromErrno(path_);
    }
    OpenScratch();
    note_ = "the folder takes no temporary file: written in place once complete";
    return;
  }
  if (scratch_) return;

  // Keep the owner, group and rights an existing target had; a new file
  // gets the usual umask-filtered rights instead of the temporary 0600.
  mode_t mode = 0666;
  if (exists) {
    mode = existing.st_mode & 07777;
    if (::geteuid() == 0) {
      if (::fchown(fd_, existing.st_uid, existing.st_gid) != 0) Fail();
    } else if (::fchown(fd_, static_cast<uid_t>(-1), existing.st_gid) != 0) {
      mode &= ~static_cast<mode_t>(S_ISGID);  // not a member of that group
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  if (::fchmod(fd_, mode) != 0) Fail();
}

// Opens the target itself for writing. A FIFO is opened without waiting
// for a reader (an open that waits would hang for good when none comes),
// then again every few milliseconds until one comes, at most `readerWait`.
void ReplacingFile::OpenWhereItIs(bool fifo, std::chrono::milliseconds readerWait) {
  const int flags = O_WRONLY | O_CLOEXEC | (fifo ? O_NONBLOCK : O_TRUNC);
  const auto deadline = std::chrono::steady_clock::now() + readerWait;
  for (;;) {
    fd_ = ::open(target_.c_str(), flags);
    if (fd_ >= 0 || !fifo || errno != ENXIO) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      const auto waited = std::chrono::duration_cast<std::chrono::duration<double>>(readerWait).count();
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", waited);
      throw FileError(path_, std::string("nothing is reading from it (waited ") + seconds + " seconds)");
    }
    ::usleep(10000);
  }
  if (fd_ < 0) throw FileError::FromErrno(path_);
  // Writes wait for the reader from here on, as they do on any pipe.
  if (fifo) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

// Opens the fixed temporary file beside the target, locked for this save;
// false with errno set when the folder takes none.
bool ReplacingFile::OpenTemporary() {
  // The signals that remove the file wait until it is registered for
  // removal: one that came in between would leave it behind.
  sigset_t interrupts = InterruptSignals();
  ::sigaddset(&interrupts, SIGXFSZ);
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
  struct RestoreMask {
    const sigset_t& mask;
    ~RestoreMask() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};

  const std::string temp = TemporaryNameFor(target_);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != ELOOP) return false;
      ::unlink(temp.c_str());  // a link where the temporary file belongs
      continue;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(fd);
      if (busy) throw FileError(path_, "another save to this file is in progress");
      return false;
    }
    // Only a plain file of ours that still has this name will do: not one
    // that a save finishing just now renamed to its target, nor a hard link
    // to some other file.
    struct stat opened {}, named {};
    const bool same = ::fstat(fd, &opened) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
                      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    if (!same || !S_ISREG(opened.st_mode) || opened.st_nlink != 1) {
      ::close(fd);
      if (same) ::unlink(temp.c_str());
      continue;
    }
    if (::ftruncate(fd, 0) != 0) {
      const int code = errno;
      ::close(fd);
      errno = code;
      throw FileError::FromErrno(path_);
    }
    fd_ = fd;
    temp_ = temp;
    guard_ = new RemoveOnInterrupt(temp_);
    return true;
  }
  errno = EEXIST;
  return false;
}

// An unnamed file that vanishes with the program, whatever ends it: in the
// target's folder when it takes one, else in the temporary folder.
void ReplacingFile::OpenScratch() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir == nullptr || *tmpdir == '\0') tmpdir = "/tmp";
  const std::string folder = DirectoryPart(target_);
  fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) fd_ = ::open(tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    std::string name(tmpdir);
    name.append("/vorlix-XXXXXX");
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) throw FileError::FromErrno(path_);
    ::unlink(name.c_str());
  }
  scratch_ = true;
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  delete guard_;
}

void ReplacingFile::Fail() {
  const int code = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  delete guard_;
  guard_ = nullptr;
  errno = code;
  throw FileError::FromErrno(path_);
}

void ReplacingFile::Write(std::string_view bytes) {
  if (!WriteAll(fd_, bytes)) Fail();
}

namespace {

// Reads up to `size` bytes at `offset`; false with errno set on failure.
bool ReadAt(int fd, char* into, std::size_t size, off_t offset, std::size_t& got) {
  for (;;) {
    const ssize_t n = ::pread(fd, into, size, offset);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return true;
    }
    if (errno != EINTR) return false;
  }
}

// Copies `size` bytes of `from` into `to`, both from offset 0.
bool CopyBytes(int from, int to, off_t size) {
  std::string piece(std::size_t{1} << 20, '\0');
  off_t done = 0;
  while (done < size) {
    std::size_t got = 0;
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(size - done, static_cast<off_t>(piece.size())));
    if (!ReadAt(from, piece.data(), want, done, got)) return false;
    if (got == 0) {
      errno = EIO;  // the source ended early
      return false;
    }
    for (std::size_t written = 0; written < got;) {
      const ssize_t n = ::pwrite(to, piece.data() + written, got - written, done + static_cast<off_t>(written));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      written += static_cast<std::size_t>(n);
    }
    done += static_cast<off_t>(got);
  }
  return true;
}

bool NoRoom(int code) { return code == ENOSPC || code == EFBIG || code == EDQUOT; }

}  // namespace

// Writes the complete output from the scratch file into the target in
// place, with the signals that would stop it half way held until it is
// done. First the room for the whole new content is reserved: when there is
// none (a full disk, a file size limit), nothing is written and the target
// stays as it was. Where the file system cannot reserve room, the old
// content is kept aside and put back should the write fail.
void ReplacingFile::CopyIntoTarget() {
  const sigset_t interrupts = InterruptSignals();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
  struct RestoreMask {
    const sigset_t& mask;
    ~RestoreMask() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};

  const off_t size = ::lseek(fd_, 0, SEEK_END);
  if (size < 0) Fail();
  const int target = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (target < 0) Fail();
  struct CloseTarget {
    int fd;
    ~CloseTarget() { ::close(fd); }
  } closeTarget{target};
  struct stat before {};
  if (::fstat(target, &before) != 0) Fail();

  std::string oldContent;  // kept only where no room could be reserved
  const int reserved = size > 0 ? ::posix_fallocate(target, 0, size) : 0;
  if (reserved != 0) {
    // A failed reservation may have grown the file; its old bytes are
    // untouched, its old length comes back.
    if (::ftruncate(target, before.st_size) != 0) {}
    if (NoRoom(reserved)) {
      errno = reserved;
      Fail();
    }
    InputFile old(target_);
    oldContent = ReadAll(old, path_, SIZE_MAX);
  }
  const auto putBack = [&] {
    const int code = errno;
    if (reserved != 0) {
      std::size_t done = 0;
      while (done < oldContent.size()) {
        const ssize_t n = ::pwrite(target, oldContent.data() + done, oldContent.size() - done,
                                   static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      if (::ftruncate(target, before.st_size) != 0 || ::fsync(target) != 0) {}
    }
    errno = code != 0 ? code : EIO;
    Fail();
  };
  if (!CopyBytes(fd_, target, size)) putBack();
  if (size < before.st_size && ::ftruncate(target, size) != 0) putBack();
  if (::fsync(target) != 0) putBack();
  closeTarget.fd = -1;
  if (::close(target) != 0) Fail();
}

void ReplacingFile::Commit() {
  if (scratch_) {
    CopyIntoTarget();
    ::close(fd_);
    fd_ = -1;
    return;
  }
  if (temp_.empty()) {  // written in place
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      errno = errno == 0 ? EIO : errno;
      Fail();
    }
    return;
  }
  // The temporary file stays open, and so locked, until it has its new
  // name: no other save can take it in between.
  if (::fsync(fd_) != 0) Fail();
  if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail();
  temp_.clear();
  delete guard_;
  guard_ = nullptr;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw FileError::FromErrno(path_);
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
