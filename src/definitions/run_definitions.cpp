#include "definitions/run_definitions.h"

namespace vorlix {

std::string_view Field1(std::string_view entry) {
  if (IsDisabledEntry(entry)) return {};
  const std::size_t comma = entry.find(',');
  return comma == std::string_view::npos ? std::string_view() : entry.substr(0, comma);
}

std::string_view RestAfterField1(std::string_view entry) {
  if (IsDisabledEntry(entry)) return {};
  const std::size_t comma = entry.find(',');
  return comma == std::string_view::npos ? entry : entry.substr(comma + 1);
}

std::string_view Field2(std::string_view entry) {
  if (IsDisabledEntry(entry)) return {};
  const std::size_t first = entry.find(',');
  if (first == std::string_view::npos) return {};
  const std::size_t second = entry.find(',', first + 1);
  if (second == std::string_view::npos) return {};
  return entry.substr(first + 1, second - first - 1);
}

std::string_view RestAfterField2(std::string_view entry) {
  if (IsDisabledEntry(entry)) return {};
  const std::size_t first = entry.find(',');
  if (first == std::string_view::npos) return {};
  const std::size_t second = entry.find(',', first + 1);
  return second == std::string_view::npos ? std::string_view() : entry.substr(second + 1);
}

std::string_view BlockTitle(std::string_view entry) {
  const std::size_t first = entry.find(',');
  if (first == std::string_view::npos) return {};
  const std::size_t second = entry.find(',', first + 1);
  return entry.substr((second == std::string_view::npos ? first : second) + 1);
}

std::optional<std::pair<std::int32_t, std::int32_t>> ParseConstBlock(std::string_view entry) {
  if (entry.empty()) return std::nullopt;
  if (entry.front() == '#') {
    const std::size_t comma = entry.find(',');
    entry = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
  }
  const std::size_t first = entry.find(',');
  if (first == std::string_view::npos) return std::nullopt;
  const std::int32_t start = ParseNumber(entry.substr(0, first), -1);
  if (start < 0) return std::nullopt;
  entry.remove_prefix(first + 1);
  const std::size_t second = entry.find(',');
  if (second == std::string_view::npos) return std::nullopt;
  const std::int32_t end = ParseNumber(entry.substr(0, second), -1);
  if (end == -1) return std::nullopt;
  return std::make_pair(start, end);
}

std::vector<std::string> UserNames(const EntryList& list) {
  std::vector<std::string> names(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& entry = list[i];
    if (entry.size() >= 2 && !IsDisabledEntry(entry)) names[i] = entry;
  }
  return names;
}

void AppendListedFields(std::string& out, const BlockDefinition& block) {
  if (!block.listedFields.empty()) {
    out += block.listedFields;
    return;
  }
  AppendAddress(out, block.titleAt);
  out += "..";
  AppendAddress(out, block.marks ? block.last : block.titleAt);
  out += " ;";
  out += block.title;
}

RunDefinitions ReadDefinitions(const DefinitionLists& lists) {
  RunDefinitions d;
  for (const std::string& entry : lists.CBlocksList) {
    BlockDefinition block;
    if (const auto bytes = ParseConstBlock(entry); bytes && bytes->first < bytes->second) {
      block.marks = true;
      block.first = bytes->first;
      block.last = bytes->second;
    }
    block.titleAt = ParseNumber(Field1(entry), -1);
    block.title = BlockTitle(entry);
    if (ParseNumber(Field2(entry), -1) > 0) {
      block.listed = true;
      block.listedFields = Field1(entry);
      block.listedFields += "..";
      block.listedFields += Field2(entry);
      block.listedFields += " ;";
      block.listedFields += RestAfterField2(entry);
    }
    d.blocks.push_back(std::move(block));
  }
  for (const std::string& entry : lists.QuickDWsList) {
    const std::int32_t word = ParseNumber(entry, -1);
    if (word != -1) d.quickWords.push_back(word);
  }
  std::string number;
  for (const std::string& entry : lists.LabelsList) {
    if (entry.empty() || IsDisabledEntry(entry)) continue;
    LabelDefinition label;
    label.name = Field1(entry);
    label.was = RestAfterField1(entry);
    const std::string_view was = label.was;
    const char first = was.empty() ? '\0' : was.front();
    if (first == 'L' || first == 'l' || first == 'C' || first == 'c') label.markAt = LabelAddress(was, -1);
    if (was.size() > 2 && (first == 'L' || first == 'C' || first == 'D')) {
      number.assign(was);
      number.front() = '$';
      const std::int32_t value = ParseNumber(number, -1);
      if (value >= 0) {
        label.kind = first;
        label.number = value;
      }
    }
    d.labels.push_back(std::move(label));
  }
  d.ioNames = UserNames(lists.IORegsList);
  d.constNames = UserNames(lists.KonstsList);
  d.offsetNames = UserNames(lists.OffsetsList);
  d.ioBitNames = UserNames(lists.IOBitsList);
  d.lowMemNames = UserNames(lists.LowMemNamesList);
  d.codeNotes = lists.CodeNotes;
  d.codeEntries.assign(lists.CodeEntries.begin(), lists.CodeEntries.end());
  d.header = lists.HeaderList;
  for (std::size_t k = 0; k < 3 && k < lists.MCUList.size(); ++k) d.mcuLines.push_back(lists.MCUList[k]);
  d.flashSize = FlashSizeBytes(lists.MCUList);
  d.sramStart = SramStartValue(lists.MCUList);
  d.ioDataOffset = lists.IoDataOffset;
  return d;
}

}  // namespace vorlix
