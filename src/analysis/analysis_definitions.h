#pragma once

// The analysis' findings as entries of the definition lists, the same lists
// the user edits: constant blocks with their kind as title, a "C" label at
// each block's start, an "L" label at each code entry the analysis found,
// quick data words, and comments naming who calls or jumps to each label.
// The user's own entries always win: nothing here replaces or removes one,
// and nothing is added where the user already said something of that
// address.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "definitions/definition_lists.h"

namespace vorlix::analysis {

// References shown per comment line; the rest are counted.
inline constexpr int kReferencesShown = 4;

// The entries are appended: the sorted lists need sorting before they are
// saved. The answer: the comments for the label lines ("called from L0123,
// L0456", "jumped from ..."), ascending by address; they belong to the run,
// not to the lists.
std::vector<std::pair<std::int64_t, std::string>> AddAnalysisDefinitions(DefinitionSet& lists,
                                                                         const AnalysisResult& result,
                                                                         std::int32_t imageEnd);

}  // namespace vorlix::analysis
