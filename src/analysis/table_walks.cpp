/*
 * Turns a start-up pointer walk over a table into one code-word fact per entry, or no facts at all
 * when any entry fails.
 */
#include "analysis/table_walks.h"

#include <algorithm>

#include "engine/target_collection.h"

namespace vorlix::analysis {

std::vector<AddressFact> TableWalkEntries(const TableWalk& walk, const std::uint8_t* flash, std::int64_t imageStart,
                                          std::int64_t imageEnd, const std::function<bool(std::int64_t)>& isCode) {
  // By default only the word read is an entry: an entry at 0x40 gives the range [0x40, 0x41).
  std::int64_t from = walk.entry, to = walk.entry + 1;
  // The entry read lies between the two ends: else the bound is another's.
  if (walk.bound >= 0 && walk.entry >= std::min(walk.first, walk.bound) &&
      walk.entry < std::max(walk.first, walk.bound)) {
    from = std::min(walk.first, walk.bound);
    to = std::max(walk.first, walk.bound);
  }
  constexpr std::int64_t kMostEntries = 256;
  // A span of more than 256 words gives no facts.
  if (to - from > kMostEntries) return {};
  std::vector<AddressFact> facts;
  for (std::int64_t word = from; word < to; ++word) {
    const std::int64_t at = 2 * word;
    // The byte address is twice the word address; one word outside the image drops the whole walk.
    if (at < imageStart || at + 2 > imageEnd) return {};
    const std::int64_t target = 2 * std::int64_t{WordAt(flash, at)};
    if (!isCode(target)) return {};
    facts.push_back({at, AddressKind::CodeWord, AddressPart::Word, false, target, true});
  }
  return facts;
}

}  // namespace vorlix::analysis
