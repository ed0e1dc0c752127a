#pragma once

#include <chrono>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

// True when a file (not a directory) of that name exists.
bool FileExists(const std::string& path);

// How long opening a FIFO waits for a program that writes to it.
inline constexpr int kFifoWriterWaitSeconds = 5;
// How long writing into a FIFO waits for a program that reads it.
inline constexpr std::chrono::milliseconds kFifoReaderWait{5000};

// The most a definition or settings file may hold, and the most of an input
// that is no regular file (a pipe, a FIFO, standard input) that is read into
// memory.
inline constexpr std::size_t kLargestTextFile = std::size_t{64} << 20;

// A file opened for reading piece by piece. Throws FileError naming the
// file, also for a directory.
//
// A FIFO is opened without waiting for a writer (an open that waits would
// hang for good when nothing ever writes). Reading then waits up to
// kFifoWriterWaitSeconds for a writer to come; when none comes, FileError
// says that nothing is writing to it. Once a writer came, the FIFO is read
// like a pipe, to the end of what the writer sends.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  // Standard input, already open: read as it is, never reopened; `name`
  // stands for it in messages.
  static InputFile StandardInput(const std::string& name);
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile& operator=(InputFile&&) = delete;

  // Reads at most `size` bytes into `into`: how many, 0 at the end.
  std::size_t Read(char* into, std::size_t size);
  // The size the file had when opened (0 when it has none, as a pipe).
  std::size_t SizeHint() const { return sizeHint_; }
  // True for a regular file: one that reads the same each time it is opened.
  bool IsRegular() const { return regular_; }

 private:
  InputFile() = default;
  void WaitForWriter();

  std::string path_;
  int fd_ = -1;
  bool owned_ = true;
  bool regular_ = false;
  std::size_t sizeHint_ = 0;
  std::string early_;  // what was read while waiting for a writer
  std::size_t earlyUsed_ = 0;
};

// Whole file as bytes; more than `limit` bytes are refused with FileError
// ("File too large") before they are read into memory. Throws FileError.
std::string ReadWholeFile(const std::string& path, std::size_t limit = SIZE_MAX);

// The bytes of `file` to its end, at most `limit` of them (FileError naming
// `name` beyond).
std::string ReadAll(InputFile& file, const std::string& name, std::size_t limit);

// The file's lines; a line ends at CR LF, LF or CR. A final line without a
// line end counts; a final line end does not start another line. A file
// above kLargestTextFile is refused. Throws FileError.
std::vector<std::string> ReadLines(const std::string& path);

// An input read once. A regular file stays where it is, to be read by each
// pass that needs it; anything else (a pipe, a FIFO, a device, standard
// input) can be read only once and is held in memory, up to `limit` bytes.
struct InputOnce {
  std::string path;
  bool held = false;  // the bytes are in `text`, not to be read again
  std::string text;
};

// Opens `path` and reads it whole when it is no regular file. Throws
// FileError (unreadable, too large, a FIFO nobody writes to).
InputOnce ReadInputOnce(const std::string& path, std::size_t limit);

// Standard input, held whole (at most `limit` bytes). Throws FileError
// naming `name`.
InputOnce ReadStandardInputOnce(const std::string& name, std::size_t limit);

// Splits text by the same rule as ReadLines.
std::vector<std::string> SplitLines(std::string_view text);

// Writes the bytes to a temporary file beside `path`, flushes it to disk and
// renames it over `path`. On any failure the temporary file is removed, the
// previous file stays as it was, and FileError names `path`. The rules of
// ReplacingFile apply.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

class RemoveOnInterrupt;

// The same, for output written piece by piece: the bytes go to a temporary
// file (fd()), and Commit() flushes it to disk and puts it in place of
// `path`. Until then the previous file stays as it was; destroying an
// uncommitted ReplacingFile, or SIGINT, SIGTERM, SIGHUP or SIGXFSZ, removes
// the temporary file. Throws FileError naming `path`.
//
// - The temporary file is ".NAME.vorlix-tmp" beside the target (shortened to
//   fit the longest file name, with a hash of NAME), so that a save killed
//   outright leaves at most that one file, which the next save reuses. Two
//   saves to one file at once: the second fails.
// - A link is followed to the file it names, a dangling one included (that
//   file is created, as a shell's ">" does); the link stays.
// - The target keeps its mode, and its owner and group when running as root.
//   A target that may not be written (mode 0444) is refused with
//   "Permission denied" unless running as root.
// - A target with more than one hard link is written in place once the
//   whole output is complete, so every name of it shows the new output.
//   Its previous content is first kept in a journal (see
//   RecoverInterruptedSave), so that even a save killed outright leaves
//   the old content or the new one, never a mix.
// - A folder that takes no temporary file (read-only, not ours) while the
//   target may be written: the output is completed in an unnamed temporary
//   file and then written into the target in place; note() says so.
// - A target that is no regular file (a pipe, a terminal) is written where
//   it is; a FIFO that no program reads ends with FileError ("nothing is
//   reading from it") after `readerWait`.
// - /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N write to that
//   open descriptor, whatever it is (a pipe, a socket, a deleted file).
// - Nothing under /dev or /proc is ever created, renamed or replaced: a
//   name there that does not exist is an error.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::string path, std::chrono::milliseconds readerWait = kFifoReaderWait);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  int fd() const { return fd_; }
  void Write(std::string_view bytes);
  void Commit();

  // What the user should know about how the file was written, or "".
  const std::string& note() const { return note_; }

 private:
  [[noreturn]] void Fail();
  bool OpenTemporary();
  void OpenWhereItIs(bool fifo, std::chrono::milliseconds readerWait);
  void OpenScratch();
  void CopyIntoTarget();

  std::string path_;
  std::string target_;
  std::string temp_;         // the named temporary file, while it exists
  bool scratch_ = false;     // fd_ is an unnamed file, copied into the target
  int fd_ = -1;
  std::string note_;
  RemoveOnInterrupt* guard_ = nullptr;
};

// Finds a journal that a save in place killed outright left for `path`
// (links followed) and puts the file's previous content back, with a note
// ("FILE: a save was cut short; its previous content is put back") for the
// user, see SaveNotesTo; true when it did. Every InputFile and
// ReplacingFile does this first, so no run reads or overwrites a
// half-written file.
bool RecoverInterruptedSave(const std::string& path);

// While one lives, the notes of RecoverInterruptedSave go to `receiver`
// (the desktop shows them in its status line) instead of standard error,
// where they go otherwise ("PROGRAM: NOTE"). The last one made receives;
// its end gives the notes back to the one before.
class SaveNotesTo {
 public:
  explicit SaveNotesTo(std::function<void(const std::string&)> receiver);
  ~SaveNotesTo();
  SaveNotesTo(const SaveNotesTo&) = delete;
  SaveNotesTo& operator=(const SaveNotesTo&) = delete;

  // Gives `note` to the receiver of the moment.
  static void Tell(const std::string& note);

 private:
  std::function<void(const std::string&)> receiver_;
  SaveNotesTo* previous_ = nullptr;
};

// The temporary file name a save to `target` uses.
std::string TemporaryNameFor(const std::string& target);

// True when both names exist and are one file (links followed).
bool SameFile(const std::string& a, const std::string& b);
// True as well when neither need exist yet but a file written through
// either name (links followed) would land in the same place.
bool SameFileOrName(const std::string& a, const std::string& b);

// Directory part of a path, with its trailing '/', or "" when there is none.
std::string DirectoryPart(const std::string& path);

// File name part of a path (after the last '/').
std::string FileNamePart(const std::string& path);

}  // namespace vorlix
