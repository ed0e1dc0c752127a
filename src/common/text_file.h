#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

// True when a file (not a directory) of that name exists.
bool FileExists(const std::string& path);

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
