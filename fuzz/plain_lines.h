#pragma once

// The lines of a text, each ended by a LF, up to Ctrl+Z or the end: a line
// ends at CR LF, CR or LF; a last line without line end counts. Readers of
// line-based files must read this form as they read the original.

#include <string>
#include <string_view>

namespace vorlix::fuzzing {

inline std::string PlainLines(std::string_view text) {
  constexpr char kCtrlZ = 0x1A;
  std::string lines;
  std::size_t i = 0;
  while (i < text.size() && text[i] != kCtrlZ) {
    std::size_t end = i;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n' && text[end] != kCtrlZ) ++end;
    lines.append(text.substr(i, end - i));
    lines += '\n';
    i = end;
    if (i < text.size() && text[i] != kCtrlZ) i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  }
  return lines;
}

}  // namespace vorlix::fuzzing
