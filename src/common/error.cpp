/*
 * Builds the File-kind Error from a FileError, and the one-line message for an input error.
 */
#include "common/error.h"

#include "common/file_error.h"
#include "common/text_file.h"

namespace vorlix {

Error Error::FromFileError(const FileError& error) { return {ErrorKind::File, error.file(), error.reason()}; }

std::string Error::InputText() const {
  std::string text = "\"";
  text += FileNamePart(file);
  text += "\"";
  // The reason carries its own leading separator, so none is added here.
  text += reason;
  return text;
}

}  // namespace vorlix
