#include "analysis/vtables.h"

#include <algorithm>

#include "engine/target_collection.h"

namespace vorlix::analysis {

namespace {

// The flash address of the RAM initialiser's copy of the word at data
// address `ram`, -1 outside it.
std::int64_t InInitialiser(const VtableImage& image, std::int64_t ram) {
  if (image.initFlash < 0 || ram < image.initRam || ram + 2 > image.initRam + image.initBytes) return -1;
  return ram - image.initRam + image.initFlash;
}

// The flash places of the slots of the vtable that an object's pointer
// names: avr-g++ puts the offset to the top and the type information (two
// zero words without RTTI) before the slots it points at, then one code
// address per virtual function. The slots run to the first word that is
// no function's address (a zero begins the next vtable's header); the
// slot `called` (flash, -1 none), which a call shows to hold a code
// address, counts whatever it names. Where the header is not there, only
// that slot is known.
std::vector<std::int64_t> Slots(const VtableImage& image, std::int64_t vtable, std::int64_t called) {
  const std::int64_t header = InInitialiser(image, vtable - 4);
  if (header < 0 || WordAt(image.flash, header) != 0 || WordAt(image.flash, header + 2) != 0) {
    return called >= 0 ? std::vector<std::int64_t>{called} : std::vector<std::int64_t>{};
  }
  constexpr int kMostSlots = 64;
  std::vector<std::int64_t> slots;
  for (int k = 0; k < kMostSlots; ++k) {
    const std::int64_t at = InInitialiser(image, vtable + 2 * k);
    if (at < 0) break;
    const std::uint16_t word = WordAt(image.flash, at);
    if (at != called && (word == 0 || !image.isFunction(2 * std::int64_t{word}))) break;
    slots.push_back(at);
  }
  if (called >= 0 && std::find(slots.begin(), slots.end(), called) == slots.end()) slots.push_back(called);
  return slots;
}

void AddSlotFacts(const VtableImage& image, const std::vector<std::int64_t>& slots, std::vector<AddressFact>& facts) {
  for (const std::int64_t at : slots) {
    facts.push_back({at, AddressKind::CodeWord, AddressPart::Word, false, 2 * std::int64_t{WordAt(image.flash, at)}, true});
  }
}

void AddPointerFacts(const StoredWord& vptr, std::vector<AddressFact>& facts) {
  if (vptr.lowSite < 0) return;
  facts.push_back({vptr.lowSite, AddressKind::Ram, AddressPart::Low, false, vptr.value, true});
  facts.push_back({vptr.highSite, AddressKind::Ram, AddressPart::High, false, vptr.value, true});
}

}  // namespace

std::vector<AddressFact> StoredVtableFacts(const StoredWord& stored, const VtableImage& image) {
  const std::vector<std::int64_t> slots = Slots(image, stored.value, -1);
  if (slots.empty()) return {};
  std::vector<AddressFact> facts;
  AddPointerFacts(stored, facts);
  AddSlotFacts(image, slots, facts);
  return facts;
}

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
  AddPointerFacts(*vptr, facts);
  AddSlotFacts(image, Slots(image, vtable, entry), facts);
  return facts;
}

}  // namespace vorlix::analysis
