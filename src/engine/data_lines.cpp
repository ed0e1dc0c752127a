#include "engine/data_lines.h"

#include <algorithm>

#include "engine/dialects.h"
#include "engine/text_format.h"

namespace vorlix {

char PrintableChar(std::uint8_t b) { return b >= 0x20 && b <= 0x7F ? static_cast<char>(b) : '.'; }

void AppendByteList(std::string& out, const std::uint8_t* bytes, int count) {
  // Formed in place, in one piece: constant blocks are written a line every
  // eight bytes. One item ("0x", two digits and a comma) is five characters
  // wide; a short line is padded to the width of a full one.
  const std::size_t items = count > 0 ? static_cast<std::size_t>(count) : 0;
  const std::size_t pad = count < kDataLineBytes ? static_cast<std::size_t>(5 * (kDataLineBytes - count)) : 0;
  const std::size_t start = out.size();
  out.resize(start + 1 + (items > 0 ? 5 * items - 1 : 0) + pad + 4 + items + 1);
  char* at = out.data() + start;
  *at++ = '\t';
  for (std::size_t i = 0; i < items; ++i) {
    if (i > 0) *at++ = ',';
    *at++ = '0';
    *at++ = 'x';
    at += 2;
    PutHex(at, bytes[i], 2);
  }
  at = std::fill_n(at, pad, ' ');
  for (const char c : {'\t', ';', ' ', '"'}) *at++ = c;
  for (std::size_t i = 0; i < items; ++i) *at++ = PrintableChar(bytes[i]);
  *at = '"';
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
