/*
 * Writes the parts of a listing frame that differ per dialect by looking up the dialect's Tokens
 * record and sending its lines to a ListingWriter. The functions test only the flags and strings
 * in that record, never the dialect value itself. An empty string in a record means the line is
 * left out.
 */
#include "engine/dialects.h"

#include "engine/listing_writer.h"
#include "engine/text_format.h"

namespace vorlix {

namespace {

// Line indices count the empty slots too, so originLine points at a fixed slot, and -1 appends no
// origin at all. For example, Atmel's code block {"\t.cseg", "\t.org"} with originLine 1, origin
// 0x100 and width 4 gives "\t.org\t0x0100".
void WriteLines(ListingWriter& out, const DirectiveLines& block, std::int64_t origin, int width) {
  std::string line;
  for (int i = 0; i < static_cast<int>(block.lines.size()); ++i) {
    if (block.lines[i].empty()) continue;
    line.assign(block.lines[i]);
    if (i == block.originLine) AppendHexOperand(line, origin, width);
    out.Line(line);
  }
}

void WriteLines(ListingWriter& out, const std::array<std::string_view, 2>& lines) {
  for (std::string_view line : lines) {
    if (!line.empty()) out.Line(line);
  }
}

}  // namespace

void AppendHexOperand(std::string& out, std::int64_t value, int width) {
  out += "\t0x";
  AppendHex(out, value, width);
}

// Only the ICCtiny record has a quote, giving .set\tname\t= "value"; the others write the value
// bare.
void AppendDefineLine(std::string& out, std::string_view name, std::string_view value, Dialect dialect) {
  const DialectTokens& t = Tokens(dialect);
  out += t.definePrefix;
  out += name;
  out += t.defineMiddle;
  out += t.defineQuote;
  out += value;
  out += t.defineQuote;
}

void WriteDialectLine(ListingWriter& out, Dialect dialect) { out.Line(Tokens(dialect).dialectLine); }

// Only ICCtiny has an export line, written before its "Z_main:" label.
void WriteStartLabel(ListingWriter& out, Dialect dialect) {
  const DialectTokens& t = Tokens(dialect);
  if (!t.startExport.empty()) out.Line(t.startExport);
  std::string line(t.startSymbol);
  line += t.startSuffix;
  out.Line(line);
}

void WriteCodeSegment(ListingWriter& out, std::int64_t origin, int width, Dialect dialect) {
  const DialectTokens& t = Tokens(dialect);
  // An assembler that counts the code segment in words gets the word of the
  // first byte written (an odd start byte is skipped by the listing).
  if (t.codeOriginInWords) origin = (origin + 1) / 2;
  // By this point a word-counting dialect has turned byte origin 0x201 into word 0x101.
  WriteLines(out, t.codeSegment, origin, width);
}

void WriteDataSegment(ListingWriter& out, std::int64_t origin, int width, Dialect dialect) {
  WriteLines(out, Tokens(dialect).dataSegment, origin, width);
}

void WriteSpace(ListingWriter& out, std::int64_t count, Dialect dialect) {
  const DialectTokens& t = Tokens(dialect);
  std::string line(t.spaceLine);
  // ICCtiny's record has spaceHasCount false, so its line goes out without the count.
  if (t.spaceHasCount) AppendDecimal(line, count);
  out.Line(line);
}

void WriteTextEnd(ListingWriter& out, Dialect dialect) { WriteLines(out, Tokens(dialect).textEnd); }

void WriteLastBss(ListingWriter& out, Dialect dialect) { WriteLines(out, Tokens(dialect).lastBss); }

}  // namespace vorlix
