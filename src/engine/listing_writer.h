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

  void Line(std::string_view text);   // text + CR LF
  void Append(std::string_view text); // part of the current line
  void EndLine();                     // CR LF
  void Flush();                       // throws FileError on a write failure
  std::uint64_t LineCount() const { return lines_; }

 private:
  void Drain();
  int fd_ = -1;
  std::string fileName_;
  std::string* out_ = nullptr;
  std::string buffer_;
  std::uint64_t lines_ = 0;
};

}  // namespace vorlix
