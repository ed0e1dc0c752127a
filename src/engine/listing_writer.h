#pragma once

// Buffered writer for the listing: lines are formatted into a large buffer
// and written in big chunks. Every line ends with CR LF, or with LF alone
// once asked to.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace vorlix {

class ListingWriter {
 public:
  // Writes to an open file descriptor; `fileName` names it in errors.
  ListingWriter(int fd, std::string fileName);
  // Collects into a string (tests, in-memory use).
  explicit ListingWriter(std::string* out);
  // Collects into `sink` through the buffer, a big piece at a time: a part
  // of a listing formed apart from the rest, at the speed of a file.
  struct Buffered {};
  ListingWriter(Buffered, std::string* sink);
  ~ListingWriter();  // flushes, swallowing errors: call Flush() to see them
  ListingWriter(const ListingWriter&) = delete;
  ListingWriter& operator=(const ListingWriter&) = delete;

  // What a write throws once `cancel` is set: the caller no longer wants the
  // listing.
  struct Cancelled {};
  // A flag another thread may set to end the listing soon: each chunk
  // written looks at it first. Null: none.
  void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

  // Lines from here on end with LF alone (true) or with CR LF.
  void UseLfLineEnds(bool lf) { lf_ = lf; }
  bool lfLineEnds() const { return lf_; }

  void Line(std::string_view text) {  // text + the line end
    Append(text);
    EndLine();
  }
  void Append(std::string_view text) {  // part of the current line
    if (out_ != nullptr) {
      out_->append(text);
    } else if (text.size() <= capacity_ - size_) {
      std::memcpy(buffer_.get() + size_, text.data(), text.size());
      size_ += text.size();
    } else {
      AppendLong(text);
    }
  }
  void Append(char c) {  // one character of the current line
    if (out_ != nullptr) {
      out_->push_back(c);
      return;
    }
    if (size_ == capacity_) Drain();
    buffer_[size_++] = c;
  }
  void EndLine() {  // CR LF, or LF
    ++lines_;
    if (out_ != nullptr) {
      if (lf_) {
        out_->push_back('\n');
      } else {
        out_->append("\r\n", 2);
      }
      return;
    }
    if (capacity_ - size_ < 2) Drain();
    if (!lf_) buffer_[size_++] = '\r';
    buffer_[size_++] = '\n';
    if (size_ >= kChunk) Drain();
  }
  // Whole lines formed elsewhere (`lines` of them, each with this writer's
  // line end),
  // after those written so far.
  void WriteLines(std::string_view text, std::uint64_t lines);
  void Flush();                       // throws FileError on a write failure
  std::uint64_t LineCount() const { return lines_; }

 private:
  // Bytes collected before a write to the file; the buffer holds a little
  // more, so that a line seldom has to wait for a write.
  static constexpr std::size_t kChunk = std::size_t{1} << 17;
  static constexpr std::size_t kCapacity = kChunk + (std::size_t{1} << 16);
  void Drain();
  void AppendLong(std::string_view text);
  void WriteOut(const char* data, std::size_t size);
  int fd_ = -1;
  std::string fileName_;
  std::string* out_ = nullptr;
  std::string* sink_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::uint64_t lines_ = 0;
  bool lf_ = false;
  const std::atomic<bool>* cancel_ = nullptr;
};

}  // namespace vorlix
