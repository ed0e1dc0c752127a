/*
 * Indexes a listing's text so the shell can move between lines, addresses and names. The
 * constructor records where each line starts, then Scan makes one pass over the lines. That pass
 * tracks the segment (head, code or data) and a running byte program counter, and records each
 * line's address and size, the code lines in order, labels, define lines, renamed labels, and an
 * outline of vectors, functions, labels, const blocks and RAM variables. The lookups
 * (AddressOfLine, LineOfAddress, DefinitionLine, ReferencesTo and the rest) only read those
 * tables. ParseTypedAddress reads an address the user typed, and PlaceHistory keeps back and
 * forward stacks of places.
 */
#include "app/listing_map.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "definitions/definition_lists.h"
#include "engine/dialects.h"

namespace vorlix {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string_view TokenText(std::string_view line, const Token& token) { return line.substr(token.start, token.length); }

// The default label a name is ("L002C", "C0010", "D0064"), with its byte
// address, or -1.
std::int64_t DefaultLabelAddress(std::string_view name) {
  // The name must be a kind letter followed by hex digits only, at least five characters in all:
  // "C0010" passes, while "Loop1" fails at 'o'.
  if (name.size() < 5) return -1;
  const char kind = name[0];
  if (kind != 'L' && kind != 'C' && kind != 'D') return -1;
  for (const char c : name.substr(1)) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return -1;
  }
  return LabelAddress(name, -1);
}

// The value of "0x1F", "$1F" or "31".
std::optional<std::int64_t> NumberValue(std::string_view text) {
  const std::optional<std::int32_t> value = ReadNumber(text);
  if (!value) return std::nullopt;
  // The 32-bit value is read as unsigned, so "0xFFFFFFFF" gives 4294967295 rather than -1.
  return static_cast<std::int64_t>(static_cast<std::uint32_t>(*value));
}

// The byte address in a "pc=0x002B(0x0056)" note, or -1.
std::int64_t PcNoteAddress(std::string_view comment) {
  const std::size_t at = comment.find("pc=0x");
  if (at == std::string_view::npos) return -1;
  // The byte address is the number in parentheses: in "pc=0x002B(0x0056)" the text between "(" and
  // ")" is "0x0056", which gives 86.
  const std::size_t open = comment.find("(0x", at);
  const std::size_t close = comment.find(')', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return -1;
  return NumberValue(comment.substr(open + 1, close - open - 1)).value_or(-1);
}

// Bytes of the items of a data line: strings count their characters
// (escapes as one where the dialect takes them), every other item `each`.
std::int64_t DataBytes(std::string_view line, const std::vector<Token>& tokens, std::size_t first, int each,
                       bool escapes) {
  std::int64_t bytes = 0;
  // Counting starts at the first item token, or nowhere when the line has none.
  std::size_t p = first < tokens.size() ? tokens[first].start : line.size();
  // Items end at the first comment or note token, so text inside a comment is never counted.
  const std::size_t end = [&] {
    for (const Token& t : tokens) {
      if (t.kind == TokenKind::Comment || t.kind == TokenKind::Note) return static_cast<std::size_t>(t.start);
    }
    return line.size();
  }();
  bool inItem = false;
  while (p < end) {
    const char c = line[p];
    if (c == '"' || c == '\'') {
      ++p;
      while (p < end && line[p] != c) {
        // An escape counts as one byte: "\101" (up to three octal digits), "\x41" (any run of hex
        // digits) and "\n" each count once.
        if (escapes && line[p] == '\\' && p + 1 < end) {
          ++p;
          if (line[p] >= '0' && line[p] <= '7') {
            for (int n = 0; n < 3 && p < end && line[p] >= '0' && line[p] <= '7'; ++n) ++p;
          } else if (line[p] == 'x') {
            ++p;
            while (p < end && std::isxdigit(static_cast<unsigned char>(line[p])) != 0) ++p;
          } else {
            ++p;
          }
        } else {
          ++p;
        }
        ++bytes;
      }
      // This steps past the closing quote. After a string the item is already open, so the next
      // comma is what starts a new item.
      ++p;
      inItem = true;
      continue;
    }
    // A comma closes an item, and the first non-blank character after it opens the next and adds
    // `each`: with `each` 2, "1, 0x20" counts 4 bytes.
    if (c == ',') {
      inItem = false;
    } else if (c != ' ' && c != '\t' && !inItem) {
      inItem = true;
      bytes += each;
    }
    ++p;
  }
  return bytes;
}

bool IsCallMnemonic(std::string_view m) { return m == "call" || m == "rcall"; }

// Directive lines are table words that name the label, so they count as pointers. Every mnemonic
// beginning "br" counts with the jumps.
ReferenceKind KindOfUse(std::string_view mnemonic, bool directive) {
  if (directive) return ReferenceKind::Pointer;
  if (IsCallMnemonic(mnemonic)) return ReferenceKind::Call;
  if (mnemonic == "jmp" || mnemonic == "rjmp" || StartsWith(mnemonic, "br")) return ReferenceKind::Jump;
  if (mnemonic == "sts" || mnemonic == "st" || mnemonic == "std" || mnemonic == "out" || mnemonic == "sbi" ||
      mnemonic == "cbi") {
    return ReferenceKind::Write;
  }
  if (mnemonic == "lds" || mnemonic == "ld" || mnemonic == "ldd" || mnemonic == "in" || mnemonic == "sbic" ||
      mnemonic == "sbis" || mnemonic == "lpm" || mnemonic == "elpm") {
    return ReferenceKind::Read;
  }
  return ReferenceKind::Pointer;  // ldi lo8(...), cpi and the like
}

}  // namespace

std::string_view ReferenceKindName(ReferenceKind kind) {
  switch (kind) {
    case ReferenceKind::Call: return "calls";
    case ReferenceKind::Jump: return "jumps to";
    case ReferenceKind::Branch: return "branches to";
    case ReferenceKind::Read: return "reads";
    case ReferenceKind::Write: return "writes";
    case ReferenceKind::Pointer: break;
  }
  // Pointer uses, and any kind the switch does not list, read "points to".
  return "points to";
}

// starts_ holds the offset of each line. A text that ends in "\n" gets one more, empty line
// starting at its size, and an empty text has no lines at all. Scan runs only once these are
// known, because it reads lines through Line.
ListingMap::ListingMap(std::string_view text, Dialect dialect) : text_(text), syntax_(dialect) {
  if (!text_.empty()) {
    starts_.push_back(0);
    for (const char* p = text_.data(), *end = p + text_.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr;) {
      ++p;
      starts_.push_back(p - text_.data());
    }
  }
  Scan();
}

std::string_view ListingMap::Line(std::int64_t line) const {
  const auto i = static_cast<std::size_t>(line);
  const std::size_t start = static_cast<std::size_t>(starts_[i]);
  // A line ends just before the next line's '\n'. A trailing '\r' is dropped, so text with CRLF
  // line ends reads the same.
  std::size_t end = i + 1 < starts_.size() ? static_cast<std::size_t>(starts_[i + 1]) - 1 : text_.size();
  if (end > start && text_[end - 1] == '\r') --end;
  return text_.substr(start, end - start);
}

std::int64_t ListingMap::LineOfPosition(std::int64_t position) const {
  if (starts_.empty()) return 0;
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), position);
  return std::max<std::int64_t>(0, (after - starts_.begin()) - 1);
}

// Each line gets a byte address (-1 when none) and a size (0 when it takes no room). pc moves by
// each size and is reset by origin lines, "; pc=" notes and label addresses.
void ListingMap::Scan() {
  const DialectTokens& t = Tokens(syntax_.dialect());
  const auto lines = static_cast<std::size_t>(lineCount());
  address_.assign(lines, -1);
  size_.assign(lines, 0);
  enum class Segment { Head, Code, Data } segment = Segment::Head;
  std::int64_t pc = 0;
  DefineSection section = DefineSection::Other;
  std::vector<Token> tokens;
  std::vector<std::string> callTargets;
  std::int64_t blockLine = -1;  // a "; begin of const block" waiting for its label
  std::string blockTitle;

  // Reads a line of the form "<directive>\t<number>" as that number, and anything else as -1.
  const auto originOf = [](std::string_view line, std::string_view directive) -> std::int64_t {
    if (directive.empty() || !StartsWith(line, directive) || line.size() <= directive.size() ||
        line[directive.size()] != '\t') {
      return -1;
    }
    return NumberValue(line.substr(directive.size() + 1)).value_or(-1);
  };
  // A label whose own address differs from pc counts as a mismatch. pc then follows the label, so
  // the lines after it line up again.
  const auto sync = [&](std::int64_t address) {
    if (address < 0) return;
    if (address != pc) ++mismatches_;
    pc = address;
  };

  for (std::size_t i = 0; i < lines; ++i) {
    const std::string_view line = Line(static_cast<std::int64_t>(i));
    if (line.empty()) continue;
    if (line == t.codeSegment.lines[0]) {
      segment = Segment::Code;
      continue;
    }
    if (line == t.dataSegment.lines[0]) {
      segment = Segment::Data;
      continue;
    }
    // An origin given in words is doubled: an origin of 0x10 puts pc at byte 0x20.
    if (segment != Segment::Data && t.codeSegment.originLine >= 0) {
      const std::int64_t origin = originOf(line, t.codeSegment.lines[static_cast<std::size_t>(t.codeSegment.originLine)]);
      if (origin >= 0) {
        pc = t.codeOriginInWords ? 2 * origin : origin;
        continue;
      }
    }
    if (line[0] == ';') {
      if (line == ";") continue;
      // Section headers set which section later define lines belong to. These headers are read in
      // every segment, but the other comment forms only in code.
      if (StartsWith(line, "; byte constants:")) section = DefineSection::Konst;
      else if (StartsWith(line, "; io register addresses:")) section = DefineSection::IOReg;
      else if (StartsWith(line, "; pointer offsets:")) section = DefineSection::Offset;
      else if (StartsWith(line, "; bit numbers:")) section = DefineSection::Bit;
      else if (StartsWith(line, "; labels without a line of their own:")) section = DefineSection::Label;
      if (segment != Segment::Code) continue;
      if (line == t.alignLine) {  // a comment that stands for the odd byte
        address_[i] = static_cast<std::int32_t>(pc);
        size_[i] = 1;
        ++pc;
        continue;
      }
      if (StartsWith(line, "; pc=")) {
        // An unreadable note leaves pc as it was.
        pc = PcNoteAddress(line) >= 0 ? PcNoteAddress(line) : pc;
        continue;
      }
      // The next code label becomes a ConstBlock entry at this line. The first "; " comment before
      // that label becomes its title.
      if (StartsWith(line, "; begin of const block")) {
        blockLine = static_cast<std::int64_t>(i);
        blockTitle.clear();
        continue;
      }
      if (StartsWith(line, "; vector ")) {
        // A vector note enters the outline at the current pc, without the leading "; ".
        outline_.push_back({OutlineKind::Vector, std::string(line.substr(2)), {}, static_cast<std::int64_t>(i), pc});
        continue;
      }
      // "; L000B:" after the start label names the address once more.
      const std::string_view rest = line.substr(2);
      if (rest.size() >= 6 && rest.back() == ':' && DefaultLabelAddress(rest.substr(0, rest.size() - 1)) >= 0) {
        sync(DefaultLabelAddress(rest.substr(0, rest.size() - 1)));
        continue;
      }
      if (blockLine >= 0 && blockTitle.empty() && StartsWith(line, "; ")) blockTitle = std::string(line.substr(2));
      continue;
    }

    // Most lines are instructions: their mnemonic alone gives their size.
    if (segment == Segment::Code && line[0] == '\t') {
      std::size_t from = 1;
      while (from < line.size() && (line[from] == '\t' || line[from] == ' ')) ++from;
      std::size_t end = from;
      while (end < line.size() && IsNameChar(line[end])) ++end;
      const std::string_view mnemonic = line.substr(from, end - from);
      // Directives and calls skip this fast path: calls go through the tokenizer so that their
      // target can be recorded. Here jmp, lds and sts take 4 bytes and every other mnemonic takes
      // 2.
      if (end > from && !syntax_.IsDirective(mnemonic) && !IsCallMnemonic(mnemonic)) {
        const std::int64_t size = mnemonic == "jmp" || mnemonic == "lds" || mnemonic == "sts" ? 4 : 2;
        address_[i] = static_cast<std::int32_t>(pc);
        size_[i] = static_cast<std::int32_t>(size);
        codeLines_.push_back(static_cast<std::int64_t>(i));
        pc += size;
        continue;
      }
    }

    syntax_.Tokenize(line, tokens);
    if (tokens.empty()) continue;
    const Token& first = tokens.front();
    const std::string_view word = TokenText(line, first);

    if (line[0] != '\t' && line[0] != ' ') {
      // A label line or a define line.
      const bool label = first.kind == TokenKind::LabelDef && line[first.length - 1] == ':';
      if (!label) {
        // Define line: the name defined, then its value.
        const auto name = std::find_if(tokens.begin(), tokens.end(),
                                       [](const Token& k) { return k.kind == TokenKind::LabelDef; });
        if (name != tokens.end()) {
          // The value is the first number after the name, or -1 when the line has none.
          const auto value = std::find_if(name + 1, tokens.end(), [](const Token& k) { return k.kind == TokenKind::Number; });
          const std::int64_t number = value != tokens.end() ? NumberValue(TokenText(line, *value)).value_or(-1) : -1;
          values_.emplace(std::string(TokenText(line, *name)),
                          DefinedValue{section, number, static_cast<std::int64_t>(i)});
        }
        continue;
      }
      std::string name(word.substr(0, word.find(':')));
      std::string was;
      // A "was X" comment names the default label that this label replaced. When there are
      // several, the last one wins.
      for (const Token& k : tokens) {
        const std::string_view comment = TokenText(line, k);
        if (k.kind != TokenKind::Comment || comment.find("was ") == std::string_view::npos) continue;
        const std::size_t at = comment.find("was ") + 4;
        was = std::string(NameAt(comment, at));
      }
      const std::int64_t own = DefaultLabelAddress(name);
      const std::int64_t wasAddress = DefaultLabelAddress(was);
      if (!was.empty()) defaults_.emplace(name, was);
      // A data label is a RAM variable. Its RAM address comes from its own default name or from
      // its "was" name, and it has no code address.
      if (segment == Segment::Data) {
        const std::int64_t ram = own >= 0 ? own : wasAddress;
        address_[i] = -1;
        outline_.push_back({OutlineKind::RamVariable, name, {}, static_cast<std::int64_t>(i), ram});
        labels_.emplace(std::move(name), static_cast<std::int64_t>(i));
        continue;
      }
      if (segment != Segment::Code) continue;
      // A code label resets pc to its default address where it has one. It shares that address
      // with the line that follows it.
      sync(own >= 0 ? own : wasAddress);
      address_[i] = static_cast<std::int32_t>(pc);
      codeLines_.push_back(static_cast<std::int64_t>(i));
      const bool called = line.find("called from") != std::string_view::npos;
      if (blockLine >= 0) {
        outline_.push_back({OutlineKind::ConstBlock, name, blockTitle, blockLine, pc});
        blockLine = -1;
      } else {
        // Interrupt handlers by the names avr-gcc and the MCU names give them.
        const bool vector = StartsWith(name, "__vector_") || (name.size() > 5 && name.ends_with("_vect"));
        const OutlineKind kind = vector ? OutlineKind::Vector : called ? OutlineKind::Function : OutlineKind::Label;
        outline_.push_back({kind, name, {}, static_cast<std::int64_t>(i), pc});
      }
      labels_.emplace(std::move(name), static_cast<std::int64_t>(i));
      continue;
    }
    if (segment != Segment::Code) continue;

    // An instruction or data line.
    std::int64_t size = 2;
    // A comment takes room only when it is the align line, and then it takes one byte.
    if (first.kind == TokenKind::Comment || first.kind == TokenKind::Note) {
      if (word != t.alignLine) continue;
      size = 1;  // the odd byte, as a comment
    } else if (first.kind == TokenKind::Directive) {
      // Word items take 2 bytes each. Byte and text items take 1 per item or per character, and a
      // zero-terminated string adds its terminator: "ab" takes 3.
      if (word == t.wordDirective) {
        size = DataBytes(line, tokens, 1, 2, false);
      } else if (word == t.byteDirective || word == t.textDirective || word == t.zeroTextDirective) {
        size = DataBytes(line, tokens, 1, 1, t.textEscapes) + (word == t.zeroTextDirective && word != t.textDirective);
      } else if (!t.alignLine.empty() && t.alignLine[0] == '.' && StartsWith(line.substr(1), t.alignLine)) {
        // The align directive pads an odd pc by one byte and an even pc by none.
        size = pc & 1;
      } else {
        size = 0;
      }
    } else if (word == "call" || word == "jmp" || word == "lds" || word == "sts") {
      size = 4;
    }
    // Call targets are kept so that labels named by a call can become functions after the pass.
    if (first.kind == TokenKind::Mnemonic && IsCallMnemonic(word) && tokens.size() > 1 &&
        tokens[1].kind == TokenKind::LabelUse) {
      callTargets.emplace_back(TokenText(line, tokens[1]));
    }
    address_[i] = static_cast<std::int32_t>(pc);
    size_[i] = static_cast<std::int32_t>(size);
    // Lines of size 0 stay out of codeLines_, so an address lookup never lands on them.
    if (size > 0) codeLines_.push_back(static_cast<std::int64_t>(i));
    pc += size;
  }

  // Labels that a call names are functions too, where no note said so.
  std::sort(callTargets.begin(), callTargets.end());
  for (OutlineEntry& entry : outline_) {
    if (entry.kind == OutlineKind::Label && std::binary_search(callTargets.begin(), callTargets.end(), entry.name)) {
      entry.kind = OutlineKind::Function;
    }
  }
}

std::int64_t ListingMap::AddressOfLine(std::int64_t line) const {
  if (line < 0 || line >= lineCount()) return -1;
  return address_[static_cast<std::size_t>(line)];
}

std::int64_t ListingMap::SizeOfLine(std::int64_t line) const {
  if (line < 0 || line >= lineCount()) return 0;
  return size_[static_cast<std::size_t>(line)];
}

// This relies on codeLines_ rising in address. Labels come before their first instruction in that
// list, so an exact match returns the label line.
std::int64_t ListingMap::LineOfAddress(std::int64_t address) const {
  // The first line whose address is at least the one asked for...
  const auto at = std::lower_bound(codeLines_.begin(), codeLines_.end(), address, [this](std::int64_t line, std::int64_t a) {
    return address_[static_cast<std::size_t>(line)] < a;
  });
  if (at != codeLines_.end() && address_[static_cast<std::size_t>(*at)] == address) return *at;
  // ...else the line before it, when its bytes hold the address.
  if (at == codeLines_.begin()) return -1;
  const std::int64_t before = *(at - 1);
  const std::int64_t start = address_[static_cast<std::size_t>(before)];
  // A line also answers for an address inside its bytes: a 4-byte line at 0x10 answers for 0x12,
  // but not for 0x14. A size of 0 is counted as 1.
  return address < start + std::max<std::int64_t>(1, size_[static_cast<std::size_t>(before)]) ? before : -1;
}

// The lookup order is: a label, then the code line at a default label's address, then a define
// line. 'D' names are RAM addresses and skip the code lookup.
std::int64_t ListingMap::DefinitionLine(std::string_view name) const {
  if (name.empty()) return -1;
  const std::string key(name);
  if (const auto label = labels_.find(key); label != labels_.end()) return label->second;
  if (const std::int64_t address = DefaultLabelAddress(name); address >= 0 && name[0] != 'D') {
    if (const std::int64_t line = LineOfAddress(address); line >= 0) return line;
  }
  if (const auto value = values_.find(key); value != values_.end()) return value->second.line;
  return -1;
}

// A default name answers as itself. A renamed label answers with its "was" name, and any other
// name gets an empty string.
std::string ListingMap::DefaultLabelOf(std::string_view name) const {
  if (DefaultLabelAddress(name) >= 0) return std::string(name);
  const auto was = defaults_.find(std::string(name));
  return was != defaults_.end() ? was->second : std::string();
}

std::optional<DefinedValue> ListingMap::ValueOf(std::string_view name) const {
  const auto value = values_.find(std::string(name));
  if (value == values_.end()) return std::nullopt;
  return value->second;
}

// Each line is counted once. Comment, label and define lines are skipped. A line counts only where
// a LabelUse token equals the name exactly, so "L0010" found inside "L00100" is not a use.
std::vector<ListingReference> ListingMap::ReferencesTo(std::string_view name) const {
  std::vector<ListingReference> found;
  if (name.empty()) return found;
  std::vector<Token> tokens;
  std::int64_t lastLine = -1;
  for (std::size_t at = text_.find(name); at != std::string_view::npos; at = text_.find(name, at + name.size())) {
    const std::int64_t line = LineOfPosition(static_cast<std::int64_t>(at));
    if (line == lastLine) continue;
    const std::string_view text = Line(line);
    if (text.empty() || text[0] == ';' || (text[0] != '\t' && text[0] != ' ')) continue;
    syntax_.Tokenize(text, tokens);
    const bool uses = std::any_of(tokens.begin(), tokens.end(), [&](const Token& k) {
      return k.kind == TokenKind::LabelUse && TokenText(text, k) == name;
    });
    if (!uses || tokens.empty()) continue;
    lastLine = line;
    const Token& first = tokens.front();
    found.push_back({line, AddressOfLine(line), KindOfUse(TokenText(text, first), first.kind == TokenKind::Directive)});
  }
  return found;
}

// Blanks at either end are trimmed. A trailing 'h' or 'H' marks hex: "1Fh" gives 31, or 62 as a
// word address. Negative values are rejected.
std::optional<std::int64_t> ParseTypedAddress(std::string_view text, bool wordAddress) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::optional<std::int32_t> value;
  if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    value = ReadNumber("0x" + std::string(text.substr(0, text.size() - 1)));
  } else {
    value = ReadNumber(text);
  }
  if (!value || *value < 0) return std::nullopt;
  return wordAddress ? 2 * static_cast<std::int64_t>(*value) : *value;
}

// Visiting a new place makes the forward places unreachable, as in a browser.
void PlaceHistory::Visit(std::int64_t from) {
  back_.push_back(from);
  forward_.clear();
}

// Going back pushes the current place onto the forward stack, so Forward can return to it.
std::optional<std::int64_t> PlaceHistory::Back(std::int64_t now) {
  if (back_.empty()) return std::nullopt;
  const std::int64_t place = back_.back();
  back_.pop_back();
  forward_.push_back(now);
  return place;
}

// Going forward pushes the current place onto the back stack, so Back can return to it.
std::optional<std::int64_t> PlaceHistory::Forward(std::int64_t now) {
  if (forward_.empty()) return std::nullopt;
  const std::int64_t place = forward_.back();
  forward_.pop_back();
  back_.push_back(now);
  return place;
}

}  // namespace vorlix
