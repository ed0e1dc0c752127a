#pragma once

// Reading input files for the loaders: a whole file up to a bound, and the
// lines of a text file a piece at a time. Both read the file once, from
// its start to its end, so a pipe serves as well as a regular file.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_file.h"

namespace vorlix {

// The first bytes of a file, at most `limit` of them, into `bytes`. True
// when that is the whole file; false when it holds more (the rest is not
// read). Throws FileError.
bool ReadFileUpTo(const std::string& path, std::size_t limit, std::string& bytes);

// The lines of a text file. A line ends at CR LF, CR or LF; Ctrl+Z ends the
// text like its physical end; a last line without line end counts. Lines
// longer than `longest` characters are handed out cut to that length and
// flagged. Throws FileError.
class TextLines {
 public:
  TextLines(const std::string& path, std::size_t longest);

  // The next line (valid until the next call); false at the end.
  bool Next(std::string_view& line);
  // 1-based number of the line handed out last.
  int Number() const { return number_; }
  // Whether the line handed out last was longer than `longest`.
  bool WasCut() const { return cut_; }

 private:
  void Refill();
  void SkipToLineEnd();

  InputFile file_;
  std::size_t longest_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // unread text: buffer_[begin_, end_)
  std::size_t end_ = 0;
  bool atFileEnd_ = false;
  bool ended_ = false;     // Ctrl+Z seen
  int number_ = 0;
  bool cut_ = false;
};

}  // namespace vorlix
