#include "definitions/definition_lists.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <type_traits>

#include "common/file_error.h"
#include "common/text_file.h"

namespace vorlix {

namespace {

constexpr std::string_view kBannerLine = "/# This file is maintained by Vorlix. Please do not change.";
constexpr std::string_view kEmptyHeadLine = "/#";
constexpr std::string_view kRuleLine = "/# -------------------------------------------------------";
constexpr std::string_view kEndLine = "/eof/";

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A default name or entry: optional "/", the list's letter, the number in
// uppercase hex.
std::string PositionName(const char* mark, char letter, int value, int minDigits) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%s%c%0*X", mark, letter, minDigits,
                static_cast<unsigned>(value));
  return buffer;
}

// Sort key of one character: "/" first, so that disabled entries stand
// before the enabled ones; then the other punctuation (everything that is
// neither digit nor letter), then digits, then letters regardless of case,
// then the bytes above ASCII.
int CollationKey(unsigned char c) {
  if (c == '/') return 0;
  if (c >= '0' && c <= '9') return 0x100 + c;
  if (c >= 'a' && c <= 'z') return 0x200 + c;
  if (c >= 'A' && c <= 'Z') return 0x200 + (c - 'A' + 'a');
  if (c >= 0x80) return 0x300 + c;
  return c + 1;
}

EntryList DefaultMCUList() {
  return {std::string("AVR_TYPE=") + EditedDefinitions::kUnknownType, "FLASH_SIZE=8KB",
          "SRAM_START=0x60"};
}

constexpr std::array<std::string_view, 3> kMcuKeys = {"AVR_TYPE=", "FLASH_SIZE=", "SRAM_START="};

bool HasMcuKey(std::string_view line) {
  return std::any_of(kMcuKeys.begin(), kMcuKeys.end(),
                     [&](std::string_view key) { return line.find(key) != std::string_view::npos; });
}

// The MCU entries that the head's lines give; a key found later wins. A
// line holds entries parted by ";"; an entry runs from the first key in its
// part to the part's end, so a key's value may hold another key's text (it
// is written back on its own line or part, and read back the same).
EntryList McuHeadFromHead(const std::vector<std::string>& head) {
  EntryList mcu = DefaultMCUList();
  for (const std::string& text : head) {
    std::string_view rest = text;
    while (true) {
      const std::size_t end = rest.find(';');
      const std::string_view part = rest.substr(0, end);
      std::size_t first = std::string_view::npos;
      std::size_t firstKey = 0;
      for (std::size_t key = 0; key < kMcuKeys.size(); ++key) {
        const std::size_t at = part.find(kMcuKeys[key]);
        if (at < first) {
          first = at;
          firstKey = key;
        }
      }
      if (first != std::string_view::npos) mcu[firstKey] = std::string(part.substr(first));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  return mcu;
}

std::string LineText(std::size_t line) { return "line " + std::to_string(line) + ": "; }

// How many positions a positional list has when read from a file with
// that MCU head; 0 for the other lists.
std::size_t PositionCount(ListKind kind, const EntryList& mcuHead) {
  switch (kind) {
    case ListKind::IORegs: return static_cast<std::size_t>(IORegsCount(mcuHead));
    case ListKind::Konsts: return kKonstsCount;
    case ListKind::Offsets: return kOffsetsCount;
    default: return 0;
  }
}

// An entry never spans lines in its file: a line break that slipped into
// one would shift every later line and lose the last entry on reading.
void AppendEntryLine(std::string& out, std::string_view entry) {
  for (char c : entry) out += (c == '\r' || c == '\n') ? ' ' : c;
  out += "\r\n";
}

std::string EntryOrEmpty(const EntryList* list, std::size_t index) {
  return list != nullptr && index < list->size() ? (*list)[index] : std::string();
}

// The default entries of a positional list of `count` positions.
EntryList PositionalDefaults(ListKind kind, int count, std::int32_t sramStart) {
  EntryList list;
  list.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    switch (kind) {
      case ListKind::IORegs: list.push_back(DefaultIORegEntry(i, sramStart)); break;
      case ListKind::Konsts: list.push_back(DefaultKonstEntry(i)); break;
      default: list.push_back(DefaultOffsetEntry(i)); break;
    }
  }
  return list;
}

// Each non-empty entry replaces the default at its position; entries beyond
// the last position are dropped.
void OverlayEntries(EntryList& positional, const EntryList& entries) {
  const std::size_t n = std::min(positional.size(), entries.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!entries[i].empty()) positional[i] = entries[i];
  }
}

std::string JoinLines(const EntryList& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

// Header lines as stored: trailing blanks removed, no empty lines at the end.
EntryList TrimmedHeader(std::string_view text) {
  EntryList lines = SplitLines(text);
  for (std::string& line : lines) {
    std::size_t end = line.size();
    while (end > 0 && static_cast<unsigned char>(line[end - 1]) <= ' ') --end;
    line.resize(end);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

std::int32_t ParseNumber(std::string_view text, std::int32_t fallback) {
  return ReadNumber(text).value_or(fallback);
}

std::int32_t LabelAddress(std::string_view name, std::int32_t fallback) {
  if (name.size() < 5) return fallback;
  char kind = name.front();
  if (kind >= 'a' && kind <= 'z') kind = static_cast<char>(kind - 'a' + 'A');
  if (kind != 'L' && kind != 'C' && kind != 'D') return fallback;
  std::string number("$");
  for (char c : name.substr(1)) number.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  const std::int32_t value = ParseNumber(number, -1);
  if (value == -1) return fallback;
  const std::int64_t address = kind == 'L' ? std::int64_t{value} * 2 : value;
  if (address < INT32_MIN || address > INT32_MAX) return fallback;
  return static_cast<std::int32_t>(address);
}

std::optional<std::int32_t> ReadNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  text.remove_prefix(i);
  if (text.empty()) return std::nullopt;

  std::size_t hexStart = 0;
  if (text[0] == '$' || text[0] == 'x' || text[0] == 'X') {
    hexStart = 1;
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hexStart = 2;
  }
  if (hexStart > 0) {
    if (hexStart == text.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text.substr(hexStart)) {
      const int digit = HexDigitValue(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }

  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > 0x80000000ll) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFll) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

void AppendAddress(std::string& out, std::int32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char text[10];
  char* first = text + sizeof text;
  std::uint32_t v = static_cast<std::uint32_t>(value);
  do {
    *--first = kDigits[v & 0xF];
    v >>= 4;
  } while (v != 0);
  while (text + sizeof text - first < 4) *--first = '0';
  *--first = 'x';
  *--first = '0';
  out.append(first, static_cast<std::size_t>(text + sizeof text - first));
}

std::string FormatAddress(std::int32_t value) {
  std::string text;
  AppendAddress(text, value);
  return text;
}

std::string_view ListExtension(ListKind kind) {
  switch (kind) {
    case ListKind::CBlocks: return "vrlx_cbl";
    case ListKind::QuickDWs: return "vrlx_qdw";
    case ListKind::Header: return "vrlx_hdr";
    case ListKind::Labels: return "vrlx_lbl";
    case ListKind::IORegs: return "vrlx_ior";
    case ListKind::Konsts: return "vrlx_kon";
    case ListKind::Offsets: return "vrlx_off";
  }
  return "";
}

bool IsSortedList(ListKind kind) {
  return kind == ListKind::CBlocks || kind == ListKind::QuickDWs || kind == ListKind::Labels;
}

bool IsPositionalList(ListKind kind) {
  return kind == ListKind::IORegs || kind == ListKind::Konsts || kind == ListKind::Offsets;
}

std::string_view DefaultEntry(ListKind kind) {
  switch (kind) {
    case ListKind::CBlocks: return "/0,0,";
    case ListKind::QuickDWs: return "/0";
    case ListKind::Labels: return "/@0,L0000";
    default: return "";
  }
}

bool EntryLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ka = CollationKey(static_cast<unsigned char>(a[i]));
    const int kb = CollationKey(static_cast<unsigned char>(b[i]));
    if (ka != kb) return ka < kb;
  }
  return a.size() < b.size();
}

void SortEntries(EntryList& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const std::string& a, const std::string& b) { return EntryLess(a, b); });
}

std::string DefaultIORegName(int position) {
  return PositionName("", 'p', position < 64 ? position : position + 32, 2);
}

std::string DefaultKonstName(int position) { return PositionName("", 'k', position, 2); }

std::string DefaultOffsetName(int position) { return PositionName("", 'o', position, 2); }

std::string DefaultIORegEntry(int position, std::int32_t sramStart) {
  if (position < 64) return PositionName("/", 'p', position, 2);
  return PositionName("/", 'p', position + 32, sramStart > 256 ? 3 : 2);
}

std::string DefaultKonstEntry(int position) { return PositionName("/", 'k', position, 2); }

std::string DefaultOffsetEntry(int position) { return PositionName("/", 'o', position, 2); }

namespace {

// Lines held by the caller are copied into the parts; lines handed over
// are moved, so that a large file is held once.
template <typename Lines>
UserFile Parse(ListKind kind, Lines&& lines) {
  constexpr bool kTake = !std::is_const_v<std::remove_reference_t<Lines>>;
  UserFile parts;
  parts.kind = kind;
  const std::size_t n = lines.size();
  // The head: lines of the program's own ("/#...", MCU keys), through the
  // rule line. Without a rule line only lines that cannot be disabled
  // entries count ("/#x,..." disables a "#x,..." block).
  std::size_t headEnd = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view line = lines[i];
    if (line.rfind(kRuleLine.substr(0, 6), 0) == 0) {
      headEnd = i + 1;
      break;
    }
    if (line.rfind("/#", 0) != 0 && !HasMcuKey(line)) break;
  }
  if (headEnd == 0) {
    while (headEnd < n && (lines[headEnd] == kEmptyHeadLine || lines[headEnd].rfind("/# ", 0) == 0 ||
                           HasMcuKey(lines[headEnd]))) {
      ++headEnd;
    }
  }
  parts.head.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(headEnd));
  parts.mcuHead = McuHeadFromHead(parts.head);
  if (n == 0) return parts;
  if (headEnd == 0) {
    parts.problems.push_back(LineText(1) + "no head; every line is read as an entry");
  } else if (headEnd != kDefinitionHeadLines) {
    parts.problems.push_back(LineText(headEnd) + "a head of " + std::to_string(headEnd) + " lines where " +
                             std::to_string(kDefinitionHeadLines) + " are usual");
  }

  // The last end line ends the entries: one among them ("/eof/" typed as
  // an entry or a header line) is an entry like any other.
  std::size_t end = n;
  for (std::size_t i = n; i > headEnd; --i) {
    if (lines[i - 1] == kEndLine) {
      end = i - 1;
      break;
    }
  }
  parts.entries.reserve(n - headEnd);
  for (std::size_t i = headEnd; i < n; ++i) {
    if (i == end) continue;
    if (i > end && lines[i].empty()) continue;
    if (i > end && parts.rewritable) {
      parts.problems.push_back(LineText(i + 1) + "text after the end line \"" + std::string(kEndLine) +
                               "\" (line " + std::to_string(end + 1) + ")");
      parts.rewritable = false;
    }
    if constexpr (kTake) {
      parts.entries.push_back(UserEntry{std::move(lines[i]), i + 1});
    } else {
      parts.entries.push_back(UserEntry{lines[i], i + 1});
    }
  }
  if (end == n && headEnd < n) {
    parts.problems.push_back(LineText(n) + "no end line \"" + std::string(kEndLine) +
                             "\"; the last line is read as an entry");
  }
  const std::size_t positions = PositionCount(kind, parts.mcuHead);
  if (positions > 0 && parts.entries.size() > positions) {
    std::string text = LineText(parts.entries[positions].line) + std::to_string(parts.entries.size()) +
                       " entries where the list has " + std::to_string(positions) + " positions";
    if (kind == ListKind::IORegs) text += " (by its " + parts.mcuHead[2] + ")";
    parts.problems.push_back(text + "; the rest are kept, not used");
  }
  return parts;
}

}  // namespace

EntryList UserFile::Texts() const {
  EntryList texts;
  texts.reserve(entries.size());
  for (const UserEntry& entry : entries) texts.push_back(entry.text);
  return texts;
}

UserFile ParseDefinitionFile(ListKind kind, const std::vector<std::string>& lines) { return Parse(kind, lines); }

UserFile ParseDefinitionFile(ListKind kind, std::vector<std::string>&& lines) {
  UserFile file = Parse(kind, lines);
  lines = {};
  return file;
}

UserFile ReadUserFile(ListKind kind, const std::string& fileName) {
  return ParseDefinitionFile(kind, ReadLines(fileName));
}

void ReadDefinitionFile(EntryList& list, const std::string& fileName) {
  if (fileName.empty()) {
    list.clear();
    return;
  }
  list = ReadUserFile(ListKind::CBlocks, fileName).Texts();
}

std::string Serialize(const UserFile& file) {
  std::size_t size = kEndLine.size() + 2;
  for (const std::string& line : file.head) size += line.size() + 2;
  for (const UserEntry& entry : file.entries) size += entry.text.size() + 2;
  std::string out;
  out.reserve(size);
  for (const std::string& line : file.head) AppendEntryLine(out, line);
  for (const UserEntry& entry : file.entries) AppendEntryLine(out, entry.text);
  AppendEntryLine(out, kEndLine);
  return out;
}

std::vector<std::string> FreshHead(ListKind kind, const EntryList& mcu) {
  std::vector<std::string> head{std::string(kBannerLine)};
  if (kind == ListKind::IORegs) {
    head.push_back(EntryOrEmpty(&mcu, 0));
    head.push_back(EntryOrEmpty(&mcu, 1) + "; " + EntryOrEmpty(&mcu, 2));
  } else {
    head.emplace_back(kEmptyHeadLine);
    head.emplace_back(kEmptyHeadLine);
  }
  head.emplace_back(kRuleLine);
  return head;
}

std::vector<std::string> HeadToWrite(ListKind kind, const std::vector<std::string>& head, const EntryList& mcu) {
  const auto isRule = [](std::string_view line) { return line.rfind(kRuleLine.substr(0, 6), 0) == 0; };
  if (head.empty()) return FreshHead(kind, mcu);
  if (kind == ListKind::IORegs && McuHeadFromHead(head) != mcu) {
    std::vector<std::string> fresh = FreshHead(kind, mcu);
    std::vector<std::string> own;
    for (const std::string& line : head) {
      if (line != kBannerLine && line != kEmptyHeadLine && !isRule(line) && !HasMcuKey(line)) own.push_back(line);
    }
    fresh.insert(fresh.end() - 1, own.begin(), own.end());
    return fresh;
  }
  std::vector<std::string> kept = head;
  if (!isRule(kept.back())) kept.emplace_back(kRuleLine);
  return kept;
}

std::string DefinitionFileText(const EntryList& list, const EntryList* mcuHead) {
  UserFile file;
  file.kind = mcuHead != nullptr ? ListKind::IORegs : ListKind::CBlocks;
  file.head = FreshHead(file.kind, mcuHead != nullptr ? *mcuHead : EntryList());
  file.entries.reserve(list.size());
  for (const std::string& entry : list) file.entries.push_back(UserEntry{entry, 0});
  return Serialize(file);
}

void RefuseUnreadableSize(const std::string& fileName, std::size_t size) {
  if (size > kLargestTextFile) {
    throw FileError(fileName, "File too large (" + std::to_string(size) + " bytes, more than the " +
                                  std::to_string(kLargestTextFile >> 20) + " MiB a later run reads); not written");
  }
}

void WriteDefinitionFile(const EntryList& list, const std::string& fileName,
                         const EntryList* mcuHead) {
  const std::string text = DefinitionFileText(list, mcuHead);
  RefuseUnreadableSize(fileName, text.size());
  WriteFileAtomically(fileName, text);
}

EntryList ReadMCUHead(const std::string& fileName) {
  if (fileName.empty()) return DefaultMCUList();
  return ReadUserFile(ListKind::IORegs, fileName).mcuHead;
}

EditedDefinitions::EditedDefinitions() = default;

EntryList& EditedDefinitions::CommittedRef(ListKind kind) {
  switch (kind) {
    case ListKind::CBlocks: return committed_.CBlocksList;
    case ListKind::QuickDWs: return committed_.QuickDWsList;
    case ListKind::Header: return committed_.HeaderList;
    case ListKind::Labels: return committed_.LabelsList;
    case ListKind::IORegs: return committed_.IORegsList;
    case ListKind::Konsts: return committed_.KonstsList;
    case ListKind::Offsets: return committed_.OffsetsList;
  }
  throw std::invalid_argument("unknown list kind");
}

const EntryList& EditedDefinitions::Committed(ListKind kind) const {
  return const_cast<EditedDefinitions*>(this)->CommittedRef(kind);
}

EntryList& EditedDefinitions::Working(ListKind kind) {
  if (kind == ListKind::Header) {
    throw std::invalid_argument("the header's working copy is HeaderText");
  }
  return working_[Index(kind)];
}

const EntryList& EditedDefinitions::Working(ListKind kind) const {
  return const_cast<EditedDefinitions*>(this)->Working(kind);
}

void EditedDefinitions::RequestShow(ListKind kind) {
  if (ShowRequested) ShowRequested(kind);
}

bool EditedDefinitions::Load(ListKind kind, const std::string& fileName,
                           const std::string& expectedName) {
  // Read everything first, so that an unreadable file changes nothing.
  UserFile file;
  if (!fileName.empty()) file = ReadUserFile(kind, fileName);
  file.kind = kind;
  return LoadUserFile(kind, std::move(file), fileName, expectedName);
}

bool EditedDefinitions::LoadUserFile(ListKind kind, UserFile file, const std::string& fileName,
                                   const std::string& expectedName) {
  // The editing form is the entries' text; the head stays for Save.
  EntryList entries;
  entries.reserve(file.entries.size());
  for (UserEntry& entry : file.entries) entries.push_back(std::move(entry.text));
  file.entries = {};
  const std::size_t k = Index(kind);
  fileHeads_[k] = std::move(file.head);
  int position = 0;

  if (IsSortedList(kind)) {
    SortEntries(entries);
    const std::string_view defaultEntry = DefaultEntry(kind);
    if (std::find(entries.begin(), entries.end(), defaultEntry) == entries.end()) {
      const auto at = std::upper_bound(entries.begin(), entries.end(), defaultEntry,
                                       [](std::string_view a, const std::string& b) {
                                         return EntryLess(a, b);
                                       });
      entries.insert(at, std::string(defaultEntry));
    }
    const auto enabled = std::find_if(entries.begin(), entries.end(), [](const std::string& e) {
      return e.empty() || e[0] != '/';
    });
    if (enabled != entries.end()) position = static_cast<int>(enabled - entries.begin());
    working_[k] = std::move(entries);
    Store(kind);
  } else if (kind == ListKind::Header) {
    HeaderText = JoinLines(entries);
    Store(kind);
  } else if (kind == ListKind::IORegs) {
    fileEntries_[k] = entries;
    committed_.MCUList = file.mcuHead.empty() ? ReadMCUHead("") : std::move(file.mcuHead);
    ShowMCUEntries();
    mcuModified_ = false;
    MCUPending = false;
    working_[k] = PositionalDefaults(kind, IORegsCount(committed_.MCUList),
                                     SramStartValue(committed_.MCUList));
    OverlayEntries(working_[k], entries);
    StoreIORegs();
  } else {
    working_[k] = PositionalDefaults(kind, kind == ListKind::Konsts ? kKonstsCount : kOffsetsCount, 0);
    OverlayEntries(working_[k], entries);
    fileEntries_[k] = std::move(entries);
    Store(kind);
  }

  modified_[k] = fileName != expectedName;
  pending_[k] = false;
  position_[k] = position;
  RequestShow(kind);
  return modified_[k];
}

void EditedDefinitions::ResetAll() {
  for (ListKind kind : kAllListKinds) Load(kind, std::string(), std::string());
}

void EditedDefinitions::Store(ListKind kind) {
  const std::size_t k = Index(kind);
  switch (kind) {
    case ListKind::Header:
      committed_.HeaderList = TrimmedHeader(HeaderText);
      return;
    case ListKind::IORegs:
      StoreIORegs();
      return;
    case ListKind::CBlocks:
      if (working_[k].empty()) working_[k].emplace_back(DefaultEntry(kind));
      break;
    default:
      break;
  }
  CommittedRef(kind) = working_[k];
}

void EditedDefinitions::StoreIORegs() {
  const int count = IORegsCount(committed_.MCUList);
  const std::int32_t sramStart = SramStartValue(committed_.MCUList);
  EntryList& working = working_[Index(ListKind::IORegs)];
  EntryList stored(working.begin(), working.begin() + std::min<std::size_t>(working.size(), count));
  // Positions that a larger SRAM start brings take what the file held
  // there (entries past the positions its own head gave).
  const EntryList& file = fileEntries_[Index(ListKind::IORegs)];
  for (int i = static_cast<int>(stored.size()); i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    stored.push_back(at < file.size() && !file[at].empty() ? file[at] : DefaultIORegEntry(i, sramStart));
  }
  committed_.IORegsList = stored;
  working = std::move(stored);
  int& position = position_[Index(ListKind::IORegs)];
  if (position >= count) position = 0;
}

UserFile EditedDefinitions::ToUserFile(ListKind kind) const {
  const std::size_t k = Index(kind);
  UserFile file;
  file.kind = kind;
  const EntryList& mcu = committed_.MCUList;
  file.head = HeadToWrite(kind, fileHeads_[k], mcu);
  file.mcuHead = kind == ListKind::IORegs ? mcu : EntryList();
  // The entries the loaded file held past the list's positions go back
  // with it: unused here, they are still the user's.
  const EntryList& list = Committed(kind);
  const EntryList& past = fileEntries_[k];
  file.entries.reserve(std::max(list.size(), past.size()));
  for (const std::string& entry : list) file.entries.push_back(UserEntry{entry, 0});
  for (std::size_t i = list.size(); i < past.size(); ++i) file.entries.push_back(UserEntry{past[i], 0});
  return file;
}

void EditedDefinitions::Save(ListKind kind, const std::string& fileName) {
  Store(kind);
  const std::string text = Serialize(ToUserFile(kind));
  RefuseUnreadableSize(fileName, text.size());
  WriteFileAtomically(fileName, text);
  modified_[Index(kind)] = false;
  pending_[Index(kind)] = false;
  if (kind == ListKind::IORegs) {
    mcuModified_ = false;
    MCUPending = false;
  }
}

bool EditedDefinitions::NeedsSave(ListKind kind) const {
  return Modified(kind) || (kind == ListKind::IORegs && mcuModified_);
}

bool EditedDefinitions::AnyDefinitionModified() {
  bool any = DefsCleared || mcuModified_;
  for (bool flag : modified_) any = any || flag;
  DefsCleared = false;
  return any;
}

void EditedDefinitions::TakeNewEntries(const DefinitionLists& before, const DefinitionLists& after) {
  const std::pair<ListKind, const EntryList DefinitionLists::*> kinds[] = {{ListKind::CBlocks, &DefinitionLists::CBlocksList},
                                                                         {ListKind::QuickDWs, &DefinitionLists::QuickDWsList},
                                                                         {ListKind::Labels, &DefinitionLists::LabelsList}};
  for (const auto& [kind, member] : kinds) {
    std::multiset<std::string> had((before.*member).begin(), (before.*member).end());
    EntryList added;
    for (const std::string& entry : after.*member) {
      const auto it = had.find(entry);
      if (it != had.end()) {
        had.erase(it);
      } else {
        added.push_back(entry);
      }
    }
    if (added.empty()) continue;
    EntryList& working = Working(kind);
    for (std::string& entry : added) {
      working.insert(std::upper_bound(working.begin(), working.end(), entry,
                                      [](const std::string& a, const std::string& b) { return EntryLess(a, b); }),
                     std::move(entry));
    }
    Store(kind);
    SetModified(kind, true);
    if (ShowRequested) ShowRequested(kind);
  }
}

}  // namespace vorlix
