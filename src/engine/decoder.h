#pragma once

// The AVR instruction decoder: one instruction table in decision order,
// written in the datasheet's bit notation, and a decoder that turns a word
// into an Instruction value. Printing is a separate step (the listing pass);
// the target collection reads the same values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorlix {

// ---------------------------------------------------------------------------
// Instruction fields, named after the datasheet (bit 15 is the top bit).

constexpr int rd5(std::uint16_t w) { return (w >> 4) & 0x1F; }                  // bits 8..4
constexpr int rr5(std::uint16_t w) { return ((w >> 5) & 0x10) | (w & 0x0F); }   // bit 9, bits 3..0
constexpr int rh(std::uint16_t w) { return 16 + ((w >> 4) & 0x0F); }            // r16..r31
constexpr int rl(std::uint16_t w) { return 16 + (w & 0x0F); }                   // r16..r31 (muls)
constexpr int rh3(std::uint16_t w) { return 16 + ((w >> 4) & 0x07); }           // r16..r23
constexpr int rr3(std::uint16_t w) { return 16 + (w & 0x07); }                  // r16..r23
constexpr int rdPair(std::uint16_t w) { return 2 * ((w >> 4) & 0x0F); }         // movw
constexpr int rrPair(std::uint16_t w) { return 2 * (w & 0x0F); }                // movw
constexpr int rw(std::uint16_t w) { return 24 + 2 * ((w >> 4) & 0x03); }        // r24, r26, r28, r30
constexpr int k8(std::uint16_t w) { return ((w >> 4) & 0xF0) | (w & 0x0F); }    // 0..255
constexpr int k6(std::uint16_t w) { return ((w >> 2) & 0x30) | (w & 0x0F); }    // 0..63
constexpr int q6(std::uint16_t w) {                                             // 0..63
  return ((w >> 8) & 0x20) | ((w >> 7) & 0x18) | (w & 0x07);
}
constexpr int a6(std::uint16_t w) { return ((w >> 5) & 0x30) | (w & 0x0F); }    // 0..63
constexpr int a5(std::uint16_t w) { return (w >> 3) & 0x1F; }                   // 0..31
constexpr int b3(std::uint16_t w) { return w & 0x07; }                          // 0..7
constexpr int k7(std::uint16_t w) {                                             // -64..63
  const int v = (w >> 3) & 0x7F;
  return v >= 64 ? v - 128 : v;
}
constexpr int k12(std::uint16_t w) {                                            // -2048..2047
  const int v = w & 0x0FFF;
  return v >= 2048 ? v - 4096 : v;
}
constexpr std::int32_t k22(std::uint16_t w, std::uint16_t next) {               // 0..2^22-1
  return (static_cast<std::int32_t>((w >> 4) & 0x1F) << 17) | (static_cast<std::int32_t>(w & 1) << 16) | next;
}

// ---------------------------------------------------------------------------
// The instruction table.

// How a field of the word becomes an operand.
enum class Field : std::uint8_t {
  None,
  Rd5, Rr5, Rh, Rl, Rh3, Rr3, RdPair, RrPair, Rw,  // registers
  K8, K6,                                          // constants
  A6, A5,                                          // IO addresses
  B3,                                              // bit number
  Q6,                                              // Y+q or Z+q
  Rel7, Rel12, Abs22,                              // code targets
  Data16,                                          // data address (second word)
  PtrZ, PtrZInc, PtrZDec, PtrYInc, PtrYDec, PtrX, PtrXInc, PtrXDec,
};

// What an instruction does to the flow of control.
enum class Flow : std::uint8_t { None, Jump, Call, Return, Branch, Skip };

// Whether the instruction after it runs next on some path.
constexpr bool FallsThrough(Flow flow) { return flow != Flow::Jump && flow != Flow::Return; }

// Each row of the table by name, in table order (Op::None: no instruction).
// Analyses switch on it; only the printer reads the mnemonic.
enum class Op : std::uint8_t {
  None, Nop, Movw, Muls, Mulsu, Fmul, Fmuls, Fmulsu, Cpc, Sbc, Lsl, Add, Cpse, Cp, Sub, Rol, Adc, Tst, And,
  Clr, Eor, Or, Mov, Cpi, Sbci, Subi, Ori, Andi, Ldi, LdZ, StZ, Ldd, Std, Sec, Ijmp, Sez, Eijmp, Sen, Sev,
  Ses, Seh, Set, Sei, Clc, Clz, Cln, Clv, Cls, Clh, Clt, Cli, Ret, Icall, Reti, Eicall, Sleep, Wdr, LpmR0,
  ElpmR0, Spm, Espm, Lds, LdZInc, LdZDec, Lpm, LpmInc, Elpm, ElpmInc, LdYInc, LdYDec, LdX, LdXInc, LdXDec,
  Pop, Sts, StZInc, StZDec, StYInc, StYDec, StX, StXInc, StXDec, Push, Com, Neg, Swap, Inc, Asr, Lsr, Ror,
  Dec, Jmp, Call, Adiw, Sbiw, Cbi, Sbic, Sbi, Sbis, Mul, In, Out, Rjmp, Rcall, Brcs, Breq, Brmi, Brvs, Brlt,
  Brhs, Brts, Brie, Brcc, Brne, Brpl, Brvc, Brge, Brhc, Brtc, Brid, Bld, Bst, Sbrc, Sbrs,
};

// Memory an instruction reads or writes besides the registers.
enum class Memory : std::uint8_t {
  None,
  DataRead, DataWrite,        // ld, ldd, lds; st, std, sts
  ProgramRead, ProgramWrite,  // lpm, elpm; spm
  Push, Pop,                  // a byte on the stack
  IoRead, IoWrite, IoModify,  // in, sbic, sbis; out; sbi, cbi
};

// The pointer pair of a memory access, and how the access changes it.
enum class Pointer : std::uint8_t { None, X, Y, Z, YOrZ };  // YOrZ: ldd, std (the word's y bit)
enum class Change : std::uint8_t { None, PostIncrement, PreDecrement, Displacement };

// The part of the instruction set a core must have for the instruction.
enum class Feature : std::uint8_t { Core, Movw, Multiply, LpmToRegister, Jmp, Elpm, Eijmp, Spm, None };

// How the operands are used (first and second operand as the row lists
// them); a pair operand names its even register and takes the odd one too.
enum OperandUse : std::uint8_t {
  kR1 = 1, kW1 = 2, kR2 = 4, kPair1 = 8, kPair2 = 16,
};

inline constexpr std::uint32_t kR0 = 1u << 0;
inline constexpr std::uint32_t kR0R1 = kR0 | 1u << 1;
inline constexpr std::uint32_t kX = 3u << 26;
inline constexpr std::uint32_t kY = 3u << 28;
inline constexpr std::uint32_t kZ = 3u << 30;

constexpr std::uint32_t PointerRegisters(Pointer pointer) {
  switch (pointer) {
    case Pointer::X: return kX;
    case Pointer::Y: return kY;
    case Pointer::Z: return kZ;
    default: return 0;
  }
}

// What an instruction does, as data: the registers it reads and writes
// (its operands, and the registers it uses without naming them), its
// memory access, whether it goes somewhere through Z, its length and what
// a core needs for it.
struct Meaning {
  std::uint8_t operands = 0;  // OperandUse bits
  std::uint32_t reads = 0;    // registers read without an operand (bit n: rn)
  std::uint32_t writes = 0;   // registers written without an operand
  Memory memory = Memory::None;
  Pointer pointer = Pointer::None;
  Change change = Change::None;
  bool indirect = false;      // ijmp, icall, eijmp, eicall: the target is in Z
  std::uint8_t words = 1;
  Feature feature = Feature::Core;

  constexpr Meaning Implicit(std::uint32_t r, std::uint32_t w) const {
    Meaning m = *this;
    m.reads |= r;
    m.writes |= w;
    return m;
  }
  // A pointer is read, and written where the access moves it.
  constexpr Meaning Access(Memory kind, Pointer p = Pointer::None, Change c = Change::None) const {
    Meaning m = *this;
    m.memory = kind;
    m.pointer = p;
    m.change = c;
    m.reads |= PointerRegisters(p);
    if (c == Change::PostIncrement || c == Change::PreDecrement) m.writes |= PointerRegisters(p);
    return m;
  }
  constexpr Meaning Indirect() const {
    Meaning m = *this;
    m.indirect = true;
    return m;
  }
  constexpr Meaning Long() const {
    Meaning m = *this;
    m.words = 2;
    return m;
  }
  constexpr Meaning Needs(Feature f) const {
    Meaning m = *this;
    m.feature = f;
    return m;
  }
};

struct InstructionRow {
  std::string_view pattern;   // 16 bits in datasheet notation, blanks ignored
  std::uint16_t opcode;       // the pattern with its variable bits zero
  std::string_view mnemonic;
  Op op = Op::None;
  Op aliasOf = Op::None;      // the row this one renames for some words
  Field first = Field::None;
  Field second = Field::None;
  Flow flow = Flow::None;
  bool sameRegisters = false;  // alias row: only when Rd equals Rr
  bool pcAfter = false;        // the listing notes the address after it
  Meaning meaning{};
};

// Mask and value of a pattern: '0' and '1' are fixed bits, letters vary.
constexpr int PatternLength(std::string_view pattern) {
  int n = 0;
  for (char c : pattern) n += c != ' ';
  return n;
}
constexpr std::uint16_t PatternMask(std::string_view pattern) {
  std::uint16_t mask = 0;
  for (char c : pattern) {
    if (c == ' ') continue;
    mask = static_cast<std::uint16_t>((mask << 1) | (c == '0' || c == '1'));
  }
  return mask;
}
constexpr std::uint16_t PatternValue(std::string_view pattern) {
  std::uint16_t value = 0;
  for (char c : pattern) {
    if (c == ' ') continue;
    value = static_cast<std::uint16_t>((value << 1) | (c == '1'));
  }
  return value;
}
// The bits of the pattern that carry `letter`.
constexpr std::uint16_t PatternLetterMask(std::string_view pattern, char letter) {
  std::uint16_t mask = 0;
  for (char c : pattern) {
    if (c == ' ') continue;
    mask = static_cast<std::uint16_t>((mask << 1) | (c == letter));
  }
  return mask;
}

namespace instruction_rows {
using R = InstructionRow;
using F = Field;
using M = Meaning;

// Decision order: the first row that matches a word decides it. A word that
// matches no row is not an instruction (the listing writes it as data).
inline constexpr InstructionRow kRows[] = {
    // 0x0000 .. 0x2FFF
    R{"0000 0000 0000 0000", 0x0000, "nop", Op::Nop, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"0000 0001 dddd rrrr", 0x0100, "movw", Op::Movw, Op::None, F::RdPair, F::RrPair, Flow::None, false, false,
      M{kW1 | kR2 | kPair1 | kPair2}.Needs(Feature::Movw)},
    R{"0000 0010 dddd rrrr", 0x0200, "muls", Op::Muls, Op::None, F::Rh, F::Rl, Flow::None, false, false,
      M{kR1 | kR2}.Implicit(0, kR0R1).Needs(Feature::Multiply)},
    R{"0000 0011 0ddd 0rrr", 0x0300, "mulsu", Op::Mulsu, Op::None, F::Rh3, F::Rr3, Flow::None, false, false,
      M{kR1 | kR2}.Implicit(0, kR0R1).Needs(Feature::Multiply)},
    R{"0000 0011 0ddd 1rrr", 0x0308, "fmul", Op::Fmul, Op::None, F::Rh3, F::Rr3, Flow::None, false, false,
      M{kR1 | kR2}.Implicit(0, kR0R1).Needs(Feature::Multiply)},
    R{"0000 0011 1ddd 0rrr", 0x0380, "fmuls", Op::Fmuls, Op::None, F::Rh3, F::Rr3, Flow::None, false, false,
      M{kR1 | kR2}.Implicit(0, kR0R1).Needs(Feature::Multiply)},
    R{"0000 0011 1ddd 1rrr", 0x0388, "fmulsu", Op::Fmulsu, Op::None, F::Rh3, F::Rr3, Flow::None, false, false,
      M{kR1 | kR2}.Implicit(0, kR0R1).Needs(Feature::Multiply)},
    R{"0000 01rd dddd rrrr", 0x0400, "cpc", Op::Cpc, Op::None, F::Rd5, F::Rr5, Flow::None, false, false,
      M{kR1 | kR2}},
    R{"0000 10rd dddd rrrr", 0x0800, "sbc", Op::Sbc, Op::None, F::Rd5, F::Rr5, Flow::None, false, false,
      M{kR1 | kW1 | kR2}},
    R{"0000 11rd dddd rrrr", 0x0C00, "lsl", Op::Lsl, Op::Add, F::Rd5, F::None, Flow::None, true, false,
      M{kR1 | kW1}},
    R{"0000 11rd dddd rrrr", 0x0C00, "add", Op::Add, Op::None, F::Rd5, F::Rr5, Flow::None, false, false,
      M{kR1 | kW1 | kR2}},
    R{"0001 00rd dddd rrrr", 0x1000, "cpse", Op::Cpse, Op::None, F::Rd5, F::Rr5, Flow::Skip, false, false,
      M{kR1 | kR2}},
    R{"0001 01rd dddd rrrr", 0x1400, "cp", Op::Cp, Op::None, F::Rd5, F::Rr5, Flow::None, false, false,
      M{kR1 | kR2}},
    R{"0001 10rd dddd rrrr", 0x1800, "sub", Op::Sub, Op::None, F::Rd5, F::Rr5, Flow::None, false, false,
      M{kR1 | kW1 | kR2}},
    R{"0001 11rd dddd rrrr", 0x1C00, "rol", Op::Rol, Op::Adc, F::Rd5, F::None, Flow::None, true, false,
      M{kR1 | kW1}},
    R{"0001 11rd dddd rrrr", 0x1C00, "adc", Op::Adc, Op::None, F::Rd5, F::Rr5, Flow::None, false, false,
      M{kR1 | kW1 | kR2}},
    R{"0010 00rd dddd rrrr", 0x2000, "tst", Op::Tst, Op::And, F::Rd5, F::None, Flow::None, true, false,
      M{kR1}},
    R{"0010 00rd dddd rrrr", 0x2000, "and", Op::And, Op::None, F::Rd5, F::Rr5, Flow::None, false, false,
      M{kR1 | kW1 | kR2}},
    R{"0010 01rd dddd rrrr", 0x2400, "clr", Op::Clr, Op::Eor, F::Rd5, F::None, Flow::None, true, false,
      M{kW1}},
    R{"0010 01rd dddd rrrr", 0x2400, "eor", Op::Eor, Op::None, F::Rd5, F::Rr5, Flow::None, false, false,
      M{kR1 | kW1 | kR2}},
    R{"0010 10rd dddd rrrr", 0x2800, "or", Op::Or, Op::None, F::Rd5, F::Rr5, Flow::None, false, false,
      M{kR1 | kW1 | kR2}},
    R{"0010 11rd dddd rrrr", 0x2C00, "mov", Op::Mov, Op::None, F::Rd5, F::Rr5, Flow::None, false, false,
      M{kW1 | kR2}},
    // immediates
    R{"0011 KKKK dddd KKKK", 0x3000, "cpi", Op::Cpi, Op::None, F::Rh, F::K8, Flow::None, false, false,
      M{kR1}},
    R{"0100 KKKK dddd KKKK", 0x4000, "sbci", Op::Sbci, Op::None, F::Rh, F::K8, Flow::None, false, false,
      M{kR1 | kW1}},
    R{"0101 KKKK dddd KKKK", 0x5000, "subi", Op::Subi, Op::None, F::Rh, F::K8, Flow::None, false, false,
      M{kR1 | kW1}},
    R{"0110 KKKK dddd KKKK", 0x6000, "ori", Op::Ori, Op::None, F::Rh, F::K8, Flow::None, false, false,
      M{kR1 | kW1}},
    R{"0111 KKKK dddd KKKK", 0x7000, "andi", Op::Andi, Op::None, F::Rh, F::K8, Flow::None, false, false,
      M{kR1 | kW1}},
    R{"1110 KKKK dddd KKKK", 0xE000, "ldi", Op::Ldi, Op::None, F::Rh, F::K8, Flow::None, false, false,
      M{kW1}},
    // Z without displacement, then Y or Z with displacement (Y+0 included)
    R{"1000 000d dddd 0000", 0x8000, "ld", Op::LdZ, Op::None, F::Rd5, F::PtrZ, Flow::None, false, false,
      M{kW1}.Access(Memory::DataRead, Pointer::Z, Change::None)},
    R{"1000 001d dddd 0000", 0x8200, "st", Op::StZ, Op::None, F::PtrZ, F::Rd5, Flow::None, false, false,
      M{kR2}.Access(Memory::DataWrite, Pointer::Z, Change::None)},
    R{"10q0 qq0d dddd yqqq", 0x8000, "ldd", Op::Ldd, Op::None, F::Rd5, F::Q6, Flow::None, false, false,
      M{kW1}.Access(Memory::DataRead, Pointer::YOrZ, Change::Displacement)},
    R{"10q0 qq1d dddd yqqq", 0x8200, "std", Op::Std, Op::None, F::Q6, F::Rd5, Flow::None, false, false,
      M{kR2}.Access(Memory::DataWrite, Pointer::YOrZ, Change::Displacement)},
    // 0x9xxx: whole words first
    R{"1001 0100 0000 1000", 0x9408, "sec", Op::Sec, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 0000 1001", 0x9409, "ijmp", Op::Ijmp, Op::None, F::None, F::None, Flow::Jump, false, false,
      M{}.Implicit(kZ, 0).Indirect()},
    R{"1001 0100 0001 1000", 0x9418, "sez", Op::Sez, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 0001 1001", 0x9419, "eijmp", Op::Eijmp, Op::None, F::None, F::None, Flow::Jump, false, false,
      M{}.Implicit(kZ, 0).Indirect().Needs(Feature::Eijmp)},
    R{"1001 0100 0010 1000", 0x9428, "sen", Op::Sen, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 0011 1000", 0x9438, "sev", Op::Sev, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 0100 1000", 0x9448, "ses", Op::Ses, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 0101 1000", 0x9458, "seh", Op::Seh, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 0110 1000", 0x9468, "set", Op::Set, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 0111 1000", 0x9478, "sei", Op::Sei, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 1000 1000", 0x9488, "clc", Op::Clc, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 1001 1000", 0x9498, "clz", Op::Clz, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 1010 1000", 0x94A8, "cln", Op::Cln, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 1011 1000", 0x94B8, "clv", Op::Clv, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 1100 1000", 0x94C8, "cls", Op::Cls, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 1101 1000", 0x94D8, "clh", Op::Clh, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 1110 1000", 0x94E8, "clt", Op::Clt, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0100 1111 1000", 0x94F8, "cli", Op::Cli, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0101 0000 1000", 0x9508, "ret", Op::Ret, Op::None, F::None, F::None, Flow::Return, false, false,
      M{}},
    R{"1001 0101 0000 1001", 0x9509, "icall", Op::Icall, Op::None, F::None, F::None, Flow::Call, false, false,
      M{}.Implicit(kZ, 0).Indirect()},
    R{"1001 0101 0001 1000", 0x9518, "reti", Op::Reti, Op::None, F::None, F::None, Flow::Return, false, false,
      M{}},
    R{"1001 0101 0001 1001", 0x9519, "eicall", Op::Eicall, Op::None, F::None, F::None, Flow::Call, false, false,
      M{}.Implicit(kZ, 0).Indirect().Needs(Feature::Eijmp)},
    R{"1001 0101 1000 1000", 0x9588, "sleep", Op::Sleep, Op::None, F::None, F::None, Flow::None, false, false,
      M{}},
    R{"1001 0101 1010 1000", 0x95A8, "wdr", Op::Wdr, Op::None, F::None, F::None, Flow::None, false, true,
      M{}},
    R{"1001 0101 1100 1000", 0x95C8, "lpm", Op::LpmR0, Op::None, F::None, F::None, Flow::None, false, false,
      M{}.Implicit(0, kR0).Access(Memory::ProgramRead, Pointer::Z)},
    R{"1001 0101 1101 1000", 0x95D8, "elpm", Op::ElpmR0, Op::None, F::None, F::None, Flow::None, false, false,
      M{}.Implicit(0, kR0).Access(Memory::ProgramRead, Pointer::Z).Needs(Feature::Elpm)},
    R{"1001 0101 1110 1000", 0x95E8, "spm", Op::Spm, Op::None, F::None, F::None, Flow::None, false, false,
      M{}.Implicit(kR0R1, 0).Access(Memory::ProgramWrite, Pointer::Z).Needs(Feature::Spm)},
    R{"1001 0101 1111 1000", 0x95F8, "espm", Op::Espm, Op::None, F::None, F::None, Flow::None, false, false,
      M{}.Implicit(kR0R1, 0).Access(Memory::ProgramWrite, Pointer::Z).Needs(Feature::None)},
    // loads
    R{"1001 000d dddd 0000", 0x9000, "lds", Op::Lds, Op::None, F::Rd5, F::Data16, Flow::None, false, false,
      M{kW1}.Access(Memory::DataRead).Long()},
    R{"1001 000d dddd 0001", 0x9001, "ld", Op::LdZInc, Op::None, F::Rd5, F::PtrZInc, Flow::None, false, false,
      M{kW1}.Access(Memory::DataRead, Pointer::Z, Change::PostIncrement)},
    R{"1001 000d dddd 0010", 0x9002, "ld", Op::LdZDec, Op::None, F::Rd5, F::PtrZDec, Flow::None, false, false,
      M{kW1}.Access(Memory::DataRead, Pointer::Z, Change::PreDecrement)},
    R{"1001 000d dddd 0100", 0x9004, "lpm", Op::Lpm, Op::None, F::Rd5, F::PtrZ, Flow::None, false, false,
      M{kW1}.Access(Memory::ProgramRead, Pointer::Z, Change::None).Needs(Feature::LpmToRegister)},
    R{"1001 000d dddd 0101", 0x9005, "lpm", Op::LpmInc, Op::None, F::Rd5, F::PtrZInc, Flow::None, false, false,
      M{kW1}.Access(Memory::ProgramRead, Pointer::Z, Change::PostIncrement).Needs(Feature::LpmToRegister)},
    R{"1001 000d dddd 0110", 0x9006, "elpm", Op::Elpm, Op::None, F::Rd5, F::PtrZ, Flow::None, false, false,
      M{kW1}.Access(Memory::ProgramRead, Pointer::Z, Change::None).Needs(Feature::Elpm)},
    R{"1001 000d dddd 0111", 0x9007, "elpm", Op::ElpmInc, Op::None, F::Rd5, F::PtrZInc, Flow::None, false, false,
      M{kW1}.Access(Memory::ProgramRead, Pointer::Z, Change::PostIncrement).Needs(Feature::Elpm)},
    R{"1001 000d dddd 1001", 0x9009, "ld", Op::LdYInc, Op::None, F::Rd5, F::PtrYInc, Flow::None, false, false,
      M{kW1}.Access(Memory::DataRead, Pointer::Y, Change::PostIncrement)},
    R{"1001 000d dddd 1010", 0x900A, "ld", Op::LdYDec, Op::None, F::Rd5, F::PtrYDec, Flow::None, false, false,
      M{kW1}.Access(Memory::DataRead, Pointer::Y, Change::PreDecrement)},
    R{"1001 000d dddd 1100", 0x900C, "ld", Op::LdX, Op::None, F::Rd5, F::PtrX, Flow::None, false, false,
      M{kW1}.Access(Memory::DataRead, Pointer::X, Change::None)},
    R{"1001 000d dddd 1101", 0x900D, "ld", Op::LdXInc, Op::None, F::Rd5, F::PtrXInc, Flow::None, false, false,
      M{kW1}.Access(Memory::DataRead, Pointer::X, Change::PostIncrement)},
    R{"1001 000d dddd 1110", 0x900E, "ld", Op::LdXDec, Op::None, F::Rd5, F::PtrXDec, Flow::None, false, false,
      M{kW1}.Access(Memory::DataRead, Pointer::X, Change::PreDecrement)},
    R{"1001 000d dddd 1111", 0x900F, "pop", Op::Pop, Op::None, F::Rd5, F::None, Flow::None, false, false,
      M{kW1}.Access(Memory::Pop)},
    // stores
    R{"1001 001d dddd 0000", 0x9200, "sts", Op::Sts, Op::None, F::Data16, F::Rd5, Flow::None, false, false,
      M{kR2}.Access(Memory::DataWrite).Long()},
    R{"1001 001d dddd 0001", 0x9201, "st", Op::StZInc, Op::None, F::PtrZInc, F::Rd5, Flow::None, false, false,
      M{kR2}.Access(Memory::DataWrite, Pointer::Z, Change::PostIncrement)},
    R{"1001 001d dddd 0010", 0x9202, "st", Op::StZDec, Op::None, F::PtrZDec, F::Rd5, Flow::None, false, false,
      M{kR2}.Access(Memory::DataWrite, Pointer::Z, Change::PreDecrement)},
    R{"1001 001d dddd 1001", 0x9209, "st", Op::StYInc, Op::None, F::PtrYInc, F::Rd5, Flow::None, false, false,
      M{kR2}.Access(Memory::DataWrite, Pointer::Y, Change::PostIncrement)},
    R{"1001 001d dddd 1010", 0x920A, "st", Op::StYDec, Op::None, F::PtrYDec, F::Rd5, Flow::None, false, false,
      M{kR2}.Access(Memory::DataWrite, Pointer::Y, Change::PreDecrement)},
    R{"1001 001d dddd 1100", 0x920C, "st", Op::StX, Op::None, F::PtrX, F::Rd5, Flow::None, false, false,
      M{kR2}.Access(Memory::DataWrite, Pointer::X, Change::None)},
    R{"1001 001d dddd 1101", 0x920D, "st", Op::StXInc, Op::None, F::PtrXInc, F::Rd5, Flow::None, false, false,
      M{kR2}.Access(Memory::DataWrite, Pointer::X, Change::PostIncrement)},
    R{"1001 001d dddd 1110", 0x920E, "st", Op::StXDec, Op::None, F::PtrXDec, F::Rd5, Flow::None, false, false,
      M{kR2}.Access(Memory::DataWrite, Pointer::X, Change::PreDecrement)},
    R{"1001 001d dddd 1111", 0x920F, "push", Op::Push, Op::None, F::Rd5, F::None, Flow::None, false, false,
      M{kR1}.Access(Memory::Push)},
    // one register, and the absolute jumps
    R{"1001 010d dddd 0000", 0x9400, "com", Op::Com, Op::None, F::Rd5, F::None, Flow::None, false, false,
      M{kR1 | kW1}},
    R{"1001 010d dddd 0001", 0x9401, "neg", Op::Neg, Op::None, F::Rd5, F::None, Flow::None, false, false,
      M{kR1 | kW1}},
    R{"1001 010d dddd 0010", 0x9402, "swap", Op::Swap, Op::None, F::Rd5, F::None, Flow::None, false, false,
      M{kR1 | kW1}},
    R{"1001 010d dddd 0011", 0x9403, "inc", Op::Inc, Op::None, F::Rd5, F::None, Flow::None, false, false,
      M{kR1 | kW1}},
    R{"1001 010d dddd 0101", 0x9405, "asr", Op::Asr, Op::None, F::Rd5, F::None, Flow::None, false, false,
      M{kR1 | kW1}},
    R{"1001 010d dddd 0110", 0x9406, "lsr", Op::Lsr, Op::None, F::Rd5, F::None, Flow::None, false, false,
      M{kR1 | kW1}},
    R{"1001 010d dddd 0111", 0x9407, "ror", Op::Ror, Op::None, F::Rd5, F::None, Flow::None, false, false,
      M{kR1 | kW1}},
    R{"1001 010d dddd 1010", 0x940A, "dec", Op::Dec, Op::None, F::Rd5, F::None, Flow::None, false, false,
      M{kR1 | kW1}},
    R{"1001 010k kkkk 110k", 0x940C, "jmp", Op::Jmp, Op::None, F::Abs22, F::None, Flow::Jump, false, false,
      M{}.Long().Needs(Feature::Jmp)},
    R{"1001 010k kkkk 111k", 0x940E, "call", Op::Call, Op::None, F::Abs22, F::None, Flow::Call, false, false,
      M{}.Long().Needs(Feature::Jmp)},
    R{"1001 0110 KKdd KKKK", 0x9600, "adiw", Op::Adiw, Op::None, F::Rw, F::K6, Flow::None, false, false,
      M{kR1 | kW1 | kPair1}},
    R{"1001 0111 KKdd KKKK", 0x9700, "sbiw", Op::Sbiw, Op::None, F::Rw, F::K6, Flow::None, false, false,
      M{kR1 | kW1 | kPair1}},
    R{"1001 1000 AAAA Abbb", 0x9800, "cbi", Op::Cbi, Op::None, F::A5, F::B3, Flow::None, false, false,
      M{}.Access(Memory::IoModify)},
    R{"1001 1001 AAAA Abbb", 0x9900, "sbic", Op::Sbic, Op::None, F::A5, F::B3, Flow::Skip, false, false,
      M{}.Access(Memory::IoRead)},
    R{"1001 1010 AAAA Abbb", 0x9A00, "sbi", Op::Sbi, Op::None, F::A5, F::B3, Flow::None, false, false,
      M{}.Access(Memory::IoModify)},
    R{"1001 1011 AAAA Abbb", 0x9B00, "sbis", Op::Sbis, Op::None, F::A5, F::B3, Flow::Skip, false, false,
      M{}.Access(Memory::IoRead)},
    R{"1001 11rd dddd rrrr", 0x9C00, "mul", Op::Mul, Op::None, F::Rd5, F::Rr5, Flow::None, false, false,
      M{kR1 | kR2}.Implicit(0, kR0R1).Needs(Feature::Multiply)},
    // in, out, relative jumps
    R{"1011 0AAd dddd AAAA", 0xB000, "in", Op::In, Op::None, F::Rd5, F::A6, Flow::None, false, false,
      M{kW1}.Access(Memory::IoRead)},
    R{"1011 1AAd dddd AAAA", 0xB800, "out", Op::Out, Op::None, F::A6, F::Rd5, Flow::None, false, false,
      M{kR2}.Access(Memory::IoWrite)},
    R{"1100 kkkk kkkk kkkk", 0xC000, "rjmp", Op::Rjmp, Op::None, F::Rel12, F::None, Flow::Jump, false, false,
      M{}},
    R{"1101 kkkk kkkk kkkk", 0xD000, "rcall", Op::Rcall, Op::None, F::Rel12, F::None, Flow::Call, false, false,
      M{}},
    // conditional branches
    R{"1111 00kk kkkk k000", 0xF000, "brcs", Op::Brcs, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 00kk kkkk k001", 0xF001, "breq", Op::Breq, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 00kk kkkk k010", 0xF002, "brmi", Op::Brmi, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 00kk kkkk k011", 0xF003, "brvs", Op::Brvs, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 00kk kkkk k100", 0xF004, "brlt", Op::Brlt, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 00kk kkkk k101", 0xF005, "brhs", Op::Brhs, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 00kk kkkk k110", 0xF006, "brts", Op::Brts, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 00kk kkkk k111", 0xF007, "brie", Op::Brie, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 01kk kkkk k000", 0xF400, "brcc", Op::Brcc, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 01kk kkkk k001", 0xF401, "brne", Op::Brne, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 01kk kkkk k010", 0xF402, "brpl", Op::Brpl, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 01kk kkkk k011", 0xF403, "brvc", Op::Brvc, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 01kk kkkk k100", 0xF404, "brge", Op::Brge, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 01kk kkkk k101", 0xF405, "brhc", Op::Brhc, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 01kk kkkk k110", 0xF406, "brtc", Op::Brtc, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    R{"1111 01kk kkkk k111", 0xF407, "brid", Op::Brid, Op::None, F::Rel7, F::None, Flow::Branch, false, false,
      M{}},
    // bit transfer and bit skips
    R{"1111 100d dddd 0bbb", 0xF800, "bld", Op::Bld, Op::None, F::Rd5, F::B3, Flow::None, false, false,
      M{kR1 | kW1}},
    R{"1111 101d dddd 0bbb", 0xFA00, "bst", Op::Bst, Op::None, F::Rd5, F::B3, Flow::None, false, false,
      M{kR1}},
    R{"1111 110d dddd 0bbb", 0xFC00, "sbrc", Op::Sbrc, Op::None, F::Rd5, F::B3, Flow::Skip, false, false,
      M{kR1}},
    R{"1111 111d dddd 0bbb", 0xFE00, "sbrs", Op::Sbrs, Op::None, F::Rd5, F::B3, Flow::Skip, false, false,
      M{kR1}},

};
}  // namespace instruction_rows

inline constexpr auto& kInstructionTable = instruction_rows::kRows;

inline constexpr std::size_t kInstructionRows = std::size(kInstructionTable);

// The bits a field reads from the first word, and the letter that marks
// them in a pattern.
struct FieldBits {
  char letter;
  std::uint16_t mask;
  char letter2 = 0;  // a second letter (the Y bit of a displacement)
  std::uint16_t mask2 = 0;
};
constexpr FieldBits BitsOf(Field field) {
  switch (field) {
    case Field::Rd5: return {'d', 0x01F0};
    case Field::Rr5: return {'r', 0x020F};
    case Field::Rh: return {'d', 0x00F0};
    case Field::Rl: return {'r', 0x000F};
    case Field::Rh3: return {'d', 0x0070};
    case Field::Rr3: return {'r', 0x0007};
    case Field::RdPair: return {'d', 0x00F0};
    case Field::RrPair: return {'r', 0x000F};
    case Field::Rw: return {'d', 0x0030};
    case Field::K8: return {'K', 0x0F0F};
    case Field::K6: return {'K', 0x00CF};
    case Field::A6: return {'A', 0x060F};
    case Field::A5: return {'A', 0x00F8};
    case Field::B3: return {'b', 0x0007};
    case Field::Q6: return {'q', 0x2C07, 'y', 0x0008};
    case Field::Rel7: return {'k', 0x03F8};
    case Field::Rel12: return {'k', 0x0FFF};
    case Field::Abs22: return {'k', 0x01F1};
    default: return {0, 0};
  }
}

// A row agrees with itself: 16 bits, the opcode column is the pattern's
// value, every operand field sits on the bits its letter marks, and every
// variable bit is read by an operand (an alias row may leave the Rr bits,
// which it compares with Rd).
constexpr bool RowIsConsistent(const InstructionRow& row) {
  if (PatternLength(row.pattern) != 16) return false;
  if (PatternValue(row.pattern) != row.opcode) return false;
  const std::uint16_t variable = static_cast<std::uint16_t>(~PatternMask(row.pattern));
  std::uint16_t covered = 0;
  for (Field field : {row.first, row.second}) {
    const FieldBits bits = BitsOf(field);
    if (bits.mask == 0) continue;
    if (PatternLetterMask(row.pattern, bits.letter) != bits.mask) return false;
    covered |= bits.mask;
    if (bits.mask2 != 0) {
      if (PatternLetterMask(row.pattern, bits.letter2) != bits.mask2) return false;
      covered |= bits.mask2;
    }
  }
  if (row.sameRegisters) {
    if (PatternLetterMask(row.pattern, 'r') != 0x020F) return false;
    covered |= 0x020F;
  }
  return covered == variable;
}

constexpr bool IsRegisterField(Field field) {
  switch (field) {
    case Field::Rd5: case Field::Rr5: case Field::Rh: case Field::Rl: case Field::Rh3: case Field::Rr3:
    case Field::RdPair: case Field::RrPair: case Field::Rw: return true;
    default: return false;
  }
}

// The pointer and its change that a row's operand field names.
struct FieldAccess {
  Pointer pointer = Pointer::None;
  Change change = Change::None;
};
constexpr FieldAccess AccessOf(Field field) {
  switch (field) {
    case Field::PtrZ: return {Pointer::Z, Change::None};
    case Field::PtrZInc: return {Pointer::Z, Change::PostIncrement};
    case Field::PtrZDec: return {Pointer::Z, Change::PreDecrement};
    case Field::PtrYInc: return {Pointer::Y, Change::PostIncrement};
    case Field::PtrYDec: return {Pointer::Y, Change::PreDecrement};
    case Field::PtrX: return {Pointer::X, Change::None};
    case Field::PtrXInc: return {Pointer::X, Change::PostIncrement};
    case Field::PtrXDec: return {Pointer::X, Change::PreDecrement};
    case Field::Q6: return {Pointer::YOrZ, Change::Displacement};
    default: return {};
  }
}

// A row's meaning agrees with its operands: every register operand is read
// or written and only register operands are, pairs are where the fields
// name pairs, a second word is where a field reads one, a memory access
// goes through the pointer its operand names (or none, for lds and sts,
// or Z for the forms of lpm and spm without operands), and only the jumps
// and calls without a target go through Z.
constexpr bool MeaningIsConsistent(const InstructionRow& row) {
  const Meaning& m = row.meaning;
  const bool firstRegister = IsRegisterField(row.first);
  const bool secondRegister = IsRegisterField(row.second);
  if (firstRegister != ((m.operands & (kR1 | kW1)) != 0)) return false;
  if (secondRegister != ((m.operands & kR2) != 0)) return false;
  if (((m.operands & kPair1) != 0) != (row.first == Field::RdPair || row.first == Field::Rw)) return false;
  if (((m.operands & kPair2) != 0) != (row.second == Field::RrPair)) return false;
  const bool second = row.first == Field::Abs22 || row.first == Field::Data16 || row.second == Field::Data16;
  if (m.words != (second ? 2 : 1)) return false;
  const FieldAccess named = AccessOf(row.first).pointer != Pointer::None ? AccessOf(row.first) : AccessOf(row.second);
  const bool dataAddress = row.first == Field::Data16 || row.second == Field::Data16;
  const bool dataAccess = m.memory == Memory::DataRead || m.memory == Memory::DataWrite;
  const bool programAccess = m.memory == Memory::ProgramRead || m.memory == Memory::ProgramWrite;
  if (named.pointer != Pointer::None) {
    if (m.pointer != named.pointer || m.change != named.change || !(dataAccess || programAccess)) return false;
  } else if (dataAddress) {
    if (!dataAccess || m.pointer != Pointer::None) return false;
  } else if (m.pointer != Pointer::None) {
    if (m.pointer != Pointer::Z || !programAccess || row.first != Field::None) return false;
  } else if (dataAccess || programAccess) {
    return false;
  }
  if (m.memory == Memory::DataRead && !(m.operands & kW1)) return false;
  if (m.memory == Memory::DataWrite && !(m.operands & kR2)) return false;
  if (m.indirect != ((row.flow == Flow::Jump || row.flow == Flow::Call) && row.first == Field::None)) return false;
  if (m.indirect && (m.reads & kZ) != kZ) return false;
  if (row.flow == Flow::Branch && row.first != Field::Rel7) return false;
  return true;
}

// The rows stand in the order of their Op (so that an Op finds its row),
// and an alias row names the row it renames, which follows it with the
// same pattern.
constexpr bool TableIsConsistent() {
  for (std::size_t i = 0; i < kInstructionRows; ++i) {
    const InstructionRow& row = kInstructionTable[i];
    if (!RowIsConsistent(row) || !MeaningIsConsistent(row)) return false;
    if (static_cast<std::size_t>(row.op) != i + 1) return false;
    if (row.sameRegisters != (row.aliasOf != Op::None)) return false;
    if (row.sameRegisters) {
      if (i + 1 >= kInstructionRows) return false;
      const InstructionRow& renamed = kInstructionTable[i + 1];
      if (renamed.op != row.aliasOf || renamed.pattern != row.pattern || renamed.sameRegisters) return false;
    }
  }
  return kInstructionRows < 255 && static_cast<std::size_t>(Op::Sbrs) == kInstructionRows;
}
static_assert(TableIsConsistent(), "an instruction row disagrees with its pattern, its meaning or its place");

// ---------------------------------------------------------------------------
// Decoded instructions.

enum class OperandKind : std::uint8_t {
  None,
  Register,        // value: register number
  Constant,        // value: K8 or K6
  Port,            // value: IO address (A6, A5)
  Displacement,    // value: q, plus kDisplacementY for the Y pointer
  Pointer,         // value: index into kPointerTexts
  Bit,             // value: bit number
  JumpTarget,      // rjmp, rcall: word address, not wrapped
  BranchTarget,    // conditional branch: word address, may be negative
  AbsoluteTarget,  // jmp, call: word address
  DataAddress,     // lds, sts: the second word
};

inline constexpr int kDisplacementY = 0x40;
inline constexpr std::string_view kPointerTexts[] = {"Z", "Z+", "-Z", "Y+", "-Y", "X", "X+", "-X"};

struct Operand {
  OperandKind kind = OperandKind::None;
  std::int64_t value = 0;
};

struct Instruction {
  std::string_view mnemonic;  // empty: not an instruction
  Op op = Op::None;
  std::array<Operand, 2> operands{};
  int operandCount = 0;
  int words = 1;              // 1, or 2 for lds, sts, jmp, call
  Flow flow = Flow::None;
  bool pcAfter = false;       // wdr
  bool defined() const { return !mnemonic.empty(); }
};

// True when a row's operands come from its own word alone: no code target
// (which depends on the position) and no second word. Such a word decodes
// the same wherever it stands.
constexpr bool OperandsFromWordAlone(const InstructionRow& row) {
  for (Field field : {row.first, row.second}) {
    if (field == Field::Rel7 || field == Field::Rel12 || field == Field::Abs22 || field == Field::Data16) return false;
  }
  return true;
}

// The row of an Op, and what its instructions do.
constexpr const InstructionRow& RowOf(Op op) { return kInstructionTable[static_cast<std::size_t>(op) - 1]; }
constexpr const Meaning& MeaningOf(Op op) { return RowOf(op).meaning; }

// The registers a decoded instruction reads and writes (bit n: rn), its
// operands and the registers it uses without naming them.
std::uint32_t RegistersRead(const Instruction& ins);
std::uint32_t RegistersWritten(const Instruction& ins);

// The low register of the pointer pair a memory access goes through (26,
// 28 or 30), -1 for none.
int PointerLow(const Instruction& ins);

// The row that decides a word, or nullptr when none does.
const InstructionRow* FindRow(std::uint16_t word);

// Decodes the word at even byte address `position`; `next` is the word
// after it (the second word of lds, sts, jmp and call).
Instruction Decode(std::uint16_t word, std::uint16_t next, std::int64_t position);

// The byte address a jump, call or branch leads to, a relative jump wrapped
// around a flash of `flashWords` words; -1 for an instruction without one.
std::int64_t TargetAddress(const Instruction& ins, std::int64_t flashWords);

}  // namespace vorlix
