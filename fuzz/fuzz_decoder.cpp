// The decoder on any word pair at any position, and the listing of the
// words in every dialect.
//
// Checks: the decoder's prepared index picks the row that a plain scan of
// the table in decision order picks, with the operands that the datasheet
// fields give; every operand lies in its field's range; the listing of the
// words is complete and names the instruction or writes the word as data.
//
// Layout for FuzzedDataProvider: from the end, the dialect (one byte), the
// image start (two bytes) and the decoding position (three bytes); from the
// front, up to 32 bytes of words.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "definitions/definition_lists.h"
#include "engine/decoder.h"
#include "engine/disassembly_run.h"
#include "engine/flash_image.h"
#include "listing_checks.h"

namespace {

using namespace vorlix;
using vorlix::fuzzing::Check;

std::uint16_t WordAt(const std::uint8_t* flash, std::int64_t p) {
  return static_cast<std::uint16_t>(flash[p] | (flash[p + 1] << 8));
}

// First row in table order that matches the word, by a plain scan.
const InstructionRow* ScanTable(std::uint16_t word) {
  for (const InstructionRow& row : kInstructionTable) {
    if ((word & PatternMask(row.pattern)) != PatternValue(row.pattern)) continue;
    if (row.sameRegisters && rd5(word) != rr5(word)) continue;
    return &row;
  }
  return nullptr;
}

// What a field of the row reads, straight from the datasheet fields.
Operand Expected(Field field, std::uint16_t w, std::uint16_t next, std::int64_t position) {
  using K = OperandKind;
  const std::int64_t after = position / 2 + 1;
  switch (field) {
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
    case Field::Q6: return {K::Displacement, q6(w) + ((w & 8) ? kDisplacementY : 0)};
    case Field::Rel7: return {K::BranchTarget, after + k7(w)};
    case Field::Rel12: return {K::JumpTarget, after + k12(w)};
    case Field::Abs22: return {K::AbsoluteTarget, k22(w, next)};
    case Field::Data16: return {K::DataAddress, next};
    case Field::None: return {};
    default: return {K::Pointer, static_cast<int>(field) - static_cast<int>(Field::PtrZ)};
  }
}

void CheckDecode(std::uint16_t word, std::uint16_t next, std::int64_t position) {
  const Instruction ins = Decode(word, next, position);
  const InstructionRow* row = ScanTable(word);
  Check(FindRow(word) == row);
  Check(ins.defined() == (row != nullptr));
  if (row == nullptr) return;
  Check(ins.mnemonic == row->mnemonic && ins.flow == row->flow && ins.pcAfter == row->pcAfter);
  const Field fields[2] = {row->first, row->second};
  const int count = (row->first != Field::None) + (row->second != Field::None);
  Check(ins.operandCount == count);
  bool secondWord = false;
  for (int i = 0; i < count; ++i) {
    const Operand want = Expected(fields[i], word, next, position);
    Check(ins.operands[i].kind == want.kind && ins.operands[i].value == want.value);
    secondWord = secondWord || fields[i] == Field::Abs22 || fields[i] == Field::Data16;
    const std::int64_t v = want.value;
    switch (want.kind) {
      case OperandKind::Register: Check(v >= 0 && v < 32); break;
      case OperandKind::Constant: Check(v >= 0 && v < 256); break;
      case OperandKind::Port: Check(v >= 0 && v < 64); break;
      case OperandKind::Bit: Check(v >= 0 && v < 8); break;
      case OperandKind::Displacement: Check((v & ~std::int64_t{0x7F}) == 0 && (v & 0x3F) < 64); break;
      case OperandKind::Pointer: Check(v >= 0 && v < 8); break;
      default: break;
    }
  }
  Check(ins.words == (secondWord ? 2 : 1));
}

// The words as an image at `start`, listed in the dialect.
void CheckListing(const std::vector<std::uint8_t>& bytes, std::int32_t start, Dialect dialect) {
  std::int32_t imageEnd = start + static_cast<std::int32_t>(bytes.size());
  imageEnd += imageEnd & 1;
  FlashImage image;
  Check(image.Allocate(imageEnd));
  for (std::int32_t i = 0; i < imageEnd; ++i) image.flash()[i] = 0xFF;
  for (std::size_t i = 0; i < bytes.size(); ++i) image.flash()[start + i] = bytes[i];

  EditedDefinitions lists;
  lists.ResetAll();
  const Instruction first = Decode(WordAt(image.flash(), start), WordAt(image.flash(), start + 2), start);
  char dataWord[8];
  std::snprintf(dataWord, sizeof dataWord, "0x%04X", WordAt(image.flash(), start));

  const std::string text =
      fuzzing::RunListing(image.flash(), start, imageEnd, dialect, lists.committed(), {});
  // The first word is an instruction line or a data word.
  Check((first.defined() && text.find("\t" + std::string(first.mnemonic)) != std::string::npos) ||
        text.find(dataWord) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto dialect = static_cast<Dialect>(in.ConsumeIntegralInRange<int>(0, kDialectCount - 1));
  const std::int32_t start = 2 * in.ConsumeIntegralInRange<std::int32_t>(0, 0x1FFF);
  const std::int64_t position = 2 * in.ConsumeIntegralInRange<std::int64_t>(0, (1 << 22) - 1);
  std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(32);
  while (bytes.size() < 4) bytes.push_back(0xFF);

  const auto word = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  const auto next = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
  CheckDecode(word, next, position);
  CheckDecode(word, next, start);
  CheckListing(bytes, start, dialect);
  return 0;
}
