#include "engine/listing_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <unistd.h>

#include "common/file_error.h"
#include "common/large_memory.h"

namespace vorlix {

namespace {

// Memory in memory of its own starts at a large page.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

void ListingWriter::FreeChars::operator()(char* p) const noexcept { std::free(p); }

std::unique_ptr<char[], ListingWriter::FreeChars> ListingWriter::Allocate(std::size_t bytes) {
  bytes = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  std::unique_ptr<char[], FreeChars> memory(static_cast<char*>(std::aligned_alloc(kLargePage, bytes)));
  if (!memory) throw std::bad_alloc();
  PreferLargePages(memory.get(), bytes);
  return memory;
}

ListingWriter::ListingWriter(int fd, std::string fileName)
    : fd_(fd), fileName_(std::move(fileName)), buffer_(static_cast<char*>(std::malloc(kCapacity))), capacity_(kCapacity) {
  if (!buffer_) throw std::bad_alloc();
}

ListingWriter::ListingWriter(std::string* out) : out_(out) {}

ListingWriter::ListingWriter(std::size_t expectedBytes)
    : inMemory_(true), buffer_(Allocate(std::max(expectedBytes, kCapacity))), drainAt_(SIZE_MAX) {
  capacity_ = (std::max(expectedBytes, kCapacity) + kLargePage - 1) / kLargePage * kLargePage;
}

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

void ListingWriter::Drain() {
  if (inMemory_) {
    // Full: twice the room, the text so far moved over.
    if (capacity_ - size_ >= 2) return;
    std::unique_ptr<char[], FreeChars> larger = Allocate(2 * capacity_);
    std::memcpy(larger.get(), buffer_.get(), size_);
    buffer_ = std::move(larger);
    capacity_ *= 2;
    return;
  }
  if (out_ != nullptr || size_ == 0) return;
  const char* data = buffer_.get();
  std::size_t left = size_;
  while (left > 0) {
    const ssize_t written = ::write(fd_, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      size_ = 0;
      errno = error;
      throw FileError::FromErrno(fileName_);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  size_ = 0;
}

}  // namespace vorlix
