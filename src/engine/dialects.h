#pragma once

// The five assembler dialects as data: one record per dialect, indexed by
// Dialect. Everything the listing writes differently per dialect comes from
// these records; the listing code itself never asks which dialect it is.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/dialect.h"

namespace vorlix {

class ListingWriter;

// A directive block of up to four lines; the line at `originLine` gets the
// segment origin appended (TAB, "0x", hex digits).
struct DirectiveLines {
  std::array<std::string_view, 4> lines{};
  int originLine = -1;
};

struct DialectTokens {
  std::string_view dialectLine;     // the banner line naming the assembler
  std::string_view startSymbol;     // name of the reset entry
  std::string_view startExport;     // line before the start label, or ""
  std::string_view startSuffix;     // ":" or "::"
  // Define line: prefix + name + middle + quote + value + quote.
  std::string_view definePrefix;
  std::string_view defineMiddle;
  std::string_view defineQuote;
  DirectiveLines codeSegment;
  DirectiveLines dataSegment;
  std::string_view spaceLine;       // space reservation, count appended
  bool spaceHasCount;
  std::array<std::string_view, 2> textEnd;  // end of code (may be empty)
  std::array<std::string_view, 2> lastBss;  // end of data (may be empty)
  std::string_view byteDirective;
  std::string_view wordDirective;
  std::string_view alignLine;       // line at an odd flash address
  bool alignTakesFill;              // ", 0xNN" after it keeps a byte that is not 0
  bool oddCountFilled;              // a data line of odd count takes the next byte
  std::string_view bitPrefix;       // "b" or "bit"
  // What the assembler reads (so that the listing assembles to the image):
  bool codeOriginInWords;           // .org in the code segment counts words
  bool codeAddressesInBytes;        // numeric code targets are byte addresses
  bool knowsEspm;                   // the assembler has the espm mnemonic
  // Text in the byte data (strings that the analysis found): the string
  // directive ("" where the dialect shows bytes), the one that adds a zero
  // byte ("" for none), and whether the quotes take escapes (else the bytes
  // that would need one stand outside the quotes).
  std::string_view textDirective = {};
  std::string_view zeroTextDirective = {};
  bool textEscapes = false;
};

inline constexpr std::array<DialectTokens, kDialectCount> kDialectTokens = {{
    // Atmel
    {"; for Atmel AVR assembler", "_reset", "", ":", ".equ\t", "\t= ", "",
     {{"\t.cseg", "\t.org"}, 1},
     {{"\t.dseg", "\t.org"}, 1},
     "\t.byte\t", true, {}, {},
     ".db", ".dw", "; >.db in flash counts odd<", false, true, "b",
     true, false, true, ".db"},
    // ICCAVR
    {"; for ICCAVR assembler", "__start", "", "::", "", "\t= ", "",
     {{"\t.area\ttext", ";; older iccavr need different setup:", ";;\t.area\ttext (abs,ovr)", ";;\t.org"}, 3},
     {{"\t.area\tbss (abs)", "\t.org", ";", "__first_bss::"}, 1},
     "\t.blkb\t", true, {"__text_end::", ";"}, {";", "__last_bss::"},
     ".byte", ".word", ".even", false, false, "b",
     false, false, true},
    // ICCtiny
    {"; for ICCtiny assembler", "Z_main", ".export\t\"Z_main\"", ":", ".set\t", "\t= ", "\"",
     {{"\t.text", "\t.org"}, 1},
     {{"\t.data", "\t.org"}, 1},
     "\twhat?", false, {}, {},
     ".byte", ".word", ".even", false, false, "b",
     false, false, true},
    // IAR
    {"; for IAR assembler", "reset", "", ":", "", "\t= ", "",
     {{"\tASEG\ttext", "\tORG"}, 1},
     {{"\tASEG\tbss", "\tORG"}, 1},
     "\tDS\t", true, {}, {},
     "DB", "DW", "; >.db in flash counts odd<", false, false, "bit",
     false, false, true},
    // GNU
    {"; for GNU assembler", "_reset", "", ":", ".equ\t", ", ", "",
     {{"\t.text", "\t.org"}, 1},
     {{"\t.data", "\t.org"}, 1},
     "\t.space\t", true, {}, {},
     ".byte", ".word", ".balign 2", true, false, "b",
     false, true, false, ".ascii", ".asciz", true},
}};

// The record of a dialect; a value outside 1..4 gives Atmel's.
constexpr const DialectTokens& Tokens(int dialect) { return kDialectTokens[NormalisedDialect(dialect)]; }

// TAB + "0x" + at least `width` hex digits.
void AppendHexOperand(std::string& out, std::int64_t value, int width);

// One define line: name and value text in the dialect's shape.
void AppendDefineLine(std::string& out, std::string_view name, std::string_view value, Dialect dialect);

// Line writers of the listing frame.
void WriteDialectLine(ListingWriter& out, Dialect dialect);
void WriteStartLabel(ListingWriter& out, Dialect dialect);
void WriteCodeSegment(ListingWriter& out, std::int64_t origin, int width, Dialect dialect);
void WriteDataSegment(ListingWriter& out, std::int64_t origin, int width, Dialect dialect);
void WriteSpace(ListingWriter& out, std::int64_t count, Dialect dialect);
void WriteTextEnd(ListingWriter& out, Dialect dialect);
void WriteLastBss(ListingWriter& out, Dialect dialect);

}  // namespace vorlix
