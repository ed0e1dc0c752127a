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
#include <mutex>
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
  RecoverInterruptedSave(path);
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

// ".NAME" + suffix beside the target, shortened to fit the longest file
// name, with a hash of NAME.
std::string HiddenNameBeside(const std::string& target, std::string_view suffix) {
  const std::string name = FileNamePart(target);
  std::string temp = DirectoryPart(target);
  temp += '.';
  if (1 + name.size() + suffix.size() <= NAME_MAX) {
    temp += name;
  } else {
    char hash[16];
    std::snprintf(hash, sizeof hash, "~%08X", NameHash(name));
    temp.append(name, 0, NAME_MAX - 1 - std::strlen(hash) - suffix.size());
    temp += hash;
  }
  temp += suffix;
  return temp;
}

// Holds the signals back while it lives; they arrive when it ends.
class HoldSignals {
 public:
  explicit HoldSignals(const sigset_t& signals) { ::pthread_sigmask(SIG_BLOCK, &signals, &previous_); }
  ~HoldSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

std::string TemporaryNameFor(const std::string& target) { return HiddenNameBeside(target, kTempSuffix); }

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
  RecoverInterruptedSave(target_);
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
  const HoldSignals hold(interrupts);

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

// The old content of a file written in place, kept until the new content
// is complete. A save killed outright (SIGKILL, a crash, a power cut)
// leaves it behind, and the next run that opens or saves the file puts the
// old content back.
//
// A journal is the old bytes followed by a trailer that names the file
// (device and inode) and the length: only a journal with its trailer counts.
// One without (killed while the old content was being kept) was left
// before the target was touched, and is simply removed. The journal is
// locked while its save runs, so that no other run takes a live save for a
// killed one.
//
// It goes beside the target (".NAME.vorlix-journal") when the folder takes
// a file. A folder that takes none (read-only, not ours) is usually the
// reason for the in-place save, so the journal then goes to this user's
// state folder ($XDG_STATE_HOME/vorlix, or ~/.local/state/vorlix), which
// outlives a restart, and failing that to the temporary folder; there it is
// named by the target's device and inode, which every name of the file
// shares.
constexpr std::string_view kJournalSuffix = ".vorlix-journal";
constexpr char kJournalMagic[8] = {'V', 'R', 'L', 'X', 'J', 'R', 'N', '1'};

struct JournalTrailer {
  char magic[8];
  std::uint64_t device;
  std::uint64_t inode;
  std::uint64_t size;
};

std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && *state == '/') return std::string(state) + "/vorlix";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') return std::string(home) + "/.local/state/vorlix";
  return {};
}

std::string TemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir == '/' ? std::string(tmpdir) : std::string("/tmp");
}

// Where a journal for the file `st` describes, reached as `target`, may be,
// in the order a save tries them.
std::vector<std::string> JournalPlaces(const std::string& target, const struct stat& st) {
  char key[64];
  std::snprintf(key, sizeof key, "/vorlix-journal-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::vector<std::string> places{HiddenNameBeside(target, kJournalSuffix)};
  const std::string state = StateFolder();
  if (!state.empty()) places.push_back(state + key);
  places.push_back(TemporaryFolder() + key);
  return places;
}

// Makes the folder and its missing parents, private to this user.
void MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    ::mkdir(folder.substr(0, slash).c_str(), 0700);
    if (slash == std::string::npos) return;
  }
}

bool SyncFolderOf(const std::string& path) {
  const std::string folder = DirectoryPart(path);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// Opens an existing journal locked for this run; -1 when there is none, a
// save holds it, or the name is no plain file of its own.
int OpenJournal(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened {}, named {};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 || ::lstat(name.c_str(), &named) != 0 ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino || !S_ISREG(opened.st_mode) ||
      opened.st_nlink != 1) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Removes a journal this run holds locked. It is emptied first: a run that
// opened it just before and gets the lock next finds nothing to put back.
void DropJournal(int fd, const std::string& name) {
  if (::ftruncate(fd, 0) != 0) {}
  ::unlink(name.c_str());
  ::close(fd);
}

// Writes the journal's old content back into the target and removes the
// journal; false (errno set) when the target could not be written, the
// journal then staying for the next run.
bool PutBack(int journal, const std::string& name, int target, std::uint64_t size) {
  const off_t length = static_cast<off_t>(size);
  if (!CopyBytes(journal, target, length) || ::ftruncate(target, length) != 0 || ::fsync(target) != 0) return false;
  DropJournal(journal, name);
  return true;
}

class SaveJournal {
 public:
  // Keeps the content of `target` (open as `targetFd`, described by `st`)
  // in the first place that takes it. Throws FileError naming `path` when
  // none does, or when another save holds the journal.
  SaveJournal(const std::string& path, const std::string& target, int targetFd, const struct stat& st) {
    int firstError = 0;
    for (const std::string& place : JournalPlaces(target, st)) {
      if (place.find("/vorlix-journal-") != std::string::npos) MakeFolders(DirectoryPart(place));
      fd_ = ::open(place.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        throw FileError(path, "another save to this file is in progress");
      }
      name_ = place;
      if (fd_ >= 0 && Keep(targetFd, st)) return;
      if (firstError == 0) firstError = errno;
      if (fd_ >= 0) DropJournal(fd_, name_);
      fd_ = -1;
    }
    errno = firstError != 0 ? firstError : EIO;
    throw FileError::FromErrno(path);
  }
  ~SaveJournal() {
    if (fd_ >= 0) ::close(fd_);
  }
  SaveJournal(const SaveJournal&) = delete;
  SaveJournal& operator=(const SaveJournal&) = delete;

  // The new content is complete and on disk: the old one is no longer kept.
  void Finish() {
    DropJournal(fd_, name_);
    fd_ = -1;
  }
  // The new content failed: the old one goes back (errno kept).
  void Undo(int target) {
    const int code = errno;
    if (PutBack(fd_, name_, target, size_)) fd_ = -1;
    errno = code;
  }

 private:
  bool Keep(int targetFd, const struct stat& st) {
    size_ = static_cast<std::uint64_t>(st.st_size);
    JournalTrailer trailer{};
    std::memcpy(trailer.magic, kJournalMagic, sizeof trailer.magic);
    trailer.device = st.st_dev;
    trailer.inode = st.st_ino;
    trailer.size = size_;
    const off_t end = static_cast<off_t>(size_);
    return ::ftruncate(fd_, 0) == 0 && CopyBytes(targetFd, fd_, end) &&
           ::pwrite(fd_, &trailer, sizeof trailer, end) == static_cast<ssize_t>(sizeof trailer) &&
           ::fsync(fd_) == 0 && SyncFolderOf(name_);
  }

  int fd_ = -1;
  std::string name_;
  std::uint64_t size_ = 0;
};

}  // namespace

namespace {

// The receiver of the notes for the user that recovering a save gives.
std::mutex gSaveNotesMutex;
SaveNotesTo* gSaveNotes = nullptr;

}  // namespace

SaveNotesTo::SaveNotesTo(std::function<void(const std::string&)> receiver) : receiver_(std::move(receiver)) {
  const std::lock_guard<std::mutex> lock(gSaveNotesMutex);
  previous_ = gSaveNotes;
  gSaveNotes = this;
}

SaveNotesTo::~SaveNotesTo() {
  const std::lock_guard<std::mutex> lock(gSaveNotesMutex);
  // Unlinked wherever it stands, should the receivers end out of order.
  for (SaveNotesTo** at = &gSaveNotes; *at != nullptr; at = &(*at)->previous_) {
    if (*at == this) {
      *at = previous_;
      break;
    }
  }
}

void SaveNotesTo::Tell(const std::string& note) {
  const std::lock_guard<std::mutex> lock(gSaveNotesMutex);
  if (gSaveNotes != nullptr && gSaveNotes->receiver_) {
    gSaveNotes->receiver_(note);
  } else {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, note.c_str());
  }
}

bool RecoverInterruptedSave(const std::string& path) {
  if (path.empty() || InSystemFolder(path)) return false;
  std::string target;
  try {
    target = ReplacedFile(path);
  } catch (const FileError&) {
    return false;
  }
  struct stat st {};
  if (InSystemFolder(target) || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

  const HoldSignals hold(InterruptSignals());

  bool recovered = false;
  for (const std::string& place : JournalPlaces(target, st)) {
    const int journal = OpenJournal(place);
    if (journal < 0) continue;
    struct stat js {};
    JournalTrailer trailer{};
    const bool complete =
        ::fstat(journal, &js) == 0 && js.st_size >= static_cast<off_t>(sizeof trailer) &&
        ::pread(journal, &trailer, sizeof trailer, js.st_size - static_cast<off_t>(sizeof trailer)) ==
            static_cast<ssize_t>(sizeof trailer) &&
        std::memcmp(trailer.magic, kJournalMagic, sizeof trailer.magic) == 0 &&
        trailer.size == static_cast<std::uint64_t>(js.st_size) - sizeof trailer;
    // Without its trailer the journal was cut short before the target was
    // touched; one that names another file belongs to a file replaced since.
    if (!complete || trailer.device != static_cast<std::uint64_t>(st.st_dev) ||
        trailer.inode != static_cast<std::uint64_t>(st.st_ino)) {
      DropJournal(journal, place);
      continue;
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || !PutBack(journal, place, fd, trailer.size)) {
      const std::string reason = std::strerror(errno);
      SaveNotesTo::Tell(path + ": a save was cut short, and its previous content could not be put back: " + reason +
                        " (kept in " + place + ")");
      if (fd >= 0) ::close(fd);
      ::close(journal);
      continue;
    }
    ::close(fd);
    SaveNotesTo::Tell(path + ": a save was cut short; its previous content is put back");
    recovered = true;
  }
  return recovered;
}

// Writes the complete output from the scratch file into the target in
// place, with the signals that would stop it half way held until it is
// done. The old content goes to a journal first, so that a failed write,
// or a save killed outright, gets it back. Then the room for the whole new
// content is reserved: when there is none (a full disk, a file size limit),
// nothing is written and the target stays as it was.
void ReplacingFile::CopyIntoTarget() {
  const HoldSignals hold(InterruptSignals());

  const off_t size = ::lseek(fd_, 0, SEEK_END);
  if (size < 0) Fail();
  const int target = ::open(target_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (target < 0) Fail();
  struct CloseTarget {
    int fd;
    ~CloseTarget() { ::close(fd); }
  } closeTarget{target};
  struct stat before {};
  if (::fstat(target, &before) != 0) Fail();

  // The journal comes first: reserving room may already lengthen the file.
  SaveJournal journal(path_, target_, target, before);
  const int reserved = size > 0 ? ::posix_fallocate(target, 0, size) : 0;
  if (reserved != 0) {
    // A failed reservation may have grown the file; its old bytes are
    // untouched, its old length comes back.
    if (::ftruncate(target, before.st_size) != 0) {}
    if (NoRoom(reserved)) {
      journal.Finish();
      errno = reserved;
      Fail();
    }
  }
  if (!CopyBytes(fd_, target, size) || (size < before.st_size && ::ftruncate(target, size) != 0) ||
      ::fsync(target) != 0) {
    if (errno == 0) errno = EIO;
    journal.Undo(target);
    Fail();
  }
  journal.Finish();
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
