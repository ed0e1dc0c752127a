#include "manager/definition_edits.h"

#include <algorithm>

#include "definitions/run_definitions.h"

namespace vorlix {

namespace {

bool Enabled(std::string_view entry) { return !entry.empty() && entry[0] != '/'; }

void InsertSorted(EntryList& list, std::string entry) {
  list.insert(std::upper_bound(list.begin(), list.end(), entry,
                               [](const std::string& a, const std::string& b) { return EntryLess(a, b); }),
              std::move(entry));
}

// Begin and end of a block entry (a "#" entry's leading field skipped).
std::pair<std::int32_t, std::int32_t> BlockBounds(std::string_view entry) {
  if (!entry.empty() && entry[0] == '#') entry.remove_prefix(std::min(entry.size(), entry.find(',') + 1));
  return {ParseNumber(Field1(entry), -1), ParseNumber(Field2(entry), -1)};
}

}  // namespace

bool DefinitionEdits::Change(ListKind kind, EntryList entries) {
  const EntryList& now = lists_.Working(kind);
  if (entries == now) return false;
  done_.push_back({kind, now, entries, lists_.Modified(kind)});
  undone_.clear();
  Put(kind, entries, true);
  return true;
}

bool DefinitionEdits::Undo() {
  if (done_.empty()) return false;
  Edit edit = std::move(done_.back());
  done_.pop_back();
  Put(edit.kind, edit.before, edit.modifiedBefore);
  undone_.push_back(std::move(edit));
  return true;
}

bool DefinitionEdits::Redo() {
  if (undone_.empty()) return false;
  Edit edit = std::move(undone_.back());
  undone_.pop_back();
  Put(edit.kind, edit.after, true);
  done_.push_back(std::move(edit));
  return true;
}

void DefinitionEdits::Put(ListKind kind, const EntryList& entries, bool modified) {
  lists_.Working(kind) = entries;
  lists_.Store(kind);
  lists_.SetModified(kind, modified);
  if (lists_.ShowRequested) lists_.ShowRequested(kind);
}

EntryList WithUserLabel(const EntryList& labels, std::string_view defaultLabel, std::string_view name) {
  EntryList result = labels;
  std::string entry = std::string(name) + "," + std::string(defaultLabel);
  const auto same = std::find_if(result.begin(), result.end(), [&](const std::string& e) {
    return Enabled(e) && RestAfterField1(e) == defaultLabel;
  });
  if (same != result.end()) result.erase(same);
  InsertSorted(result, std::move(entry));
  return result;
}

EntryList WithConstBlock(const EntryList& blocks, std::int32_t begin, std::int32_t end, std::string_view title) {
  EntryList result = blocks;
  const auto same = std::find_if(result.begin(), result.end(),
                                 [&](const std::string& e) { return Enabled(e) && BlockBounds(e).first == begin; });
  if (same != result.end()) result.erase(same);
  std::string entry = FormatAddress(begin);
  entry += ',';
  AppendAddress(entry, end);
  entry += ',';
  entry += title;
  InsertSorted(result, std::move(entry));
  return result;
}

EntryList WithQuickWord(const EntryList& words, std::int32_t byteAddress) {
  EntryList result = words;
  const std::int32_t word = byteAddress / 2;
  const bool there = std::any_of(result.begin(), result.end(),
                                 [&](const std::string& e) { return Enabled(e) && ParseNumber(e, -1) == word; });
  if (!there) InsertSorted(result, FormatAddress(word));
  return result;
}

int BlockHolding(const EntryList& blocks, std::int32_t byteAddress) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!Enabled(blocks[i])) continue;
    const auto [begin, end] = BlockBounds(blocks[i]);
    if (begin >= 0 && end >= begin && byteAddress >= begin && byteAddress <= end) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace vorlix
