#include "engine/listing_writer.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "common/file_error.h"

namespace vorlix {

ListingWriter::ListingWriter(int fd, std::string fileName)
    : fd_(fd), fileName_(std::move(fileName)), buffer_(new char[kCapacity]), capacity_(kCapacity) {}

ListingWriter::ListingWriter(std::string* out) : out_(out) {}

ListingWriter::ListingWriter(Buffered, std::string* sink)
    : sink_(sink), buffer_(new char[kCapacity]), capacity_(kCapacity) {}

ListingWriter::~ListingWriter() {
  try {
    Flush();
  } catch (...) {
    // Flush() reports write errors to those who ask; a destructor must not.
  }
}

void ListingWriter::Flush() { Drain(); }

void ListingWriter::AppendLong(std::string_view text) {
  // Fill the buffer, write it, and go on with what is left.
  while (!text.empty()) {
    const std::size_t n = std::min(text.size(), capacity_ - size_);
    std::memcpy(buffer_.get() + size_, text.data(), n);
    size_ += n;
    text.remove_prefix(n);
    if (!text.empty()) Drain();
  }
}

void ListingWriter::WriteLines(std::string_view text, std::uint64_t lines) {
  lines_ += lines;
  if (out_ != nullptr) {
    out_->append(text);
    return;
  }
  // Past the buffer: what it holds goes first, then the text as it is.
  if (text.size() <= capacity_ - size_) {
    std::memcpy(buffer_.get() + size_, text.data(), text.size());
    size_ += text.size();
    return;
  }
  Drain();
  if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) throw Cancelled{};
  WriteOut(text.data(), text.size());
}

void ListingWriter::Drain() {
  if (out_ != nullptr || size_ == 0) return;
  const std::size_t size = size_;
  size_ = 0;
  if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) throw Cancelled{};
  WriteOut(buffer_.get(), size);
}

void ListingWriter::WriteOut(const char* data, std::size_t left) {
  if (sink_ != nullptr) {
    sink_->append(data, left);
    return;
  }
  while (left > 0) {
    const ssize_t written = ::write(fd_, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw FileError::FromErrno(fileName_);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace vorlix
