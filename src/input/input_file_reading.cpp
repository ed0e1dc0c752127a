/*
 * Reads an input, either text already held in memory or a file. ReadInputUpTo takes all of it up
 * to a byte limit and tells whether it fit. TextLines hands out lines one by one from the window
 * [begin_, end_) of its data, refilled from the file by sliding unread bytes to the front. A line
 * ends at CR, LF or CRLF, a Ctrl-Z ends the text, and a line longer than `longest` comes cut, its
 * rest skipped on the next call. A returned view can be moved by a refill, so it holds only until
 * the next call.
 */
#include "input/input_file_reading.h"

#include <algorithm>
#include <cstring>

namespace vorlix {

namespace {

constexpr char kCtrlZ = 0x1A;

bool IsLineStop(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

}  // namespace

bool ReadInputUpTo(const InputOnce& input, std::size_t limit, std::string& bytes) {
  if (input.held) {
    bytes.assign(input.text, 0, std::min(limit, input.text.size()));
    return input.text.size() <= limit;
  }
  InputFile file(input.path);
  const std::size_t hint = file.SizeHint();
  bytes.clear();
  // The buffer starts at the file's size hint, or 64 KiB when there is none, capped at `limit`,
  // plus one byte.
  bytes.resize(std::min(limit, hint > 0 ? hint : std::size_t{1} << 16) + 1);
  std::size_t used = 0;
  // One byte more than the limit tells a file of exactly `limit` bytes from
  // a larger one.
  for (;;) {
    if (used == bytes.size()) {
      if (used > limit) break;
      bytes.resize(std::min(limit + 1, bytes.size() * 2));
    }
    const std::size_t n = file.Read(bytes.data() + used, bytes.size() - used);
    if (n == 0) break;
    used += n;
  }
  bytes.resize(std::min(used, limit));
  return used <= limit;
}

TextLines::TextLines(const InputOnce& input, std::size_t longest) : longest_(longest) {
  if (input.held) {
    data_ = input.text.data();
    end_ = input.text.size();
    atFileEnd_ = true;
  } else {
    file_.emplace(input.path);
    // With room for 2 * longest + 2 bytes, a line that fills the whole buffer is longer than
    // `longest`, so it is returned cut before a Refill could find no space and read nothing.
    buffer_.resize(std::max<std::size_t>(std::size_t{1} << 16, 2 * longest + 2));
    data_ = buffer_.data();
  }
}

void TextLines::Refill() {
  if (!file_) {
    atFileEnd_ = true;
    return;
  }
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const std::size_t n = file_->Read(buffer_.data() + end_, buffer_.size() - end_);
  if (n == 0) atFileEnd_ = true;
  end_ += n;
}

void TextLines::SkipToLineEnd() {
  for (;;) {
    const char* data = data_;
    std::size_t at = begin_;
    while (at < end_ && !IsLineStop(data[at])) ++at;
    begin_ = at;
    if (at == end_) {
      if (atFileEnd_) return;
      Refill();
      continue;
    }
    if (data[at] == kCtrlZ) {
      ended_ = true;
      return;
    }
    // A CR that is the last byte read needs a refill to learn whether a LF follows, so a CRLF
    // counts as one line end.
    if (data[at] == '\r' && at + 1 == end_ && !atFileEnd_) {
      Refill();
      continue;
    }
    begin_ = at + 1;
    if (data[at] == '\r' && begin_ < end_ && data[begin_] == '\n') ++begin_;
    return;
  }
}

bool TextLines::Next(std::string_view& line) {
  if (cut_) {
    cut_ = false;
    SkipToLineEnd();
  }
  for (;;) {
    if (ended_) return false;
    const char* data = data_;
    std::size_t at = begin_;
    while (at < end_ && !IsLineStop(data[at])) ++at;
    const std::size_t length = at - begin_;
    // Only the first `longest` bytes are returned. `cut_` makes the next call skip the rest of
    // that line, so it counts as one line.
    if (length > longest_) {
      line = std::string_view(data + begin_, longest_);
      begin_ += longest_;
      cut_ = true;
      ++number_;
      return true;
    }
    if (at == end_) {
      if (!atFileEnd_) {
        Refill();
        continue;
      }
      // A last line without a line end is still returned, but an empty remainder is no line.
      if (length == 0) return false;
      line = std::string_view(data + begin_, length);
      begin_ = end_;
      ++number_;
      return true;
    }
    // The bytes before a Ctrl-Z form the last line; nothing after it is read.
    if (data[at] == kCtrlZ) {
      ended_ = true;
      if (length == 0) return false;
      line = std::string_view(data + begin_, length);
      ++number_;
      return true;
    }
    // A CR at the end of what is read: whether a LF follows is not known yet.
    if (data[at] == '\r' && at + 1 == end_ && !atFileEnd_) {
      Refill();
      continue;
    }
    line = std::string_view(data + begin_, length);
    begin_ = at + 1;
    if (data[at] == '\r' && begin_ < end_ && data[begin_] == '\n') ++begin_;
    ++number_;
    return true;
  }
}

}  // namespace vorlix
