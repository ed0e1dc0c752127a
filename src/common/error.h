#pragma once

// How the readers, the engine and the disassembly service report a failure:
// as a value. The shells turn an Error into the message the user sees.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vorlix {

class FileError;

enum class ErrorKind {
  File,         // a file could not be opened, read or written
  BadInput,     // the input is not what it has to be ("is no intel hex.")
  BrokenInput,  // the input's bounds read, but its data is broken (same message)
  OutOfBounds,  // the input's data lies where no flash can be
  OutOfMemory,  // the run could not get the memory it needs
};

struct Error {
  ErrorKind kind = ErrorKind::File;
  std::string file;    // the file concerned (not for OutOfMemory)
  // File: the system's reason. The input errors: what follows the quoted
  // file name in the message, separator included (" is no intel hex.").
  std::string reason;

  static Error FromFileError(const FileError& error);
  static Error BadInput(std::string file, std::string reason) {
    return {ErrorKind::BadInput, std::move(file), std::move(reason)};
  }
  static Error BrokenInput(std::string file, std::string reason) {
    return {ErrorKind::BrokenInput, std::move(file), std::move(reason)};
  }
  static Error OutOfBounds(std::string file, std::string reason) {
    return {ErrorKind::OutOfBounds, std::move(file), std::move(reason)};
  }
  static Error OutOfMemory() { return {ErrorKind::OutOfMemory, {}, {}}; }

  // An input error as one sentence: the quoted file name part and the
  // reason, as in "\"x.hex\" is no intel hex.".
  std::string InputText() const;
};

// Success, or the error that ended the work.
class Outcome {
 public:
  Outcome() = default;
  Outcome(Error error) : error_(std::move(error)) {}  // NOLINT: an error is an outcome
  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

// A value, or the error that stood in its way.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}    // NOLINT
  Result(Error error) : state_(std::move(error)) {}  // NOLINT
  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const Error& error() const { return std::get<1>(state_); }
  Outcome outcome() const { return ok() ? Outcome() : Outcome(error()); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace vorlix
