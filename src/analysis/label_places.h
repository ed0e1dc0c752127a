#pragma once

// Where a label can stand: the start of an instruction, or data. An
// address that lands inside an instruction (the second word of a jmp,
// call, lds or sts) names no place a listing can define a label at, so an
// expression there would not assemble; such a finding stays a number,
// marked as unsure.

#include <vector>

#include "analysis/address_finder.h"
#include "definitions/address_facts.h"

namespace vorlix::analysis {

// Marks unsure every code or flash address in `facts` whose target is a
// code byte that begins no instruction (instructions counted from the
// start of each run of code, as the listing prints them).
void UnsureInsideInstructions(const AddressSearch& search, std::vector<AddressFact>& facts);

}  // namespace vorlix::analysis
