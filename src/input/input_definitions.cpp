#include "input/input_definitions.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/text_file.h"

namespace vorlix {

namespace {

bool Disabled(const std::string& entry) { return entry.empty() || entry.front() == '/'; }

std::string_view BeforeComma(std::string_view text) { return text.substr(0, text.find(',')); }

std::string_view AfterComma(std::string_view text) {
  const std::size_t comma = text.find(',');
  return comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Kind letter and at least four uppercase hex digits: "L0013", "D0100".
std::string LabelKey(char kind, std::uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%04X", kind, number);
  return text;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Names an assembler would read as something else: registers (r0..r31,
// X, Y, Z and their halves) and the listing's own default labels (a kind
// letter and four or six hex digits, five taken too; avra reads names
// without regard to case). A longer run of digits is no label of the
// listing: the largest flash has six-digit addresses.
bool Reserved(const std::string& name) {
  const std::string lower = Lower(name);
  if (lower == "x" || lower == "y" || lower == "z" || lower == "xl" || lower == "xh" || lower == "yl" ||
      lower == "yh" || lower == "zl" || lower == "zh") {
    return true;
  }
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'r' &&
      std::all_of(lower.begin() + 1, lower.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return true;
  }
  return name.size() >= 5 && name.size() <= 7 && (lower[0] == 'l' || lower[0] == 'c' || lower[0] == 'd') &&
         std::all_of(name.begin() + 1, name.end(), IsHexDigit);
}

// Longer names are cut to this length: avra refuses lines of some
// thousand characters, and a name stands on a line with an instruction
// and a comment.
constexpr std::size_t kLongestLabelName = 256;

// A symbol name as a label every dialect takes.
std::string LabelName(std::string_view symbol) {
  std::string body;
  for (const char c : symbol.substr(0, kLongestLabelName)) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    body += plain ? c : '_';
  }
  if (!body.empty() && !(body[0] >= '0' && body[0] <= '9') && !Reserved(body)) return body;
  std::string name(1, '_');
  name += body;
  return name;
}

// The name of an entry as a warning shows it: in quotes, a long one cut.
std::string Shown(std::string_view name) {
  constexpr std::size_t kShownAtMost = 40;
  std::string text = "\"";
  text += name.substr(0, kShownAtMost);
  if (name.size() <= kShownAtMost) return text += '"';
  text += "...\" (";
  text += std::to_string(name.size());
  return text += " characters)";
}

// What the rest of a label entry names, as the listing reads it: "C" and
// the byte address of a code label ("L0013" and "C0026" both give "C38"),
// "D" and the data address, or else the text itself.
std::string NamedPlace(const std::string& rest) {
  const char kind = rest.empty() ? '\0' : rest.front();
  if (rest.size() < 3 || (kind != 'L' && kind != 'C' && kind != 'D')) return rest;
  std::string number = rest;
  number.front() = '$';
  const std::int32_t value = ParseNumber(number, -1);
  if (value < 0) return rest;
  std::string place(1, kind == 'D' ? 'D' : 'C');
  return place += std::to_string(kind == 'L' ? std::int64_t{value} * 2 : value);
}

// The user's label names as labels every dialect takes, by the rule the
// input's names follow: an entry that names a place and whose name an
// assembler would refuse, or whose name an earlier entry gives another
// place, gets a name that is taken, and a warning that names the entry.
// Names in order, letter case aside.
bool LowerLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) < (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
  });
}

// The entries of a label list, by their names (letter case aside): the
// owners of the names made safe, held as indexes into the list.
struct ByEntryName {
  using is_transparent = void;
  const EntryList* labels;
  std::string_view Name(std::size_t i) const { return BeforeComma((*labels)[i]); }
  bool operator()(std::size_t a, std::size_t b) const { return LowerLess(Name(a), Name(b)); }
  bool operator()(std::size_t a, std::string_view b) const { return LowerLess(Name(a), b); }
  bool operator()(std::string_view a, std::size_t b) const { return LowerLess(a, Name(b)); }
};

// Whether the user's label names keep to the rule as they stand: every
// name that names a place is one every assembler takes, and names that are
// the same (letter case aside) name the same place. Holds one index per
// such entry, not a copy of the names: a label file may have millions.
bool UserNamesAreSafe(const EntryList& labels) {
  std::vector<std::size_t> naming;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string& entry = labels[i];
    if (Disabled(entry)) continue;
    const std::size_t comma = entry.find(',');
    const std::string rest = comma == std::string::npos ? entry : entry.substr(comma + 1);
    if (NamedPlace(rest) == rest) continue;  // names no place
    if (comma == std::string::npos) return false;
    const std::string_view name = BeforeComma(entry);
    if (LabelName(name) != name) return false;
    naming.push_back(i);
  }
  std::sort(naming.begin(), naming.end(), [&](std::size_t a, std::size_t b) {
    return LowerLess(BeforeComma(labels[a]), BeforeComma(labels[b]));
  });
  for (std::size_t k = 1; k < naming.size(); ++k) {
    const std::string_view a = BeforeComma(labels[naming[k - 1]]);
    const std::string_view b = BeforeComma(labels[naming[k]]);
    if (LowerLess(a, b)) continue;
    const std::string before(AfterComma(labels[naming[k - 1]]));
    if (NamedPlace(before) != NamedPlace(std::string(AfterComma(labels[naming[k]])))) return false;
  }
  return true;
}

std::vector<std::string> MakeUserNamesSafe(EntryList& labels) {
  std::vector<std::string> warnings;
  if (UserNamesAreSafe(labels)) return warnings;
  // Each entry done names its place with the name it keeps: the first
  // entry of a name (letter case aside) owns it.
  std::set<std::size_t, ByEntryName> owners(ByEntryName{&labels});
  bool changed = false;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    std::string& entry = labels[i];
    if (Disabled(entry)) continue;
    const bool hasName = entry.find(',') != std::string::npos;
    const std::string_view name = hasName ? BeforeComma(entry) : std::string_view();
    const std::string rest(hasName ? AfterComma(entry) : std::string_view(entry));
    const std::string what = NamedPlace(rest);
    if (what == rest) continue;  // names no place: the listing shows no such label
    const std::string base = name.empty() ? LabelName(rest) : LabelName(name);
    std::string safe = base;
    for (int n = 1;; ++n) {
      const auto owner = owners.find(std::string_view(safe));
      if (owner == owners.end() || NamedPlace(std::string(AfterComma(labels[*owner]))) == what) break;
      const std::string key = LabelName(rest);
      safe = base;
      if (key.front() != '_') safe += '_';
      safe += key;
      if (n > 1) (safe += '_') += std::to_string(n);
    }
    if (safe == name) {
      owners.insert(i);
      continue;
    }
    // Made to its size at once: a label file may have millions of them.
    const std::string parts[] = {"the label ", Shown(name), " of ", Shown(rest),
                                 LabelName(name) == name ? " names another address too (letter case aside): "
                                                         : " is no name every assembler takes: ",
                                 Shown(safe), " stands for it in this listing"};
    std::string& warning = warnings.emplace_back();
    std::size_t size = 0;
    for (const std::string& part : parts) size += part.size();
    warning.reserve(size);
    for (const std::string& part : parts) warning += part;
    entry = safe + "," + rest;
    owners.insert(i);
    changed = true;
  }
  if (changed) SortEntries(labels);
  return warnings;
}

// What the user's lists already say: the addresses their labels name, the
// names they use, and the byte ranges of their constant blocks. Sorted
// vectors: a label file may have millions of entries.
struct UserFacts {
  std::vector<std::int64_t> codeLabels;  // byte addresses, ascending
  std::vector<std::int64_t> dataLabels;
  std::vector<std::string> names;        // lower case, ascending
  std::vector<std::pair<std::int64_t, std::int64_t>> blocks;  // first, last byte; by first
  std::vector<std::int64_t> reach;    // reach[i]: the highest last byte of blocks[0..i]

  explicit UserFacts(const DefinitionLists& lists) {
    for (const std::string& entry : lists.LabelsList) {
      if (Disabled(entry)) continue;
      names.push_back(Lower(BeforeComma(entry)));
      const std::string_view label = AfterComma(entry);
      const std::int32_t address = LabelAddress(label, -1);
      if (address < 0) continue;
      (label.front() == 'D' || label.front() == 'd' ? dataLabels : codeLabels).push_back(address);
    }
    for (auto* sorted : {&codeLabels, &dataLabels}) std::sort(sorted->begin(), sorted->end());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& entry : lists.CBlocksList) {
      if (Disabled(entry)) continue;
      // An entry beginning with "#" carries one more leading field.
      const std::string_view fields = entry.front() == '#' ? AfterComma(entry) : std::string_view(entry);
      const std::int32_t first = ParseNumber(BeforeComma(fields), -1);
      const std::int32_t last = ParseNumber(BeforeComma(AfterComma(fields)), -1);
      if (first >= 0 && last >= first) blocks.emplace_back(first, last);
    }
    std::sort(blocks.begin(), blocks.end());
    reach.reserve(blocks.size());
    for (const auto& b : blocks) reach.push_back(reach.empty() ? b.second : std::max(reach.back(), b.second));
  }

  bool Labelled(char kind, std::int64_t address) const {
    const std::vector<std::int64_t>& labels = kind == 'D' ? dataLabels : codeLabels;
    return std::binary_search(labels.begin(), labels.end(), address);
  }
  bool Named(const std::string& lower) const { return std::binary_search(names.begin(), names.end(), lower); }

  // Whether a block covers a byte of [first, last]: of the blocks that
  // begin at or before `last`, the one that reaches furthest reaches
  // `first`.
  bool Overlaps(std::int64_t first, std::int64_t last) const {
    const auto begun = std::upper_bound(blocks.begin(), blocks.end(), last,
                                        [](std::int64_t at, const auto& b) { return at < b.first; });
    return begun != blocks.begin() && reach[static_cast<std::size_t>(begun - blocks.begin()) - 1] >= first;
  }
};

class EntryMaker {
 public:
  explicit EntryMaker(DefinitionLists& lists) : lists_(lists) {}

  // A label for a code byte address ('C' for a block start) or a data
  // address ('D'), unless that address has one already.
  void Label(std::string_view symbol, char kind, std::uint32_t address) {
    const bool data = kind == 'D';
    std::set<std::int64_t>& taken = data ? dataTaken_ : codeTaken_;
    if (User().Labelled(kind, address) || taken.count(address) != 0) return;
    std::string name = LabelName(symbol);
    const std::string key = LabelKey(kind, kind == 'L' ? address / 2 : address);
    // A name used before keeps its first address; later ones add theirs.
    if (Used(name)) name += "_" + key;
    if (Used(name)) return;
    names_.insert(Lower(name));
    taken.insert(address);
    lists_.LabelsList.push_back(name + "," + key);
  }

  // A constant block and the label of its start; neither where the user's
  // blocks or one made before cover a byte of it.
  void Block(std::string_view symbol, std::uint32_t first, std::uint32_t last) {
    if (User().Overlaps(first, last)) return;
    // The blocks made before do not overlap: only the last one that begins
    // at or before `last` can reach `first`.
    const auto after = blocks_.upper_bound(last);
    if (after != blocks_.begin() && std::prev(after)->second >= first) return;
    blocks_.emplace(first, last);
    lists_.CBlocksList.push_back(FormatAddress(static_cast<std::int32_t>(first)) + "," +
                                 FormatAddress(static_cast<std::int32_t>(last)) + "," + std::string(symbol));
    Label(symbol, 'C', first);
  }

 private:
  bool Used(const std::string& name) {
    const std::string lower = Lower(name);
    return User().Named(lower) || names_.count(lower) != 0;
  }
  // Read from the lists as they were before the first entry made here, and
  // only when one is: a run without symbols reads none of it.
  const UserFacts& User() {
    if (!user_) user_.emplace(lists_);
    return *user_;
  }

  DefinitionLists& lists_;
  std::optional<UserFacts> user_;
  std::set<std::string> names_;
  std::set<std::int64_t> codeTaken_;
  std::set<std::int64_t> dataTaken_;
  std::map<std::int64_t, std::int64_t> blocks_;  // first -> last byte
};

}  // namespace

std::vector<std::string> AddInputDefinitions(DefinitionLists& lists, const InputFacts& input, std::uint32_t start,
                                             std::uint32_t end, bool withSymbols) {
  const auto inImage = [&](std::uint32_t address) { return address >= start && address < end; };
  std::vector<std::string> warnings = MakeUserNamesSafe(lists.LabelsList);
  EntryMaker make(lists);
  const std::size_t blocksBefore = lists.CBlocksList.size();
  const std::size_t labelsBefore = lists.LabelsList.size();

  static const std::vector<InputSymbol> kNone;
  for (const InputSymbol& symbol : withSymbols ? input.symbols : kNone) {
    switch (symbol.kind) {
      case SymbolKind::Function:
        if (inImage(symbol.address) && symbol.address % 2 == 0) make.Label(symbol.name, 'L', symbol.address);
        break;
      case SymbolKind::FlashObject:
        if (symbol.size > 0 && inImage(symbol.address) && symbol.size <= end - symbol.address) {
          make.Block(symbol.name, symbol.address, symbol.address + symbol.size - 1);
        }
        break;
      case SymbolKind::RamObject:
        make.Label(symbol.name, 'D', symbol.address);
        break;
    }
  }
  if (input.entry && inImage(*input.entry) && *input.entry != start && *input.entry % 2 == 0) {
    make.Label(kEntryLabelName, 'L', *input.entry);
  }
  // Where the vector table of an image that does not start at 0 stands,
  // as a label that places it for the MCU's names (and for a later run of
  // the same program in a form that does not say so).
  if (withSymbols && start != 0 && input.vectorTable && inImage(*input.vectorTable) && *input.vectorTable % 2 == 0) {
    make.Label(kVectorTableLabelName, 'L', *input.vectorTable);
  }
  if (lists.CBlocksList.size() != blocksBefore) SortEntries(lists.CBlocksList);
  if (lists.LabelsList.size() != labelsBefore) SortEntries(lists.LabelsList);
  return warnings;
}

}  // namespace vorlix
