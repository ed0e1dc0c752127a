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
std::vector<std::string> AddInputDefinitions(DefinitionSet& lists, const InputFacts& facts,
                                             std::uint32_t imageStart, std::uint32_t imageEnd, bool withSymbols);

// Writes the seven definition files of `lists` beside `inputPath` (its name
// plus ".vrlx_cbl" and so on). Throws FileError; a file written before the
// failure stays written.
void WriteDefinitionFiles(const DefinitionSet& lists, const std::string& inputPath);

// Takes into `lists` what the definition files beside `inputPath` hold and
// `lists` lacks, so that writing `lists` there loses none of the user's
// work: every entry of a sorted list (constant blocks, quick data words,
// labels), the user's name at a position of a positional list where
// `lists` has the default, the header when `lists` has none, and the MCU
// head when `lists` names no MCU. Files that do not exist add nothing. The
// sorted lists come out sorted.
// Throws FileError when a file cannot be read.
void KeepExistingEntries(DefinitionSet& lists, const std::string& inputPath);

}  // namespace vorlix
