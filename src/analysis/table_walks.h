#pragma once

// The tables of code addresses that start-up code walks with a pointer:
// the constructors of static objects (.ctors), which __do_global_ctors
// calls one after another from the table's end down to its start, and the
// destructors (.dtors), walked upwards. The pointer is a word address; a
// routine doubles it, reads the entry with lpm (elpm) and jumps there.

#include <cstdint>
#include <functional>
#include <vector>

#include "definitions/address_facts.h"

namespace vorlix::analysis {

struct TableWalk {
  std::int64_t first = 0;   // word address the pointer starts at
  std::int64_t entry = 0;   // word address of an entry read on the way
  std::int64_t bound = -1;  // word address it is compared with, -1 unknown
};

// The table's entries as code words: every word between the start and the
// bound (or only the entry read, where the bound is unknown), each the word
// address of code (`isCode` of its byte address). None where one entry is
// no code address: then the walk is not what it seems.
std::vector<AddressFact> TableWalkEntries(const TableWalk& walk, const std::uint8_t* flash, std::int64_t imageStart,
                                          std::int64_t imageEnd, const std::function<bool(std::int64_t)>& isCode);

}  // namespace vorlix::analysis
