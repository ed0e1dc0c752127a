#include "engine/listing_layout.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text_file.h"
#include "engine/address_expressions.h"
#include "engine/chunked_code_section.h"
#include "engine/data_lines.h"
#include "engine/dialects.h"
#include "engine/flash_image.h"
#include "engine/instruction_printer.h"
#include "engine/names.h"
#include "engine/text_format.h"

namespace vorlix {

namespace {

// lds and sts reach data addresses 0 .. 0xFFFF, so no table needs more.
constexpr std::int64_t kDataAddresses = 0x10000;

// A readability group as the code section holds it: the texts of one of
// the six settings groups (or none) and a flag of its own.
struct GroupRef {
  const ReadabilityGroup* texts = nullptr;
  bool pcAfter = false;
};

// The names of a run, built once and read by every layout of it (they
// change no more once built).
struct RunNames {
  RunNames(const RunFrame& frame, const UsageTables& usage)
      : codeDigits(frame.image.imageEnd > 0xFFFF ? 6 : 4),
        dataDigits(usage.MaxRamAddress > 0xFFFF ? 6 : 4),
        labels(frame.lists().labels, frame.image.markers, codeDigits, dataDigits, frame.dialect),
        operands(frame.lists(), frame.dialect, std::min<std::int64_t>(frame.ioLast + 1, kDataAddresses - 0x20)),
        blocks(frame.lists().blocks) {}
  const int codeDigits;
  const int dataDigits;
  const LabelNamer labels;
  const OperandNames operands;
  const BlockEntryIndex blocks;
};

class ListingLayout final : public CodePartWriter {
 public:
  ListingLayout(const RunFrame& frame, const UsageTables& usage, const ListingHeader& header,
                const ReadabilitySettings& settings, const RunNames& names, ListingWriter& out,
                bool ofParts = false)
      : frame_(frame),
        lists_(frame.lists()),
        usage_(usage),
        header_(header),
        settings_(settings),
        runNames_(names),
        out_(&out),
        imageStart_(frame.image.imageStart),
        imageEnd_(frame.image.imageEnd),
        tokens_(Tokens(frame.dialect)),
        codeDigits_(names.codeDigits),
        labels_(names.labels),
        names_(names.operands),
        blocks_(names.blocks),
        printer_(frame, labels_, names_, ofParts),
        defined_(ofParts ? WordBits::Listed() : WordBits(frame.image.imageEnd / 2 + 1)) {
    printer_.UsePlainNumbers(settings.form.plainNumbers);
    out.UseLfLineEnds(settings.form.lfLineEnds);
    line_.reserve(256);
    wordLine_.reserve(256);
    text_.reserve(256);
    label_.reserve(256);
  }

  void WriteHeader();
  void WriteInputNotes();
  void WriteDefinitions();
  ChunkReport WriteCodeSection(const PrintOptions& options);
  void WriteUnplacedLabels();
  void WriteSummary();

  // One part of the code section, as the chunked writing drives it; this
  // layout's other parts are layouts made by NewPart().
  std::int64_t WriteCode(std::int64_t from, std::int64_t to) override;
  void StartChunk(std::int64_t p, std::int64_t resetTarget, ListingWriter& out) override;
  bool AfterPlainLines() const override {
    return !lastWasTerminator_ && current_.texts == nullptr && !current_.pcAfter && next_.texts == nullptr &&
           !next_.pcAfter && !textBlock_;
  }
  void TakeStateOf(const CodePartWriter& part) override {
    const auto& other = static_cast<const ListingLayout&>(part);
    lastWasTerminator_ = other.lastWasTerminator_;
    current_ = other.current_;
    next_ = other.next_;
    textBlock_ = other.textBlock_;
    step_ = other.step_;
    note_ = other.note_;
  }
  void Absorb(const CodePartWriter& part) override {
    const auto& other = static_cast<const ListingLayout&>(part);
    defined_.Add(other.defined_);
    startDefined_ = startDefined_ || other.startDefined_;
    printer_.AddNamesOf(other.printer_);
  }
  std::unique_ptr<CodePartWriter> NewPart(ListingWriter& out) const override {
    return std::make_unique<ListingLayout>(frame_, usage_, header_, settings_, runNames_, out, true);
  }
  ListingWriter& Out() override { return *out_; }
  InstructionPrinter& Printer() override { return printer_; }
  WordBits& Defined() override { return defined_; }

 private:
  std::int64_t step_ = 0;   // the bytes the last line covered
  std::size_t note_ = 0;    // the next code note

  // Lines.
  void Line(std::string_view text) { out_->Line(text); }
  // Whether an odd image start is padded by 0xFF below it: in a dialect
  // whose code segment starts at a word, the first byte is lost otherwise.
  bool PadsOddStart() const { return tokens_.codeOriginInWords && imageStart_ > 0 && imageStart_ % 2 != 0; }
  void Semicolon() { out_->Line(";"); }
  void Separator() { out_->Line(settings_.CommonSeparator); }
  void SemicolonUnlessTerminated() {
    if (!lastWasTerminator_) Semicolon();
  }
  void AppendAddressPair(std::string& text, std::int64_t p, int digits);

  // Groups.
  static bool Empty(const GroupRef& g) { return g.texts == nullptr || GroupIsEmpty(*g.texts); }
  static void Copy(GroupRef& g, const ReadabilityGroup& source) { g = {&source, source.PCafter}; }
  void ApplyFlow(Flow flow, bool pcAfter);
  // The groups a printed word brings along.
  void ApplyGroups(const PrintedWord& word) {
    if (word.flow != Flow::None || word.pcAfter) ApplyFlow(word.flow, word.pcAfter);
    if (word.selfJump) current_.pcAfter = true;
    if (word.branchGroup && Empty(current_)) Copy(current_, settings_.BranchGroup);
  }

  // Labels.
  void WriteCodeLabelLine(std::int64_t p, std::string_view prefix);
  // The first label line of the code and its address: the erased flash at
  // the end is counted from it.
  std::string firstLabel_;
  std::int64_t firstLabelAt_ = -1;
  bool WriteErasedTail(std::int64_t p);

  // Whether the block that starts at p is shown as text: a string, in a
  // dialect with a string directive.
  bool IsTextBlock(std::int64_t p) const {
    if (tokens_.textDirective.empty()) return false;
    const int entry = blocks_.Find(p);
    return entry >= 0 && lists_.blocks[static_cast<std::size_t>(entry)].title == "string";
  }
  static constexpr int kTextLineBytes = 48;
  bool textBlock_ = false;  // the block being written is shown as text

  // The comment of the readable form that ends a line at p: its address
  // and the `count` bytes it produces.
  void AppendBytesComment(std::int64_t p, const std::uint8_t* bytes, std::int64_t count);

  // Define lines.
  void WriteDefine(std::string_view name, std::int64_t value, int digits, std::string_view extra = {});

  const RunFrame& frame_;
  const RunDefinitions& lists_;
  const UsageTables& usage_;
  const ListingHeader& header_;
  const ReadabilitySettings& settings_;
  const RunNames& runNames_;
  ListingWriter* out_;
  const std::int64_t imageStart_;
  const std::int64_t imageEnd_;
  const DialectTokens& tokens_;
  const int codeDigits_;
  const LabelNamer& labels_;
  const OperandNames& names_;
  const BlockEntryIndex& blocks_;
  InstructionPrinter printer_;

  bool lastWasTerminator_ = true;
  GroupRef current_;
  GroupRef next_;

  // Code labels defined on a line of their own, by word address; the start
  // symbol likewise.
  WordBits defined_;
  bool startDefined_ = false;

  std::string line_;      // a data line being built
  std::string wordLine_;  // a data word line in place of an instruction
  std::string text_;   // scratch for whole lines
  std::string label_;  // scratch for label texts
  std::size_t referenceCursor_ = 0;  // where the last label line's references end
  std::string port_;   // scratch for port names
};

void ListingLayout::AppendAddressPair(std::string& text, std::int64_t p, int digits) {
  text += "0x";
  AppendHex(text, p / 2, digits);
  text += "(0x";
  AppendHex(text, p, digits);
  text += ")";
}

void ListingLayout::AppendBytesComment(std::int64_t p, const std::uint8_t* bytes, std::int64_t count) {
  // As avr-objdump shows a line: "7e00:" and the bytes in flash order.
  static constexpr char kDigits[] = "0123456789abcdef";
  text_.assign("\t; ");
  std::string hex;
  AppendHex(hex, p, 1);
  for (char& c : hex) c = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
  text_ += hex;
  text_ += ':';
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint8_t byte = bytes[i];
    text_ += ' ';
    text_ += kDigits[byte >> 4];
    text_ += kDigits[byte & 0xF];
  }
  out_->Append(text_);
}

void ListingLayout::WriteDefine(std::string_view name, std::int64_t value, int digits, std::string_view extra) {
  label_.assign("0x");
  AppendHex(label_, value, digits);
  text_.clear();
  AppendDefineLine(text_, name, label_, frame_.dialect);
  text_ += extra;
  Line(text_);
}

// ---------------------------------------------------------------------------
// Header and definitions.

void ListingLayout::WriteHeader() {
  const std::string& hexFileName = header_.inputName;
  const std::string& versionText = header_.versionText;
  const ListingTime& when = header_.when;
  text_.assign("; reassembly of \"");
  // A line break in the file name would end the comment line early.
  for (const char c : FileNamePart(hexFileName)) text_ += c == '\r' || c == '\n' ? ' ' : c;
  text_ += "\"";
  Line(text_);
  text_.assign("; created by Vorlix V");
  text_ += versionText;
  Line(text_);
  text_.assign("; at ");
  AppendDecimal(text_, when.year / 1000 % 10);
  AppendDecimal(text_, when.year / 100 % 10);
  AppendDecimal(text_, when.year / 10 % 10);
  AppendDecimal(text_, when.year % 10);
  const int parts[] = {when.month, when.day, when.hour, when.minute, when.second};
  const char* separators[] = {"/", "/", " - ", ":", ":"};
  for (int i = 0; i < 5; ++i) {
    text_ += separators[i];
    AppendDecimal(text_, parts[i] / 10 % 10);
    AppendDecimal(text_, parts[i] % 10);
  }
  Line(text_);
  WriteDialectLine(*out_, frame_.dialect);
  WriteInputNotes();
  Separator();

  const std::vector<std::string>& mcu = lists_.mcuLines;
  for (const std::string& line : mcu) {
    text_.assign("; ");
    text_ += line;
    Line(text_);
  }
  if (!mcu.empty()) Separator();

  if (!lists_.header.empty()) {
    for (const std::string& entry : lists_.header) {
      text_.assign("; \"");
      text_ += entry;
      text_ += "\"";
      Line(text_);
    }
    Separator();
  }
}

void ListingLayout::WriteInputNotes() {
  const InputNotes& notes = header_.notes;
  if (notes.entry) {
    text_.assign("; entry address 0x");
    AppendHex(text_, *notes.entry, codeDigits_);
    Line(text_);
  }
  if (notes.erasedBytesLeftOut > 0) {
    text_.assign("; ");
    AppendDecimal(text_, notes.erasedBytesLeftOut);
    text_ += notes.erasedBytesLeftOut == 1 ? " byte" : " bytes";
    text_ += " of erased flash (0xFF) at the end of the input left out";
    Line(text_);
  }
  if (notes.badChecksums > 0) {
    text_.assign("; warning: ");
    AppendDecimal(text_, notes.badChecksums);
    text_ += notes.badChecksums == 1 ? " record with a wrong checksum, at line " : " records with a wrong checksum, first at line ";
    AppendDecimal(text_, notes.firstBadChecksumLine);
    Line(text_);
  }
  for (const std::string& warning : notes.warnings) {
    text_.assign("; warning: ");
    text_ += warning;
    Line(text_);
  }
}

void ListingLayout::WriteDefinitions() {
  // Constant blocks as the user defined them.
  bool anyBlock = false;
  for (const BlockDefinition& block : lists_.blocks) {
    if (!block.listed) continue;
    if (!anyBlock) Line("; const blocks:");
    anyBlock = true;
    text_.assign("; ");
    AppendListedFields(text_, block);
    Line(text_);
  }
  if (anyBlock) {
    // The dialect whose data lines fill odd counts is the one whose blocks
    // were moved to even starts and odd ends.
    if (tokens_.oddCountFilled) {
      Line("; Note:");
      Line("; Atmel asm .db start addresses are");
      Line("; always word-aligned.");
      Line("; So const blocks were adjusted for");
      Line("; even start and odd end byte addr:");
      const std::uint8_t* m = frame_.image.markers;
      for (std::int64_t i = 0; i < imageEnd_; ++i) {
        if (!(m[i] & mkBlockStart)) continue;
        std::int64_t last = i + 1;
        while (last < imageEnd_ && !(m[last] & mkBlockEnd)) ++last;
        if (last >= imageEnd_) break;
        text_.assign("; 0x");
        AppendHex(text_, i, 1);
        text_ += "..0x";
        AppendHex(text_, last, 1);
        Line(text_);
        i = last;
      }
    }
    Separator();
  }

  // Quick data words.
  bool anyQuick = false;
  const std::int64_t quickFrom = std::max<std::int64_t>(imageStart_, 0);
  const bool quickMarked =
      quickFrom <= imageEnd_ && AnyMarked(frame_.image.markers + quickFrom, imageEnd_ + 1 - quickFrom, mkQuickDW);
  for (std::int64_t a = quickFrom; quickMarked && a <= imageEnd_; ++a) {
    if (a + 8 <= imageEnd_ && NoneMarked(frame_.image.markers + a, mkQuickDW)) {
      a += 7;
      continue;
    }
    if (!(frame_.image.markers[a] & mkQuickDW)) continue;
    if (!anyQuick) Line("; quick dw at (word addresses):");
    anyQuick = true;
    text_.assign("; 0x");
    AppendHex(text_, a / 2, codeDigits_);
    Line(text_);
  }
  if (anyQuick) {
    Line("; comment \"i-o-m\" = instead of mnemonic");
    Separator();
  }

  // User labels, kind by kind.
  bool anyLabel = false;
  for (char kind : {'L', 'C', 'D'}) {
    for (const LabelDefinition& label : lists_.labels) {
      if (label.was.empty() || label.was.front() != kind) continue;
      if (!anyLabel) Line("; user labels:");
      anyLabel = true;
      out_->Append("; \"");
      out_->Append(label.name);
      out_->Append("\" was ");
      out_->Line(label.was);
    }
  }
  if (anyLabel) Separator();

  // An assembler that places code by words cannot start at an odd byte:
  // the segment then starts at the byte below, which the main loop pads.
  WriteCodeSegment(*out_, PadsOddStart() ? imageStart_ - 1 : imageStart_, codeDigits_, frame_.dialect);
  Separator();

  Line("; byte constants:");
  Semicolon();
  for (int k = 0; k < 256; ++k) {
    if (!usage_.ConstUsed[k]) continue;
    // Plain numbers: only the user's names need a define line.
    if (settings_.form.plainNumbers &&
        (static_cast<std::size_t>(k) >= lists_.constNames.size() || lists_.constNames[k].empty())) {
      continue;
    }
    std::string extra = "\t;";
    if ((k >= 0x20 && k <= 0x7F) || k >= 0xA0) {
      extra += " '";
      extra.push_back(static_cast<char>(k));
      extra += "'";
    }
    WriteDefine(names_.Const(k), k, 2, extra);
  }
  Semicolon();

  Line("; io register addresses:");
  Semicolon();
  const std::vector<std::uint8_t>& io = usage_.IoUsed;
  const std::int64_t ioEntries = std::min<std::int64_t>(frame_.ioLast + 1, static_cast<std::int64_t>(io.size()));
  for (std::int64_t i = 0; i < 64 && i < ioEntries; ++i) {
    if (io[i]) WriteDefine(names_.Port(i, port_), PortNumber(i), 2);
  }
  // The memory-mapped part; also when SRAM starts at 0x61, if 0x60 is used.
  const auto& low = usage_.LowMemUsed;
  const bool lowUsed = std::find(low.begin(), low.end(), true) != low.end();
  if (frame_.ioLast > 64 || (ioEntries > 64 && io[64]) || lowUsed) {
    Line(";\t\t; memory mapped io (if used)");
    for (std::size_t i = 0; i < low.size(); ++i) {
      if (low[i]) WriteDefine(lists_.lowMemNames[i], static_cast<std::int64_t>(0x40 + i), 2);
    }
    for (std::int64_t i = 64; i < ioEntries; ++i) {
      if (io[i]) WriteDefine(names_.Port(i, port_), PortNumber(i), 2);
    }
  }

  const auto& offsets = usage_.OffsetUsed;
  if (std::find(offsets.begin(), offsets.end(), true) != offsets.end()) {
    Semicolon();
    Line("; pointer offsets:");
    Semicolon();
    for (int q = 0; q < 64; ++q) {
      if (offsets[q]) WriteDefine(names_.Offset(q), q, 2);
    }
  }

  Semicolon();
  Line("; bit numbers:");
  Semicolon();
  for (int b = 0; b < 8; ++b) WriteDefine(names_.Bit(b), b, 2);
  // Named bits of the IO registers that sbi, cbi, sbic and sbis use; a
  // name that several registers share is defined once.
  std::vector<std::string_view> bitNames;
  for (std::int64_t k = 0; k < 256; ++k) {
    if (!usage_.IoBitUsed[static_cast<std::size_t>(k)] || !names_.HasPortBitName(k / 8, static_cast<int>(k % 8))) continue;
    const std::string_view name = names_.PortBit(k / 8, static_cast<int>(k % 8));
    if (std::find(bitNames.begin(), bitNames.end(), name) != bitNames.end()) continue;
    bitNames.push_back(name);
    WriteDefine(name, k % 8, 2);
  }
  Separator();
  Semicolon();
}


void ListingLayout::ApplyFlow(Flow flow, bool pcAfter) {
  const ReadabilitySettings& s = settings_;
  switch (flow) {
    case Flow::Jump:
      if (Empty(current_)) Copy(current_, s.JumpGroup);
      break;
    case Flow::Call:
      if (Empty(current_)) Copy(current_, s.CallGroup);
      break;
    case Flow::Return:
      if (Empty(current_)) Copy(current_, s.RetGroup);
      break;
    case Flow::Skip:
      Copy(current_, s.Skip1Group);
      Copy(next_, s.Skip2Group);
      break;
    default: break;
  }
  if (pcAfter) current_.pcAfter = true;
}


// ---------------------------------------------------------------------------
// Main loop.

void ListingLayout::WriteCodeLabelLine(std::int64_t p, std::string_view prefix) {
  label_.assign(prefix);
  const LabelForm form = labels_.AppendCode(label_, p, true);
  if (!lists_.references.empty() && form != LabelForm::Unresolved) {
    // After a label's own comment, or as the line's comment.
    AppendReferenceNotes(label_, lists_.references, p, codeDigits_, label_.find('\t') != std::string::npos,
                         referenceCursor_);
  }
  Line(label_);
  if (prefix.empty() && form != LabelForm::Unresolved && p % 2 == 0) defined_.Set(p / 2);
  if (prefix.empty() && form != LabelForm::Unresolved && firstLabelAt_ < 0) {
    firstLabelAt_ = p;
    firstLabel_ = label_.substr(0, label_.find(':'));
  }
}

// The erased flash from p to the end, as a fill that shrinks as code before
// it grows (so an edited program still fits the flash).
bool ListingLayout::WriteErasedTail(std::int64_t p) {
  if (p != lists_.erasedTail || firstLabelAt_ < 0) return false;
  text_.clear();
  if (!AppendShrinkingFill(text_, frame_.dialect, imageEnd_ - firstLabelAt_, firstLabel_)) return false;
  SemicolonUnlessTerminated();
  label_.assign("; erased flash (0xFF) from ");
  AppendAddressPair(label_, p, 4);
  label_ += " to the end: the fill shrinks as code grows";
  Line(label_);
  text_.insert(0, "\t");
  Line(text_);
  Semicolon();
  lastWasTerminator_ = true;
  return true;
}

ChunkReport ListingLayout::WriteCodeSection(const PrintOptions& options) {
  const std::uint8_t* flash = frame_.image.flash;
  const std::int64_t end = imageEnd_;
  current_ = {};
  next_ = {};
  lastWasTerminator_ = true;
  step_ = 0;
  note_ = 0;
  std::int64_t first = std::max<std::int64_t>(imageStart_, 0);
  if (PadsOddStart() && first < end) {
    // The byte below an odd start fills the word; the image's first byte
    // is kept beside it.
    text_.assign("; 0xFF at ");
    AppendAddressPair(text_, first - 1, 4);
    text_ += " was not in the input: it pads the odd image start to a word";
    Line(text_);
    const std::uint8_t pair[2] = {0xFF, flash[first]};
    line_.clear();
    AppendDataBytesLine(line_, frame_.dialect, pair, 2);
    out_->Append("\t");
    out_->Append(line_);
    if (settings_.form.addresses) AppendBytesComment(first - 1, pair, 2);
    out_->EndLine();
    lastWasTerminator_ = false;
    ++first;
  }
  // An erased tail is counted from the first label line, and address facts
  // follow the lines in order: both need the section in one part.
  const CodeSpan span{first, end, frame_.image.markers, lists_.erasedTail < 0 && lists_.addressFacts.empty()};
  return vorlix::WriteCodeSection(*this, span, options);
}

std::int64_t ListingLayout::WriteCode(std::int64_t from, std::int64_t to) {
  const std::uint8_t* flash = frame_.image.flash;
  const std::uint8_t* markers = frame_.image.markers;
  static const ReadabilityGroup kNoGroup;
  std::int64_t& step = step_;
  const auto& notes = lists_.codeNotes;
  std::size_t& note = note_;
  PrintedWord word;
  std::int64_t p = from;
  while (p < to) {
    if (p == lists_.erasedTail && WriteErasedTail(p)) break;
    line_.clear();
    std::string_view text;  // the line: in line_, or the printer's text
    WordLine kind = WordLine::Instruction;  // Data: text is the data word's comment
    bool beginOfBlock = false;
    bool endOfBlock = false;
    bool oddPosition = false;
    const std::uint8_t marker = markers[p];

    if (marker & mkInBlock) {
      if ((marker & mkBlockStart) && lists_.stringsAsText) textBlock_ = IsTextBlock(p);
      const DataRun run = DataRunLength(markers, static_cast<std::int32_t>(p), textBlock_ ? kTextLineBytes : kDataLineBytes);
      beginOfBlock = run.beginOfBlock;
      endOfBlock = run.endOfBlock;
      int n = run.count;
      if (tokens_.oddCountFilled && n % 2 == 1 && (n < kDataLineBytes || textBlock_)) ++n;
      // Address words among the bytes (a relocatable listing).
      int addressBytes = 0;
      if (n > 0 && !lists_.addressFacts.empty()) {
        line_.clear();
        int before = 0;
        addressBytes = printer_.AddressDataLine(p, n, before, line_);
        if (addressBytes == 0) line_.clear();
        // The bytes before an address word stand on a line of their own.
        if (before > 0 && before < n) {
          n = before;
          endOfBlock = false;
        }
        if (addressBytes > 0 && addressBytes < n) {
          // A word line ends the block where its second byte is the last.
          const std::int64_t next = p + addressBytes;
          endOfBlock = (markers[next - 1] & mkBlockEnd) || (markers[next] & mkBlockStart) || !(markers[next] & mkInBlock);
        }
      }
      if (addressBytes > 0) {
        text = line_;
        step = addressBytes;
      } else if (n > 0 && textBlock_) {
        AppendTextLine(line_, frame_.dialect, flash + p, n);
        text = line_;
        step = n;
      } else if (n > 0) {
        AppendDataBytesLine(line_, frame_.dialect, flash + p, n);
        text = line_;
        step = n;
      } else {
        kind = WordLine::Data;
        step = 1;
      }
    } else if (p % 2 != 0) {
      oddPosition = true;
      if (lastWasTerminator_) {
        AppendAlignLine(line_, frame_.dialect, flash[p]);
        text = line_;
        step = 1;
      } else {
        endOfBlock = true;
        if (step <= 0) step = 1;
      }
    } else if (marker & mkQuickDW) {
      kind = WordLine::Data;
      text = "; i-o-m ";
    } else {
      printer_.Word(p, word);
      ApplyGroups(word);
      text = word.text;
      kind = word.kind;
      step = word.bytes;
    }

    bool labelWritten = false;
    if (!oddPosition) {
      if (kind == WordLine::Data) {
        wordLine_.clear();
        AppendDataWordLine(wordLine_, WordAt(flash, p), frame_.dialect);
        wordLine_ += '\t';
        wordLine_ += text;
        wordLine_ += "; pc=";
        AppendAddressPair(wordLine_, p, 4);
        text = wordLine_;
        step = 2;
      }
      if (marker & mkTarget) {
        if (p / 2 != 0 && p / 2 == printer_.ResetTarget()) {
          SemicolonUnlessTerminated();
          WriteStartLabel(*out_, frame_.dialect);
          startDefined_ = true;
          WriteCodeLabelLine(p, "; ");
        } else {
          WriteCodeLabelLine(p, {});
          labelWritten = true;
        }
        lastWasTerminator_ = false;
      }
    }

    if (beginOfBlock) {
      SemicolonUnlessTerminated();
      text_.assign("; begin of const block at ");
      AppendAddressPair(text_, p, 4);
      Line(text_);
      const int entry = blocks_.Find(p);
      if (entry >= 0) {
        const std::string_view title = lists_.blocks[static_cast<std::size_t>(entry)].title;
        if (!title.empty()) {
          text_.assign("; ");
          text_ += title;
          Line(text_);
        }
      }
      // A jump target at the block start has its label line already.
      if (!labelWritten) WriteCodeLabelLine(p, {});
      lastWasTerminator_ = false;
    }

    // Notes stand right before the code they belong to.
    while (note < notes.size() && notes[note].first < p) ++note;
    for (; note < notes.size() && notes[note].first == p; ++note) {
      text_.assign("; ");
      text_ += notes[note].second;
      Line(text_);
    }

    if (!text.empty()) {
      const ReadabilityGroup& g = current_.texts ? *current_.texts : kNoGroup;
      if (!g.Before.empty()) Line(g.Before);
      out_->Append('\t');
      if (!g.Indent.empty()) out_->Append(g.Indent);
      out_->Append(text);
      // A line that is only a comment produces no bytes.
      if (settings_.form.addresses && text.front() != ';') AppendBytesComment(p, flash + p, step);
      out_->EndLine();
      if (!g.After.empty()) Line(g.After);
      lastWasTerminator_ = false;
    }

    if (endOfBlock) {
      textBlock_ = false;
      text_.assign("; end of const block at ");
      AppendAddressPair(text_, p + step - 1, 4);
      Line(text_);
      Semicolon();
      lastWasTerminator_ = true;
    }

    p += step;

    if (current_.pcAfter) {
      text_.assign("; pc=");
      AppendAddressPair(text_, p, 1);
      Line(text_);
      Semicolon();
      lastWasTerminator_ = true;
    }
    current_ = next_;
    next_ = {};
  }
  return p;
}

// ---------------------------------------------------------------------------
// Parts of the code section.

void ListingLayout::StartChunk(std::int64_t p, std::int64_t resetTarget, ListingWriter& out) {
  out_ = &out;
  out.UseLfLineEnds(settings_.form.lfLineEnds);
  printer_.StartAfterFirstWord(resetTarget);
  lastWasTerminator_ = false;
  current_ = {};
  next_ = {};
  textBlock_ = false;
  step_ = 0;
  const auto& notes = lists_.codeNotes;
  note_ = static_cast<std::size_t>(
      std::lower_bound(notes.begin(), notes.end(), p,
                       [](const std::pair<std::int64_t, std::string>& n, std::int64_t a) { return n.first < a; }) -
      notes.begin());
}

// Code labels the listing refers to but never writes on a line of their own
// (inside a data line, on the second word of a two-word instruction, below
// the image, or at the reset entry, whose label line is a comment) are
// defined by their address.
void ListingLayout::WriteUnplacedLabels() {
  const bool startMissing = printer_.NamedStart() && !startDefined_;
  bool any = startMissing;
  printer_.NamedCode().ForEachNotIn(defined_, [&](std::int64_t) { any = true; });
  if (!any) return;
  const bool bytes = tokens_.codeAddressesInBytes;
  SemicolonUnlessTerminated();
  Line("; labels without a line of their own:");
  if (startMissing) {
    if (!tokens_.startExport.empty()) Line(tokens_.startExport);
    WriteDefine(tokens_.startSymbol, bytes ? 2 * printer_.ResetTarget() : printer_.ResetTarget(), codeDigits_);
  }
  std::string name;
  printer_.NamedCode().ForEachNotIn(defined_, [&](std::int64_t w) {
    name.clear();
    labels_.AppendCode(name, 2 * w, false);
    const std::size_t tab = name.find('\t');
    const std::string comment = tab == std::string::npos ? std::string() : name.substr(tab);
    if (tab != std::string::npos) name.resize(tab);
    WriteDefine(name, bytes ? 2 * w : w, codeDigits_, comment);
  });
  lastWasTerminator_ = false;
}

void ListingLayout::WriteSummary() {
  SemicolonUnlessTerminated();
  WriteTextEnd(*out_, frame_.dialect);
  text_.assign("; last flash byte address = 0x");
  AppendHex(text_, imageEnd_ - 1, codeDigits_);
  Line(text_);
  text_.assign("; last flash word address = 0x");
  AppendHex(text_, (imageEnd_ - 1) / 2, codeDigits_);
  Line(text_);
  Separator();

  const std::int64_t ramMax = std::max<std::int64_t>(usage_.MaxRamAddress, printer_.HighestNamedRam());
  if (ramMax != 0) {
    std::int64_t previous = -1;
    for (std::int64_t a = 0; a <= ramMax; ++a) {
      if (!printer_.NamedRam()[static_cast<std::size_t>(a)]) continue;
      if (previous < 0) {
        WriteDataSegment(*out_, a, 4, frame_.dialect);
        Semicolon();
      } else {
        WriteSpace(*out_, a - previous, frame_.dialect);
      }
      label_.clear();
      labels_.AppendData(label_, a, true);
      Line(label_);
      previous = a;
    }
    WriteLastBss(*out_, frame_.dialect);
    Semicolon();
    text_.assign("; last lds/sts data byte at 0x");
    AppendHex(text_, ramMax, 4);
    Line(text_);
  } else {
    Line("; Code not seems to use any RAM.");
  }
  Separator();
  Line(";<eof>");
}


}  // namespace

ChunkReport PrintListing(const RunFrame& frame, const UsageTables& usage, const ListingHeader& header,
                         const ReadabilitySettings& settings, ListingWriter& out, const PrintOptions& options) {
  const ImageView& image = frame.image;
  if (image.imageEnd <= 0) return {};
  if (image.markers != nullptr) NormaliseMarkers(image.markers, image.imageEnd, frame.dialect);
  const RunNames names(frame, usage);
  ListingLayout layout(frame, usage, header, settings, names, out);
  layout.WriteHeader();
  layout.WriteDefinitions();
  const ChunkReport report = layout.WriteCodeSection(options);
  layout.WriteUnplacedLabels();
  layout.WriteSummary();
  return report;
}

}  // namespace vorlix
