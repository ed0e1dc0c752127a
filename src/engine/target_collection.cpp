#include "engine/target_collection.h"

#include <algorithm>
#include <string>

#include "engine/decoder.h"
#include "engine/disassembly_run.h"
#include "engine/flash_image.h"
#include "engine/names.h"

namespace vorlix {

namespace {

bool InMarkers(std::int64_t address, std::int32_t imageEnd) {
  return address >= 0 && address < std::int64_t{imageEnd} + 3;
}

// The byte address of a relative jump's target, wrapped around the flash in
// both directions.
std::int64_t WrappedJumpTarget(std::int64_t t, std::int64_t flashSize) {
  return flashSize > 0 ? t & (flashSize - 1) : t;
}

}  // namespace

void MarkConstBlock(std::uint8_t* markers, std::int32_t imageEnd, std::int64_t start, std::int64_t end) {
  // Only bytes of the image: a block reaching past it would leave the data
  // lines walking beyond the buffer.
  const std::int64_t first = std::max<std::int64_t>(start, 0);
  const std::int64_t last = std::min<std::int64_t>(end, std::int64_t{imageEnd} - 1);
  if (first > last) return;
  for (std::int64_t i = first; i <= last; ++i) markers[i] |= mkInBlock;
  if (first == start) markers[first] |= mkBlockStart;
  if (last == end) markers[last] |= mkBlockEnd;
}

void ApplyDefinitions(std::uint8_t* markers, std::int32_t imageEnd, const RunDefinitions& definitions) {
  for (const std::int32_t word : definitions.quickWords) {
    const std::int64_t address = std::int64_t{word} * 2;
    if (InMarkers(address, imageEnd)) markers[address] |= mkQuickDW;
  }
  for (const BlockDefinition& block : definitions.blocks) {
    if (block.marks) MarkConstBlock(markers, imageEnd, block.first, block.last);
  }
  for (const LabelDefinition& label : definitions.labels) {
    if (label.markAt != -1 && InMarkers(label.markAt, imageEnd)) markers[label.markAt] |= mkUserLabel;
  }
}

void CollectTargets(const ImageView& image, std::int64_t flashSize, std::int32_t sramStart,
                    const RunDefinitions& definitions, UsageTables& usage) {
  std::uint8_t* markers = image.markers;
  const std::int64_t start = image.imageStart;
  const std::int64_t end = image.imageEnd;
  ApplyDefinitions(markers, image.imageEnd, definitions);
  if (InMarkers(start, image.imageEnd)) markers[start] |= mkTarget;
  usage.ConstUsed.fill(false);
  usage.OffsetUsed.fill(false);
  usage.IoBitUsed.fill(false);
  usage.LowMemUsed.fill(false);
  usage.MaxRamAddress = 0;

  auto markTarget = [&](std::int64_t t) {
    if (t >= start && t < end) markers[t] |= mkTarget;
  };
  auto useIo = [&](std::int64_t index) {
    if (index >= 0 && index < static_cast<std::int64_t>(usage.IoUsed.size())) usage.IoUsed[index] = 1;
  };

  // What the scan knows of each word value. A word whose operands come
  // from the word alone uses the same names wherever it stands: its usage
  // is recorded the first time only. The relative jumps and branches, most
  // of the words with a target, take it from their own field.
  enum Known : std::uint8_t { notSeen, recordOnce, done, relativeJump, relativeBranch, decodeEveryTime };
  std::vector<std::uint8_t> known(0x10000, notSeen);
  const auto knowRow = [](const InstructionRow* row) -> Known {
    if (row == nullptr) return done;
    if (OperandsFromWordAlone(*row)) return recordOnce;
    if (row->first == Field::Rel12) return relativeJump;
    if (row->first == Field::Rel7) return relativeBranch;
    return decodeEveryTime;
  };

  std::int64_t p = std::max<std::int64_t>(start, 0);
  // Words are two or four bytes from an even address on.
  if (p % 2 != 0) ++p;
  // An image without blocks and quick data words has only words to decode.
  const bool anyData = p < end && AnyMarked(markers + p, end - p, mkInBlock | mkQuickDW);
  while (p < end) {
    std::int64_t step = 2;
    const std::uint8_t m = anyData ? markers[p] : 0;
    // The first word never belongs to a constant block (the listing
    // normalises it away), so it is decoded here as it will be there.
    const bool data = ((m & mkInBlock) && p >= 2) || (m & mkQuickDW);
    if (!data) {
      const std::uint16_t word = WordAt(image.flash, p);
      std::uint8_t& k = known[word];
      if (k == notSeen) k = knowRow(FindRow(word));
      if (k == done) {
        p += 2;
        continue;
      }
      // Word address after the word, plus the field, as Decode has it.
      if (k == relativeJump) {
        markTarget(WrappedJumpTarget(2 * ((p + 2) / 2 + k12(word)), flashSize));
        p += 2;
        continue;
      }
      if (k == relativeBranch) {
        markTarget(2 * ((p + 2) / 2 + k7(word)));
        p += 2;
        continue;
      }
      if (k == recordOnce) k = done;
      const Instruction ins = Decode(word, WordAt(image.flash, p + 2), p);
      if (ins.words == 2) step = 4;
      // A jmp or call beyond the flash is written as a data word of its
      // own, and the word after it as the next line: scan it the same way.
      if (ins.operands[0].kind == OperandKind::AbsoluteTarget && 2 * ins.operands[0].value >= flashSize) step = 2;
      for (int i = 0; i < ins.operandCount; ++i) {
        const Operand& op = ins.operands[i];
        switch (op.kind) {
          case OperandKind::Constant: usage.ConstUsed[op.value] = true; break;
          case OperandKind::Displacement: usage.OffsetUsed[op.value & 0x3F] = true; break;
          case OperandKind::Port: useIo(op.value); break;
          case OperandKind::Bit:
            if (i > 0 && ins.operands[i - 1].kind == OperandKind::Port && ins.operands[i - 1].value < 32)
              usage.IoBitUsed[static_cast<std::size_t>(ins.operands[i - 1].value * 8 + op.value)] = true;
            break;
          case OperandKind::DataAddress:
            if (op.value < sramStart) {
              useIo(IoPositionOfData(op.value, definitions.ioDataOffset));
              if (const std::int64_t low = op.value - 0x40;
                  definitions.ioDataOffset == 0 && low >= 0 && low < 0x20 &&
                  low < static_cast<std::int64_t>(definitions.lowMemNames.size()) &&
                  !definitions.lowMemNames[static_cast<std::size_t>(low)].empty()) {
                usage.LowMemUsed[static_cast<std::size_t>(low)] = true;
              }
            } else if (op.value > usage.MaxRamAddress) {
              usage.MaxRamAddress = static_cast<std::int32_t>(op.value);
            }
            break;
          case OperandKind::JumpTarget: markTarget(WrappedJumpTarget(2 * op.value, flashSize)); break;
          case OperandKind::BranchTarget:
          case OperandKind::AbsoluteTarget: markTarget(2 * op.value); break;
          default: break;
        }
      }
    }
    p += step;
  }
}

void CollectRun(const RunFrame& frame, const std::vector<std::int64_t>& codeAddresses, UsageTables& usage) {
  const ImageView& image = frame.image;
  if (image.imageEnd > 0 && image.markers != nullptr) NormaliseMarkers(image.markers, image.imageEnd, frame.dialect);
  if (image.imageEnd == 0) {
    usage = UsageTables();
    return;
  }
  // Data addresses beyond 0xFFFF are never used: the table stops there.
  usage.IoUsed.assign(static_cast<std::size_t>(std::min<std::int64_t>(frame.ioLast + 1, 0x10000 - 0x20)), 0);
  const RunDefinitions& definitions = frame.lists();
  CollectTargets(image, frame.flashSize, frame.sramStart, definitions, usage);
  auto mark = [&](std::int64_t a) {
    if (a >= image.imageStart && a < image.imageEnd && a % 2 == 0 && !(image.markers[a] & mkInBlock)) {
      image.markers[a] |= mkTarget;
    }
  };
  for (const std::int64_t a : codeAddresses) mark(a);
  for (const std::int64_t a : definitions.codeEntries) mark(a);
}

}  // namespace vorlix
