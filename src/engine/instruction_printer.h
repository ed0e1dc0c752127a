#pragma once

// The instruction printer of a run: the word (or words) at a flash address,
// decoded and named, as the text of its listing line in the run's dialect.
// It decides whether a word is written as an instruction or as data, and
// tells what the text names (code labels, the start symbol, RAM labels), so
// that the layout can define what has no line of its own. It writes no
// lines itself.

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/run_definitions.h"
#include "engine/address_expressions.h"
#include "engine/decoder.h"
#include "engine/dialects.h"
#include "engine/disassembly_run.h"
#include "engine/names.h"

namespace vorlix {

// One bit per word address; or, for the lines of a part of the image, the
// list of the words set, in the order they were set (a list costs memory by
// the words set, not by the image).
class WordBits {
 public:
  explicit WordBits(std::int64_t words) : bits_(static_cast<std::size_t>(words / 64 + 1), 0) {}
  static WordBits Listed() {
    WordBits list(0);
    list.listed_ = true;
    return list;
  }
  void Set(std::int64_t w) {
    if (listed_) {
      list_.push_back(static_cast<std::int32_t>(w));
      return;
    }
    bits_[static_cast<std::size_t>(w / 64)] |= std::uint64_t{1} << (w % 64);
  }
  // Adds the bits of `other` (of the same size), or the words it lists.
  void Add(const WordBits& other) {
    if (other.listed_) {
      for (const std::int32_t w : other.list_) Set(w);
      return;
    }
    for (std::size_t i = 0; i < bits_.size() && i < other.bits_.size(); ++i) bits_[i] |= other.bits_[i];
  }
  // A listed set: hands the words listed so far over to `words`, and lists
  // on from none.
  void TakeList(std::vector<std::int32_t>& words) {
    words.swap(list_);
    list_.clear();
  }
  void AddList(const std::vector<std::int32_t>& words) {
    for (const std::int32_t w : words) Set(w);
  }
  // Calls f(w) for every w set here and not in `other`, ascending.
  template <typename F>
  void ForEachNotIn(const WordBits& other, F f) const {
    for (std::size_t i = 0; i < bits_.size(); ++i) {
      std::uint64_t left = bits_[i] & ~other.bits_[i];
      while (left != 0) {
        const int bit = std::countr_zero(left);
        f(static_cast<std::int64_t>(i) * 64 + bit);
        left &= left - 1;
      }
    }
  }

 private:
  std::vector<std::uint64_t> bits_;
  bool listed_ = false;
  std::vector<std::int32_t> list_;
};

// What the listing writes for a word: its instruction, or the word as data
// with a comment (the instruction it would have been, or nothing).
enum class WordLine : std::uint8_t { Instruction, Data };

// The printed form of the word at an address, and what the layout needs to
// know of it for the readability groups.
struct PrintedWord {
  std::string_view text;  // the instruction; for Data the data word's comment
  WordLine kind = WordLine::Instruction;
  std::int64_t bytes = 2;  // the bytes the line covers
  Flow flow = Flow::None;
  bool pcAfter = false;     // the address after it is noted
  bool selfJump = false;    // a jump to itself: the address after it is noted
  bool branchGroup = false; // a branch to a label: the branch group applies
};

class InstructionPrinter {
 public:
  // `labels` and `names` are the run's (they outlive the printer). A
  // printer of parts of the image lists the code labels it names.
  InstructionPrinter(const RunFrame& frame, const LabelNamer& labels, const OperandNames& names,
                     bool ofParts = false);

  // Immediates as numbers, unless the user named them (ListingForm).
  void UsePlainNumbers(bool plain) { plainNumbers_ = plain; }

  // The word at the even byte address p, which belongs to no block and is
  // no quick data word. Addresses are asked in ascending order.
  void Word(std::int64_t p, PrintedWord& out) {
    if (!facts_.empty()) {
      if (const AddressFact* fact = FactAt(p); fact != nullptr && fact->part != AddressPart::Word) {
        AddressWord(p, *fact, out);
        return;
      }
    }
    PlainWord(p, out);
  }

  // A data line from p over n bytes of a block with address words among
  // them (a relocatable listing), into `line`: its count of bytes, or 0
  // when the line is written as usual, and then in `before` the bytes to
  // write before the next address word (0: all n).
  int AddressDataLine(std::int64_t p, int n, int& before, std::string& line);

  // The target of the reset jump (word address; 0: none), known once the
  // first word of the image is printed.
  std::int64_t ResetTarget() const { return resetTarget_; }

  // Instruction texts that depend on the word alone, formed when the word
  // first turns up in this run: later words copy the text and take its
  // flow from here. Four bytes each, so that the table of all 65536 words
  // stays small.
  struct WordText {
    std::uint32_t offset : 22 = 0;  // in the pool
    std::uint32_t length : 6 = 0;   // 0: not formed yet
    std::uint32_t flow : 3 = 0;
    std::uint32_t pcAfter : 1 = 0;
  };
  // The texts of the word values from `from` to `to`, formed apart by
  // another printer of the run at the same time: into this printer's table
  // (no other writes there meanwhile), with offsets into their own pool.
  struct WordTextsPart {
    std::uint32_t from = 0x10000;
    std::uint32_t to = 0x10000;
    std::vector<std::uint32_t> formedBefore;  // values with a text already
    std::string pool;
  };
  // Prepares `part` for the values from `from` to `to`, before the other
  // printer starts on it.
  void StartWordTexts(std::uint32_t from, std::uint32_t to, WordTextsPart& part) const;
  // Another printer's: forms the texts of the part's values below `to` into
  // `owner`'s table and the part's pool.
  void FormWordTextsFor(InstructionPrinter& owner, std::uint32_t to, WordTextsPart& part);
  // Forms the texts of the values from `from` to `to` (excluded) that are
  // not yet in `table` (indexed by value - from) into it and `pool`.
  void FormWordTexts(std::uint32_t from, std::uint32_t to, WordText* table, std::string& pool);
  // The same into this printer's texts.
  void FormWordTextsHere(std::uint32_t from, std::uint32_t to) {
    FormWordTexts(from, to, texts_->table.data() + from, texts_->pool);
  }
  // Takes in the texts formed apart (if any): with those formed here, the
  // texts of every word value, which printers of other parts of the image
  // can share. Nothing is added to them after this.
  void CompleteWordTexts(WordTextsPart* formed);
  // Shares the texts of `other`, which formed them all (it outlives this
  // printer). A printer of parts of the image has no texts of its own.
  void ShareWordTextsOf(const InstructionPrinter& other) { texts_ = other.texts_; }

  // For a printer that starts further on than the image's first word: the
  // reset jump's target as the printer of the first word found it.
  void StartAfterFirstWord(std::int64_t resetTarget) { resetTarget_ = resetTarget; }
  // Adds what `other`, a printer of other lines of the same run, found its
  // texts naming.
  void AddNamesOf(const InstructionPrinter& other);

  // Whether the word at the even address p (outside blocks, no quick data
  // word) prints without a flow of its own and notes no address after it;
  // in `bytes` the bytes its line covers. Prints nothing.
  bool PlainWordAt(std::int64_t p, std::int64_t& bytes) const;
  // Code labels (word addresses) and the start symbol that the printed
  // texts name.
  const WordBits& NamedCode() const { return namedCode_; }
  WordBits& NamedCode() { return namedCode_; }
  bool NamedStart() const { return namedStart_; }
  // RAM addresses that the printed texts name, and the highest of them.
  const std::vector<std::uint8_t>& NamedRam() const { return namedRam_; }
  std::int64_t HighestNamedRam() const { return ramMax_; }

 private:
  void PlainWord(std::int64_t p, PrintedWord& out) {
    const std::uint16_t word = WordAt(flash_, p);
    const WordText known = texts_->table[word];
    // Random words look up texts all over the table: fetch those of the
    // words ahead while this one is written.
    if (p + 8 < imageEnd_) {
      __builtin_prefetch(&texts_->table[WordAt(flash_, p + 8)]);
      __builtin_prefetch(texts_->pool.data() + texts_->table[WordAt(flash_, p + 4)].offset);
    }
    if (known.length == 0) {
      NewWord(p, word, out);
      return;
    }
    out.kind = WordLine::Instruction;
    out.bytes = 2;
    out.flow = static_cast<Flow>(known.flow);
    out.pcAfter = known.pcAfter;
    out.selfJump = false;
    out.branchGroup = false;
    out.text = std::string_view(texts_->pool.data() + known.offset, known.length);
  }
  // Kept out of line: PlainWord, in the loop, stays small for the words
  // whose text was formed before.
  [[gnu::noinline]] void NewWord(std::int64_t p, std::uint16_t word, PrintedWord& out);
  WordLine AppendCodeTarget(const Instruction& ins, std::int64_t p, PrintedWord& out);
  void AppendOperand(const Operand& op, const Operand* before, std::string& comment);
  void NameRam(std::int64_t k) {
    namedRam_[static_cast<std::size_t>(k)] = 1;
    if (k > ramMax_) ramMax_ = k;
  }

  // Relocatable listings: the numbers that are addresses, as expressions.
  // The fact at p, if any (p ascending).
  const AddressFact* FactAt(std::int64_t p) {
    while (fact_ < facts_.size() && facts_[fact_].at < p) ++fact_;
    return fact_ < facts_.size() && facts_[fact_].at == p ? &facts_[fact_] : nullptr;
  }
  // The data word fact that covers byte a (its low or high byte).
  const AddressFact* WordFactCovering(std::int64_t a) const;
  // The label an address is written with (in anchor_); false when none
  // has a line of its own.
  bool Anchor(const AddressFact& fact, AddressAnchor& anchor);
  void AddressWord(std::int64_t p, const AddressFact& fact, PrintedWord& out);

  const RunFrame& frame_;
  const RunDefinitions& lists_;
  const std::uint8_t* flash_;
  const std::uint8_t* markers_;
  const std::int64_t imageStart_;
  const std::int64_t imageEnd_;
  const DialectTokens& tokens_;
  const LabelNamer& labels_;
  const OperandNames& names_;
  const std::vector<AddressFact>& facts_;
  std::size_t fact_ = 0;

  std::int64_t resetTarget_ = 0;
  WordBits namedCode_;
  bool namedStart_ = false;
  // lds and sts reach data addresses 0 .. 0xFFFF, so no table needs more.
  std::vector<std::uint8_t> namedRam_ = std::vector<std::uint8_t>(0x10000);
  std::int64_t ramMax_ = 0;

  static_assert(static_cast<int>(Flow::Skip) < 8, "a flow fits three bits");
  static constexpr std::size_t kLongestWordText = 63;
  static constexpr std::size_t kMostWordTexts = std::size_t{1} << 22;
  struct WordTexts {
    std::vector<WordText> table = std::vector<WordText>(0x10000);
    std::string pool;
    bool complete = false;  // every word's text is formed: none is added
  };
  std::unique_ptr<WordTexts> ownTexts_;
  WordTexts* texts_ = nullptr;
  // Forms the text of an instruction whose operands come from the word
  // alone into line_.
  void FormOperands(const Instruction& ins);

  bool plainNumbers_ = false;
  std::string line_;    // the text being formed
  std::string anchor_;  // the label an address is written with
  std::string port_;    // scratch for port names
};

}  // namespace vorlix
