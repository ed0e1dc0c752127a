#include "analysis/vtables.h"

#include "engine/target_collection.h"

namespace vorlix::analysis {

namespace {

// The flash address of the RAM initialiser's copy of the word at data
// address `ram`, -1 outside it.
std::int64_t InInitialiser(const VtableImage& image, std::int64_t ram) {
  if (image.initFlash < 0 || ram < image.initRam || ram + 2 > image.initRam + image.initBytes) return -1;
  return ram - image.initRam + image.initFlash;
}

}  // namespace

std::vector<AddressFact> VirtualCallFacts(const VirtualCall& call,
                                          const std::function<std::optional<StoredWord>(std::int64_t)>& storedAt,
                                          const VtableImage& image) {
  const std::int64_t pointerAt = call.object + call.outer;
  std::optional<StoredWord> vptr = storedAt(pointerAt);
  if (!vptr) {
    const std::int64_t at = InInitialiser(image, pointerAt);
    if (at < 0) return {};
    vptr = StoredWord{-1, -1, WordAt(image.flash, at)};
  }
  const std::int64_t vtable = vptr->value;
  if (vtable < image.ramStart || vtable > image.ramEnd) return {};
  const std::int64_t entry = InInitialiser(image, vtable + call.inner);
  if (entry < 0) return {};
  const std::int64_t target = 2 * std::int64_t{WordAt(image.flash, entry)};
  if (!image.isCode(target)) return {};
  std::vector<AddressFact> facts;
  if (vptr->lowSite >= 0) {
    facts.push_back({vptr->lowSite, AddressKind::Ram, AddressPart::Low, false, vtable, true});
    facts.push_back({vptr->highSite, AddressKind::Ram, AddressPart::High, false, vtable, true});
  }
  facts.push_back({entry, AddressKind::CodeWord, AddressPart::Word, false, target, true});
  return facts;
}

}  // namespace vorlix::analysis
