#pragma once

// What an input states about its program, as definition entries: a code
// label for every function, a constant block with a title and a label for
// every object in flash, a data label for every object in RAM, and a label
// at the entry address. They join the user's lists for one run; the user's
// entries win wherever both speak of the same address or name.

#include <string>
#include <vector>

#include "definitions/definition_lists.h"
#include "input/input_contents.h"

namespace vorlix {

// The name the entry label gets when nothing else names that address.
inline constexpr std::string_view kEntryLabelName = "entry";
// The label of the vector table of an image that does not start at 0.
inline constexpr std::string_view kVectorTableLabelName = "__vectors";

// Adds the input's entries to `lists` (the user's committed lists, copied
// for the run) and sorts the sorted lists again: the symbols' when
// `withSymbols`, and the entry's label. Only addresses inside the image
// [imageStart, imageEnd) get code labels and blocks; the entry gets a label
// when it lies in the image and is not its first byte; with the symbols, the
// vector table of an image that does not start at 0 gets the label
// __vectors, which places the MCU's vector names. Names become labels
// that every dialect takes: letters, digits and "_", no leading digit, no
// name of a register or of a default label, at most 256 characters, each
// name used once (letter case aside). The user's label entries follow the
// same rule: one whose name breaks it, or whose name an earlier entry uses
// for another address, is renamed for the run; the result holds a warning
// for each.
std::vector<std::string> AddInputDefinitions(DefinitionLists& lists, const InputFacts& facts,
                                             std::uint32_t imageStart, std::uint32_t imageEnd, bool withSymbols);

}  // namespace vorlix
