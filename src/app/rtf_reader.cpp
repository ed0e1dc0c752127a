#include "app/rtf_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vorlix {

namespace {

// Windows-1252 characters 0x80..0x9F; 0 where the code page has none.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes outside 0x80..0x9F keep their value as the code point; for example, 0xE9 gives U+00E9.
// Bytes the code page leaves unassigned give the replacement character U+FFFD.
char32_t FromCp1252(unsigned char c) {
  if (c >= 0x80 && c <= 0x9F) {
    const char16_t mapped = kCp1252High[c - 0x80];
    return mapped != 0 ? mapped : 0xFFFD;
  }
  return c;
}

// Code points above U+10FFFF and lone surrogates are written as U+FFFD. For example, U+20AC takes
// the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Destinations whose text is not part of the document.
constexpr std::array<std::string_view, 34> kSkippedDestinations = {
    "fonttbl",   "colortbl",    "stylesheet", "info",        "pict",
    "object",    "header",      "headerl",    "headerr",     "headerf",
    "footer",    "footerl",     "footerr",    "footerf",     "footnote",
    "listtable", "listoverridetable",         "revtbl",      "rsidtbl",
    "generator", "xmlnstbl",    "themedata",  "colorschememapping",
    "datastore", "latentstyles", "fldinst",   "filetbl",     "bkmkstart",
    "bkmkend",   "pntxta",      "pntxtb",     "template",    "userprops",
    "nonshppict"};

struct GroupState {
  RtfFormat format;
  bool skip = false;
  int unicodeSkip = 1;  // \uc: characters that stand in for each \u
};

class Parser {
 public:
  // Starting with one empty paragraph lets Append and SetAlignment always use paragraphs.back().
  explicit Parser(std::string_view in) : in_(in) { doc_.paragraphs.emplace_back(); }

  // Raw CR, LF and NUL are not text in RTF. Paragraphs come only from \par and its kin, or from a
  // backslash before a line end.
  RtfDocument Run() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_++];
      switch (c) {
        case '{': OpenGroup(); break;
        case '}': CloseGroup(); break;
        case '\\': ControlSymbolOrWord(); break;
        case '\r':
        case '\n':
        case '\0': break;
        default: Character(FromCp1252(static_cast<unsigned char>(c))); break;
      }
    }
    // A high surrogate still waiting at the end of the input becomes U+FFFD.
    FlushSurrogate();
    // Input ending in "\par}" leaves an empty last paragraph, which is dropped here. At least one
    // paragraph always remains.
    if (doc_.paragraphs.size() > 1 && doc_.paragraphs.back().runs.empty()) doc_.paragraphs.pop_back();
    return std::move(doc_);
  }

 private:
  // Nesting beyond this depth is counted but not stored, so a file of
  // nothing but braces costs no memory.
  static constexpr size_t kMaxDepth = 256;

  void OpenGroup() {
    if (stack_.size() >= kMaxDepth) {
      ++overflow_;
    } else {
      stack_.push_back(state_);
    }
    pendingSkip_ = 0;
  }

  // Unstored levels beyond kMaxDepth are popped before stored ones. A stray '}' with an empty
  // stack leaves the state as it is.
  void CloseGroup() {
    pendingSkip_ = 0;
    if (overflow_ > 0) {
      --overflow_;
    } else if (!stack_.empty()) {
      state_ = stack_.back();
      stack_.pop_back();
    }
  }

  // A backslash that is the last byte of the input is dropped.
  void ControlSymbolOrWord() {
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    if (IsLetter(c)) {
      ControlWord();
      return;
    }
    ++pos_;
    switch (c) {
      case '\'': {
        // "\'e9" reads 0xE9. With fewer than two hex digits, only the "\'" is dropped and the
        // following bytes are read as text.
        const int high = pos_ < in_.size() ? HexValue(in_[pos_]) : -1;
        const int low = pos_ + 1 < in_.size() ? HexValue(in_[pos_ + 1]) : -1;
        if (high < 0 || low < 0) return;
        pos_ += 2;
        Character(FromCp1252(static_cast<unsigned char>(high * 16 + low)));
        return;
      }
      // Only the current group's state is marked, so skipping ends at its '}'.
      case '*': state_.skip = true; return;
      case '{':
      case '}':
      case '\\': Character(static_cast<unsigned char>(c)); return;
      case '~': Character(0x00A0); return;
      case '_': Character(0x2011); return;
      case '\r':
      // A backslash before a line end counts as \par.
      case '\n': NewParagraph(); return;
      default: return;  // \- (optional hyphen), \| and the like
    }
  }

  // A '-' counts as a sign only when a digit follows it. For example, "\fs-5 x" gives word "fs"
  // with param -5, and the single space after the word is consumed.
  void ControlWord() {
    const size_t start = pos_;
    while (pos_ < in_.size() && IsLetter(in_[pos_])) ++pos_;
    const std::string_view word = in_.substr(start, pos_ - start);
    bool hasParam = false;
    bool negative = false;
    std::int64_t param = 0;
    if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && IsDigit(in_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    while (pos_ < in_.size() && IsDigit(in_[pos_])) {
      hasParam = true;
      // Clamp instead of overflowing: no word takes a value this large.
      param = std::min<std::int64_t>(param * 10 + (in_[pos_] - '0'), 1'000'000'000);
      ++pos_;
    }
    if (negative) param = -param;
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    Apply(word, hasParam, param);
  }

  void Apply(std::string_view word, bool hasParam, std::int64_t param) {
    // "\b" and "\b1" turn bold on, and "\b0" turns it off.
    const bool on = !hasParam || param != 0;
    if (word == "bin") {
      // Binary data of `param` bytes follows; never part of the text.
      const std::int64_t n = std::clamp<std::int64_t>(param, 0, static_cast<std::int64_t>(in_.size() - pos_));
      pos_ += static_cast<size_t>(n);
      return;
    }
    if (std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), word) !=
        kSkippedDestinations.end()) {
      state_.skip = true;
      return;
    }
    if (word == "uc") {
      state_.unicodeSkip = static_cast<int>(std::clamp<std::int64_t>(param, 0, 8));
      return;
    }
    if (word == "u") {
      const std::int64_t v = param < 0 ? param + 65536 : param;
      pendingSkip_ = 0;
      Character(v >= 0 && v <= 0xFFFF ? static_cast<char32_t>(v) : 0xFFFD);
      pendingSkip_ = state_.unicodeSkip;
      return;
    }
    pendingSkip_ = 0;
    if (word == "par" || word == "row" || word == "sect" || word == "page") {
      NewParagraph();
    } else if (word == "line") {
      Character(0x2028);
    } else if (word == "tab" || word == "cell") {
      Character('\t');
    } else if (word == "b") {
      state_.format.bold = on;
    } else if (word == "i") {
      state_.format.italic = on;
    } else if (word == "ul") {
      state_.format.underline = on;
    } else if (word == "ulnone") {
      state_.format.underline = false;
    } else if (word == "fs") {
      // Without a number, the size resets to 24 half points. Otherwise it is clamped to 2..400.
      state_.format.halfPoints = hasParam ? static_cast<int>(std::clamp<std::int64_t>(param, 2, 400)) : 24;
    } else if (word == "plain") {
      // \plain resets only the character format; the alignment stays.
      state_.format = RtfFormat{};
    } else if (word == "pard" || word == "ql") {
      SetAlignment(RtfAlignment::Left);
    } else if (word == "qc") {
      SetAlignment(RtfAlignment::Center);
    } else if (word == "qr") {
      SetAlignment(RtfAlignment::Right);
    } else if (word == "qj") {
      SetAlignment(RtfAlignment::Justify);
    } else if (word == "emdash") {
      Character(0x2014);
    } else if (word == "endash") {
      Character(0x2013);
    } else if (word == "bullet") {
      Character(0x2022);
    } else if (word == "lquote") {
      Character(0x2018);
    } else if (word == "rquote") {
      Character(0x2019);
    } else if (word == "ldblquote") {
      Character(0x201C);
    } else if (word == "rdblquote") {
      Character(0x201D);
    } else if (word == "emspace" || word == "enspace") {
      Character(' ');
    }
  }

  // Ignored inside skipped destinations. The alignment applies to the whole current paragraph,
  // even when the word comes after its text, and to every following paragraph.
  void SetAlignment(RtfAlignment a) {
    if (state_.skip) return;
    alignment_ = a;
    doc_.paragraphs.back().alignment = a;
  }

  // A waiting high surrogate is flushed into the old paragraph before the new one starts.
  void NewParagraph() {
    if (state_.skip) return;
    FlushSurrogate();
    doc_.paragraphs.emplace_back();
    doc_.paragraphs.back().alignment = alignment_;
  }

  // The fallback count is checked before the skip flag, so fallback characters inside a skipped
  // group still use up the count. For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10)
  // + 0x200 = U+1F600. A low surrogate with no high one before it reaches AppendUtf8, which writes
  // U+FFFD.
  void Character(char32_t cp) {
    if (cp == 0) return;
    if (pendingSkip_ > 0) {  // the fallback characters after a \u
      --pendingSkip_;
      return;
    }
    if (state_.skip) return;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      FlushSurrogate();
      highSurrogate_ = cp;
      return;
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF && highSurrogate_ != 0) {
      cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (cp - 0xDC00);
      highSurrogate_ = 0;
    } else {
      FlushSurrogate();
    }
    Append(cp);
  }

  void FlushSurrogate() {
    if (highSurrogate_ != 0) {
      highSurrogate_ = 0;
      Append(0xFFFD);
    }
  }

  // A new run starts only when the format differs from the last run's format.
  void Append(char32_t cp) {
    auto& runs = doc_.paragraphs.back().runs;
    if (runs.empty() || !(runs.back().format == state_.format)) runs.push_back(RtfRun{{}, state_.format});
    AppendUtf8(runs.back().text, cp);
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The parser reads the caller's bytes without copying them, so they must outlive it.
  std::string_view in_;
  size_t pos_ = 0;
  RtfDocument doc_;
  GroupState state_;
  std::vector<GroupState> stack_;
  // Number of '{' beyond kMaxDepth that are still open.
  size_t overflow_ = 0;
  int pendingSkip_ = 0;
  // Zero means that no high surrogate is waiting.
  char32_t highSurrogate_ = 0;
  // The alignment that NewParagraph gives each new paragraph.
  RtfAlignment alignment_ = RtfAlignment::Left;
};

}  // namespace

std::string RtfParagraph::PlainText() const {
  std::string text;
  for (const RtfRun& run : runs) text += run.text;
  return text;
}

// Paragraphs "a" and "b" give "a\nb", with no line end after the last one.
std::string RtfDocument::PlainText() const {
  std::string text;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) text += '\n';
    text += paragraphs[i].PlainText();
  }
  return text;
}

RtfDocument ParseRtf(std::string_view bytes) { return Parser(bytes).Run(); }

// The line is taken as text without any RTF parsing, in the default format.
RtfDocument PlainRtfDocument(std::string_view line) {
  RtfDocument doc;
  doc.paragraphs.emplace_back();
  doc.paragraphs.back().runs.push_back(RtfRun{std::string(line), RtfFormat{}});
  return doc;
}

}  // namespace vorlix
