#include "mcu/mcu_definitions.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlix::mcu {

namespace {

constexpr std::uint32_t kLowestSramStart = 0x60;
constexpr std::size_t kBitPorts = 32;  // sbi, cbi, sbic and sbis reach IO 0x00..0x1F

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool IsHexDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Words that one of the five assemblers reserves (mnemonics, register and
// pointer names, operators and functions, directives written without a
// dot), and the fixed names of the listing itself, all in upper case.
const std::set<std::string, std::less<>>& ReservedWords() {
  static const std::set<std::string, std::less<>> words = [] {
    std::set<std::string, std::less<>> w;
    for (const char* m :
         {"ADC",  "ADD",    "ADIW",   "AND",   "ANDI",   "ASR",   "BCLR",  "BLD",  "BRBC",    "BRBS",
          "BRCC", "BRCS",   "BREAK",  "BREQ",  "BRGE",   "BRHC",  "BRHS",  "BRID", "BRIE",    "BRLO",
          "BRLT", "BRMI",   "BRNE",   "BRPL",  "BRSH",   "BRTC",  "BRTS",  "BRVC", "BRVS",    "BSET",
          "BST",  "CALL",   "CBI",    "CBR",   "CLC",    "CLH",   "CLI",   "CLN",  "CLR",     "CLS",
          "CLT",  "CLV",    "CLZ",    "COM",   "CP",     "CPC",   "CPI",   "CPSE", "DEC",     "DES",
          "EICALL", "EIJMP", "ELPM",  "EOR",   "ESPM",   "FMUL",  "FMULS", "FMULSU", "ICALL", "IJMP",
          "IN",   "INC",    "JMP",    "LAC",   "LAS",    "LAT",   "LD",    "LDD",  "LDI",     "LDS",
          "LPM",  "LSL",    "LSR",    "MOV",   "MOVW",   "MUL",   "MULS",  "MULSU", "NEG",    "NOP",
          "OR",   "ORI",    "OUT",    "POP",   "PUSH",   "RCALL", "RET",   "RETI", "RJMP",    "ROL",
          "ROR",  "SBC",    "SBCI",   "SBI",   "SBIC",   "SBIS",  "SBIW",  "SBR",  "SBRC",    "SBRS",
          "SEC",  "SEH",    "SEI",    "SEN",   "SER",    "SES",   "SET",   "SEV",  "SEZ",     "SLEEP",
          "SPM",  "ST",     "STD",    "STS",   "SUB",    "SUBI",  "SWAP",  "TST",  "WDR",     "XCH"})
      w.insert(m);
    for (int r = 0; r < 32; ++r) {
      std::string name = "R";
      name += std::to_string(r);
      w.insert(name);
    }
    for (const char* m :
         {"X",      "Y",      "Z",       "XL",      "XH",      "YL",      "YH",      "ZL",     "ZH",
          // operators and functions
          "LOW",    "HIGH",   "BYTE1",   "BYTE2",   "BYTE3",   "BYTE4",   "LWRD",    "HWRD",   "PAGE",
          "EXP2",   "LOG2",   "ABS",     "DEFINED", "STRLEN",  "LO8",     "HI8",     "HH8",    "HLO8",
          "HHI8",   "PM",     "GS",      "PM_LO8",  "PM_HI8",  "PM_HH8",  "SFB",     "SFE",    "SIZEOF",
          "XOR",    "NOT",    "SHL",     "SHR",     "MOD",     "EQ",      "NE",      "LT",     "GT",
          "LE",     "GE",     "UGT",     "ULT",     "DATE",
          // directives without a dot
          "ORG",    "DB",     "DW",      "DD",      "DS",      "ASEG",    "RSEG",    "CSEG",   "DSEG",
          "ESEG",   "EQU",    "DEFINE",  "END",     "ENDMOD",  "MODULE",  "NAME",    "PUBLIC", "EXTERN",
          "EVEN",   "ALIGN",  "COMMON",  "PROGRAM", "LIBRARY", "ASSIGN",  "TEXT",    "DATA",   "BSS",
          // the listing's own names
          "_RESET", "__START", "Z_MAIN", "RESET",   "__TEXT_END", "__FIRST_BSS", "__LAST_BSS"})
      w.insert(m);
    return w;
  }();
  return words;
}

// A name the listing may form itself, letters compared without case (one
// assembler ignores case): k41, o0A, b5, bit5, L0013, C0040, D0100. The
// port names (p3F, p100) are reserved where a position stays unnamed.
bool LooksLikeDefaultName(std::string_view name) {
  const std::string upper = Upper(name);
  const std::string_view u = upper;
  if (u.size() == 2 && u[0] == 'B' && u[1] >= '0' && u[1] <= '7') return true;
  if (u.size() == 4 && u.starts_with("BIT") && u[3] >= '0' && u[3] <= '7') return true;
  if (u.size() == 3 && (u[0] == 'K' || u[0] == 'O') && IsHexDigits(u.substr(1))) return true;
  return u.size() >= 5 && (u[0] == 'L' || u[0] == 'C' || u[0] == 'D') && IsHexDigits(u.substr(1));
}

bool ValidSymbol(std::string_view name) {
  if (name.size() < 2) return false;  // the lists ignore one-character names
  const auto first = static_cast<unsigned char>(name[0]);
  if (!std::isalpha(first) && name[0] != '_') return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The names of one run and what each stands for, so that every name the
// MCU adds is spelled apart from all others.
class NameBook {
 public:
  // A name that is there already (the user's): taken as it is.
  void Reserve(std::string_view name, std::string_view meaning) {
    if (!name.empty()) taken_.emplace(Upper(name), std::string(meaning));
  }

  // The spelling for a name of the MCU: the name itself when it is free or
  // stands for the same thing already, else name + suffix, then + 2, 3, ...
  std::string Claim(std::string_view name, std::string_view suffix, std::string_view meaning) {
    if (Fits(name, meaning)) return Take(name, meaning);
    std::string base = std::string(name) + std::string(suffix);
    if (Fits(base, meaning)) return Take(base, meaning);
    for (int n = 2;; ++n) {
      const std::string candidate = base + std::to_string(n);
      if (Fits(candidate, meaning)) return Take(candidate, meaning);
    }
  }

 private:
  bool Fits(std::string_view name, std::string_view meaning) const {
    if (!ValidSymbol(name) || LooksLikeDefaultName(name)) return false;
    const std::string key = Upper(name);
    if (ReservedWords().count(key)) return false;
    const auto it = taken_.find(key);
    return it == taken_.end() || it->second == meaning;
  }
  std::string Take(std::string_view name, std::string_view meaning) {
    taken_.emplace(Upper(name), std::string(meaning));
    return std::string(name);
  }

  std::map<std::string, std::string, std::less<>> taken_;
};

bool HasUserName(const EntryList& list, std::size_t position) {
  return position < list.size() && list[position].size() >= 2 && list[position][0] != '/';
}

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::uint16_t Word(const FlashView& image, std::int64_t p) {
  return static_cast<std::uint16_t>(image.flash[p] | image.flash[p + 1] << 8);
}

// Byte address a vector slot jumps to (rjmp, or jmp), or -1.
std::int64_t SlotTarget(const FlashView& image, std::int64_t slot, std::uint32_t flashSize) {
  if (slot < image.imageStart || slot + 2 > image.imageEnd) return -1;
  const std::uint16_t word = Word(image, slot);
  if ((word & 0xF000) == 0xC000) {  // rjmp: 12-bit word offset, within the flash
    std::int64_t k = word & 0x0FFF;
    if (k & 0x800) k -= 0x1000;
    const std::int64_t words = std::max<std::int64_t>(flashSize / 2, 1);
    return 2 * (((slot / 2 + 1 + k) % words + words) % words);
  }
  if ((word & 0xFE0E) == 0x940C && slot + 4 <= image.imageEnd) {  // jmp: 22-bit word address
    const std::int64_t k = (std::int64_t{word & 0x01F0} << 13) | (std::int64_t{word & 1} << 16) | Word(image, slot + 2);
    return 2 * k;
  }
  return -1;
}

// True when the word at `p` is a jump (rjmp or jmp): the whole body of
// avr-gcc's __bad_interrupt, which the unused vectors share.
bool IsJump(const FlashView& image, std::int64_t p) {
  if (p < image.imageStart || p + 2 > image.imageEnd) return false;
  const std::uint16_t word = Word(image, p);
  return (word & 0xF000) == 0xC000 || ((word & 0xFE0E) == 0x940C && p + 4 <= image.imageEnd);
}

// Byte addresses the enabled code labels (kinds L and C) of the list name,
// with the name of each.
std::vector<std::pair<std::int64_t, std::string_view>> CodeLabels(const EntryList& labels) {
  std::vector<std::pair<std::int64_t, std::string_view>> out;
  for (const std::string& entry : labels) {
    if (entry.empty() || entry[0] == '/') continue;
    const auto comma = entry.find(',');
    if (comma == std::string::npos) continue;
    const std::string_view rest = std::string_view(entry).substr(comma + 1);
    if (rest.size() < 3 || (rest[0] != 'L' && rest[0] != 'C')) continue;
    const std::int32_t address = LabelAddress(rest, -1);
    if (address >= 0) out.emplace_back(address, std::string_view(entry).substr(0, comma));
  }
  return out;
}

// The vector numbers as a list with ranges ("1-2, 6-17, 19"), or, for a
// few, each with its name ("3 PCINT0, 4 PCINT1, 5 PCINT2").
std::string VectorList(const Mcu& mcu, const std::vector<unsigned>& vectors) {
  constexpr std::size_t kNamedAtMost = 8;
  std::string text;
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    std::size_t last = i;
    if (vectors.size() > kNamedAtMost) {
      while (last + 1 < vectors.size() && vectors[last + 1] == vectors[last] + 1) ++last;
    }
    if (!text.empty()) text += ", ";
    text += std::to_string(vectors[i]);
    if (last > i) {
      text += "-" + std::to_string(vectors[last]);
    } else if (vectors.size() <= kNamedAtMost && !mcu.vectorName(vectors[i]).empty()) {
      text += " ";
      text += mcu.vectorName(vectors[i]);
    }
    i = last;
  }
  return text;
}

// Where the image holds the vector table: at 0 when the image starts
// there, else where a code label named __vectors (the user's) or the input
// places it inside the image. A boot loader linked high without a table of
// its own has none.
std::optional<std::int64_t> VectorTableAt(const DefinitionLists& lists, const FlashView& image) {
  if (image.imageStart == 0) return 0;
  const auto inImage = [&](std::int64_t a) { return a >= image.imageStart && a < image.imageEnd; };
  for (const auto& [address, name] : CodeLabels(lists.LabelsList)) {
    if (Upper(name) == "__VECTORS" && inImage(address)) return address;
  }
  if (image.vectorTable && inImage(*image.vectorTable)) return image.vectorTable;
  return std::nullopt;
}

void AddVectors(const Mcu& mcu, DefinitionLists& lists, const FlashView& image, NameBook& book) {
  const std::optional<std::int64_t> table = VectorTableAt(lists, image);
  if (!table) return;
  const std::int64_t base = *table;
  const unsigned size = mcu.vectorSize();
  std::map<std::int64_t, std::vector<unsigned>> byTarget;  // handler -> vectors
  std::vector<std::pair<std::int64_t, std::string>> notes;
  std::int64_t resetTarget = SlotTarget(image, base, mcu.flashSize());
  for (unsigned n = 1; n < mcu.vectorCount(); ++n) {
    const std::int64_t slot = base + std::int64_t{n} * size;
    if (slot + size > image.imageEnd) break;
    const std::string_view name = mcu.vectorName(n);
    notes.emplace_back(slot, "vector " + std::to_string(n) + ": " +
                                 (name.empty() ? std::string("(no name)") : std::string(name)));
    const std::int64_t target = SlotTarget(image, slot, mcu.flashSize());
    if (target >= image.imageStart && target < image.imageEnd && target != resetTarget) byTarget[target].push_back(n);
  }

  // The default handler: of the handlers that several vectors share and
  // that only jump on, the one the most vectors share. Other shared
  // handlers are named after their first vector, like a handler of one.
  std::int64_t defaultHandler = -1;
  std::size_t defaultShare = 1;
  for (const auto& [target, vectors] : byTarget) {
    if (vectors.size() > defaultShare && IsJump(image, target)) {
      defaultHandler = target;
      defaultShare = vectors.size();
    }
  }

  std::set<std::int64_t> userLabelled;  // addresses the lists label already
  for (const auto& label : CodeLabels(lists.LabelsList)) userLabelled.insert(label.first);

  for (const auto& [target, vectors] : byTarget) {
    if (vectors.size() > 1) notes.emplace_back(target, "handler of vectors " + VectorList(mcu, vectors));
    if (userLabelled.count(target)) continue;
    std::string label;
    if (target == defaultHandler) {
      label = book.Claim(kDefaultHandlerLabel, "_", "default handler");
    } else {
      const unsigned first = vectors.front();
      const std::string_view name = mcu.vectorName(first);
      const std::string plain = name.empty() ? "vector_" + std::to_string(first) : std::string(name);
      label = book.Claim(plain, "_vect", "vector " + std::to_string(first));
    }
    // At its sorted place, as an added entry of the list goes.
    const std::string entry = label + ",L" + Hex(static_cast<std::uint32_t>(target / 2), 4);
    EntryList& labels = lists.LabelsList;
    labels.insert(std::upper_bound(labels.begin(), labels.end(), entry,
                                   [](const std::string& a, const std::string& b) { return EntryLess(a, b); }),
                  entry);
  }

  // The notes join those of the lists in address order; at one address the
  // earlier ones stay first.
  std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto& all = lists.CodeNotes;
  const auto middle = static_cast<std::ptrdiff_t>(all.size());
  all.insert(all.end(), notes.begin(), notes.end());
  std::inplace_merge(all.begin(), all.begin() + middle, all.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace

std::uint32_t IoPositionAddress(const Mcu& mcu, std::size_t position) {
  const auto i = static_cast<std::uint32_t>(position);
  return i < 64 ? i + mcu.sfrOffset() : i + 0x20;
}

EntryList McuHead(const Mcu& mcu) {
  const std::uint32_t kb = std::max<std::uint32_t>(1, (mcu.flashSize() + 1023) / 1024);
  return {"AVR_TYPE=" + std::string(mcu.name()), "FLASH_SIZE=" + std::to_string(kb) + "KB",
          "SRAM_START=0x" + Hex(std::max(mcu.ramStart(), kLowestSramStart), 2)};
}

std::optional<Mcu> McuOfHead(const EntryList& mcuList) {
  if (mcuList.empty()) return std::nullopt;
  std::string_view type = mcuList[0];
  const auto equals = type.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  type.remove_prefix(equals + 1);
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return FindMcu(type);
}

void AddMcuDefinitions(const Mcu& mcu, DefinitionLists& lists, bool keepHead, const FlashView* image) {
  if (!keepHead || lists.MCUList.empty()) lists.MCUList = McuHead(mcu);
  lists.IoDataOffset = static_cast<std::int32_t>(mcu.sfrOffset());
  const std::int32_t sramStart = SramStartValue(lists.MCUList);
  const auto size = static_cast<std::size_t>(IORegsCount(lists.MCUList));
  EntryList& io = lists.IORegsList;
  const std::size_t old = io.size();
  io.resize(size);
  for (std::size_t i = old; i < size; ++i) io[i] = DefaultIORegEntry(static_cast<int>(i), sramStart);

  // The user's names come first and stay as they are.
  NameBook book;
  for (std::size_t i = 0; i < size; ++i)
    if (HasUserName(io, i)) book.Reserve(io[i], "io " + std::to_string(i));
  for (const EntryList* list : {&lists.KonstsList, &lists.OffsetsList})
    for (const std::string& entry : *list)
      if (entry.size() >= 2 && entry[0] != '/') book.Reserve(entry, "user " + entry);
  for (const std::string& entry : lists.LabelsList)
    if (!entry.empty() && entry[0] != '/') book.Reserve(entry.substr(0, entry.find(',')), "label " + entry);

  auto addressOf = [&](std::size_t i) { return IoPositionAddress(mcu, i); };
  for (std::size_t i = 0; i < size; ++i) {
    if (HasUserName(io, i)) continue;
    if (const auto reg = mcu.registerAt(addressOf(i))) io[i] = book.Claim(reg->name, "_reg", "io " + std::to_string(i));
  }

  for (std::size_t i = 0; i < size; ++i)
    if (!HasUserName(io, i)) book.Reserve(DefaultIORegName(static_cast<int>(i)), "io " + std::to_string(i));

  // Where the IO space starts the data space, the registers at 0x40..0x5F
  // lie between the IO addresses and the memory-mapped positions.
  lists.LowMemNamesList.clear();
  if (mcu.sfrOffset() == 0) {
    lists.LowMemNamesList.assign(0x20, std::string());
    for (std::uint32_t a = 0x40; a < 0x60 && a < mcu.ramStart(); ++a) {
      if (const auto reg = mcu.registerAt(a))
        lists.LowMemNamesList[a - 0x40] = book.Claim(reg->name, "_reg", "data " + std::to_string(a));
    }
  }

  lists.IOBitsList.assign(kBitPorts * 8, std::string());
  for (std::size_t port = 0; port < kBitPorts && port < size; ++port) {
    const auto reg = mcu.registerAt(addressOf(port));
    if (!reg) continue;
    for (std::size_t bit = 0; bit < 8; ++bit) {
      if (reg->bits[bit].empty()) continue;
      lists.IOBitsList[port * 8 + bit] = book.Claim(reg->bits[bit], "_bit", "bit " + std::to_string(bit));
    }
  }

  if (image != nullptr && image->flash != nullptr) AddVectors(mcu, lists, *image, book);
}

}  // namespace vorlix::mcu
