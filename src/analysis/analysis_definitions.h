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
#include "definitions/run_definitions.h"

namespace vorlix::analysis {

// What an analysis adds to the lists of a run, in the order it is added:
// the entries the lists would gain, already read as a run reads them.
struct AnalysisEntries {
  // Read as ReadDefinitions reads the entries the lists gain. Each vector
  // begins with places left free for the run's own (see EntriesFor).
  std::size_t blockRoom = 0;
  std::size_t labelRoom = 0;
  LargeVector<BlockDefinition> blocks;
  LargeVector<LabelDefinition> labels;
  std::vector<std::int32_t> quickWords;  // word addresses
  LargeVector<std::int64_t> codeEntries;  // byte addresses
  // Comment lines before code (doubtful code), ascending by address.
  std::vector<std::pair<std::int64_t, std::string>> codeNotes;
};

// Who calls and jumps to each code entry and jump target, as the label
// lines of a run name them. They belong to the run, not to the lists.
LargeVector<CodeReference> CodeReferencesOf(const AnalysisResult& result);

// The entries an analysis result adds to the definitions of a run: nothing
// where the definitions already say something of that address or name.
// `room`: the blocks and labels a run has already (AddEntriesToDefinitions
// puts them before these).
AnalysisEntries EntriesFor(const RunDefinitions& definitions, const AnalysisResult& result, std::int32_t imageEnd,
                           std::size_t blockRoom = 0, std::size_t labelRoom = 0);

// The entries as text, appended to the lists they belong to (the sorted
// lists need sorting before they are saved); code entries and notes join
// theirs in order.
void AddEntriesToLists(const AnalysisEntries& entries, DefinitionLists& lists);

// The entries as a run reads them, added to definitions read from the same
// lists: the same as reading the lists after AddEntriesToLists.
void AddEntriesToDefinitions(AnalysisEntries entries, RunDefinitions& definitions);

// EntriesFor the lists as read, and AddEntriesToLists, in one.
void AddAnalysisDefinitions(DefinitionLists& lists, const AnalysisResult& result, std::int32_t imageEnd);

// What the definitions say is data (their blocks, clipped to the image
// [0, imageEnd), and their quick words), for the analysis to leave alone.
void AddUserData(const RunDefinitions& definitions, std::int32_t imageEnd, AnalysisInput& input);

}  // namespace vorlix::analysis
