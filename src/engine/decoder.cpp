#include "engine/decoder.h"

#include <array>

namespace vorlix {

namespace {

constexpr std::uint8_t kNoRow = 0xFF;

constexpr std::array<std::uint16_t, kInstructionRows> kRowMasks = [] {
  std::array<std::uint16_t, kInstructionRows> masks{};
  for (std::size_t i = 0; i < kInstructionRows; ++i) masks[i] = PatternMask(kInstructionTable[i].pattern);
  return masks;
}();

bool Matches(std::size_t i, std::uint16_t word) {
  const InstructionRow& row = kInstructionTable[i];
  if ((word & kRowMasks[i]) != row.opcode) return false;
  return !row.sameRegisters || rd5(word) == rr5(word);
}

Operand MakeOperand(Field field, std::uint16_t w, std::uint16_t next, std::int64_t position) {
  using K = OperandKind;
  const std::int64_t after = (position + 2) / 2;  // word address after the word
  switch (field) {
    case Field::None: return {};
    case Field::Rd5: return {K::Register, rd5(w)};
    case Field::Rr5: return {K::Register, rr5(w)};
    case Field::Rh: return {K::Register, rh(w)};
    case Field::Rl: return {K::Register, rl(w)};
    case Field::Rh3: return {K::Register, rh3(w)};
    case Field::Rr3: return {K::Register, rr3(w)};
    case Field::RdPair: return {K::Register, rdPair(w)};
    case Field::RrPair: return {K::Register, rrPair(w)};
    case Field::Rw: return {K::Register, rw(w)};
    case Field::K8: return {K::Constant, k8(w)};
    case Field::K6: return {K::Constant, k6(w)};
    case Field::A6: return {K::Port, a6(w)};
    case Field::A5: return {K::Port, a5(w)};
    case Field::B3: return {K::Bit, b3(w)};
    case Field::Q6: return {K::Displacement, q6(w) | ((w & 0x0008) ? kDisplacementY : 0)};
    case Field::Rel7: return {K::BranchTarget, after + k7(w)};
    case Field::Rel12: return {K::JumpTarget, after + k12(w)};
    case Field::Abs22: return {K::AbsoluteTarget, k22(w, next)};
    case Field::Data16: return {K::DataAddress, next};
    case Field::PtrZ: return {K::Pointer, 0};
    case Field::PtrZInc: return {K::Pointer, 1};
    case Field::PtrZDec: return {K::Pointer, 2};
    case Field::PtrYInc: return {K::Pointer, 3};
    case Field::PtrYDec: return {K::Pointer, 4};
    case Field::PtrX: return {K::Pointer, 5};
    case Field::PtrXInc: return {K::Pointer, 6};
    case Field::PtrXDec: return {K::Pointer, 7};
  }
  return {};
}

constexpr bool ReadsSecondWord(Field field) { return field == Field::Abs22 || field == Field::Data16; }

// What an operand of a field is, whatever the word.
constexpr OperandKind KindOf(Field field) {
  using K = OperandKind;
  switch (field) {
    case Field::None: return K::None;
    case Field::Rd5: case Field::Rr5: case Field::Rh: case Field::Rl: case Field::Rh3: case Field::Rr3:
    case Field::RdPair: case Field::RrPair: case Field::Rw: return K::Register;
    case Field::K8: case Field::K6: return K::Constant;
    case Field::A6: case Field::A5: return K::Port;
    case Field::B3: return K::Bit;
    case Field::Q6: return K::Displacement;
    case Field::Rel7: return K::BranchTarget;
    case Field::Rel12: return K::JumpTarget;
    case Field::Abs22: return K::AbsoluteTarget;
    case Field::Data16: return K::DataAddress;
    case Field::PtrZ: case Field::PtrZInc: case Field::PtrZDec: case Field::PtrYInc: case Field::PtrYDec:
    case Field::PtrX: case Field::PtrXInc: case Field::PtrXDec: return K::Pointer;
  }
  return K::None;
}

// What a row's instructions share: their operands' kinds and their length.
struct RowShape {
  std::uint8_t count = 0;
  std::uint8_t words = 1;
  std::array<OperandKind, 2> kind{};
};

constexpr std::array<RowShape, kInstructionRows> kRowShapes = [] {
  std::array<RowShape, kInstructionRows> shapes{};
  for (std::size_t i = 0; i < kInstructionRows; ++i) {
    const InstructionRow& row = kInstructionTable[i];
    for (Field field : {row.first, row.second}) {
      if (field == Field::None) continue;
      shapes[i].kind[shapes[i].count++] = KindOf(field);
      if (ReadsSecondWord(field)) shapes[i].words = 2;
    }
  }
  return shapes;
}();

// Whether the value of a field comes from the word alone and fits a byte
// (registers, constants, ports, bits, displacements, pointers): the rest
// depend on the position or on the second word.
constexpr bool SmallField(Field field) {
  return field != Field::Rel7 && field != Field::Rel12 && field != Field::Abs22 && field != Field::Data16;
}

// Every word's row (the first match in table order; the rows are laid down
// from the last to the first, each over all the words it matches) and the
// values of its small operands: three bytes a word, so that the tables stay
// in the cache while words of all kinds are decoded.
struct RowIndex {
  std::array<std::uint8_t, 65536> row{};
  std::array<std::array<std::uint8_t, 2>, 65536> value{};
  RowIndex() {
    row.fill(kNoRow);
    for (std::size_t i = kInstructionRows; i-- > 0;) {
      const std::uint16_t variable = static_cast<std::uint16_t>(~kRowMasks[i]);
      for (std::uint32_t bits = variable;; bits = (bits - 1) & variable) {
        const auto w = static_cast<std::uint16_t>(kInstructionTable[i].opcode | bits);
        if (Matches(i, w)) row[w] = static_cast<std::uint8_t>(i);
        if (bits == 0) break;
      }
    }
    for (std::size_t w = 0; w < row.size(); ++w) {
      if (row[w] == kNoRow) continue;
      const InstructionRow& r = kInstructionTable[row[w]];
      int n = 0;
      for (Field field : {r.first, r.second}) {
        if (field == Field::None) continue;
        if (SmallField(field)) {
          value[w][static_cast<std::size_t>(n)] =
              static_cast<std::uint8_t>(MakeOperand(field, static_cast<std::uint16_t>(w), 0, 0).value);
        }
        ++n;
      }
    }
  }
};

const RowIndex& Index() {
  static const RowIndex index;
  return index;
}

}  // namespace

const InstructionRow* FindRow(std::uint16_t word) {
  const std::uint8_t i = Index().row[word];
  return i == kNoRow ? nullptr : &kInstructionTable[i];
}

Instruction Decode(std::uint16_t word, std::uint16_t next, std::int64_t position) {
  Instruction ins;
  const RowIndex& index = Index();
  const std::uint8_t rowNumber = index.row[word];
  if (rowNumber == kNoRow) return ins;
  const InstructionRow* row = &kInstructionTable[rowNumber];
  ins.mnemonic = row->mnemonic;
  ins.op = row->op;
  ins.flow = row->flow;
  ins.pcAfter = row->pcAfter;
  // The relative jumps and branches, most of the words with a target, take
  // their one field from the word and the position.
  if (row->first == Field::Rel12 || row->first == Field::Rel7) {
    ins.operands[0] = MakeOperand(row->first, word, next, position);
    ins.operandCount = 1;
    return ins;
  }
  const RowShape& shape = kRowShapes[rowNumber];
  ins.operandCount = shape.count;
  ins.words = shape.words;
  for (int i = 0; i < shape.count; ++i) {
    Operand& op = ins.operands[static_cast<std::size_t>(i)];
    op.kind = shape.kind[static_cast<std::size_t>(i)];
    switch (op.kind) {
      case OperandKind::AbsoluteTarget: op.value = k22(word, next); break;
      case OperandKind::DataAddress: op.value = next; break;
      default: op.value = index.value[word][static_cast<std::size_t>(i)]; break;
    }
  }
  return ins;
}

namespace {

std::uint32_t RegisterBits(const Operand& operand, bool pair) {
  if (operand.kind != OperandKind::Register) return 0;
  return (pair ? 3u : 1u) << operand.value;
}

}  // namespace

int PointerLow(const Instruction& ins) {
  if (ins.op == Op::None) return -1;
  switch (MeaningOf(ins.op).pointer) {
    case Pointer::X: return 26;
    case Pointer::Y: return 28;
    case Pointer::Z: return 30;
    case Pointer::YOrZ:
      for (const Operand& o : ins.operands) {
        if (o.kind == OperandKind::Displacement) return (o.value & kDisplacementY) ? 28 : 30;
      }
      return -1;
    case Pointer::None: return -1;
  }
  return -1;
}

std::uint32_t RegistersRead(const Instruction& ins) {
  if (ins.op == Op::None) return 0;
  const Meaning& m = MeaningOf(ins.op);
  std::uint32_t bits = m.reads;
  if (m.operands & kR1) bits |= RegisterBits(ins.operands[0], m.operands & kPair1);
  if (m.operands & kR2) bits |= RegisterBits(ins.operands[1], m.operands & kPair2);
  if (m.pointer == Pointer::YOrZ) bits |= 3u << PointerLow(ins);
  return bits;
}

std::uint32_t RegistersWritten(const Instruction& ins) {
  if (ins.op == Op::None) return 0;
  const Meaning& m = MeaningOf(ins.op);
  std::uint32_t bits = m.writes;
  if (m.operands & kW1) bits |= RegisterBits(ins.operands[0], m.operands & kPair1);
  return bits;
}

std::int64_t TargetAddress(const Instruction& ins, std::int64_t flashWords) {
  const Operand& target = ins.operands[0];
  if (target.kind == OperandKind::JumpTarget) return 2 * (((target.value % flashWords) + flashWords) % flashWords);
  if (target.kind == OperandKind::BranchTarget || target.kind == OperandKind::AbsoluteTarget) return 2 * target.value;
  return -1;
}

}  // namespace vorlix
