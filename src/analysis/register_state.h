#pragma once

// What the flow traversal knows of the registers along one path: constants
// loaded with ldi (and moved, added, subtracted), an unknown index added to
// a constant (a table's base), and bytes read from a table in flash. That
// is enough to follow Z into icall, ijmp, lpm and avr-gcc's table jumps.

#include <array>
#include <cstdint>

#include "engine/decoder.h"

namespace vorlix::analysis {

enum class RegKind : std::uint8_t { Unknown, Const, Indexed, Loaded };

struct RegValue {
  RegKind kind = RegKind::Unknown;
  std::uint8_t value = 0;   // Const: the value; Indexed: this byte of the base
  std::uint32_t table = 0;  // Loaded: byte address of the table the byte came from
};

// A register pair (Z, or the pair an ldi pair fills) as one value.
struct PairValue {
  RegKind kind = RegKind::Unknown;
  std::uint32_t value = 0;  // Const: the value; Indexed: the base; Loaded: the table
  int bound = -1;           // Indexed: number of entries the index was checked against, -1 unknown
};

// A read of flash through Z (lpm, elpm) where Z was known.
struct FlashRead {
  bool known = false;
  bool indexed = false;        // Z was an unknown index plus `address`
  std::uint32_t address = 0;   // byte address (elpm: with RAMPZ)
  int bound = -1;
  int destination = 0;         // the register read into
  bool postIncrement = false;
};

class RegisterState {
 public:
  const RegValue& operator[](int r) const { return regs_[static_cast<std::size_t>(r)]; }
  PairValue Pair(int low) const;
  PairValue Z() const { return Pair(30); }
  std::uint32_t Rampz() const { return rampzKnown_ ? rampz_ : 0; }

  // Follows one decoded instruction.
  FlashRead Step(const Instruction& ins);
  // After a call: the registers a called function may change are unknown.
  void ForgetCallClobbered();
  // Register r is unknown from now on.
  void Forget(int r) { Set(r, {}); }
  // What Step does for ldi, cpi, subi and sbci (r: r16..r31, k: 0..255).
  void LoadImmediate(int r, int k) { SetConst(r, static_cast<std::uint8_t>(k)); }
  // The register compared is the index itself (from 0 up to k): what
  // moved it before (sbiw r30, 1 of a number counted from 1) is no part
  // of the table's base.
  void CompareImmediate(int r, int k) {
    boundReg_ = r;
    bound_ = k;
    if (r == 30) zBound_ = k;
    for (const int b : {r, r + 1}) {
      if (b < 32 && (b == r || r % 2 == 0) && regs_[static_cast<std::size_t>(b)].kind == RegKind::Indexed) {
        regs_[static_cast<std::size_t>(b)].value = 0;
      }
    }
  }
  void SubtractImmediate(int r, int k, bool withCarry);

  // What Step does with an instruction word when that is little: nothing
  // (kNoEffect), or forgetting one register (its number). kStepNeeded for
  // every other word, and for a word that is no instruction. (A jmp, call,
  // lds or sts is asked about without its second word, which Step does
  // not read.)
  static constexpr int kNoEffect = -1;
  static constexpr int kStepNeeded = -2;
  static int SimpleEffect(std::uint16_t word);

 private:
  void Set(int r, RegValue v) { regs_[static_cast<std::size_t>(r)] = v; }
  void SetConst(int r, std::uint8_t v) { Set(r, {RegKind::Const, v, 0}); }
  void AddToPair(int low, int delta);

  std::array<RegValue, 32> regs_{};
  // Carry of the last add/sub on a tracked low byte, so that the high byte's
  // adc/sbci continues the 16-bit sum.
  bool carry_ = false;
  // The borrow of a subi/sbci chain with each index byte taken as 0: a
  // table's address added to an index in three
  // bytes gives the third byte its own (the index's base, moved by sbiw,
  // says nothing of it).
  bool nominalCarry_ = false;
  bool nominalFresh_ = false;  // the last carry was a subi/sbci's
  void SetCarry(bool carry) {
    carry_ = carry;
    nominalFresh_ = false;
  }
  // The last `cpi r, K`: an index checked against K entries.
  int boundReg_ = -1;
  int bound_ = -1;
  int zBound_ = -1;
  bool rampzKnown_ = false;
  std::uint32_t rampz_ = 0;
};

}  // namespace vorlix::analysis
