#pragma once

// A small reader for the rich text of the help documents: groups, \par,
// \line, \tab, \b, \i, \ul, \fs, \qc / \qr / \qj / \ql, \pard, \plain,
// \'hh (Windows-1252) and \uN escapes, and the usual symbol words. Unknown
// control words are skipped, and so are destinations (\*, font and colour
// tables, pictures, ...). Any input gives a document; nothing fails.

#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

struct RtfFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int halfPoints = 24;  // \fs: font size in half points

  bool operator==(const RtfFormat&) const = default;
};

struct RtfRun {
  std::string text;  // UTF-8; "\t" for a tab, U+2028 for a line break
  RtfFormat format;

  bool operator==(const RtfRun&) const = default;
};

enum class RtfAlignment { Left, Center, Right, Justify };

struct RtfParagraph {
  std::vector<RtfRun> runs;
  RtfAlignment alignment = RtfAlignment::Left;

  std::string PlainText() const;
};

struct RtfDocument {
  std::vector<RtfParagraph> paragraphs;

  // Paragraphs joined by "\n".
  std::string PlainText() const;
};

RtfDocument ParseRtf(std::string_view bytes);

// A document of one unformatted paragraph.
RtfDocument PlainRtfDocument(std::string_view line);

}  // namespace vorlix
