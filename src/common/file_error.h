#pragma once

#include <stdexcept>
#include <string>

namespace vorlix {

// A file that could not be opened, read, created, written or removed.
// Carries the file name and the system's reason, so the shell can say both.
class FileError : public std::runtime_error {
 public:
  FileError(std::string file, std::string reason)
      : std::runtime_error(file + ": " + reason),
        file_(std::move(file)),
        reason_(std::move(reason)) {}

  // Builds the error from the current errno.
  static FileError FromErrno(const std::string& file);

  const std::string& file() const { return file_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string file_;
  std::string reason_;
};

}  // namespace vorlix
