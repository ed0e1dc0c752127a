#include "engine/decoder.h"

#include <array>

namespace vorlix {

namespace {

constexpr std::uint8_t kNoRow = 0xFF;

bool Matches(const InstructionRow& row, std::uint16_t word) {
  if ((word & PatternMask(row.pattern)) != row.opcode) return false;
  return !row.sameRegisters || rd5(word) == rr5(word);
}

// Row index of every word, first match in table order.
struct RowIndex {
  std::array<std::uint8_t, 65536> row{};
  RowIndex() {
    for (std::size_t w = 0; w < row.size(); ++w) {
      row[w] = kNoRow;
      for (std::size_t i = 0; i < kInstructionRows; ++i) {
        if (Matches(kInstructionTable[i], static_cast<std::uint16_t>(w))) {
          row[w] = static_cast<std::uint8_t>(i);
          break;
        }
      }
    }
  }
};

const RowIndex& Index() {
  static const RowIndex index;
  return index;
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

bool ReadsSecondWord(Field field) { return field == Field::Abs22 || field == Field::Data16; }

}  // namespace

const InstructionRow* FindRow(std::uint16_t word) {
  const std::uint8_t i = Index().row[word];
  return i == kNoRow ? nullptr : &kInstructionTable[i];
}

Instruction Decode(std::uint16_t word, std::uint16_t next, std::int64_t position) {
  Instruction ins;
  const InstructionRow* row = FindRow(word);
  if (row == nullptr) return ins;
  ins.mnemonic = row->mnemonic;
  ins.flow = row->flow;
  ins.pcAfter = row->pcAfter;
  for (Field field : {row->first, row->second}) {
    if (field == Field::None) continue;
    ins.operands[ins.operandCount++] = MakeOperand(field, word, next, position);
    if (ReadsSecondWord(field)) ins.words = 2;
  }
  return ins;
}

}  // namespace vorlix
