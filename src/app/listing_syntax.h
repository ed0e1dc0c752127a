#pragma once

// The parts of a listing line, as the listing view colours them and as
// navigation reads them: mnemonics, registers, labels where they are defined
// and where they are used, numbers, directives, comments and the notes the
// run adds (an unsure address, the frame of a constant block). The words
// that are directives come from the dialect's own record.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dialect.h"

namespace vorlix {

enum class TokenKind : std::uint8_t {
  Plain,      // punctuation, operators, expression words such as lo8
  Mnemonic,
  Register,   // r0..r31, X, Y, Z
  LabelDef,   // a label or name where its line defines it
  LabelUse,   // a name in an operand
  Number,
  String,
  Directive,
  Comment,
  Note,       // "; address?", the begin and end of a constant block
};
inline constexpr int kTokenKindCount = 10;

// One part of a line: its first character and its length, in characters of
// the line.
struct Token {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  TokenKind kind = TokenKind::Plain;

  bool operator==(const Token&) const = default;
};

class ListingSyntax {
 public:
  explicit ListingSyntax(Dialect dialect);

  Dialect dialect() const { return dialect_; }
  // The parts of one line (without its line end), in order; characters
  // between them (blanks, tabs, commas) belong to none.
  void Tokenize(std::string_view line, std::vector<Token>& out) const;
  std::vector<Token> Tokenize(std::string_view line) const {
    std::vector<Token> out;
    Tokenize(line, out);
    return out;
  }
  // Whether a word is one of the dialect's directives.
  bool IsDirective(std::string_view word) const;

 private:
  void Operands(std::string_view line, std::size_t from, std::vector<Token>& out) const;

  Dialect dialect_;
  std::vector<std::string> directives_;
};

// Whether a character may stand in a name (labels, constants, directives).
bool IsNameChar(char c);
// Whether a word names a register operand.
bool IsRegisterWord(std::string_view word);
// The name (a run of name characters) around `column` of a line; empty when
// the column is on none.
std::string_view NameAt(std::string_view line, std::size_t column);

}  // namespace vorlix
