#include "analysis/analysis_definitions.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "common/large_memory.h"
#include "definitions/run_definitions.h"
#include "engine/text_format.h"

namespace vorlix::analysis {

namespace {

std::string BlockPrefix(BlockKind kind) {
  switch (kind) {
    case BlockKind::String: return "str_";
    case BlockKind::Table: return "tab_";
    case BlockKind::CodePointers: return "ptrs_";
    case BlockKind::Erased: return "erased_";
    case BlockKind::DataInitialiser: return "data_init_";
  }
  return "tab_";
}

// What the user's definitions already say.
struct UserFacts {
  std::vector<std::pair<std::int64_t, std::int64_t>> blocks;  // by first byte
  std::vector<std::int32_t> quickWords;  // ascending
  std::vector<std::int64_t> labelled;    // code byte addresses a label names, ascending
  std::vector<std::string_view> names;   // label names, as typed, ascending (the definitions' own text)

  // The highest last byte among blocks[0..i], for each i.
  std::vector<std::int64_t> lastUpTo;

  bool Overlaps(std::int64_t first, std::int64_t last) const {
    // Of the blocks that begin at or before `last`, one reaches `first`.
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), last,
                                        [](std::int64_t v, const std::pair<std::int64_t, std::int64_t>& b) {
                                          return v < b.first;
                                        });
    if (after == blocks.begin()) return false;
    return lastUpTo[static_cast<std::size_t>(after - blocks.begin()) - 1] >= first;
  }
  bool Labelled(std::int64_t address) const { return std::binary_search(labelled.begin(), labelled.end(), address); }
  bool QuickWord(std::int32_t word) const { return std::binary_search(quickWords.begin(), quickWords.end(), word); }
  bool Named(std::string_view name) const { return std::binary_search(names.begin(), names.end(), name); }
};

// The bytes a block entry speaks of: those it covers, or, where its end
// does not read past its start, the byte its title stands at.
std::optional<std::pair<std::int64_t, std::int64_t>> BlockBytes(const BlockDefinition& block) {
  if (block.marks) return std::make_pair(std::int64_t{block.first}, std::int64_t{block.last});
  if (block.listed && block.titleAt >= 0) return std::make_pair(std::int64_t{block.titleAt}, std::int64_t{block.titleAt});
  return std::nullopt;
}

UserFacts ReadUserFacts(const RunDefinitions& definitions) {
  UserFacts u;
  for (const BlockDefinition& block : definitions.blocks) {
    if (const auto bytes = BlockBytes(block)) u.blocks.push_back(*bytes);
  }
  std::sort(u.blocks.begin(), u.blocks.end());
  for (const auto& block : u.blocks) {
    u.lastUpTo.push_back(u.lastUpTo.empty() ? block.second : std::max(u.lastUpTo.back(), block.second));
  }
  u.quickWords = definitions.quickWords;
  std::sort(u.quickWords.begin(), u.quickWords.end());
  for (const LabelDefinition& label : definitions.labels) {
    u.names.push_back(label.name);
    if (label.markAt >= 0) u.labelled.push_back(label.markAt);
  }
  std::sort(u.labelled.begin(), u.labelled.end());
  std::sort(u.names.begin(), u.names.end());
  return u;
}

// A constant block entry "first,last,title" as ReadDefinitions reads it,
// made in place.
void AddBlock(LargeVector<BlockDefinition>& blocks, std::int64_t first, std::int64_t last, BlockKind kind) {
  BlockDefinition& block = blocks.emplace_back();
  block.marks = first < last;
  if (block.marks) {
    block.first = static_cast<std::int32_t>(first);
    block.last = static_cast<std::int32_t>(last);
  }
  block.titleAt = static_cast<std::int32_t>(first);
  block.title = KindTitle(kind);
  // Listed with its own addresses and title (AppendListedFields).
  block.listed = last > 0;
}

// A label entry "name,Lxxxx" or "name,Cxxxx" as ReadDefinitions reads it,
// made in place.
void AddLabel(LargeVector<LabelDefinition>& labels, std::string name, char kind, std::int64_t number, int digits) {
  LabelDefinition& label = labels.emplace_back();
  label.name = std::move(name);
  label.was = kind;
  AppendHex(label.was, number, digits);
  label.kind = kind;
  label.number = static_cast<std::int32_t>(number);
  label.markAt = static_cast<std::int32_t>(kind == 'L' ? 2 * number : number);
}

}  // namespace

AnalysisEntries EntriesFor(const RunDefinitions& definitions, const AnalysisResult& result, std::int32_t imageEnd,
                           std::size_t blockRoom, std::size_t labelRoom) {
  AnalysisEntries out;
  out.blockRoom = blockRoom;
  out.labelRoom = labelRoom;
  const int digits = imageEnd > 0xFFFF ? 6 : 4;
  const UserFacts user = ReadUserFacts(definitions);
  // The analysis' own names differ from each other (a kind's prefix and an
  // address): only the user's names, and the numbered ones made here, can
  // be taken.
  std::set<std::string, std::less<>> numbered;
  auto taken = [&](std::string_view name) { return user.Named(name) || numbered.count(name) != 0; };
  auto claim = [&](std::string name) -> std::string {
    if (!taken(name)) return name;
    for (int n = 2;; ++n) {
      std::string next = name + "_" + std::to_string(n);
      if (!taken(next)) {
        numbered.insert(next);
        return next;
      }
    }
  };

  out.blocks.reserve(blockRoom + result.blocks.size());
  out.blocks.resize(blockRoom);
  out.labels.reserve(labelRoom + result.blocks.size() + result.entries.size());
  out.labels.resize(labelRoom);
  out.codeEntries.reserve(result.entries.size());
  for (const DataBlock& b : result.blocks) {
    if (user.Overlaps(b.first, b.last)) continue;
    AddBlock(out.blocks, b.first, b.last, b.kind);
    if (user.Labelled(b.first)) continue;
    std::string name = BlockPrefix(b.kind);
    AppendHex(name, b.first, digits);
    AddLabel(out.labels, claim(std::move(name)), 'C', b.first, digits);
  }
  for (const std::int64_t q : result.quickWords) {
    const std::int32_t word = static_cast<std::int32_t>(q / 2);
    if (user.QuickWord(word) || user.Overlaps(q, q + 1)) continue;
    out.quickWords.push_back(word);
  }

  // Code entries found by the analysis: called functions, the targets of
  // code pointers and of jump tables.
  for (const CodeEntry& e : result.entries) {
    if (e.kind == EntryKind::Root) continue;
    out.codeEntries.push_back(e.address);
    if (user.Labelled(e.address)) continue;
    std::string name = e.kind == EntryKind::Case ? "case_" : "fn_";
    AppendHex(name, e.address / 2, digits);
    AddLabel(out.labels, claim(std::move(name)), 'L', e.address / 2, digits);
  }

  for (const CodeEntry& e : result.entries) {
    if (e.doubtful) out.codeNotes.emplace_back(e.address, "doubtful code: a path from here meets a word that is no instruction");
  }
  return out;
}

LargeVector<CodeReference> CodeReferencesOf(const AnalysisResult& result) {
  LargeVector<CodeReference> references;
  references.reserve(result.references.size());
  for (const Reference& r : result.references) {
    references.push_back({r.to, r.from, r.kind == ReferenceKind::Call});
  }
  return references;
}

namespace {

template <typename Notes, typename Entries>
void JoinCodeEntriesAndNotes(const AnalysisEntries& entries, Notes& notes, Entries& codeEntries) {
  // The new ones come ascending: they join notes in order by a merge, or
  // need nothing where they follow them (a run without notes of its own).
  const auto before = static_cast<std::ptrdiff_t>(notes.size());
  notes.insert(notes.end(), entries.codeNotes.begin(), entries.codeNotes.end());
  const auto byAddress = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(notes.begin(), notes.end(), byAddress)) {
    if (std::is_sorted(notes.begin(), notes.begin() + before, byAddress)) {
      std::inplace_merge(notes.begin(), notes.begin() + before, notes.end(), byAddress);
    } else {
      std::stable_sort(notes.begin(), notes.end(), byAddress);
    }
  }
  codeEntries.insert(codeEntries.end(), entries.codeEntries.begin(), entries.codeEntries.end());
  if (!std::is_sorted(codeEntries.begin(), codeEntries.end())) std::sort(codeEntries.begin(), codeEntries.end());
  codeEntries.erase(std::unique(codeEntries.begin(), codeEntries.end()), codeEntries.end());
}

}  // namespace

void AddEntriesToLists(const AnalysisEntries& entries, DefinitionLists& lists) {
  lists.CBlocksList.reserve(lists.CBlocksList.size() + entries.blocks.size() - entries.blockRoom);
  for (std::size_t i = entries.blockRoom; i < entries.blocks.size(); ++i) {
    const BlockDefinition& b = entries.blocks[i];
    std::string entry = FormatAddress(b.titleAt);
    entry += ',';
    entry += FormatAddress(b.marks ? b.last : b.titleAt);
    entry += ',';
    entry += b.title;
    lists.CBlocksList.push_back(std::move(entry));
  }
  lists.LabelsList.reserve(lists.LabelsList.size() + entries.labels.size() - entries.labelRoom);
  for (std::size_t i = entries.labelRoom; i < entries.labels.size(); ++i) {
    lists.LabelsList.push_back(entries.labels[i].name + "," + entries.labels[i].was);
  }
  for (const std::int32_t word : entries.quickWords) lists.QuickDWsList.push_back(FormatAddress(word));
  JoinCodeEntriesAndNotes(entries, lists.CodeNotes, lists.CodeEntries);
}

void AddEntriesToDefinitions(AnalysisEntries entries, RunDefinitions& definitions) {
  // The run's own go into the places left for them, or before the new ones.
  auto join = [](auto& own, auto& added, std::size_t room) {
    if (room == own.size()) {
      std::move(own.begin(), own.end(), added.begin());
    } else {
      added.erase(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(room));
      added.insert(added.begin(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    own = std::move(added);
  };
  join(definitions.blocks, entries.blocks, entries.blockRoom);
  join(definitions.labels, entries.labels, entries.labelRoom);
  definitions.quickWords.insert(definitions.quickWords.end(), entries.quickWords.begin(), entries.quickWords.end());
  JoinCodeEntriesAndNotes(entries, definitions.codeNotes, definitions.codeEntries);
}

void AddAnalysisDefinitions(DefinitionLists& lists, const AnalysisResult& result, std::int32_t imageEnd) {
  AddEntriesToLists(EntriesFor(ReadDefinitions(lists), result, imageEnd), lists);
}

void AddUserData(const RunDefinitions& definitions, std::int32_t imageEnd, AnalysisInput& input) {
  for (const BlockDefinition& block : definitions.blocks) {
    // As the listing marks a block: the bytes of the image only.
    if (!block.marks) continue;
    const std::int64_t first = std::max<std::int64_t>(block.first, 0);
    const std::int64_t last = std::min<std::int64_t>(block.last, std::int64_t{imageEnd} - 1);
    if (first <= last) input.userBlocks.push_back({first, last});
  }
  for (const std::int32_t word : definitions.quickWords) {
    if (word >= 0) input.userWords.push_back(2 * std::int64_t{word});
  }
}

}  // namespace vorlix::analysis
