#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

// True when a file (not a directory) of that name exists.
bool FileExists(const std::string& path);

// A file opened for reading piece by piece. Throws FileError naming the
// file, also for a directory.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads at most `size` bytes into `into`: how many, 0 at the end.
  std::size_t Read(char* into, std::size_t size);
  // The size the file had when opened (0 when it has none, as a pipe).
  std::size_t SizeHint() const { return sizeHint_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::size_t sizeHint_ = 0;
};

// Whole file as bytes. Throws FileError.
std::string ReadWholeFile(const std::string& path);

// The file's lines; a line ends at CR LF, LF or CR. A final line without a
// line end counts; a final line end does not start another line.
// Throws FileError.
std::vector<std::string> ReadLines(const std::string& path);

// Splits text by the same rule as ReadLines.
std::vector<std::string> SplitLines(std::string_view text);

// Writes the bytes to a temporary file beside `path`, flushes it to disk and
// renames it over `path`. On any failure the temporary file is removed, the
// previous file stays as it was, and FileError names `path`. A link is
// followed (the file it names is replaced, the link stays); a target that
// is no regular file, such as a pipe or /dev/stdout, is written in place.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// The same, for output written piece by piece: the bytes go to a temporary
// file beside `path` (fd()), and Commit() flushes it to disk and renames it
// over `path`. Until then the previous file stays as it was; destroying an
// uncommitted ReplacingFile removes the temporary file. Links and non-regular
// targets are treated as by WriteFileAtomically. Throws FileError naming
// `path`.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::string path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  int fd() const { return fd_; }
  void Write(std::string_view bytes);
  void Commit();

 private:
  [[noreturn]] void Fail();

  std::string path_;
  std::string target_;
  std::string temp_;  // empty when writing in place or once committed
  int fd_ = -1;
};

// Directory part of a path, with its trailing '/', or "" when there is none.
std::string DirectoryPart(const std::string& path);

// File name part of a path (after the last '/').
std::string FileNamePart(const std::string& path);

}  // namespace vorlix
