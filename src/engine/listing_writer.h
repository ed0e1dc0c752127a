#pragma once

// Buffered writer for the listing: lines are formatted into a large buffer
// and written in big chunks. Every line ends with CR LF.

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix {

class ListingWriter {
 public:
  // Writes to an open file descriptor; `fileName` names it in errors.
  ListingWriter(int fd, std::string fileName);
  // Collects into a string (tests, in-memory use).
  explicit ListingWriter(std::string* out);
  ~ListingWriter();  // flushes, swallowing errors: call Flush() to see them
  ListingWriter(const ListingWriter&) = delete;
  ListingWriter& operator=(const ListingWriter&) = delete;

  void Line(std::string_view text) {  // text + CR LF
    Append(text);
    EndLine();
  }
  void Append(std::string_view text) {  // part of the current line
    (out_ != nullptr ? *out_ : buffer_).append(text);
  }
  void EndLine() {  // CR LF
    ++lines_;
    if (out_ != nullptr) {
      out_->append("\r\n");
      return;
    }
    buffer_.append("\r\n");
    if (buffer_.size() >= kChunk) Drain();
  }
  void Flush();                       // throws FileError on a write failure
  std::uint64_t LineCount() const { return lines_; }

 private:
  // Bytes collected before a write to the file.
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  void Drain();
  int fd_ = -1;
  std::string fileName_;
  std::string* out_ = nullptr;
  std::string buffer_;
  std::uint64_t lines_ = 0;
};

}  // namespace vorlix
