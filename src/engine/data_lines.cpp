#include "engine/data_lines.h"

#include "engine/dialects.h"
#include "engine/text_format.h"

namespace vorlix {

char PrintableChar(std::uint8_t b) { return b >= 0x20 && b <= 0x7F ? static_cast<char>(b) : '.'; }

void AppendByteList(std::string& out, const std::uint8_t* bytes, int count) {
  // A line of the usual width is formed in a small buffer and appended at
  // once: constant blocks are written a line every eight bytes.
  constexpr int kMostFormed = 16;
  if (count >= 0 && count <= kMostFormed) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char text[1 + 5 * kMostFormed + 5 * kDataLineBytes + 4 + kMostFormed + 1];
    char* at = text;
    *at++ = '\t';
    for (int i = 0; i < count; ++i) {
      if (i > 0) *at++ = ',';
      *at++ = '0';
      *at++ = 'x';
      *at++ = kDigits[bytes[i] >> 4];
      *at++ = kDigits[bytes[i] & 0xF];
    }
    for (int i = count; i < kDataLineBytes; ++i) {
      for (int k = 0; k < 5; ++k) *at++ = ' ';
    }
    *at++ = '\t';
    *at++ = ';';
    *at++ = ' ';
    *at++ = '"';
    for (int i = 0; i < count; ++i) *at++ = PrintableChar(bytes[i]);
    *at++ = '"';
    out.append(text, static_cast<std::size_t>(at - text));
    return;
  }
  out.push_back('\t');
  for (int i = 0; i < count; ++i) {
    if (i > 0) out.push_back(',');
    out += "0x";
    AppendHex(out, bytes[i], 2);
  }
  // One item ("0x", two digits and a comma) is five characters wide.
  if (count < kDataLineBytes) out.append(static_cast<std::size_t>(5 * (kDataLineBytes - count)), ' ');
  out += "\t; \"";
  for (int i = 0; i < count; ++i) out.push_back(PrintableChar(bytes[i]));
  out.push_back('"');
}

void AppendDataBytesLine(std::string& out, Dialect dialect, const std::uint8_t* bytes, int count) {
  out += Tokens(dialect).byteDirective;
  AppendByteList(out, bytes, count);
}

void AppendDataWordLine(std::string& out, std::uint16_t value, Dialect dialect) {
  out += Tokens(dialect).wordDirective;
  AppendHexOperand(out, value, 4);
}

std::string_view AlignLine(Dialect dialect) { return Tokens(dialect).alignLine; }

void AppendAlignLine(std::string& out, Dialect dialect, std::uint8_t byte) {
  const DialectTokens& t = Tokens(dialect);
  out += t.alignLine;
  if (t.alignTakesFill && byte != 0) {
    out += ", 0x";
    AppendHex(out, byte, 2);
  }
}

std::string DataBytesLine(Dialect dialect, const std::uint8_t* bytes, int count) {
  std::string out;
  AppendDataBytesLine(out, dialect, bytes, count);
  return out;
}

std::string DataWordLine(std::uint16_t value, Dialect dialect) {
  std::string out;
  AppendDataWordLine(out, value, dialect);
  return out;
}

bool AppendTextLine(std::string& out, Dialect dialect, const std::uint8_t* bytes, int count) {
  const DialectTokens& tokens = Tokens(dialect);
  if (tokens.textDirective.empty() || count <= 0) return false;
  const bool zeroEnds = !tokens.zeroTextDirective.empty() && bytes[count - 1] == 0;
  if (zeroEnds) --count;
  out += zeroEnds ? tokens.zeroTextDirective : tokens.textDirective;
  out += '\t';
  auto plain = [](std::uint8_t b) { return b >= 0x20 && b <= 0x7E && b != '"' && b != '\\'; };
  if (tokens.textEscapes) {
    static const char kOctal[] = "01234567";
    out += '"';
    for (int i = 0; i < count; ++i) {
      const std::uint8_t b = bytes[i];
      if (plain(b)) {
        out += static_cast<char>(b);
      } else if (b == '"' || b == '\\') {
        out += '\\';
        out += static_cast<char>(b);
      } else {
        out += '\\';
        out += kOctal[b >> 6];
        out += kOctal[(b >> 3) & 7];
        out += kOctal[b & 7];
      }
    }
    out += '"';
    return true;
  }
  // Without escapes, an apostrophe stays a number too: avra takes an odd
  // one inside double quotes for the start of a character constant and
  // swallows the items after it.
  bool inQuotes = false;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    if (plain(b) && b != '\'') {
      if (!inQuotes) {
        if (i > 0) out += ',';
        out += '"';
        inQuotes = true;
      }
      out += static_cast<char>(b);
      continue;
    }
    if (inQuotes) {
      out += '"';
      inQuotes = false;
    }
    if (i > 0) out += ',';
    out += "0x";
    AppendHex(out, b, 2);
  }
  if (inQuotes) out += '"';
  return true;
}

}  // namespace vorlix
