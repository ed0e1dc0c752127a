#pragma once

// File-name and text helpers of the shell that need no window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlix {

// The absolute, normalised path of an existing file or directory, so that
// later messages and the definition file names carry the full path. A path
// that does not exist comes back unchanged (the later open then fails with
// a clear error); an empty path means that no file was named.
std::optional<std::string> ToLongFileName(const std::string& path);

// File bytes to the listing view's text: lines end at CR LF, LF or CR and
// are joined by a single "\n", with no line end after the last line. The
// bytes are converted where they are.
std::string ViewTextFromFileBytes(std::string bytes);

// The view's text to file bytes: every line followed by CR LF.
std::string FileBytesFromViewText(std::string_view text);

// Writes the view's text as FileBytesFromViewText gives it, piece by piece,
// into a file renamed over `path` once complete; `lineEnd` "\n" writes LF
// line ends instead. Throws FileError.
void WriteViewTextFile(const std::string& path, std::string_view text, std::string_view lineEnd = "\r\n");

// The first match of `what` in `text` at or after `from`, or nothing.
// Without `matchCase` letters compare without regard to case (8-bit
// Windows-1252 letters included); with `wholeWord` the match must neither
// follow nor precede a letter, digit or "_". An empty `what` never matches.
std::optional<std::int64_t> FindInText(std::string_view text, std::string_view what,
                                       std::int64_t from, bool matchCase, bool wholeWord);

// Last-modified date of a file in the user's short date format (the C
// library's "%x" in the current locale), or "" when the file cannot be
// looked at.
std::string FileDateText(const std::string& path);

}  // namespace vorlix
