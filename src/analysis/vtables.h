#pragma once

// C++ objects called through their vtables: a function that reads the
// object's vtable pointer at `outer` bytes into the object, then the code
// address at `inner` bytes into the vtable, and calls it (avr-g++'s
// virtual call), called with the object's RAM address. The object's
// vtable pointer is what its constructor stored there (or what the RAM
// initialiser sets up), the vtable a copy of the RAM initialiser: its word
// at `inner` is a code address.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "definitions/address_facts.h"

namespace vorlix::analysis {

struct VirtualCall {
  std::int64_t object = 0;  // RAM address of the object
  int outer = 0;            // the vtable pointer's place in the object
  int inner = 0;            // the code address's place in the vtable
};

// A pair of immediates that code stored to a RAM address (-1 sites: the
// RAM initialiser set the word up instead).
struct StoredWord {
  std::int32_t lowSite = -1, highSite = -1;
  std::int64_t value = 0;
};

// Where the RAM initialiser's copy of a data address stands in flash, and
// whether that flash word is a code address.
struct VtableImage {
  const std::uint8_t* flash = nullptr;
  std::int64_t initFlash = -1, initRam = -1, initBytes = 0;  // the initialiser: flash start, RAM start, length
  std::int64_t ramStart = 0, ramEnd = 0;
  std::function<bool(std::int64_t)> isCode;
  // Whether a flash address is where a function begins (a code entry, or
  // code after a return or a jump): what the slots of a vtable name.
  std::function<bool(std::int64_t)> isFunction;
};

// The facts a virtual call shows: the vtable pointer's immediates (where
// code stored them) as a RAM address, and the vtable's slots as code
// addresses (the slot called among them; only that one where the vtable's
// extent is not plain).
std::vector<AddressFact> VirtualCallFacts(const VirtualCall& call,
                                          const std::function<std::optional<StoredWord>(std::int64_t)>& storedAt,
                                          const VtableImage& image);

// The facts of a pair of immediates that a constructor stores into its
// object: where it names the slots of a vtable in the RAM initialiser
// (after the two zero words avr-g++ puts before them), the pair is that
// RAM address and each slot a code address. None otherwise.
std::vector<AddressFact> StoredVtableFacts(const StoredWord& stored, const VtableImage& image);

}  // namespace vorlix::analysis
