/*
 * Tests the decoder from its bit-field extractors up to fully decoded instructions. The field
 * cases pin each extractor at its edges. A brute-force walk of kInstructionTable checks FindRow
 * and Decode on all 65536 words. The meaning cases check what analyses read instead of mnemonics:
 * registers read and written, memory kind and pointer register. The edge-case table and the
 * relative-target test fix operands, word counts, flow kinds and the base from which relative
 * jumps count.
 */
#include "engine/decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

namespace vorlix {
namespace {

// One extractor run on one word. The name labels the failure, since every case goes through the
// same loop.
struct FieldCase {
  const char* name;
  int (*field)(std::uint16_t);
  std::uint16_t word;
  int expected;
};

// Traced from the cases: rr5 takes bit 9 as its fifth bit (0x0200 gives 16), and rh adds 16 to a
// 4-bit field. rw gives 24 plus twice a 2-bit field (0x0030 gives 30), and the pair fields double
// their value (0x00E0 gives 28). k7 is signed, with bits 9..3 and bit 9 as the sign, so 0x0200
// gives -64 and 0x03F8 gives -1. k12 has its sign at bit 11, so 0x0800 gives -2048.
TEST(DecoderTest, FieldsAtTheirEdges) {
  const FieldCase cases[] = {
      {"rd5 low", rd5, 0x000F, 0},           {"rd5 high", rd5, 0x01F0, 31},
      {"rd5 ignores neighbours", rd5, 0xFE0F, 0},
      {"rr5 low nibble", rr5, 0x000F, 15},   {"rr5 bit 9", rr5, 0x0200, 16},
      {"rr5 high", rr5, 0x020F, 31},         {"rr5 ignores Rd", rr5, 0x01F0, 0},
      {"rh low", rh, 0x0000, 16},            {"rh high", rh, 0x00F0, 31},
      {"rl high", rl, 0x000F, 31},           {"rh3 high", rh3, 0x0070, 23},
      {"rh3 ignores bit 7", rh3, 0x0080, 16}, {"rr3 high", rr3, 0x0007, 23},
      {"rr3 ignores bit 3", rr3, 0x0008, 16}, {"rdPair", rdPair, 0x00E0, 28},
      {"rrPair", rrPair, 0x0005, 10},        {"rw low", rw, 0x0000, 24},
      {"rw high", rw, 0x0030, 30},           {"k8 zero", k8, 0xF0F0, 0},
      {"k8 high nibble", k8, 0x0F00, 0xF0},  {"k8 low nibble", k8, 0x000F, 0x0F},
      {"k6 high bits", k6, 0x00C0, 0x30},    {"k6 low bits", k6, 0x000F, 0x0F},
      {"k6 ignores Rw", k6, 0x0030, 0},      {"q6 bit 13", q6, 0x2000, 0x20},
      {"q6 bits 11-10", q6, 0x0C00, 0x18},   {"q6 bits 2-0", q6, 0x0007, 0x07},
      {"q6 ignores Y and Rd", q6, 0x01F8, 0}, {"a6 high bits", a6, 0x0600, 0x30},
      {"a6 low bits", a6, 0x000F, 0x0F},     {"a6 ignores Rd", a6, 0x01F0, 0},
      {"a5 high", a5, 0x00F8, 31},           {"a5 ignores bit", a5, 0x0007, 0},
      {"b3", b3, 0x00FF, 7},                 {"k7 largest", k7, 0x01F8, 63},
      {"k7 smallest", k7, 0x0200, -64},      {"k7 minus one", k7, 0x03F8, -1},
      {"k7 ignores bits 2-0", k7, 0x0007, 0}, {"k12 largest", k12, 0x07FF, 2047},
      {"k12 smallest", k12, 0x0800, -2048},  {"k12 minus one", k12, 0x0FFF, -1},
  };
  for (const FieldCase& c : cases) EXPECT_EQ(c.field(c.word), c.expected) << c.name;
  // k22 joins bits of the first word above the 16 bits of the second word. 0x9410 with 0 gives
  // 0x20000, so bit 4 lands at bit 17, and 0x940D with 0x1234 gives 0x11234, so bit 0 lands at bit
  // 16.
  EXPECT_EQ(k22(0x940C, 0x0000), 0);
  EXPECT_EQ(k22(0x95FD, 0xFFFF), 0x3FFFFF);
  EXPECT_EQ(k22(0x9410, 0x0000), 0x20000);
  EXPECT_EQ(k22(0x940D, 0x1234), 0x11234);
}

// The word index must choose the same row as a plain first-match walk of
// the table, alias conditions included.
TEST(DecoderTest, EveryWordTakesTheFirstMatchingRow) {
  // The counter is 32-bit because a 16-bit one would wrap and never reach 0x10000.
  for (std::uint32_t w = 0; w < 0x10000; ++w) {
    const InstructionRow* expected = nullptr;
    for (const InstructionRow& row : kInstructionTable) {
      // Rows flagged sameRegisters are aliases that match only when Rd equals Rr. With this check,
      // lsl, clr and tst take precedence over add, eor and and exactly when both fields agree.
      const bool same = rd5(static_cast<std::uint16_t>(w)) == rr5(static_cast<std::uint16_t>(w));
      if ((w & PatternMask(row.pattern)) == row.opcode && (!row.sameRegisters || same)) {
        expected = &row;
        break;
      }
    }
    // ASSERT stops at the first mismatch, so a broken index reports one word instead of thousands.
    ASSERT_EQ(FindRow(static_cast<std::uint16_t>(w)), expected) << std::hex << w;
    // A word that matches no row must decode to Op::None.
    ASSERT_EQ(Decode(static_cast<std::uint16_t>(w), 0, 0).op, expected ? expected->op : Op::None) << std::hex << w;
  }
}

// Sets bit r for each register number, so Regs({28, 29}) is 0x30000000. It is constexpr, so the
// tables can build their masks in place.
constexpr std::uint32_t Regs(std::initializer_list<int> numbers) {
  std::uint32_t bits = 0;
  for (int r : numbers) bits |= 1u << r;
  return bits;
}

struct MeaningCase {
  std::uint16_t word;
  Op op;
  Op aliasOf;
  std::uint32_t reads;
  std::uint32_t writes;
  Memory memory;
  int pointerLow;
};

// What analyses read instead of the mnemonic: the row's identity, the
// registers an instruction uses (named, paired and implied) and the pointer
// it goes through.
TEST(DecoderTest, InstructionsKnowWhatTheyUse) {
  // These cases count implied and paired registers as well as named ones. clr reads nothing
  // although it is encoded as eor, mul writes r0 and r1, and movw and adiw use both halves of a
  // pair. ld r30, Z+ reads and writes the Z pair. pointerLow is the low register of the pointer
  // used, or -1 when there is none, and the Y and Z forms of ldd differ only there.
  const MeaningCase cases[] = {
      {0x0C55, Op::Lsl, Op::Add, Regs({5}), Regs({5}), Memory::None, -1},                   // lsl r5
      {0x0C56, Op::Add, Op::None, Regs({5, 6}), Regs({5}), Memory::None, -1},                // add r5, r6
      {0x2455, Op::Clr, Op::Eor, 0, Regs({5}), Memory::None, -1},                            // clr r5
      {0x0601, Op::Cpc, Op::None, Regs({0, 17}), 0, Memory::None, -1},                       // cpc r0, r17
      {0x9FCD, Op::Mul, Op::None, Regs({28, 29}), Regs({0, 1}), Memory::None, -1},           // mul r28, r29
      {0x01EC, Op::Movw, Op::None, Regs({24, 25}), Regs({28, 29}), Memory::None, -1},        // movw r28, r24
      {0x9621, Op::Adiw, Op::None, Regs({28, 29}), Regs({28, 29}), Memory::None, -1},        // adiw r28, 1
      {0x91E1, Op::LdZInc, Op::None, Regs({30, 31}), Regs({30, 31}), Memory::DataRead, 30},  // ld r30, Z+
      {0x925E, Op::StXDec, Op::None, Regs({5, 26, 27}), Regs({26, 27}), Memory::DataWrite, 26},  // st -X, r5
      {0x810D, Op::Ldd, Op::None, Regs({28, 29}), Regs({16}), Memory::DataRead, 28},         // ldd r16, Y+5
      {0x8105, Op::Ldd, Op::None, Regs({30, 31}), Regs({16}), Memory::DataRead, 30},         // ldd r16, Z+5
      {0x95C8, Op::LpmR0, Op::None, Regs({30, 31}), Regs({0}), Memory::ProgramRead, 30},     // lpm
      {0x95E8, Op::Spm, Op::None, Regs({0, 1, 30, 31}), 0, Memory::ProgramWrite, 30},        // spm
      {0x9509, Op::Icall, Op::None, Regs({30, 31}), 0, Memory::None, -1},                    // icall
      {0x9380, Op::Sts, Op::None, Regs({24}), 0, Memory::DataWrite, -1},                     // sts k, r24
      {0xBFCD, Op::Out, Op::None, Regs({28}), 0, Memory::IoWrite, -1},                       // out 0x3D, r28
      {0x91CF, Op::Pop, Op::None, 0, Regs({28}), Memory::Pop, -1},                           // pop r28
      {0xFBC7, Op::Bst, Op::None, Regs({28}), 0, Memory::None, -1},                          // bst r28, 7
  };
  for (const MeaningCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
    const Instruction ins = Decode(c.word, 0x0100, 0);
    EXPECT_EQ(ins.op, c.op);
    EXPECT_EQ(RowOf(ins.op).aliasOf, c.aliasOf);
    // The mnemonic that Decode reports must be the same one the row holds.
    EXPECT_EQ(RowOf(ins.op).mnemonic, ins.mnemonic);
    EXPECT_EQ(RegistersRead(ins), c.reads);
    EXPECT_EQ(RegistersWritten(ins), c.writes);
    EXPECT_EQ(MeaningOf(ins.op).memory, c.memory);
    EXPECT_EQ(PointerLow(ins), c.pointerLow);
  }
  // Only the jumps and calls through Z go somewhere indirectly, and each
  // names the part of the instruction set it needs.
  EXPECT_TRUE(MeaningOf(Op::Eijmp).indirect);
  EXPECT_FALSE(MeaningOf(Op::Rjmp).indirect);
  EXPECT_EQ(MeaningOf(Op::Eicall).feature, Feature::Eijmp);
  EXPECT_EQ(MeaningOf(Op::Call).feature, Feature::Jmp);
  EXPECT_EQ(MeaningOf(Op::ElpmR0).feature, Feature::Elpm);
  EXPECT_EQ(MeaningOf(Op::Espm).feature, Feature::None);
  EXPECT_EQ(Decode(0x0000, 0, 0).op, Op::Nop);
  // A word with no row reads no registers.
  EXPECT_EQ(RegistersRead(Decode(0xFFF8, 0, 0)), 0u);  // no instruction
}

struct DecodeCase {
  std::uint16_t word;
  // The second word, which two-word instructions (lds, sts, jmp, call) consume.
  std::uint16_t next;
  // A word with no row gives an empty mnemonic, one word and no operands.
  const char* mnemonic;  // "" for no instruction
  int words;
  Flow flow;
  Operand first;
  Operand second;
};

TEST(DecoderTest, DecodesTheEdgeCases) {
  using K = OperandKind;
  // p is the byte address 0x100, so the instruction sits at word 0x80. Relative targets count from
  // word 0x81: 0xCFFF (offset -1) gives 0x80 and 0xC800 (offset -2048) gives 0x81 - 2048.
  constexpr std::int64_t p = 0x100;  // word address after: 0x81
  const DecodeCase cases[] = {
      {0x0000, 0, "nop", 1, Flow::None, {}, {}},
      {0x0001, 0, "", 1, Flow::None, {}, {}},
      {0x00FF, 0, "", 1, Flow::None, {}, {}},
      {0x01E5, 0, "movw", 1, Flow::None, {K::Register, 28}, {K::Register, 10}},
      {0x0201, 0, "muls", 1, Flow::None, {K::Register, 16}, {K::Register, 17}},
      {0x02FE, 0, "muls", 1, Flow::None, {K::Register, 31}, {K::Register, 30}},
      {0x0300, 0, "mulsu", 1, Flow::None, {K::Register, 16}, {K::Register, 16}},
      {0x0378, 0, "fmul", 1, Flow::None, {K::Register, 23}, {K::Register, 16}},
      {0x03F0, 0, "fmuls", 1, Flow::None, {K::Register, 23}, {K::Register, 16}},
      {0x03FF, 0, "fmulsu", 1, Flow::None, {K::Register, 23}, {K::Register, 23}},
      {0x0C00, 0, "lsl", 1, Flow::None, {K::Register, 0}, {}},
      {0x0C01, 0, "add", 1, Flow::None, {K::Register, 0}, {K::Register, 1}},
      {0x0FFF, 0, "lsl", 1, Flow::None, {K::Register, 31}, {}},
      {0x1C00, 0, "rol", 1, Flow::None, {K::Register, 0}, {}},
      {0x2022, 0, "tst", 1, Flow::None, {K::Register, 2}, {}},
      {0x2411, 0, "clr", 1, Flow::None, {K::Register, 1}, {}},
      {0x2412, 0, "eor", 1, Flow::None, {K::Register, 1}, {K::Register, 2}},
      {0x1001, 0, "cpse", 1, Flow::Skip, {K::Register, 0}, {K::Register, 1}},
      {0xE0F0, 0, "ldi", 1, Flow::None, {K::Register, 31}, {K::Constant, 0x00}},
      {0xEF0F, 0, "ldi", 1, Flow::None, {K::Register, 16}, {K::Constant, 0xFF}},
      {0x3FFF, 0, "cpi", 1, Flow::None, {K::Register, 31}, {K::Constant, 0xFF}},
      {0x8100, 0, "ld", 1, Flow::None, {K::Register, 16}, {K::Pointer, 0}},
      {0x8300, 0, "st", 1, Flow::None, {K::Pointer, 0}, {K::Register, 16}},
      {0x8108, 0, "ldd", 1, Flow::None, {K::Register, 16}, {K::Displacement, kDisplacementY | 0}},
      {0xA100, 0, "ldd", 1, Flow::None, {K::Register, 16}, {K::Displacement, 0x20}},
      {0xA300, 0, "std", 1, Flow::None, {K::Displacement, 0x20}, {K::Register, 16}},
      {0xAD0F, 0, "ldd", 1, Flow::None, {K::Register, 16}, {K::Displacement, kDisplacementY | 0x3F}},
      {0x9180, 0x0060, "lds", 2, Flow::None, {K::Register, 24}, {K::DataAddress, 0x60}},
      {0x9380, 0x0005, "sts", 2, Flow::None, {K::DataAddress, 5}, {K::Register, 24}},
      {0x9003, 0, "", 1, Flow::None, {}, {}},
      {0x9204, 0, "", 1, Flow::None, {}, {}},
      {0x920F, 0, "push", 1, Flow::None, {K::Register, 0}, {}},
      {0x91EF, 0, "pop", 1, Flow::None, {K::Register, 30}, {}},
      {0x9005, 0, "lpm", 1, Flow::None, {K::Register, 0}, {K::Pointer, 1}},
      {0x900E, 0, "ld", 1, Flow::None, {K::Register, 0}, {K::Pointer, 7}},
      {0x9409, 0, "ijmp", 1, Flow::Jump, {}, {}},
      {0x9519, 0, "eicall", 1, Flow::Call, {}, {}},
      {0x9518, 0, "reti", 1, Flow::Return, {}, {}},
      {0x95A8, 0, "wdr", 1, Flow::None, {}, {}},
      {0x95F8, 0, "espm", 1, Flow::None, {}, {}},
      {0x9598, 0, "", 1, Flow::None, {}, {}},
      {0x95F9, 0, "", 1, Flow::None, {}, {}},
      {0x9404, 0, "", 1, Flow::None, {}, {}},
      {0x940A, 0, "dec", 1, Flow::None, {K::Register, 0}, {}},
      {0x940C, 0x0000, "jmp", 2, Flow::Jump, {K::AbsoluteTarget, 0}, {}},
      {0x95FF, 0xFFFF, "call", 2, Flow::Call, {K::AbsoluteTarget, 0x3FFFFF}, {}},
      {0x96CF, 0, "adiw", 1, Flow::None, {K::Register, 24}, {K::Constant, 0x3F}},
      {0x97FF, 0, "sbiw", 1, Flow::None, {K::Register, 30}, {K::Constant, 0x3F}},
      {0x9A5F, 0, "sbi", 1, Flow::None, {K::Port, 0x0B}, {K::Bit, 7}},
      {0x9BFF, 0, "sbis", 1, Flow::Skip, {K::Port, 0x1F}, {K::Bit, 7}},
      {0x9FFF, 0, "mul", 1, Flow::None, {K::Register, 31}, {K::Register, 31}},
      {0xB7FF, 0, "in", 1, Flow::None, {K::Register, 31}, {K::Port, 0x3F}},
      {0xBFFF, 0, "out", 1, Flow::None, {K::Port, 0x3F}, {K::Register, 31}},
      {0xCFFF, 0, "rjmp", 1, Flow::Jump, {K::JumpTarget, 0x80}, {}},
      {0xC800, 0, "rjmp", 1, Flow::Jump, {K::JumpTarget, 0x81 - 2048}, {}},
      {0xD7FF, 0, "rcall", 1, Flow::Call, {K::JumpTarget, 0x81 + 2047}, {}},
      {0xF200, 0, "brcs", 1, Flow::Branch, {K::BranchTarget, 0x81 - 64}, {}},
      {0xF5FF, 0, "brid", 1, Flow::Branch, {K::BranchTarget, 0x81 + 63}, {}},
      {0xF800, 0, "bld", 1, Flow::None, {K::Register, 0}, {K::Bit, 0}},
      {0xFFF7, 0, "sbrs", 1, Flow::Skip, {K::Register, 31}, {K::Bit, 7}},
      {0xFFF8, 0, "", 1, Flow::None, {}, {}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
    const Instruction ins = Decode(c.word, c.next, p);
    EXPECT_EQ(ins.mnemonic, c.mnemonic);
    EXPECT_EQ(ins.words, c.words);
    EXPECT_EQ(ins.flow, c.flow);
    const Operand expected[] = {c.first, c.second};
    // operandCount must equal the number of expected operands whose kind is not None.
    EXPECT_EQ(ins.operandCount, (c.first.kind != K::None) + (c.second.kind != K::None));
    for (int i = 0; i < 2; ++i) {
      // Slots past operandCount are compared as a default Operand, so whatever they hold is never
      // read.
      const Operand actual = i < ins.operandCount ? ins.operands[i] : Operand{};
      EXPECT_EQ(actual.kind, expected[i].kind) << "operand " << i;
      EXPECT_EQ(actual.value, expected[i].value) << "operand " << i;
    }
  }
  EXPECT_TRUE(Decode(0x95A8, 0, 0).pcAfter);
}

TEST(DecoderTest, RelativeTargetsCountFromTheWordAfter) {
  // rjmp .-2 at byte 0 points below word 0; a branch at byte 0x7E back by 64.
  EXPECT_EQ(Decode(0xCFFE, 0, 0).operands[0].value, -1);
  // Byte 0x7E is word 0x3F, so the count starts at 0x40 = 64 and a branch back by 64 lands on word
  // 0.
  EXPECT_EQ(Decode(0xF200, 0, 0x7E).operands[0].value, 0);
}

}  // namespace
}  // namespace vorlix
