#include "engine/listing_writer.h"

#include <cerrno>
#include <unistd.h>

#include "common/file_error.h"

namespace vorlix {

ListingWriter::ListingWriter(int fd, std::string fileName) : fd_(fd), fileName_(std::move(fileName)) {
  buffer_.reserve(kChunk + 4096);
}

ListingWriter::ListingWriter(std::string* out) : out_(out) {}

ListingWriter::~ListingWriter() {
  try {
    Flush();
  } catch (...) {
    // Flush() reports write errors to those who ask; a destructor must not.
  }
}

void ListingWriter::Flush() { Drain(); }

void ListingWriter::Drain() {
  if (out_ != nullptr || buffer_.empty()) return;
  const char* data = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    const ssize_t written = ::write(fd_, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      buffer_.clear();
      errno = error;
      throw FileError::FromErrno(fileName_);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  buffer_.clear();
}

}  // namespace vorlix
