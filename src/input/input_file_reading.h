#pragma once

// Reading an input for the loaders: whole up to a bound, or the lines of a
// text a piece at a time. An input held in memory (one that could be read
// only once, such as a pipe) is read from there; a regular file is read
// from its start to its end.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_file.h"

namespace vorlix {

// The first bytes of the input, at most `limit` of them, into `bytes`. True
// when that is the whole input; false when it holds more (the rest of a
// file is not read). Throws FileError.
bool ReadInputUpTo(const InputOnce& input, std::size_t limit, std::string& bytes);

// The lines of a text. A line ends at CR LF, CR or LF; Ctrl+Z ends the
// text like its physical end; a last line without line end counts. Lines
// longer than `longest` characters are handed out cut to that length and
// flagged. Throws FileError.
class TextLines {
 public:
  TextLines(const InputOnce& input, std::size_t longest);

  // The next line (valid until the next call); false at the end.
  bool Next(std::string_view& line);
  // 1-based number of the line handed out last.
  int Number() const { return number_; }
  // Whether the line handed out last was longer than `longest`.
  bool WasCut() const { return cut_; }

 private:
  void Refill();
  void SkipToLineEnd();

  std::optional<InputFile> file_;  // none for a held input
  std::size_t longest_;
  std::vector<char> buffer_;
  const char* data_;       // the held text, or buffer_'s
  std::size_t begin_ = 0;  // unread text: data_[begin_, end_)
  std::size_t end_ = 0;
  bool atFileEnd_ = false;
  bool ended_ = false;     // Ctrl+Z seen
  int number_ = 0;
  bool cut_ = false;
};

}  // namespace vorlix
