/*
 * Marks a sure code or flash address unsure when it points at a code byte where no instruction
 * begins. InstructionStarts walks each run of code as the listing does, decoding every instruction
 * to step over its words, and records a flag per word where one begins. UnsureInsideInstructions
 * builds that map only once some fact targets a code byte, then checks each such target against
 * it.
 */
#include "analysis/label_places.h"

#include <cstddef>
#include <cstdint>

#include "engine/decoder.h"
#include "engine/target_collection.h"

namespace vorlix::analysis {
namespace {

// Per word of [0, imageEnd): 1 where an instruction of a run of code
// begins.
std::vector<std::uint8_t> InstructionStarts(const AddressSearch& s) {
  const auto& bytes = s.analysis->bytes;
  std::vector<std::uint8_t> starts(static_cast<std::size_t>(s.imageEnd) / 2 + 1, 0);
  // Instructions sit at even addresses, so an odd image start is rounded up by one byte.
  std::int64_t p = s.imageStart + (s.imageStart % 2 != 0 ? 1 : 0);
  while (p + 2 <= s.imageEnd) {
    if (bytes[static_cast<std::size_t>(p)] != kCode) {
      p += 2;
      continue;
    }
    starts[static_cast<std::size_t>(p) / 2] = 1;
    const Instruction ins = Decode(WordAt(s.flash, p), WordAt(s.flash, p + 2), p);
    // A two-word instruction leaves its second word unmarked: a jmp at 0x100 marks word 0x80 but
    // not word 0x81, so an address of 0x102 counts as inside it.
    p += 2 * std::int64_t{ins.words};
  }
  return starts;
}

}  // namespace

void UnsureInsideInstructions(const AddressSearch& search, std::vector<AddressFact>& facts) {
  if (search.analysis == nullptr || search.imageEnd <= 0) return;
  const auto& bytes = search.analysis->bytes;
  std::vector<std::uint8_t> starts;
  for (AddressFact& fact : facts) {
    if (!fact.sure || fact.kind == AddressKind::Ram) continue;
    const std::int64_t t = fact.target;
    if (t < search.imageStart || t >= search.imageEnd || bytes[static_cast<std::size_t>(t)] != kCode) continue;
    // Built once, and only when some fact targets a code byte; facts on RAM or data never pay for
    // the walk.
    if (starts.empty()) starts = InstructionStarts(search);
    // An odd target can never begin an instruction, so it is marked unsure without looking it up.
    if (t % 2 != 0 || starts[static_cast<std::size_t>(t) / 2] == 0) fact.sure = false;
  }
}

}  // namespace vorlix::analysis
