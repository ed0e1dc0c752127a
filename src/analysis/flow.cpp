/*
 * Follows control flow through the flash image from entry addresses, marking each reached byte as
 * code in the shared byte-class array and collecting entries, references, data blocks, flash-read
 * addresses and constant register-pair values in facts_. Trace seeds a stack of work items. Walk
 * follows one path instruction by instruction: simple words go through the per-word cache FactsOf
 * fills, and the rest go through Decode and RegisterState::Step. Branches, skips and calls add
 * work, and jumps or calls through Z go to Computed, which follows a constant target, a table of
 * code pointers or a table of rjmp words. A weak trace is a guess, and all it added is undone if
 * any of its paths turns doubtful.
 */
#include "analysis/flow.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/large_memory.h"
#include "engine/decoder.h"
#include "engine/target_collection.h"

namespace vorlix::analysis {

namespace {

// Whether the word begins a two-word instruction (lds, sts, jmp or call), whose second word holds
// an address.
bool TwoWords(std::uint16_t w) { return (w & 0xFE0F) == 0x9000 || (w & 0xFE0F) == 0x9200 || (w & 0xFE0C) == 0x940C; }

// Caps a pointer or rjmp table whose bound is unknown or larger; kRoutineSteps caps the
// instructions FollowRoutine walks before giving up.
constexpr int kMostTableEntries = 256;
constexpr int kRoutineSteps = 24;

// What the traversal asks of an instruction besides its flow, by row, so
// that a word is looked at once.
enum RowTrait : std::uint8_t {
  kNeverCode = 1,      // espm: no AVR has it
  kNeedsJmp = 2,       // jmp, call
  kNeedsElpm = 4,      // elpm
  kNeedsEijmp = 8,     // eijmp, eicall
  kFlashLoad = 16,     // lpm, elpm
  kLoadImmediate = 32, // ldi
  kThroughZ = 64,      // ijmp, eijmp, icall, eicall
};

// Built at compile time, one entry per row of kInstructionTable; FactsOf and Walk index it with
// the row's offset from the table's start.
constexpr std::array<std::uint8_t, kInstructionRows> kRowTraits = [] {
  std::array<std::uint8_t, kInstructionRows> traits{};
  for (std::size_t i = 0; i < kInstructionRows; ++i) {
    const InstructionRow& row = kInstructionTable[i];
    const Meaning& m = row.meaning;
    std::uint8_t t = 0;
    if (m.feature == Feature::None) t |= kNeverCode;
    if (m.feature == Feature::Jmp) t |= kNeedsJmp;
    if (m.feature == Feature::Elpm) t |= kNeedsElpm;
    if (m.feature == Feature::Eijmp) t |= kNeedsEijmp;
    if (m.memory == Memory::ProgramRead) t |= kFlashLoad;
    if (row.op == Op::Ldi) t |= kLoadImmediate;
    if (m.indirect) t |= kThroughZ;
    traits[i] = t;
  }
  return traits;
}();

}  // namespace

// wordFacts_ has one slot per possible 16-bit word, so each distinct word is classified once for
// the whole image; starts_ has one slot per word of the image.
FlowTracer::FlowTracer(const AnalysisInput& input, LargeVector<std::uint8_t>& bytes)
    : in_(input), bytes_(bytes), wordFacts_(0x10000) {
  starts_.assign(bytes.size() / 2 + 1, 0);
  // Room for what code of average density holds, so that the lists of a
  // large image are not copied as they grow.
  facts_.references.reserve(bytes.size() / 16);
  facts_.entries.reserve(bytes.size() / 64);
  // The paths waiting to be followed, with their registers: a random
  // image keeps up to one in about 230 of its words waiting.
  work_.reserve(bytes.size() / 256);
  registers_.reserve(bytes.size() / 256);
}

// Fills the cache slot through the reference. kLdi, kCpi, kSubi and kSbci keep the destination
// register, kForget keeps the one register the word changes, kFlow and kPlain change no register,
// and kGeneral needs a full Decode and Step.
FlowTracer::WordFacts FlowTracer::FactsOf(std::uint16_t word) {
  WordFacts& facts = wordFacts_[word];
  if (facts.kind != kUnseen) return facts;
  const InstructionRow* row = FindRow(word);
  if (row == nullptr || !Available(kRowTraits[static_cast<std::size_t>(row - kInstructionTable)])) {
    facts.kind = kNoCode;
    return facts;
  }
  const std::uint8_t traits = kRowTraits[static_cast<std::size_t>(row - kInstructionTable)];
  const int effect = RegisterState::SimpleEffect(word);
  const Op op = row->op;
  if (op == Op::Ldi || op == Op::Cpi || op == Op::Subi || op == Op::Sbci) {
    facts.kind = op == Op::Ldi ? kLdi : op == Op::Cpi ? kCpi : op == Op::Subi ? kSubi : kSbci;
    facts.reg = static_cast<std::uint8_t>(rh(word));
  } else if ((traits & (kFlashLoad | kLoadImmediate | kThroughZ)) || effect == RegisterState::kStepNeeded ||
      row->first == Field::Abs22) {
    facts.kind = kGeneral;
  } else if (row->flow != Flow::None) {
    // rjmp, rcall, the branches, the skips, ret and reti.
    facts.kind = effect == RegisterState::kNoEffect ? kFlow : kGeneral;
    facts.flow = row->flow;
    facts.field = row->first;
  } else if (effect == RegisterState::kNoEffect) {
    facts.kind = kPlain;
  } else {
    facts.kind = kForget;
    facts.reg = static_cast<std::uint8_t>(effect);
  }
  return facts;
}

// A sure trace marks the start kFound at once. A guess marks kThisGuess and records each start and
// each byte it turns into code, so that Trace can undo exactly these. Bytes already kCode are not
// recorded and stay code.
inline void FlowTracer::Claim(std::int64_t p, int size) {
  std::uint8_t* b = bytes_.data() + p;
  if (!weak_) {
    starts_[static_cast<std::size_t>(p) / 2] = kFound;
    b[0] = b[1] = kCode;
    if (size == 4) b[2] = b[3] = kCode;
    return;
  }
  starts_[static_cast<std::size_t>(p) / 2] = kThisGuess;
  marked_.push_back(p);
  for (int i = 0; i < size; ++i) {
    if (b[i] != kCode) claimed_.push_back(p + i);
    b[i] = kCode;
  }
}

// Bytes of a word that never falls through: rjmp, ret, reti, ijmp and eijmp take 2 and jmp takes
// 4; every other word gives 0.
int TerminatorBytes(std::uint16_t w) {
  if ((w & 0xF000) == 0xC000 || w == 0x9508 || w == 0x9518 || w == 0x9409 || w == 0x9419) return 2;
  return (w & 0xFE0E) == 0x940C ? 4 : 0;
}

// Whether p directly follows a found instruction that does not fall through. For example, a jmp
// found at 0x100 makes AfterTerminator(0x104) true through endsAt(p - 4).
bool FlowTracer::AfterTerminator(std::int64_t p) const {
  auto endsAt = [&](std::int64_t q) {
    return q >= in_.imageStart && starts_[static_cast<std::size_t>(q) / 2] &&
           TerminatorBytes(WordAt(in_.flash, q)) == p - q;
  };
  return endsAt(p - 2) || endsAt(p - 4);
}

bool FlowTracer::Available(std::uint8_t traits) const {
  if (traits & kNeverCode) return false;
  // Without a known MCU every row except those with no feature may be code.
  if (!in_.mcu.known) return true;
  if ((traits & kNeedsJmp) && !in_.mcu.hasJmp) return false;
  if ((traits & kNeedsElpm) && !in_.mcu.hasElpm) return false;
  if ((traits & kNeedsEijmp) && !in_.mcu.hasEijmp) return false;
  return true;
}

bool FlowTracer::FreeForCode(std::int64_t p) const {
  const std::uint8_t c = bytes_[static_cast<std::size_t>(p)];
  return c == kUnknown || c == kCode;
}

int FlowTracer::InstructionBytes(std::int64_t p) const { return TwoWords(WordAt(in_.flash, p)) ? 4 : 2; }

std::size_t FlowTracer::AddEntry(std::int64_t address, EntryKind kind) {
  facts_.entries.push_back({address, kind, false});
  return facts_.entries.size() - 1;
}

void FlowTracer::Doubtful(std::size_t origin) {
  failed_ = true;
  if (origin < facts_.entries.size()) facts_.entries[origin].doubtful = true;
}

// A target of a computed jump or table must lie in the image at an even address at or above
// vectorEnd_, on bytes that are not data.
bool FlowTracer::PlausibleCode(std::int64_t t) const {
  if (t < in_.imageStart || t + 2 > in_.imageEnd || t % 2 != 0 || t < vectorEnd_) return false;
  return bytes_[static_cast<std::size_t>(t)] == kUnknown || bytes_[static_cast<std::size_t>(t)] == kCode;
}

// Sizes of each facts_ list are taken first, so that a failed guess can cut them back. A sure
// trace returns true for any valid address, even when some of its paths were doubtful.
bool FlowTracer::Trace(std::int64_t address, EntryKind kind, bool weak) {
  if (address < in_.imageStart || address + 2 > in_.imageEnd || address % 2 != 0) return false;
  const std::size_t entries = facts_.entries.size();
  const std::size_t references = facts_.references.size();
  const std::size_t blocks = facts_.blocks.size();
  const std::size_t dataStarts = facts_.dataStarts.size();
  const std::size_t pairs = facts_.pairValues.size();
  marked_.clear();
  claimed_.clear();
  failed_ = false;
  weak_ = weak;
  const std::size_t origin = AddEntry(address, kind);
  // Only this first item carries the guess flag: items Follow adds have it false, and calls are
  // pushed without it.
  work_.emplace_back(address, origin, weak);
  while (!work_.empty()) {
    const Work w = work_.back();
    work_.pop_back();
    // registers_ is a second stack holding one state for each item with hasRegisters. Only Follow
    // pushes to it, so the last-in order of both stacks keeps them paired.
    if (w.hasRegisters) {
      state_ = registers_.back();
      registers_.pop_back();
    } else {
      state_ = RegisterState();
    }
    Walk(w);
    // A guess that failed is undone whole: the rest of its paths would be
    // undone with it.
    if (weak && failed_) {
      work_.clear();
      registers_.clear();
    }
  }
  if (weak && failed_) {
    // Only what this guess marked: a path of it may have run over code
    // found before (the second word of a two-word instruction), which stays.
    for (const std::int64_t p : marked_) starts_[static_cast<std::size_t>(p) / 2] = 0;
    for (const std::int64_t b : claimed_) bytes_[static_cast<std::size_t>(b)] = kUnknown;
    facts_.entries.resize(entries);
    facts_.references.resize(references);
    // Data bytes the guess marked (a RAM initialiser, pointer tables) go back to unknown with the
    // blocks that named them.
    for (std::size_t i = blocks; i < facts_.blocks.size(); ++i) {
      for (std::int64_t b = facts_.blocks[i].first; b <= facts_.blocks[i].last; ++b) {
        if (bytes_[static_cast<std::size_t>(b)] == kData) bytes_[static_cast<std::size_t>(b)] = kUnknown;
      }
    }
    facts_.blocks.resize(blocks);
    facts_.dataStarts.resize(dataStarts);
    facts_.pairValues.resize(pairs);
    return false;
  }
  // On success this guess's starts join those found, so later guesses see them as code found
  // otherwise.
  for (const std::int64_t p : marked_) starts_[static_cast<std::size_t>(p) / 2] = kFound;
  return true;
}

void FlowTracer::Follow(std::int64_t address, const RegisterState& state, std::size_t origin) {
  // Where an instruction of this trace or of an earlier one begins, the
  // path ends without a word more (Walk): it needs no place in the work.
  if (address >= in_.imageStart && address + 2 <= in_.imageEnd && address % 2 == 0 &&
      starts_[static_cast<std::size_t>(address) / 2] != 0) {
    return;
  }
  registers_.push_back(state);
  work_.emplace_back(address, origin, false, true);
}

void FlowTracer::Walk(const Work& work) {
  std::int64_t p = work.address;
  RegisterState& state = state_;
  const std::size_t origin = work.origin;
  // Flash size in words, used to wrap rjmp targets around the flash. With 8192 bytes (4096 words),
  // an rjmp at p = 0 with k = -2 gives after = 1, wraps -1 to 4095, and leads to t = 8190.
  const std::int64_t words = std::max<std::int64_t>(in_.flashSize / 2, 1);
  for (;;) {
    CheckCancel(in_);
    if (weak_ && failed_) return;
    if (p < in_.imageStart || p + 2 > in_.imageEnd || p % 2 != 0) {
      Doubtful(origin);
      return;
    }
    // The path has reached an instruction already found, so it merges there and stops.
    if (const std::uint8_t found = starts_[static_cast<std::size_t>(p) / 2]; found != 0) {
      // A guess that runs on into code found otherwise is no code of its own.
      if (weak_ && work.guess && found != kThisGuess) Doubtful(origin);
      return;
    }
    if (!FreeForCode(p)) {
      Doubtful(origin);
      return;
    }
    const std::uint16_t word = WordAt(in_.flash, p);
    WordFacts facts = wordFacts_[word];
    if (facts.kind == kUnseen) facts = FactsOf(word);
    if (facts.kind == kNoCode) {
      Doubtful(origin);
      return;
    }
    int size = 2;
    Flow flow = Flow::None;
    std::int64_t t = -1;
    std::uint8_t traits = 0;
    // Fast path from the cached facts: no Decode and no full Step.
    if (facts.kind != kGeneral) {
      // Changes one register at most, and goes on to the next instruction
      // or to a target the word gives.
      size = TwoWords(word) ? 4 : 2;
      if (p + size > in_.imageEnd || (size == 4 && !FreeForCode(p + 2))) {
        Doubtful(origin);
        return;
      }
      Claim(p, size);
      switch (facts.kind) {
        case kForget: state.Forget(facts.reg); break;
        case kLdi: {
          state.LoadImmediate(facts.reg, k8(word));
          // After an ldi, if the register pair (even register and the one above it) now holds a
          // constant, its 16-bit value is recorded.
          const PairValue pair = state.Pair(facts.reg & ~1);
          if (pair.kind == RegKind::Const) facts_.pairValues.push_back(pair.value);
          break;
        }
        case kCpi: state.CompareImmediate(facts.reg, k8(word)); break;
        case kSubi: state.SubtractImmediate(facts.reg, k8(word), false); break;
        case kSbci: state.SubtractImmediate(facts.reg, k8(word), true); break;
        default: break;
      }
      if (facts.kind != kFlow) {
        p += size;
        continue;
      }
      // As Decode and TargetAddress have the target: the word address
      // after the word plus the field.
      flow = facts.flow;
      const std::int64_t after = (p + 2) / 2;
      if (facts.field == Field::Rel12) {
        t = 2 * ((((after + k12(word)) % words) + words) % words);
      } else if (facts.field == Field::Rel7) {
        // Rel7 branch targets are not wrapped; Walk's range check at the next step rejects targets
        // outside the image.
        t = 2 * (after + k7(word));
      }
    } else {
      const InstructionRow* row = FindRow(word);
      traits = kRowTraits[static_cast<std::size_t>(row - kInstructionTable)];
      const Instruction ins = Decode(word, WordAt(in_.flash, p + 2), p);
      size = 2 * ins.words;
      if (p + size > in_.imageEnd || (size == 4 && !FreeForCode(p + 2))) {
        Doubtful(origin);
        return;
      }
      Claim(p, size);

      if (traits & kFlashLoad) {
        // NoteFlashRead looks at the registers as they stood before the load, because the load
        // itself may change Z or the destination.
        const RegisterState before = state;
        const FlashRead read = state.Step(ins);
        if (read.known) NoteFlashRead(read, before, p, size);
      } else {
        state.Step(ins);
      }
      if (traits & kLoadImmediate) {
        const int r = static_cast<int>(ins.operands[0].value);
        const int low = r & ~1;
        const PairValue pair = state.Pair(low);
        if (pair.kind == RegKind::Const) facts_.pairValues.push_back(pair.value);
      }
      t = TargetAddress(ins, words);
      flow = ins.flow;
    }

    switch (flow) {
      case Flow::Jump:
        // A jump through Z ends the path: its targets come only from what Computed finds.
        if (traits & kThroughZ) {
          Computed(state, p, false);
          return;
        } else {
          int bound = -1;
          // A direct jump to a table-jump routine gives the table it reads, whose code pointers
          // become targets.
          const std::int64_t table = TableJumpThrough(t, state, bound);
          if (table >= 0) PointerTable(table, bound, p, false);
          AddReference(p, t, ReferenceKind::Jump);
          Follow(t, state, origin);
          return;
        }
      case Flow::Call:
        if (traits & kThroughZ) {
          Computed(state, p, true);
        } else if (t == p + size) {
          // A call of the next instruction (avr-gcc's rcall .+0, which makes
          // room on the stack) calls no function: the path goes on there.
        } else {
          int bound = -1;
          const std::int64_t table = TableJumpThrough(t, state, bound);
          if (table >= 0) PointerTable(table, bound, p, false);
          AddReference(p, t, ReferenceKind::Call);
          // A call target not yet started becomes a new Function entry; a target outside the image
          // makes the path doubtful; a target already started adds only the reference.
          if (t >= in_.imageStart && t + 2 <= in_.imageEnd && !starts_[static_cast<std::size_t>(t) / 2]) {
            work_.emplace_back(t, AddEntry(t, EntryKind::Function));
          } else if (t < in_.imageStart || t + 2 > in_.imageEnd) {
            Doubtful(origin);
          }
        }
        // After a call, the registers a callee may change are no longer known, while the path goes
        // on after the call.
        state.ForgetCallClobbered();
        break;
      case Flow::Return:
        return;
      case Flow::Branch:
        AddReference(p, t, ReferenceKind::Jump);
        Follow(t, state, origin);
        break;
      case Flow::Skip: {
        // The skip path lands after the next instruction, whose size depends on its own word. An
        // sbrc at p before a 4-byte call resumes at p + 6, and the fall-through goes on with p +=
        // size.
        const std::int64_t next = p + size;
        if (next + 2 <= in_.imageEnd) Follow(next + InstructionBytes(next), state, origin);
        break;
      }
      case Flow::None:
        break;
    }
    p += size;
  }
}

void FlowTracer::NoteFlashRead(const FlashRead& read, const RegisterState& before, std::int64_t p, int size) {
  // An indexed read records its table with the bound: a known bound replaces an unknown one stored
  // earlier, but a stored bound that is already known is kept. A read from address 0 is not
  // recorded.
  if (read.indexed) {
    if (read.address != 0) {
      auto [it, added] = tableBounds_.emplace(read.address & ~1u, read.bound);
      if (!added && it->second < 0) it->second = read.bound;
      facts_.dataStarts.push_back(read.address);
    }
    return;
  }
  facts_.dataStarts.push_back(read.address);
  // avr-libc's copy of the RAM initialiser: lpm rD, Z+ / st X+, rD /
  // cpi r26, lo(end) / cpc r27, rN (rN = hi(end)), X from the start of RAM
  // variables: end - X bytes from Z.
  if (!read.postIncrement) return;
  const std::int64_t q = p + size;
  if (q + 6 > in_.imageEnd) return;
  const std::uint16_t st = WordAt(in_.flash, q);
  const std::uint16_t cpi = WordAt(in_.flash, q + 2);
  const std::uint16_t cpc = WordAt(in_.flash, q + 4);
  // Checks the three words after the load: st X+ with the loaded register, cpi on r26, and cpc r27
  // with some register.
  if (st != (0x920D | read.destination << 4)) return;
  if ((cpi & 0xF0F0) != 0x30A0) return;
  if ((cpc & 0xFC00) != 0x0400 || rd5(cpc) != 27) return;
  const RegValue& high = before[rr5(cpc)];
  const PairValue x = before.Pair(26);
  if (high.kind != RegKind::Const || x.kind != RegKind::Const) return;
  // High byte from cpc's register, low byte from cpi. With that register holding 0x01, cpi 0x20
  // and X = 0x0100, end is 0x0120 and length is 32 bytes starting at the read address.
  const std::int64_t end = static_cast<std::int64_t>(high.value) << 8 | k8(cpi);
  const std::int64_t length = end - static_cast<std::int64_t>(x.value);
  const std::int64_t first = read.address;
  if (length <= 0 || first < in_.imageStart || first + length > in_.imageEnd) return;
  // Any byte already classified cancels the block, so earlier findings are never overwritten.
  for (std::int64_t b = first; b < first + length; ++b) {
    if (bytes_[static_cast<std::size_t>(b)] != kUnknown) return;
  }
  for (std::int64_t b = first; b < first + length; ++b) bytes_[static_cast<std::size_t>(b)] = kData;
  facts_.blocks.push_back({first, first + length - 1, BlockKind::DataInitialiser});
}

// Only when Z holds a constant or an index. Whether the routine is a table jump is decided once,
// with a probe whose Z is an index copied by movw r30, r24, and cached in tableJumpRoutines_. The
// real state is then run through it to get the table and bound.
std::int64_t FlowTracer::TableJumpThrough(std::int64_t routine, const RegisterState& state, int& bound) {
  const PairValue z = state.Z();
  if (z.kind != RegKind::Indexed && z.kind != RegKind::Const) return -1;
  // Whether the routine is one is found once, with an index into a table
  // that lies nowhere in particular.
  auto [known, added] = tableJumpRoutines_.emplace(routine, false);
  if (added) {
    RegisterState probe;
    probe.Step(Decode(0x01FC, 0, 0));  // movw r30, r24: an index
    int probeBound = -1;
    known->second = FollowRoutine(routine, probe, probeBound) >= 0;
  }
  if (!known->second) return -1;
  return FollowRoutine(routine, state, bound);
}

// Steps through the routine on a copy of the registers for at most kRoutineSteps instructions,
// following rjmp and jmp. It returns the first table read (even address) only if it ends in ijmp
// or eijmp with Z loaded from that table; any other flow gives -1. No bytes are marked.
std::int64_t FlowTracer::FollowRoutine(std::int64_t routine, RegisterState s, int& bound) const {
  std::int64_t p = routine;
  std::int64_t table = -1;
  const std::int64_t words = std::max<std::int64_t>(in_.flashSize / 2, 1);
  for (int step = 0; step < kRoutineSteps; ++step) {
    if (p < in_.imageStart || p + 2 > in_.imageEnd || p % 2 != 0 || !FreeForCode(p)) return -1;
    const std::uint16_t word = WordAt(in_.flash, p);
    const Instruction ins = Decode(word, WordAt(in_.flash, p + 2), p);
    if (!ins.defined()) return -1;
    const FlashRead read = s.Step(ins);
    if (read.known && table < 0) {
      table = read.address & ~1u;
      bound = read.bound;
    }
    if (ins.flow == Flow::None) {
      p += 2 * ins.words;
      continue;
    }
    if (ins.op == Op::Ijmp || ins.op == Op::Eijmp) {
      const PairValue target = s.Z();
      return target.kind == RegKind::Loaded && static_cast<std::int64_t>(target.value) == table ? table : -1;
    }
    if (ins.op == Op::Rjmp) {
      p = 2 * (((ins.operands[0].value % words) + words) % words);
      continue;
    }
    if (ins.op == Op::Jmp) {
      p = 2 * ins.operands[0].value;
      continue;
    }
    return -1;
  }
  return -1;
}

void FlowTracer::Computed(const RegisterState& state, std::int64_t site, bool call) {
  const PairValue z = state.Z();
  const std::uint32_t rampHigh = 0;
  // A constant Z is a word address: the target is twice it, accepted if it is plausible code or an
  // instruction already found.
  if (z.kind == RegKind::Const) {
    const std::int64_t t = 2 * static_cast<std::int64_t>(z.value | rampHigh);
    if (!PlausibleCode(t) && !(t >= in_.imageStart && t < in_.imageEnd && starts_[static_cast<std::size_t>(t) / 2])) return;
    AddReference(site, t, call ? ReferenceKind::Call : ReferenceKind::Jump);
    if (!starts_[static_cast<std::size_t>(t) / 2]) work_.emplace_back(t, AddEntry(t, call ? EntryKind::Function : EntryKind::Case));
  } else if (z.kind == RegKind::Loaded) {
    // A call through a pointer read from flash: without a bound the
    // table's elements may be structs, so only the pointer read is sure
    // (the others are found as code addresses in data).
    const auto it = tableBounds_.find(z.value);
    const int bound = it == tableBounds_.end() ? -1 : it->second;
    // A call through a pointer with no known bound takes only the one entry read; a jump with no
    // bound scans up to kMostTableEntries.
    PointerTable(z.value, call && bound < 0 ? 1 : bound, site, call);
  } else if (z.kind == RegKind::Indexed && !call && z.value != 0) {
    InstructionTable(2 * static_cast<std::int64_t>(z.value), z.bound, site);
  }
}

// Takes words from the table while both bytes are unknown and each is the word address of
// plausible code or a found start. It stops at the first that fails, then marks the words taken as
// data and adds their targets. With bound 3 at most three words are read.
void FlowTracer::PointerTable(std::int64_t table, int bound, std::int64_t site, bool call) {
  if (table < in_.imageStart || table % 2 != 0) return;
  const int most = bound > 0 ? std::min(bound, kMostTableEntries) : kMostTableEntries;
  int n = 0;
  std::vector<std::int64_t> targets;
  for (; n < most; ++n) {
    const std::int64_t at = table + 2 * n;
    if (at + 2 > in_.imageEnd || bytes_[static_cast<std::size_t>(at)] != kUnknown ||
        bytes_[static_cast<std::size_t>(at + 1)] != kUnknown)
      break;
    const std::int64_t t = 2 * static_cast<std::int64_t>(WordAt(in_.flash, at));
    const bool known = t >= in_.imageStart && t < in_.imageEnd && t % 2 == 0 && starts_[static_cast<std::size_t>(t) / 2];
    if (!known && !PlausibleCode(t)) break;
    // A target inside the table read so far ends it, since code cannot begin among its pointers.
    if (t >= table && t < at + 2) break;
    targets.push_back(t);
  }
  if (n == 0) return;
  // Its bytes are data from now on: no path runs into them as code.
  for (std::int64_t b = table; b < table + 2 * n; ++b) bytes_[static_cast<std::size_t>(b)] = kData;
  facts_.blocks.push_back({table, table + 2 * n - 1, BlockKind::CodePointers});
  for (const std::int64_t t : targets) {
    AddReference(site, t, call ? ReferenceKind::Call : ReferenceKind::Jump);
    if (!starts_[static_cast<std::size_t>(t) / 2]) work_.emplace_back(t, AddEntry(t, call ? EntryKind::Function : EntryKind::Case));
  }
}

// Each rjmp word from first on becomes a Case entry, stopping at the first other word or at a byte
// not free for code. The words are not claimed here; the work items claim them when walked.
void FlowTracer::InstructionTable(std::int64_t first, int bound, std::int64_t site) {
  const int most = bound > 0 ? std::min(bound, kMostTableEntries) : kMostTableEntries;
  for (int n = 0; n < most; ++n) {
    const std::int64_t at = first + 2 * n;
    if (at < in_.imageStart || at + 2 > in_.imageEnd || !FreeForCode(at)) break;
    const std::uint16_t w = WordAt(in_.flash, at);
    if ((w & 0xF000) != 0xC000) break;  // rjmp entries only
    AddReference(site, at, ReferenceKind::Jump);
    if (!starts_[static_cast<std::size_t>(at) / 2]) work_.emplace_back(at, AddEntry(at, EntryKind::Case));
  }
}

}  // namespace vorlix::analysis
