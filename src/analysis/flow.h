#pragma once

// Code discovery by recursive traversal: from an entry, follow jmp, rjmp,
// call, rcall, the branches and the skips; stop at ret, reti, jmp, rjmp,
// ijmp and eijmp. Computed calls and jumps are followed where the registers
// along the path tell Z: an ldi pair, a table of code addresses read with
// lpm/elpm (avr-gcc's __tablejump2__ and __tablejump__ included), or a table
// of rjmp/jmp instructions that ijmp enters.

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/register_state.h"

namespace vorlix::analysis {

// The bytes of an instruction (first word w) after which no path goes on to
// the next one: 2 for ret, reti, rjmp, ijmp and eijmp, 4 for jmp; 0 for
// every other.
int TerminatorBytes(std::uint16_t w);

// What the traversal learnt besides the code bytes.
struct FlowFacts {
  LargeVector<CodeEntry> entries;       // in the order found; an address may repeat
  LargeVector<Reference> references;
  std::vector<DataBlock> blocks;        // code pointer tables and the RAM initialiser
  std::vector<std::int64_t> dataStarts; // bytes that lpm/elpm reads with a known Z
  std::vector<std::uint32_t> pairValues;  // constants loaded into a register pair with ldi
};

class FlowTracer {
 public:
  // `bytes` holds a ByteClass per image byte: kUserData where the user
  // declared data; the tracer sets kCode.
  FlowTracer(const AnalysisInput& input, LargeVector<std::uint8_t>& bytes);

  // Follows the code from `address`. A weak start (a guess) is undone with
  // everything found from it when a path from it meets a word that is no
  // instruction; then the answer is false.
  bool Trace(std::int64_t address, EntryKind kind, bool weak);

  // Where the vector table ends (byte address): code pointers never point
  // below it.
  void SetVectorEnd(std::int64_t end) { vectorEnd_ = end; }

  // Whether an instruction begins at `p` (an even address in the image).
  bool IsInstructionStart(std::int64_t p) const { return starts_[static_cast<std::size_t>(p) / 2] != 0; }
  // Whether the code before `p` ends with an instruction that does not go
  // on to the next one (ret, reti, rjmp, jmp, ijmp, eijmp).
  bool AfterTerminator(std::int64_t p) const;
  FlowFacts& facts() { return facts_; }
  // Where the instructions begin that the last guess found (a weak Trace
  // that held).
  const LargeVector<std::int64_t>& GuessedStarts() const { return marked_; }

 private:
  struct Work {
    // Built in place in the work list (an aggregate cannot be with every
    // compiler we build with).
    Work(std::int64_t at, std::size_t start, bool guessed = false, bool registers = false)
        : address(at), origin(start), guess(guessed), hasRegisters(registers) {}
    std::int64_t address;
    std::size_t origin;  // index into facts_.entries of the path's start
    bool guess = false;  // the straight line from a guessed start
    // The registers the path starts with wait in registers_ (the work list
    // and that list grow and shrink together); without, nothing is known.
    bool hasRegisters = false;
  };

  // What Walk needs of a word value before decoding it, found the first
  // time the value is met: most words neither branch nor do more to the
  // registers than make one unknown.
  // kLdi .. kSbci: the immediate instructions (r16..r31 and a constant).
  enum WordKind : std::uint8_t { kUnseen, kNoCode, kPlain, kForget, kFlow, kLdi, kCpi, kSubi, kSbci, kGeneral };
  struct WordFacts {
    WordKind kind = kUnseen;
    std::uint8_t reg = 0;       // kForget, kLdi .. kSbci: the register
    Flow flow = Flow::None;     // kFlow: where it goes (the registers stay)
    Field field = Field::None;  // kFlow: its first field (Rel7, Rel12: the target)
  };
  WordFacts FactsOf(std::uint16_t word);
  // Marks the instruction at p (size bytes) as code of the current trace.
  [[gnu::always_inline]] void Claim(std::int64_t p, int size);

  bool Available(std::uint8_t traits) const;  // RowTrait bits
  bool FreeForCode(std::int64_t p) const;
  int InstructionBytes(std::int64_t p) const;
  std::size_t AddEntry(std::int64_t address, EntryKind kind);
  void AddReference(std::int64_t from, std::int64_t to, ReferenceKind kind) {
    facts_.references.push_back({static_cast<std::int32_t>(from), static_cast<std::int32_t>(to), kind});
  }
  void Doubtful(std::size_t origin);
  // A path to follow from `address` later, with the registers as they are.
  void Follow(std::int64_t address, const RegisterState& state, std::size_t origin);
  // Follows one path; what branches off it joins the work.
  void Walk(const Work& work);
  // A computed jump or call through Z.
  void Computed(const RegisterState& state, std::int64_t site, bool call);
  // A jump or call into a routine that jumps through a table that Z
  // indexes: the table's byte address, or -1.
  std::int64_t TableJumpThrough(std::int64_t routine, const RegisterState& state, int& bound);
  std::int64_t FollowRoutine(std::int64_t routine, RegisterState s, int& bound) const;
  void PointerTable(std::int64_t table, int bound, std::int64_t site, bool call);
  void InstructionTable(std::int64_t first, int bound, std::int64_t site);
  void NoteFlashRead(const FlashRead& read, const RegisterState& before, std::int64_t p, int size);
  bool PlausibleCode(std::int64_t t) const;

  const AnalysisInput& in_;
  LargeVector<std::uint8_t>& bytes_;
  // Where an instruction begins: kFound, or kThisGuess while the guess
  // being traced has found it (it is kFound once the guess holds).
  static constexpr std::uint8_t kFound = 1;
  static constexpr std::uint8_t kThisGuess = 2;
  LargeVector<std::uint8_t> starts_;  // per word (instructions begin at even addresses)
  std::vector<WordFacts> wordFacts_;  // by word value
  std::int64_t vectorEnd_ = 0;
  FlowFacts facts_;
  LargeVector<Work> work_;
  LargeVector<RegisterState> registers_;
  RegisterState state_;  // the registers along the path being walked
  std::map<std::uint32_t, int> tableBounds_;  // table byte address -> entries checked against
  // Routines known to jump through a table that Z indexes (true) or not.
  std::unordered_map<std::int64_t, bool> tableJumpRoutines_;
  // The current trace: what it marked, and whether it met a bad word.
  LargeVector<std::int64_t> marked_;   // instruction starts
  LargeVector<std::int64_t> claimed_;  // bytes that were unknown
  bool failed_ = false;
  bool weak_ = false;
};

}  // namespace vorlix::analysis
