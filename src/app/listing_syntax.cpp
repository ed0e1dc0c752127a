/*
 * Splits one listing line into tokens, each a start, a length and a kind, for the view's colours
 * and for navigation. The constructor collects the dialect's directive words that do not begin
 * with '.', taking them from its token templates. Tokenize sorts out column one (a label, a
 * defining directive or a defined name) or the leading mnemonic, then hands the rest of the line
 * to Operands, which walks left to right over strings, numbers, names and comments. NameAt,
 * Tokenize and Operands all use the IsNameChar rule, so a name NameAt finds has the same bounds as
 * a token Tokenize marks.
 */
#include "app/listing_syntax.h"

#include <algorithm>
#include <cctype>

#include "engine/dialects.h"

namespace vorlix {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A comment is a note when the run marks something the reader should check
// or a constant block's frame.
TokenKind CommentKind(std::string_view comment) {
  // "address?" may stand anywhere in the comment, but the block frames count only at its very
  // start, so a frame text after other words stays a plain comment.
  if (comment.find("address?") != std::string_view::npos || StartsWith(comment, "; begin of const block") ||
      StartsWith(comment, "; end of const block")) {
    return TokenKind::Note;
  }
  return TokenKind::Comment;
}

void Add(std::vector<Token>& out, std::size_t start, std::size_t end, TokenKind kind) {
  // Empty ranges are dropped, so a missing name after a directive or an empty match adds no
  // zero-length token; offsets and lengths are narrowed to 32 bits.
  if (end > start) out.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start), kind});
}

std::size_t NameEnd(std::string_view line, std::size_t from) {
  while (from < line.size() && IsNameChar(line[from])) ++from;
  return from;
}

// The first word of a directive text such as "\t.area\ttext" or "\tORG".
std::string_view FirstWord(std::string_view text) {
  std::size_t from = 0;
  while (from < text.size() && IsBlank(text[from])) ++from;
  // A text that is only blanks, or only a comment, gives no word.
  if (from == text.size() || text[from] == ';') return {};
  const std::size_t end = NameEnd(text, from);
  // The word must be followed by a blank or the end of the text; anything else joined to it
  // rejects the whole text.
  if (end < text.size() && !IsBlank(text[end])) return {};  // "what?" is none
  return text.substr(from, end - from);
}

}  // namespace

bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Every byte at or above 0x80 counts as a name character, so the bytes of a UTF-8 character stay
  // inside one name.
  return std::isalnum(u) != 0 || c == '_' || c == '.' || c == '@' || c == '$' || u >= 0x80;
}

bool IsRegisterWord(std::string_view word) {
  if (word == "X" || word == "Y" || word == "Z") return true;
  if (word.size() < 2 || word.size() > 3 || (word[0] != 'r' && word[0] != 'R')) return false;
  if (!IsDigit(word[1]) || (word.size() == 3 && !IsDigit(word[2]))) return false;
  // A two-digit form with a leading zero such as "r05" is refused; r0 to r9 are written with one
  // digit.
  if (word.size() == 3 && word[1] == '0') return false;
  // For "r31" this gives 3*10+1 = 31, which passes; "r32" gives 32 and is refused, as is "r99".
  const int n = word.size() == 2 ? word[1] - '0' : (word[1] - '0') * 10 + (word[2] - '0');
  return n < 32;
}

std::string_view NameAt(std::string_view line, std::size_t column) {
  // The column may equal the line's length (a caret just past the last character); the backward
  // scan still finds the name that ends there.
  if (column > line.size()) return {};
  std::size_t from = column;
  while (from > 0 && IsNameChar(line[from - 1])) --from;
  const std::size_t end = NameEnd(line, column);
  return line.substr(from, end - from);
}

ListingSyntax::ListingSyntax(Dialect dialect) : dialect_(NormalisedDialect(dialect)) {
  // Tokens is read for the normalised dialect, the same one dialect() reports.
  const DialectTokens& t = Tokens(dialect_);
  std::vector<std::string_view> texts = {t.byteDirective, t.wordDirective, t.textDirective, t.zeroTextDirective,
                                         t.spaceLine,     t.alignLine,     t.definePrefix,  t.startExport};
  for (const auto& lines : {t.codeSegment.lines, t.dataSegment.lines}) texts.insert(texts.end(), lines.begin(), lines.end());
  for (std::string_view text : texts) {
    const std::string_view word = FirstWord(text);
    // Words starting with '.' already pass IsDirective's first test and are not stored; a word
    // that several templates share is stored once, because IsDirective finds it the second time.
    if (!word.empty() && !IsDirective(word)) directives_.emplace_back(word);
  }
}

bool ListingSyntax::IsDirective(std::string_view word) const {
  // Any word starting with '.' is a directive, whatever the dialect.
  if (!word.empty() && word[0] == '.') return true;
  return std::find(directives_.begin(), directives_.end(), word) != directives_.end();
}

void ListingSyntax::Tokenize(std::string_view line, std::vector<Token>& out) const {
  out.clear();
  if (line.empty()) return;
  // A line that starts with ';' is one token, a Note or a Comment as CommentKind decides.
  if (line[0] == ';') {
    Add(out, 0, line.size(), CommentKind(line));
    return;
  }
  std::size_t p = 0;
  if (!IsBlank(line[0])) {
    // Column 1: a label ("name:" or "name::"), or a define line, which
    // begins with the defining directive or with the name it defines.
    std::size_t end = NameEnd(line, 0);
    // The first character cannot stand in a name, so the whole line is read as operands.
    if (end == 0) {
      Operands(line, 0, out);
      return;
    }
    const std::string_view word = line.substr(0, end);
    // "name:" and "name::" each become one LabelDef token that includes the colons.
    if (end < line.size() && line[end] == ':') {
      while (end < line.size() && line[end] == ':') ++end;
      Add(out, 0, end, TokenKind::LabelDef);
    } else if (IsDirective(word)) {
      Add(out, 0, end, TokenKind::Directive);
      std::size_t name = end;
      while (name < line.size() && IsBlank(line[name])) ++name;
      // A quote before the name is stepped over so the LabelDef token covers only the name; the
      // closing quote is passed below.
      if (name < line.size() && line[name] == '"') ++name;  // .export "Z_main"
      end = NameEnd(line, name);
      Add(out, name, end, TokenKind::LabelDef);
      if (end < line.size() && line[end] == '"') ++end;
    } else {
      // Neither a label nor a directive: the word is the name that the define line defines.
      Add(out, 0, end, TokenKind::LabelDef);
    }
    p = end;
  } else {
    // An instruction or data line: the mnemonic or the directive first.
    while (p < line.size() && IsBlank(line[p])) ++p;
    // A blank line, or one with only blanks and a comment, gets no mnemonic; Operands then finds
    // the comment.
    if (p < line.size() && line[p] != ';') {
      const std::size_t end = NameEnd(line, p);
      if (end > p) {
        const std::string_view word = line.substr(p, end - p);
        Add(out, p, end, IsDirective(word) ? TokenKind::Directive : TokenKind::Mnemonic);
        p = end;
      }
    }
  }
  Operands(line, p, out);
}

void ListingSyntax::Operands(std::string_view line, std::size_t p, std::vector<Token>& out) const {
  while (p < line.size()) {
    const char c = line[p];
    if (c == ';') {
      Add(out, p, line.size(), CommentKind(line.substr(p)));
      return;
    }
    if (c == '"' || c == '\'') {
      std::size_t end = p + 1;
      while (end < line.size() && line[end] != c) end += line[end] == '\\' ? 2 : 1;
      // The token includes the closing quote; min keeps the end inside the line when the quote was
      // missing or the line ended on a backslash.
      end = std::min(end + 1, line.size());
      Add(out, p, end, TokenKind::String);
      p = end;
      continue;
    }
    // "$1F" is a number, but a "$" not followed by a hex digit goes on to the name branch, since
    // '$' is also a name character.
    if (IsDigit(c) || (c == '$' && p + 1 < line.size() && IsHexDigit(line[p + 1]))) {
      // A number runs over all name characters, so "0x1F" or "10h" is one token.
      const std::size_t end = NameEnd(line, p);
      Add(out, p, end, TokenKind::Number);
      p = end;
      continue;
    }
    if (IsNameChar(c)) {
      const std::size_t end = NameEnd(line, p);
      const std::string_view word = line.substr(p, end - p);
      TokenKind kind = TokenKind::LabelUse;
      if (IsRegisterWord(word)) {
        kind = TokenKind::Register;
      } else if (end < line.size() && line[end] == '(') {
        kind = TokenKind::Plain;  // lo8(...), pm(...), LOW(...)
      } else if (IsDirective(word)) {
        kind = TokenKind::Directive;
      }
      Add(out, p, end, kind);
      p = end;
      continue;
    }
    ++p;  // blanks, commas, operators, brackets
  }
}

}  // namespace vorlix
