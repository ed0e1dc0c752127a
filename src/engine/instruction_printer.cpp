/*
 * Turns the flash words of one run into listing text. NewWord decodes a word and builds its line
 * in line_. It sends jump and branch targets through AppendCodeTarget and all other operands
 * through FormOperands and AppendOperand. Texts that depend on the word alone are cached in a
 * table indexed by word value, with their characters kept in a single pool. Work can be split:
 * StartWordTexts on the owning printer, then FormWordTextsFor on a parts printer, then
 * CompleteWordTexts on the owner to merge. Each printer collects the names it used, and AddNamesOf
 * merges them. AddressWord and AddressDataLine use Anchor to write address facts as label
 * expressions.
 */
#include "engine/instruction_printer.h"

#include <algorithm>

#include "engine/data_lines.h"
#include "engine/flash_image.h"
#include "engine/text_format.h"

namespace vorlix {

namespace {

// lds and sts reach data addresses 0 .. 0xFFFF.
constexpr std::int64_t kDataAddresses = 0x10000;

}  // namespace

// namedCode_ holds one bit per flash word plus one. For example, imageEnd 0x400 gives 0x201 bits.
// A printer built with ofParts gets WordBits::Listed() instead and owns no text table.
InstructionPrinter::InstructionPrinter(const RunFrame& frame, const LabelNamer& labels, const OperandNames& names,
                                       bool ofParts)
    : frame_(frame),
      lists_(frame.lists()),
      flash_(frame.image.flash),
      markers_(frame.image.markers),
      imageStart_(frame.image.imageStart),
      imageEnd_(frame.image.imageEnd),
      tokens_(Tokens(frame.dialect)),
      labels_(labels),
      names_(names),
      facts_(frame.lists().addressFacts),
      namedCode_(ofParts ? WordBits::Listed() : WordBits(frame.image.imageEnd / 2 + 1)) {
  // line_ is reused for every word, so reserving once keeps most lines from reallocating.
  line_.reserve(256);
  if (!ofParts) {
    ownTexts_ = std::make_unique<WordTexts>();
    texts_ = ownTexts_.get();
  }
}

// Fills table slots for words from..to-1, where table points at the slot of `from`, so word 0x1005
// with from 0x1000 lands in table[5]. A slot with a nonzero length is already formed and is
// skipped.
void InstructionPrinter::FormWordTexts(std::uint32_t from, std::uint32_t to, WordText* table, std::string& pool) {
  for (std::uint32_t value = from; value < to; ++value) {
    const auto word = static_cast<std::uint16_t>(value);
    WordText& known = table[value - from];
    if (known.length != 0) continue;
    // As NewWord forms the texts it keeps: instructions of one word whose
    // operands come from the word alone, at no address in particular.
    const Instruction ins = Decode(word, 0, 0);
    // Decoding at address 0 with a zero next word is harmless, since only word-alone texts are
    // kept. Of the five records, only GNU's lacks espm.
    if (!ins.defined() || (ins.mnemonic == "espm" && !tokens_.knowsEspm)) continue;
    const OperandKind first = ins.operands[0].kind;
    // Targets and data addresses depend on the address and on labels, so their texts are never
    // cached.
    if (first == OperandKind::JumpTarget || first == OperandKind::BranchTarget ||
        first == OperandKind::AbsoluteTarget || first == OperandKind::DataAddress ||
        ins.operands[1].kind == OperandKind::DataAddress) {
      continue;
    }
    FormOperands(ins);
    // A text that is too long, or that would overflow the pool limit, leaves its slot at length 0,
    // which means unformed.
    if (line_.size() <= kLongestWordText && pool.size() + line_.size() <= kMostWordTexts) {
      // Each mask cuts a value to its field width: 22 bits of offset, 6 of length and 3 of flow.
      known.offset = static_cast<std::uint32_t>(pool.size()) & 0x3FFFFF;
      known.length = static_cast<std::uint32_t>(line_.size()) & 0x3F;
      known.flow = static_cast<std::uint32_t>(ins.flow) & 0x7;
      known.pcAfter = ins.pcAfter ? 1 : 0;
      pool += line_;
    }
  }
}

// Runs on the owner before the parts start forming. It lists the slots in range that already have
// owner-pool offsets, in ascending order, so that CompleteWordTexts leaves those slots alone.
void InstructionPrinter::StartWordTexts(std::uint32_t from, std::uint32_t to, WordTextsPart& part) const {
  part.from = from;
  part.formedBefore.clear();
  for (std::uint32_t value = from; value < to; ++value) {
    if (texts_->table[value].length != 0) part.formedBefore.push_back(value);
  }
  part.pool.reserve(std::size_t{1} << 20);
  texts_->pool.reserve(std::size_t{2} << 20);
}

// Writes into the owner's table directly but appends to the part's own pool. The offsets stay
// relative to part.pool until CompleteWordTexts moves them.
void InstructionPrinter::FormWordTextsFor(InstructionPrinter& owner, std::uint32_t to, WordTextsPart& part) {
  FormWordTexts(part.from, to, owner.texts_->table.data() + part.from, part.pool);
  part.to = to;
}

// Part offsets are shifted past the owner's pool: with an owner pool of 500 bytes, part offset 12
// becomes 512. If the merged pool would exceed the limit, every slot the part formed is emptied
// and its pool is dropped. Setting complete stops NewWord from caching further texts.
void InstructionPrinter::CompleteWordTexts(WordTextsPart* formed) {
  WordTexts& texts = *texts_;
  if (formed != nullptr) {
    // The part's texts follow those formed here; their offsets move along.
    const std::size_t base = texts.pool.size();
    const bool room = base + formed->pool.size() <= kMostWordTexts;
    std::size_t before = 0;
    for (std::uint32_t value = formed->from; value < formed->to; ++value) {
      WordText& known = texts.table[value];
      // formedBefore is ascending, so a single cursor walking with `value` finds each listed slot.
      if (before < formed->formedBefore.size() && formed->formedBefore[before] == value) {
        ++before;
        continue;
      }
      if (known.length == 0) continue;
      if (room) {
        known.offset = static_cast<std::uint32_t>(base + known.offset) & 0x3FFFFF;
      } else {
        known = {};
      }
    }
    if (room) texts.pool += formed->pool;
  }
  texts.complete = true;
}

// The merge is an OR of bits plus a maximum, so the order of merging does not change the result.
void InstructionPrinter::AddNamesOf(const InstructionPrinter& other) {
  namedCode_.Add(other.namedCode_);
  namedStart_ = namedStart_ || other.namedStart_;
  for (std::size_t i = 0; i < namedRam_.size(); ++i) namedRam_[i] |= other.namedRam_[i];
  ramMax_ = std::max(ramMax_, other.ramMax_);
}

// Returns true when the word at p neither carries a target nor changes flow, and sets `bytes` to
// the span it covers. Undefined words and espm in a dialect without it count as plain 2-byte data.
bool InstructionPrinter::PlainWordAt(std::int64_t p, std::int64_t& bytes) const {
  const Instruction ins = Decode(WordAt(flash_, p), WordAt(flash_, p + 2), p);
  bytes = 2;
  if (!ins.defined() || (ins.mnemonic == "espm" && !tokens_.knowsEspm)) return true;
  const Operand& op = ins.operands[0];
  // A jmp or call beyond the flash is a data word of its own.
  if (!(op.kind == OperandKind::AbsoluteTarget && op.value >= frame_.flashSize / 2)) bytes = 2 * ins.words;
  const bool target = op.kind == OperandKind::JumpTarget || op.kind == OperandKind::BranchTarget ||
                      op.kind == OperandKind::AbsoluteTarget;
  return !target && ins.flow == Flow::None && !ins.pcAfter;
}

// ---------------------------------------------------------------------------
// Instructions.

void InstructionPrinter::AppendOperand(const Operand& op, const Operand* before, std::string& comment) {
  // Appends to line_. A comment is set with assign, so a later operand's comment replaces an
  // earlier one.
  switch (op.kind) {
    case OperandKind::Register: line_ += names_.Reg(static_cast<int>(op.value)); break;
    case OperandKind::Constant: {
      const auto value = static_cast<std::size_t>(op.value);
      // A constant without a name is written as two hex digits only when plainNumbers_ is set;
      // otherwise names_ chooses the form.
      if (plainNumbers_ && (value >= lists_.constNames.size() || lists_.constNames[value].empty())) {
        line_ += "0x";
        AppendHex(line_, op.value, 2);
      } else {
        line_ += names_.Const(static_cast<int>(op.value));
      }
      break;
    }
    case OperandKind::Port: line_ += names_.Port(op.value, port_); break;
    case OperandKind::Displacement:
      line_ += (op.value & kDisplacementY) ? "Y+" : "Z+";
      line_ += names_.Offset(static_cast<int>(op.value & 0x3F));
      break;
    case OperandKind::Pointer: line_ += kPointerTexts[op.value]; break;
    case OperandKind::Bit:
      line_ += before != nullptr && before->kind == OperandKind::Port
                   ? names_.PortBit(before->value, static_cast<int>(op.value))
                   : names_.Bit(static_cast<int>(op.value));
      break;
    // Ranges are checked in order: RAM, the IO window, the register file, low memory, then
    // memory-mapped IO. For example, k 0x25 with ioDataOffset 0x20 falls in the window and becomes
    // "(" + Port(5) + "+0x20)".
    case OperandKind::DataAddress: {
      const std::int64_t k = op.value;
      // NameRam records the address so the data label gets defined.
      if (k >= frame_.sramStart) {
        NameRam(k);
        labels_.AppendData(line_, k, false);
      } else if (const std::int32_t offset = lists_.ioDataOffset; k >= offset && k < offset + 0x40) {
        // The name is the IO address; the data address lies the offset above.
        if (offset != 0) line_ += "(";
        line_ += names_.Port(k - offset, port_);
        if (offset != 0) {
          line_ += "+0x";
          AppendHex(line_, offset, 2);
          line_ += ")";
        }
        comment.assign("; io register");
      } else if (k < 32) {
        line_ += "0x";
        AppendHex(line_, k, 2);
        comment.assign("; R");
        AppendDecimal(comment, k);
      } else if (k < 96) {
        // Below the memory-mapped positions where the IO space starts at 0.
        const std::size_t low = static_cast<std::size_t>(k - 0x40);
        if (low < lists_.lowMemNames.size() && !lists_.lowMemNames[low].empty()) {
          line_ += lists_.lowMemNames[low];
        } else {
          line_ += "0x";
          AppendHex(line_, k, 2);
        }
        comment.assign("; mem mapped io");
      } else {
        // For example, k 0x70 gives port position 0x50, which is the data address less the 0x20
        // register file.
        line_ += names_.Port(k - 32, port_);
        comment.assign("; mem mapped io");
      }
      break;
    }
    default: break;
  }
}

// op.value is a word address, and the labels take byte addresses (2 * t). A target inside the
// image gets a label, one past the image but inside the flash gets a number, and one beyond the
// flash makes the word data.
WordLine InstructionPrinter::AppendCodeTarget(const Instruction& ins, std::int64_t p, PrintedWord& out) {
  const Operand& op = ins.operands[0];
  const std::int64_t words = frame_.flashSize / 2;
  std::int64_t t = op.value;
  bool wrapped = false;
  // Masking with words - 1 wraps the target: with 0x1000 words, t = -2 becomes 0xFFE.
  if (op.kind == OperandKind::JumpTarget && (t < 0 || t > words)) {
    t &= words - 1;
    wrapped = true;
  }
  const bool branch = op.kind == OperandKind::BranchTarget;
  // A branch below word 0 (data decoded as code) stays a data word.
  if (branch && t < 0) {
    line_.clear();
    return WordLine::Data;
  }

  std::int64_t reference = -1;
  bool startReference = false;
  // imageEnd_ is even, so imageEnd_ / 2 is the first word past the image.
  if (t < imageEnd_ / 2) {
    bool startForm = false;
    if (!branch) {
      // The word at imageStart_ records its target as the reset target. Later jumps to that same
      // nonzero target then show the start symbol, with the label behind "; ".
      if (p == imageStart_) {
        resetTarget_ = t;
        startForm = t != 0;
      } else {
        startForm = t == resetTarget_ && resetTarget_ != 0;
        if (t == p / 2) out.selfJump = true;
      }
    }
    line_ += '\t';
    if (startForm) {
      line_ += tokens_.startSymbol;
      line_ += "\t; ";
    }
    // An unresolved label records no reference, so no name is marked as used.
    const LabelForm form = labels_.AppendCode(line_, 2 * t, false);
    if (startForm) {
      startReference = true;
    } else if (form != LabelForm::Unresolved) {
      reference = 2 * t;
    }
  } else if (t < words) {
    line_ += "\t0x";
    AppendHex(line_, tokens_.codeAddressesInBytes ? 2 * t : t, 4);
  } else {
    line_.clear();
    return WordLine::Data;
  }
  if (branch) out.branchGroup = true;

  if (wrapped) {
    // No assembler takes a relative jump around the end of the flash the
    // same way: the word is written as data, the instruction as comment.
    line_.insert(0, "; ");
    line_ += ' ';
    return WordLine::Data;
  }
  // Names are recorded only for lines that stay instructions, so a wrapped jump written as a
  // comment does not mark its label as used.
  if (reference >= 0) namedCode_.Set(reference / 2);
  if (startReference) namedStart_ = true;
  return WordLine::Instruction;
}

// Operands are separated by commas after a TAB. The last comment set by AppendOperand goes after a
// further TAB.
void InstructionPrinter::FormOperands(const Instruction& ins) {
  line_.assign(ins.mnemonic);
  std::string commentText;
  for (int i = 0; i < ins.operandCount; ++i) {
    line_ += i == 0 ? '\t' : ',';
    AppendOperand(ins.operands[i], i > 0 ? &ins.operands[i - 1] : nullptr, commentText);
  }
  if (!commentText.empty()) {
    line_ += '\t';
    line_ += commentText;
  }
}

// Resets every field of `out` first, so an undefined word leaves empty text and one data word of 2
// bytes. `known` is the cache slot of this word value in the 0..0xFFFF table.
void InstructionPrinter::NewWord(std::int64_t p, std::uint16_t word, PrintedWord& out) {
  WordText& known = texts_->table[word];
  out.text = {};
  out.kind = WordLine::Data;
  out.bytes = 2;
  out.flow = Flow::None;
  out.pcAfter = false;
  out.selfJump = false;
  out.branchGroup = false;
  // The next word is needed for two-word instructions such as jmp, call, lds and sts.
  const Instruction ins = Decode(word, WordAt(flash_, p + 2), p);
  if (!ins.defined()) return;
  if (ins.mnemonic == "espm" && !tokens_.knowsEspm) {
    out.text = "; espm ";
    return;
  }
  out.kind = WordLine::Instruction;
  out.flow = ins.flow;
  out.pcAfter = ins.pcAfter;

  line_.assign(ins.mnemonic);
  const OperandKind first = ins.operands[0].kind;
  if (first == OperandKind::JumpTarget || first == OperandKind::BranchTarget ||
      first == OperandKind::AbsoluteTarget) {
    out.kind = AppendCodeTarget(ins, p, out);
  } else {
    FormOperands(ins);
    // Data-address operands are left out of the cache because their text depends on labels and
    // they call NameRam.
    const bool wordAlone = ins.operands[0].kind != OperandKind::DataAddress &&
                           ins.operands[1].kind != OperandKind::DataAddress;
    WordTexts& texts = *texts_;
    // Caching ends once CompleteWordTexts has run, since the merged pool offsets must not shift
    // afterwards.
    if (wordAlone && !texts.complete && line_.size() <= kLongestWordText &&
        texts.pool.size() + line_.size() <= kMostWordTexts) {
      known.offset = static_cast<std::uint32_t>(texts.pool.size()) & 0x3FFFFF;
      known.length = static_cast<std::uint32_t>(line_.size()) & 0x3F;
      known.flow = static_cast<std::uint32_t>(ins.flow) & 0x7;
      known.pcAfter = ins.pcAfter ? 1 : 0;
      texts.pool += line_;
    }
  }
  out.text = line_;
  // A data word covers its own word only.
  out.bytes = out.kind == WordLine::Data ? 2 : 2 * ins.words;
}

// ---------------------------------------------------------------------------
// Addresses as expressions (relocatable listings).

const AddressFact* InstructionPrinter::WordFactCovering(std::int64_t a) const {
  // facts_ must be sorted by `at`. The search starts at a - 1 so that a word fact starting one
  // byte earlier also covers a: for a = 0x101, a Word fact at 0x100 matches.
  auto it = std::lower_bound(facts_.begin(), facts_.end(), a - 1,
                             [](const AddressFact& f, std::int64_t v) { return f.at < v; });
  for (; it != facts_.end() && it->at <= a; ++it) {
    if (it->part == AddressPart::Word && (it->at == a || it->at + 1 == a)) return &*it;
  }
  return nullptr;
}

// Fills anchor_ with a label and gives back the offset from it, or returns false when no label can
// carry the address. RAM targets must lie between sramStart and 0xFFFF.
bool InstructionPrinter::Anchor(const AddressFact& fact, AddressAnchor& anchor) {
  anchor_.clear();
  const std::int64_t t = fact.target;
  if (fact.kind == AddressKind::Ram) {
    if (t < frame_.sramStart || t >= kDataAddresses) return false;
    NameRam(t);
    labels_.AppendData(anchor_, t, false);
    anchor = {anchor_, 0};
    return true;
  }
  // Code targets may equal imageEnd_, the address just past the image.
  if (t < std::max<std::int64_t>(imageStart_, 0) || t > imageEnd_) return false;
  const std::uint8_t* m = markers_;
  std::int64_t a = t;
  // Inside a constant block, or just past its end: the block's label, and
  // the bytes from there.
  // A code word address in a block: the table itself (avr-gcc's table
  // jumps name the table by its word address).
  if (fact.kind == AddressKind::CodeWord && (m[t] & mkInBlock)) {
    // Walks back to the block start. For example, a block starting at 0x200 and t = 0x206 give the
    // block label with offset 6. An odd offset is refused.
    std::int64_t b = t;
    while (!(m[b] & mkBlockStart) && b > imageStart_ && (m[b - 1] & mkInBlock)) --b;
    if ((t - b) % 2 != 0 || !(m[b] & mkBlockStart) || labels_.AppendCode(anchor_, b, false) == LabelForm::Unresolved) {
      return false;
    }
    // AppendCode may add text after a TAB; only the label before it is kept.
    const std::size_t tab = anchor_.find('\t');
    if (tab != std::string::npos) anchor_.resize(tab);
    anchor = {anchor_, t - b};
    return true;
  }
  const bool inBlock = (m[t] & mkInBlock) && !(fact.kind == AddressKind::CodeWord);
  // An address right after a block counts as past its end when the fact says so, or when t is
  // neither in a block nor an even code target. For example, a block from 0x300 to 0x30F and t =
  // 0x310 give the block label plus 0x10.
  const bool pastBlock = fact.kind != AddressKind::CodeWord && t > imageStart_ && (m[t - 1] & mkInBlock) &&
                         (fact.pastEnd || (!inBlock && !((m[t] & mkTarget) && t % 2 == 0)));
  if (inBlock || pastBlock) {
    if (pastBlock) --a;
    // The block that holds the byte before the end (its first byte may
    // start a block of its own).
    while (!(m[a] & mkBlockStart) && a > imageStart_ && (m[a - 1] & mkInBlock)) --a;
    if (!(m[a] & mkBlockStart)) return false;
  } else if ((m[t] & mkInBlock) || t % 2 != 0 || !(m[t] & mkTarget)) {
    return false;
  }
  // resetTarget_ is known only after the word at imageStart_ has been printed through
  // AppendCodeTarget.
  if (!(m[a] & mkInBlock) && a / 2 == resetTarget_ && resetTarget_ != 0) {
    anchor_.assign(tokens_.startSymbol);
  } else if (labels_.AppendCode(anchor_, a, false) == LabelForm::Unresolved) {
    return false;
  }
  const std::size_t tab = anchor_.find('\t');
  if (tab != std::string::npos) anchor_.resize(tab);
  anchor = {anchor_, t - a};
  return true;
}

// Only a two-operand "register, constant" instruction takes an address expression; any other word
// is printed by PlainWord.
void InstructionPrinter::AddressWord(std::int64_t p, const AddressFact& fact, PrintedWord& out) {
  const Instruction ins = Decode(WordAt(flash_, p), WordAt(flash_, p + 2), p);
  if (!ins.defined() || ins.operandCount != 2 || ins.operands[0].kind != OperandKind::Register ||
      ins.operands[1].kind != OperandKind::Constant) {
    PlainWord(p, out);
    return;
  }
  out.kind = WordLine::Instruction;
  out.bytes = 2;
  out.flow = ins.flow;
  out.pcAfter = ins.pcAfter;
  out.selfJump = false;
  out.branchGroup = false;
  std::string comment;
  line_.assign(ins.mnemonic);
  line_ += '\t';
  AppendOperand(ins.operands[0], nullptr, comment);
  line_ += ',';
  AddressAnchor anchor;
  const bool anchored = Anchor(fact, anchor);
  // Without a sure fact, a label, or a form the dialect can write, the number stays and the
  // comment names the anchor if one was found.
  if (!fact.sure || !anchored || !AppendAddressOperand(line_, frame_.dialect, fact, anchor)) {
    AppendOperand(ins.operands[1], &ins.operands[0], comment);
    line_ += '\t';
    AppendAddressComment(line_, fact, anchored ? std::string_view(anchor_) : std::string_view());
  }
  out.text = line_;
}

// Returns the bytes an address line consumes, 0 for none. `before` asks the caller to write that
// many bytes first. For example, with p 0x400, n 8 and a sure word at 0x403, the result is before
// = 3 and return 0; the next call at p 0x403 returns 2.
int InstructionPrinter::AddressDataLine(std::int64_t p, int n, int& before, std::string& line) {
  before = 0;
  if (facts_.empty() || !AddressExpressionsKnown(frame_.dialect)) return 0;
  // Starting at p - 1 also catches a word whose high byte begins this line.
  auto it = std::lower_bound(facts_.begin(), facts_.end(), p - 1,
                             [](const AddressFact& f, std::int64_t v) { return f.at < v; });
  bool any = false;
  const bool asBytes = AddressWordsAsBytes(frame_.dialect);
  for (; it != facts_.end() && it->at < p + n; ++it) {
    // A word line only for a sure address; byte items mark the others.
    if (it->part == AddressPart::Word && it->at + 1 >= p && (it->sure || asBytes)) {
      any = true;
      break;
    }
  }
  if (!any) return 0;
  AddressAnchor anchor;
  // Word mode writes one line per address word. The bytes of a word that started on an earlier
  // line fall back to plain data.
  if (!asBytes) {
    // One line per address word; the bytes before it on a line of their own.
    const AddressFact& fact = *it;
    if (fact.at > p) {
      before = static_cast<int>(fact.at - p);
      return 0;
    }
    if (fact.at < p || !fact.sure || !Anchor(fact, anchor)) return 0;
    if (!AppendAddressWordLine(line, frame_.dialect, fact, anchor)) return 0;
    return 2;
  }
  line.assign(tokens_.byteDirective);
  line += '\t';
  bool unsure = false;
  for (int i = 0; i < n; ++i) {
    if (i > 0) line += ',';
    const std::int64_t a = p + i;
    const AddressFact* fact = WordFactCovering(a);
    if (fact != nullptr && fact->sure && Anchor(*fact, anchor)) {
      // The last argument selects the high byte when a lies one past the fact's start.
      if (AppendAddressByteItem(line, frame_.dialect, *fact, anchor, fact->at != a)) continue;
    }
    if (fact != nullptr) unsure = true;
    line += "0x";
    AppendHex(line, flash_[a], 2);
  }
  // A byte covered by a fact that could not be written as an expression marks the whole line as
  // unsure.
  if (unsure) line += "\t; address?";
  return n;
}

}  // namespace vorlix
