#include "analysis/analysis_definitions.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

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

// What the user's lists already say.
struct UserFacts {
  std::set<std::int64_t> blockBytesStart;  // first bytes of the user's blocks
  std::vector<std::pair<std::int64_t, std::int64_t>> blocks;
  std::set<std::int32_t> quickWords;
  std::set<std::int64_t> labelled;  // code byte addresses a label names
  std::set<std::string> names;      // label names, as typed

  bool Overlaps(std::int64_t first, std::int64_t last) const {
    for (const auto& [f, l] : blocks) {
      if (first <= l && f <= last) return true;
    }
    return false;
  }
};

UserFacts ReadUserFacts(const DefinitionSet& lists) {
  UserFacts u;
  for (const std::string& entry : lists.CBlocksList) {
    if (entry.empty() || entry.front() == '/') continue;
    if (const auto bytes = ParseConstBlock(entry)) u.blocks.emplace_back(bytes->first, bytes->second);
  }
  std::sort(u.blocks.begin(), u.blocks.end());
  for (const std::string& entry : lists.QuickDWsList) {
    const std::int32_t w = ParseNumber(entry, -1);
    if (w != -1) u.quickWords.insert(w);
  }
  for (const std::string& entry : lists.LabelsList) {
    if (entry.empty() || entry.front() == '/') continue;
    u.names.insert(std::string(Field1(entry)));
    const std::string_view was = RestAfterField1(entry);
    if (was.empty()) continue;
    const char kind = static_cast<char>(was.front() & ~0x20);
    if (kind != 'L' && kind != 'C') continue;
    const std::int32_t a = LabelAddress(was, -1);
    if (a >= 0) u.labelled.insert(a);
  }
  return u;
}

std::string ReferenceNote(const std::vector<std::int64_t>& from, std::string_view verb, int digits) {
  std::string text(verb);
  text += " from ";
  const int shown = std::min<int>(kReferencesShown, static_cast<int>(from.size()));
  for (int i = 0; i < shown; ++i) {
    if (i > 0) text += ", ";
    text += 'L';
    AppendHex(text, from[static_cast<std::size_t>(i)] / 2, digits);
  }
  if (static_cast<int>(from.size()) > shown) {
    text += " and ";
    text += std::to_string(from.size() - static_cast<std::size_t>(shown));
    text += " more";
  }
  return text;
}

}  // namespace

std::vector<std::pair<std::int64_t, std::string>> AddAnalysisDefinitions(DefinitionSet& lists,
                                                                         const AnalysisResult& result,
                                                                         std::int32_t imageEnd) {
  const int digits = imageEnd > 0xFFFF ? 6 : 4;
  const UserFacts user = ReadUserFacts(lists);
  // The analysis' own names differ from each other (a kind's prefix and an
  // address): only the user's names, and the numbered ones made here, can
  // be taken.
  std::set<std::string> names = user.names;
  auto claim = [&](std::string name) -> std::string {
    if (names.count(name) == 0) return name;
    for (int n = 2;; ++n) {
      std::string numbered = name + "_" + std::to_string(n);
      if (names.insert(numbered).second) return numbered;
    }
  };

  for (const DataBlock& b : result.blocks) {
    if (user.Overlaps(b.first, b.last)) continue;
    std::string entry = FormatAddress(static_cast<std::int32_t>(b.first));
    entry += ',';
    entry += FormatAddress(static_cast<std::int32_t>(b.last));
    entry += ',';
    entry += KindTitle(b.kind);
    lists.CBlocksList.push_back(std::move(entry));
    if (user.labelled.count(b.first) != 0) continue;
    std::string label = BlockPrefix(b.kind);
    AppendHex(label, b.first, digits);
    label = claim(label);
    label += ",C";
    AppendHex(label, b.first, digits);
    lists.LabelsList.push_back(std::move(label));
  }
  for (const std::int64_t q : result.quickWords) {
    const std::int32_t word = static_cast<std::int32_t>(q / 2);
    if (user.quickWords.count(word) != 0 || user.Overlaps(q, q + 1)) continue;
    lists.QuickDWsList.push_back(FormatAddress(word));
  }

  // Code entries found by the analysis: called functions, the targets of
  // code pointers and of jump tables.
  for (const CodeEntry& e : result.entries) {
    if (e.kind == EntryKind::Root) continue;
    lists.CodeEntries.push_back(e.address);
    if (user.labelled.count(e.address) != 0) continue;
    std::string label = e.kind == EntryKind::Case ? "case_" : "fn_";
    AppendHex(label, e.address / 2, digits);
    label = claim(label);
    label += ",L";
    AppendHex(label, e.address / 2, digits);
    lists.LabelsList.push_back(std::move(label));
  }

  std::vector<std::pair<std::int64_t, std::string>> notes;
  for (const CodeEntry& e : result.entries) {
    if (e.doubtful) notes.emplace_back(e.address, "doubtful code: a path from here meets a word that is no instruction");
  }
  // Who calls and jumps to each code entry and each jump target.
  std::vector<std::pair<std::int64_t, std::string>> references;
  const std::vector<Reference>& refs = result.references;
  for (std::size_t i = 0; i < refs.size();) {
    std::size_t j = i;
    std::vector<std::int64_t> calls, jumps;
    for (; j < refs.size() && refs[j].to == refs[i].to; ++j) {
      (refs[j].kind == ReferenceKind::Call ? calls : jumps).push_back(refs[j].from);
    }
    if (!calls.empty()) references.emplace_back(refs[i].to, ReferenceNote(calls, "called", digits));
    if (!jumps.empty()) references.emplace_back(refs[i].to, ReferenceNote(jumps, "jumped", digits));
    i = j;
  }
  std::vector<std::pair<std::int64_t, std::string>>& all = lists.CodeNotes;
  all.insert(all.end(), std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::sort(lists.CodeEntries.begin(), lists.CodeEntries.end());
  lists.CodeEntries.erase(std::unique(lists.CodeEntries.begin(), lists.CodeEntries.end()), lists.CodeEntries.end());
  return references;
}

}  // namespace vorlix::analysis
