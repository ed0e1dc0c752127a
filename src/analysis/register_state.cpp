/*
 * Keeps an abstract value per register along one path: a constant, an indexed byte (part of a
 * table's base added to an unknown index), a byte loaded from a flash table, or unknown. Step
 * updates it from each decoded instruction and reports a flash read when lpm or elpm goes through
 * a known Z. Carry and a nominal carry let multi-byte add and subtract chains continue across
 * bytes. A cpi bound is carried into Z by mov, movw or add, and SimpleEffect lets a caller skip
 * decoding words that only forget one register.
 */
#include "analysis/register_state.h"

#include <bit>


namespace vorlix::analysis {

namespace {

// Const and Indexed both hold a byte value that arithmetic can move; Loaded and Unknown do not.
bool Tracked(const RegValue& v) { return v.kind == RegKind::Const || v.kind == RegKind::Indexed; }

constexpr int kRampz = 0x3B;  // IO address of RAMPZ

}  // namespace

// Two constants give a constant, e.g. r30 0x34 and r31 0x12 give 0x1234; a mix of constant and
// indexed bytes gives an indexed base; two bytes loaded from the same table give that table;
// anything else stays unknown.
PairValue RegisterState::Pair(int low) const {
  const RegValue& a = regs_[static_cast<std::size_t>(low)];
  const RegValue& b = regs_[static_cast<std::size_t>(low + 1)];
  PairValue p;
  if (a.kind == RegKind::Const && b.kind == RegKind::Const) {
    p.kind = RegKind::Const;
    p.value = static_cast<std::uint32_t>(b.value) << 8 | a.value;
  } else if (Tracked(a) && Tracked(b)) {
    p.kind = RegKind::Indexed;
    p.value = static_cast<std::uint32_t>(b.value) << 8 | a.value;
    if (low == 30) p.bound = zBound_;
  } else if (a.kind == RegKind::Loaded && b.kind == RegKind::Loaded && a.table == b.table) {
    p.kind = RegKind::Loaded;
    p.value = a.table;
  }
  return p;
}

// A 16-bit add that wraps, e.g. 0x00FF + 1 gives low 0x00 and high 0x01; the kinds stay as they
// were. If either byte is untracked, both become unknown.
void RegisterState::AddToPair(int low, int delta) {
  RegValue& a = regs_[static_cast<std::size_t>(low)];
  RegValue& b = regs_[static_cast<std::size_t>(low + 1)];
  if (!Tracked(a) || !Tracked(b)) {
    a = {};
    b = {};
    return;
  }
  const std::uint32_t v = (static_cast<std::uint32_t>(b.value) << 8 | a.value) + static_cast<std::uint32_t>(delta);
  a.value = static_cast<std::uint8_t>(v);
  b.value = static_cast<std::uint8_t>(v >> 8);
}

void RegisterState::ForgetCallClobbered() {
  Forget(0);
  Forget(1);
  for (int r = 18; r <= 27; ++r) Forget(r);
  Forget(30);
  Forget(31);
  SetCarry(false);
  // A call may change the compared register, so the cpi bound is dropped together with Z's.
  boundReg_ = -1;
  zBound_ = -1;
}

// The instructions Step follows with more than forgetting what they write.
bool Followed(Op op) {
  // Every op with its own case in Step; SimpleEffect hands these to Step.
  switch (op) {
    case Op::Ldi: case Op::Mov: case Op::Movw: case Op::Clr: case Op::Subi: case Op::Sbci: case Op::Add:
    case Op::Adc: case Op::Lsl: case Op::Rol: case Op::Adiw: case Op::Sbiw: case Op::LpmR0: case Op::Lpm:
    case Op::LpmInc: case Op::ElpmR0: case Op::Elpm: case Op::ElpmInc: case Op::Out: case Op::Cpi:
      return true;
    default:
      return false;
  }
}

int RegisterState::SimpleEffect(std::uint16_t word) {
  const InstructionRow* row = FindRow(word);
  if (row == nullptr) return kStepNeeded;
  const Meaning& m = row->meaning;
  // A write beyond the first operand, or any op Step handles itself, needs the full Step.
  if (Followed(row->op) || m.writes != 0) return kStepNeeded;
  // The operands Step reads come from the word alone for these rows.
  const Instruction ins = Decode(word, 0, 0);
  // The answer is the number of the written first operand, which Step's default case would forget.
  return (m.operands & kW1) ? static_cast<int>(ins.operands[0].value) : kNoEffect;
}

void RegisterState::SubtractImmediate(int r, int k, bool withCarry) {
  RegValue& v = regs_[static_cast<std::size_t>(r)];
  // An unknown value less a constant is an index plus a table's base, as
  // avr-gcc adds the base at -O0 before it moves the pair into Z.
  if (!Tracked(v)) v = {RegKind::Indexed, 0, 0};
  const bool indexed = v.kind == RegKind::Indexed;
  // Chained only when the previous carry came from subi or sbci, e.g. subi r30, 0xDD then sbci
  // r31, 0xFE on an unknown Z: 0 - 0xDD borrows and gives 0x23, then 0 - 0xFE - 1 gives 0x01, a
  // base of 0x0123.
  const bool chained = withCarry && nominalFresh_;
  const int nominalIn = chained && nominalCarry_ ? 1 : 0;
  // A constant byte after index bytes takes the borrow of the table's
  // address alone.
  const int in = withCarry && (chained && !indexed ? nominalCarry_ : carry_) ? 1 : 0;
  const int result = v.value - k - in;
  // The nominal borrow takes each index byte as 0, so an index moved by sbiw does not change the
  // borrow a later constant byte receives.
  nominalCarry_ = (indexed ? 0 : v.value) - k - nominalIn < 0;
  carry_ = result < 0;
  nominalFresh_ = true;
  v.value = static_cast<std::uint8_t>(result);
}

FlashRead RegisterState::Step(const Instruction& ins) {
  FlashRead read;
  const Op op = ins.op;
  if (op == Op::None) return read;
  const Operand& first = ins.operands[0];
  const Operand& second = ins.operands[1];
  const int rd = first.kind == OperandKind::Register ? static_cast<int>(first.value) : -1;
  const int rr = second.kind == OperandKind::Register ? static_cast<int>(second.value) : -1;
  auto reg = [&](int r) -> RegValue& { return regs_[static_cast<std::size_t>(r)]; };

  switch (op) {
    case Op::Ldi:
      LoadImmediate(rd, static_cast<int>(second.value));
      break;
    case Op::Mov:
      reg(rd) = reg(rr);
      // Copying the register that cpi compared into r30 carries the bound into Z.
      if (rd == 30 && boundReg_ == rr) zBound_ = bound_;
      break;
    case Op::Movw: {
      const RegValue lo = reg(rr), hi = reg(rr + 1);
      reg(rd) = lo;
      reg(rd + 1) = hi;
      if (rd == 30) {
        zBound_ = boundReg_ == rr ? bound_ : -1;
        // An index computed elsewhere: a table's base is added to it next.
        if (lo.kind == RegKind::Unknown || hi.kind == RegKind::Unknown) {
          // Unknown bytes become indexed with base 0; constant bytes keep their value as their
          // part of the base.
          reg(30) = {RegKind::Indexed, lo.kind == RegKind::Const ? lo.value : std::uint8_t{0}, 0};
          reg(31) = {RegKind::Indexed, hi.kind == RegKind::Const ? hi.value : std::uint8_t{0}, 0};
        }
      }
      break;
    }
    case Op::Clr:
      SetConst(rd, 0);
      break;
    case Op::Subi:
    case Op::Sbci:
      SubtractImmediate(rd, static_cast<int>(second.value), op == Op::Sbci);
      break;
    case Op::Add:
    case Op::Adc: {
      const RegValue a = reg(rd), b = reg(rr);
      const int in = op == Op::Adc && carry_ ? 1 : 0;
      if (a.kind == RegKind::Const && b.kind == RegKind::Const) {
        const int sum = a.value + b.value + in;
        SetCarry(sum > 0xFF);
        SetConst(rd, static_cast<std::uint8_t>(sum));
      } else if (Tracked(a) && (b.kind == RegKind::Unknown || b.kind == RegKind::Const)) {
        // A constant plus an index (or the zero register of adc).
        const int sum = a.value + (b.kind == RegKind::Const ? b.value : 0) + in;
        SetCarry(sum > 0xFF);
        Set(rd, {RegKind::Indexed, static_cast<std::uint8_t>(sum), 0});
        // Adding the compared register into r30 brings its bound to Z.
        if (rd == 30 && boundReg_ == rr) zBound_ = bound_;
      } else if (a.kind == RegKind::Unknown && Tracked(b)) {
        const int sum = b.value + in;
        SetCarry(sum > 0xFF);
        Set(rd, {RegKind::Indexed, static_cast<std::uint8_t>(sum), 0});
      } else {
        // Two indexes, or a loaded byte, cannot be followed; the carry is cleared so that a
        // following adc does not use a stale one.
        Forget(rd);
        SetCarry(false);
      }
      break;
    }
    case Op::Lsl:
    case Op::Rol: {
      RegValue& v = reg(rd);
      if (!Tracked(v)) {
        Forget(rd);
        SetCarry(false);
        break;
      }
      const int in = op == Op::Rol && carry_ ? 1 : 0;
      // A tracked byte doubles with the carry in, e.g. lsl of 0x90 gives 0x20 with carry set, and
      // the rol after it adds that 1 to the high byte.
      const int result = v.value * 2 + in;
      SetCarry(result > 0xFF);
      v.value = static_cast<std::uint8_t>(result);
      break;
    }
    case Op::Adiw:
      AddToPair(rd, static_cast<int>(second.value));
      break;
    case Op::Sbiw:
      AddToPair(rd, -static_cast<int>(second.value));
      break;
    case Op::LpmR0:
    case Op::Lpm:
    case Op::LpmInc:
    case Op::ElpmR0:
    case Op::Elpm:
    case Op::ElpmInc: {
      const bool extended = MeaningOf(op).feature == Feature::Elpm;
      // With no operands the read goes to r0.
      const int destination = ins.operandCount == 0 ? 0 : rd;
      const bool increment = ins.operandCount == 2 && second.kind == OperandKind::Pointer && second.value == 1;
      const PairValue z = Z();
      if (z.kind == RegKind::Const || z.kind == RegKind::Indexed) {
        read.known = true;
        read.indexed = z.kind == RegKind::Indexed;
        read.address = z.value + (extended ? Rampz() << 16 : 0);
        read.bound = z.bound;
        read.destination = destination;
        read.postIncrement = increment;
        // The table address is rounded down to even, so the low byte read at 0x200 and the high
        // byte read at 0x201 both name 0x200, and Pair sees one table.
        Set(destination, {RegKind::Loaded, 0, read.address & ~1u});
      } else {
        Forget(destination);
      }
      // When Z itself is the destination, the loaded byte replaces it and no increment is applied.
      if (increment && destination != 30 && destination != 31) AddToPair(30, 1);
      break;
    }
    case Op::Out:
      if (first.value == kRampz && rr >= 0) {
        // A non-constant source leaves RAMPZ unknown, and Rampz() then adds 0.
        rampzKnown_ = reg(rr).kind == RegKind::Const;
        rampz_ = reg(rr).value;
      }
      break;
    case Op::Cpi:
      CompareImmediate(rd, static_cast<int>(second.value));
      break;
    default: {
      // Whatever else an instruction writes is unknown after it; a pointer
      // it moves moves below.
      const Meaning& m = MeaningOf(op);
      if (rd >= 0 && (m.operands & kW1)) Forget(rd);
      // Pointer registers are left out of this mask; the loop below moves or forgets them.
      for (std::uint32_t w = m.writes & ~PointerRegisters(m.pointer); w != 0; w &= w - 1) Forget(std::countr_zero(w));
      break;
    }
  }
  // Pointer side effects of ld and st: Z moves by one, X and Y are not
  // followed.
  for (const Operand* o : {&first, &second}) {
    // Program reads are skipped because the lpm case already moved Z. Values 1 and 2 move Z by +1
    // and -1, values 3 and 4 forget r28:r29, and values 6 and 7 forget r26:r27.
    if (o->kind != OperandKind::Pointer || MeaningOf(op).memory == Memory::ProgramRead) continue;
    switch (o->value) {
      case 1: AddToPair(30, 1); break;
      case 2: AddToPair(30, -1); break;
      case 3: case 4: Forget(28); Forget(29); break;
      case 6: case 7: Forget(26); Forget(27); break;
      default: break;
    }
  }
  return read;
}

}  // namespace vorlix::analysis
