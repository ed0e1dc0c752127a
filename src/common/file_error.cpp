/*
 * Turns the current errno into a FileError that carries the system's text for it.
 */
#include "common/file_error.h"

#include <cerrno>
#include <cstring>

namespace vorlix {

FileError FileError::FromErrno(const std::string& file) {
  const int code = errno;
  return FileError(file, code != 0 ? std::strerror(code) : "unknown error");
}

}  // namespace vorlix
