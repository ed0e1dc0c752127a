/*
 * Converts between file bytes and the listing view's text, whose lines are joined by single "\n".
 * It writes view text in pieces through a ReplacingFile that is committed only after the last
 * piece. It also searches text with optional case folding and whole-word checks, and it gives full
 * paths and modification dates.
 */
#include "app/shell_files.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/text_file.h"

namespace vorlix {

// An empty path gives nothing. A failed existence check counts as a missing file, and the path
// comes back unchanged. lexically_normal removes "." and ".." without resolving links.
std::optional<std::string> ToLongFileName(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return path;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  return absolute.lexically_normal().string();
}

// Converted in place because the write index never passes the read index. For example,
// "a\r\nb\rc\n" becomes "a\nb\nc".
std::string ViewTextFromFileBytes(std::string bytes) {
  // The text never grows: a line end becomes one "\n" or stays one byte.
  const size_t n = bytes.size();
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      if (i + 1 < n && bytes[i + 1] == '\n') ++i;
      bytes[out++] = '\n';
    } else {
      bytes[out++] = c;
    }
  }
  bytes.resize(out);
  // Only one final line end is dropped, so "a\n\n" becomes "a\n".
  if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
  return bytes;
}

namespace {

// Appends a piece of view text with each "\n" written as `lineEnd`.
void AppendFileBytes(std::string_view piece, std::string& bytes, std::string_view lineEnd = "\r\n") {
  for (const char c : piece) {
    if (c == '\n') {
      bytes += lineEnd;
    } else {
      bytes += c;
    }
  }
}

}  // namespace

std::string FileBytesFromViewText(std::string_view text) {
  std::string bytes;
  // Empty text gives an empty file, not a lone CR LF.
  if (text.empty()) return bytes;
  bytes.reserve(text.size() + text.size() / 16 + 2);
  AppendFileBytes(text, bytes);
  bytes += "\r\n";
  return bytes;
}

void WriteViewTextFile(const std::string& path, std::string_view text, std::string_view lineEnd) {
  // The reserve of twice a piece covers a piece made entirely of "\n" written as two-byte line
  // ends.
  constexpr size_t kPiece = size_t{1} << 18;
  ReplacingFile file(path);
  std::string bytes;
  bytes.reserve(2 * kPiece + 2);
  for (size_t at = 0; at < text.size(); at += kPiece) {
    bytes.clear();
    AppendFileBytes(text.substr(at, kPiece), bytes, lineEnd);
    file.Write(bytes);
  }
  // A final line end is written only after non-empty text, as in FileBytesFromViewText.
  if (!text.empty()) file.Write(lineEnd);
  file.Commit();
}

namespace {

// Windows-1252 letters without regard to case.
unsigned char FoldCase(unsigned char c) {
  // Folds to upper case. ASCII letters and the 0xE0..0xFE range (except 0xF7) move down by 0x20,
  // the three named bytes move by 0x10, and 0xFF maps to 0x9F.
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<unsigned char>(c - 0x10);
  if (c == 0xFF) return 0x9F;
  return c;
}

// Bytes from 0xC0 up count as letters, except 0xD7 and 0xF7.
bool IsWordCharacter(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

}  // namespace

// A plain scan from each position. When `what` is longer than the text, or `from` is past n - m,
// nothing is returned. For example, "ab_cd" searched for "cd" with wholeWord finds "cd" at 3,
// rejects it because '_' comes before it, and returns nothing.
std::optional<std::int64_t> FindInText(std::string_view text, std::string_view what,
                                       std::int64_t from, bool matchCase, bool wholeWord) {
  const auto n = static_cast<std::int64_t>(text.size());
  const auto m = static_cast<std::int64_t>(what.size());
  if (m == 0 || from < 0 || from > n - m) return std::nullopt;
  auto at = [&](std::int64_t i) { return static_cast<unsigned char>(text[static_cast<size_t>(i)]); };
  for (std::int64_t p = from; p <= n - m; ++p) {
    std::int64_t k = 0;
    while (k < m) {
      const unsigned char a = at(p + k);
      const auto b = static_cast<unsigned char>(what[static_cast<size_t>(k)]);
      if (matchCase ? a != b : FoldCase(a) != FoldCase(b)) break;
      ++k;
    }
    if (k < m) continue;
    if (wholeWord && ((p > 0 && IsWordCharacter(at(p - 1))) || (p + m < n && IsWordCharacter(at(p + m))))) {
      continue;
    }
    return p;
  }
  return std::nullopt;
}

std::string FileDateText(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  std::tm local {};
  // The date is in local time. A failed stat or conversion gives "".
  if (::localtime_r(&st.st_mtime, &local) == nullptr) return {};
  char text[64];
  // strftime returns 0 when the text does not fit, which gives "".
  const size_t length = std::strftime(text, sizeof text, "%x", &local);
  return std::string(text, length);
}

}  // namespace vorlix
