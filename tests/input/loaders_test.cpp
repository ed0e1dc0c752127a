/*
 * Tests the ELF, S-record and raw binary loaders, and the line reader under them, on fixture files
 * and on damaged copies of them. Inputs come through Input, either read from their path or held in
 * memory, and most tests run both ways to show they load alike. FlashOf turns a loaded
 * InputContents into its flash from Start to End with gaps as 0xFF. That lets other forms of one
 * program be compared byte for byte with what the Intel HEX reader gives. Error tests compare
 * whole message texts; ELF damage tests also check which flash, symbols and device survive beside
 * the warnings.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "../common/temp_dir.h"
#include "common/text_file.h"
#include "input/intel_hex_reader.h"
#include "input/elf_loader.h"
#include "input/input_file_reading.h"
#include "input/raw_binary_loader.h"
#include "input/srecord_loader.h"

namespace vorlix {
namespace {

// Fixtures are found through the VORLIX_SOURCE_DIR macro, so the paths hold whatever directory the
// tests run in.
const std::string kData = std::string(VORLIX_SOURCE_DIR) + "/tests/input/data/";

// Reads every byte of the file in binary mode, so no line-end translation happens; a file that
// does not open yields an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The flash a load gives, from its start to its end, gaps as 0xFF.
struct Flash {
  // First address holding data; bytes[0] is the byte at that address.
  std::uint32_t start = 0;
  std::vector<std::uint8_t> bytes;
  // Defaulted equality compares both the start and every byte, so a shifted image fails just like
  // a changed one.
  bool operator==(const Flash&) const = default;
};

// Copies the load onto a buffer of End() bytes prefilled with 0xFF, then keeps the part from
// Start() on. For example, Start 0x10 and End 0x14 give four bytes starting at 0x10.
Flash FlashOf(const InputContents& loaded) {
  std::vector<std::uint8_t> image(loaded.End(), 0xFF);
  loaded.CopyInto(image.data(), loaded.End());
  return Flash{loaded.Start(), std::vector<std::uint8_t>(image.begin() + loaded.Start(), image.end())};
}

// Uses the hex reader's two passes: a measure without a buffer sets start and end, then a fill
// into a buffer of end bytes. The buffer starts zeroed, but the fill writes the bytes below the
// data too (as 0xFF), so the result compares with FlashOf.
Flash FlashOfHexFile(const std::string& path) {
  std::int32_t start = 0;
  std::int32_t end = 0;
  ReadHexFile(path, nullptr, start, end, true);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(end));
  ReadHexFile(path, image.data(), start, end, false);
  return Flash{static_cast<std::uint32_t>(start), std::vector<std::uint8_t>(image.begin() + start, image.end())};
}

// An input as the shell opens it: a regular file to be read from its
// place, or (`held`) one that could be read only once, held in memory.
InputOnce Input(const std::string& path, bool held = false) {
  // A regular file goes through ReadInputOnce, capped at kLargestTextFile. The held form builds
  // the InputOnce by hand with its flag set and all the file's bytes, as input that can be read
  // only once would be.
  if (!held) return ReadInputOnce(path, kLargestTextFile);
  return InputOnce{path, true, FileBytes(path)};
}

// On error it records a failure with the error's text and returns a static empty InputContents.
// Callers can then go on checking fields and fail there instead of crashing.
const InputContents& Loaded(const LoadResult& result) {
  if (!result) {
    ADD_FAILURE() << "unexpected error: " << result.error().InputText();
    static const InputContents none;
    return none;
  }
  return result.value();
}

// "(loaded)" stands in for success, so an unexpected load shows up in the compared string.
std::string ErrorOf(const LoadResult& result) { return result ? "(loaded)" : result.error().InputText(); }

// The avr-objcopy outputs of one program hold the same flash as its Intel
// HEX file.
struct FormCase {
  const char* file;
  // Any of the loaders that take only the input.
  LoadResult (*load)(const InputOnce&);
};

// Fits LoadRawBinary to the one-argument loader type by placing the dump's first byte at address
// 0.
LoadResult LoadBinAtZero(const InputOnce& input) { return LoadRawBinary(input, 0); }

class SameFlashTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(SameFlashTest, AsTheIntelHexFile) {
  const Flash expected = FlashOfHexFile(kData + "prog.hex");
  // Pins the fixture, so a changed or empty prog.hex cannot make the comparisons below pass for
  // the wrong reason.
  ASSERT_EQ(expected.bytes.size(), 0x100u);  // code and the .data initialisers
  for (const bool held : {false, true}) {
    // Each form is loaded from its path and also held in memory; both must equal the hex file's
    // flash.
    const LoadResult result = GetParam().load(Input(kData + GetParam().file, held));
    EXPECT_EQ(FlashOf(Loaded(result)), expected) << held;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, SameFlashTest,
                         ::testing::Values(FormCase{"prog.elf", LoadElf}, FormCase{"prog.srec", LoadSRecords},
                                           FormCase{"prog.bin", LoadBinAtZero}));

// --- ELF ---------------------------------------------------------------

TEST(ElfLoaderTest, TypedSymbolsOfFlashAndDataMemory) {
  const LoadResult result = LoadElf(Input(kData + "prog.elf"));
  const InputContents& loaded = Loaded(result);
  ASSERT_TRUE(loaded.entry.has_value());
  // The fixture's entry point is address 0.
  EXPECT_EQ(*loaded.entry, 0u);
  EXPECT_EQ(loaded.vectorTable, 0u);  // the start-up files' __vectors
  struct Expected {
    SymbolKind kind;
    const char* name;
    std::uint32_t address, size;
  };
  // The EEPROM variable "setting" is none of them.
  const std::vector<Expected> expected = {
      {SymbolKind::Function, "put", 0xAC, 14},     {SymbolKind::FlashObject, "greeting", 0x68, 6},
      {SymbolKind::RamObject, "table", 0x100, 4},  {SymbolKind::RamObject, "counter", 0x104, 1},
      {SymbolKind::Function, "main", 0xBA, 62},
  };
  ASSERT_EQ(loaded.symbols.size(), expected.size());
  // Symbols are checked by index, so the order the loader lists them in is part of what is tested.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const InputSymbol& s = loaded.symbols[i];
    EXPECT_EQ(s.kind, expected[i].kind) << i;
    EXPECT_EQ(s.name, expected[i].name) << i;
    EXPECT_EQ(s.address, expected[i].address) << s.name;
    EXPECT_EQ(s.size, expected[i].size) << s.name;
  }
}

TEST(ElfLoaderTest, DeviceNoteNamesTheMcuOrNothingWhenItDoesNotRead) {
  EXPECT_EQ(Loaded(LoadElf(Input(kData + "prog.elf"))).device, "atmega328p");

  // The note: sizes of name and description, type 1, "AVR", then the
  // description: six sizes, the offset table (its length in bytes, then the
  // offsets), the strings.
  const std::string bytes = FileBytes(kData + "prog.elf");
  // Finds the note by its type word and owner and steps back 8 bytes to its two size words. If
  // find returns npos, npos minus 8 is still huge, so the ASSERT_LT below catches a missing note.
  const std::size_t note = bytes.find(std::string("\x01\x00\x00\x00" "AVR\x00", 8)) - 8;
  ASSERT_LT(note, bytes.size());
  // The description follows the 16-byte note header: three 4-byte words and the 4-byte owner
  // "AVR\0".
  const std::size_t desc = note + 16;
  // Confirms the offsets used below really point into this note before it is damaged.
  ASSERT_EQ(bytes.substr(desc + 33, 10), "atmega328p");
  struct Damage {
    const char* rule;
    std::size_t at;
    std::string with;
  };
  // Each damage hits only the device note, so the load must still succeed with all 5 symbols and
  // only the device left empty.
  const Damage damages[] = {
      {"the name's offset points past the strings", desc + 28, std::string("\xFF\x00\x00\x00", 4)},
      {"the table is longer than the description", desc + 24, std::string("\x00\x01\x00\x00", 4)},
      {"the table is shorter than its first offset", desc + 24, std::string("\x04\x00\x00\x00", 4)},
      {"the description is longer than the section", note + 4, std::string("\x00\x10\x00\x00", 4)},
      {"another owner", note + 12, "AVX"},
      {"a name that is no MCU name", desc + 40, "-"},
  };
  for (const Damage& d : damages) {
    testing::TempDir dir;
    std::string damaged = bytes;
    // replace with the same length keeps every later offset in the file unchanged.
    damaged.replace(d.at, d.with.size(), d.with);
    const LoadResult result = LoadElf(Input(dir.Write("in.elf", damaged)));
    EXPECT_EQ(Loaded(result).device, "") << d.rule;
    EXPECT_EQ(Loaded(result).symbols.size(), 5u) << d.rule;
  }
}

// A damage that makes the load fail. The function gets the undamaged bytes and returns the damaged
// copy.
struct ElfDamage {
  const char* rule;
  std::string (*damage)(std::string);
  const char* message;  // after "\"in.elf\": "
};

void PrintTo(const ElfDamage& c, std::ostream* os) { *os << c.rule; }

// Writes the low 16 bits little-endian at `at`. It takes the bytes by value and returns them, so
// it chains inside the lambdas.
std::string Put16(std::string bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
  return bytes;
}

// Offsets 16 and 18 are the ELF header's type and machine fields. The messages show that a known
// machine is named and an unknown one is given by its number (0x7777 is 30583). Cutting at 0xB4
// keeps the headers but none of program header 0's bytes, so no flash reads.
const ElfDamage kElfDamages[] = {
    {"another machine is named", [](std::string b) { return Put16(std::move(b), 18, 62); },
     "an ELF file for x86-64, not for AVR."},
    {"an unknown machine by its number", [](std::string b) { return Put16(std::move(b), 18, 0x7777); },
     "an ELF file for machine number 30583, not for AVR."},
    {"an object file is not linked", [](std::string b) { return Put16(std::move(b), 16, 1); },
     "an object file that is not linked yet; give the linked program."},
    {"a shared object is no program", [](std::string b) { return Put16(std::move(b), 16, 3); },
     "no executable ELF file."},
    {"a file cut before its code", [](std::string b) { return b.substr(0, 0xB4); },
     "no flash contents in its loadable segments; program header 0 ends past the end of the file (offset 0xB4, 252 "
     "bytes): its bytes are left out; program header 1 ends past the end of the file (offset 0x1B0, 4 bytes): its "
     "bytes are left out."},
    {"no magic", [](std::string b) { return "\x7F" "ELG" + b.substr(4); }, "not an ELF file."},
    {"an empty file", [](std::string) { return std::string(); }, "not an ELF file."},
};

class ElfDamageTest : public ::testing::TestWithParam<ElfDamage> {};

TEST_P(ElfDamageTest, GivesAnErrorNamingFileAndFault) {
  testing::TempDir dir;
  // The file is written as in.elf in a temp directory; the expected prefix carries only that name,
  // not the directory.
  const std::string path = dir.Write("in.elf", GetParam().damage(FileBytes(kData + "prog.elf")));
  EXPECT_EQ(ErrorOf(LoadElf(Input(path))), std::string("\"in.elf\": ") + GetParam().message) << GetParam().rule;
}

INSTANTIATE_TEST_SUITE_P(Damages, ElfDamageTest, ::testing::ValuesIn(kElfDamages));

// Writes a 32-bit value little-endian at `at` and returns the changed copy.
std::string Put32(std::string bytes, std::size_t at, std::uint32_t value) {
  const char little[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                          static_cast<char>(value >> 24)};
  return bytes.replace(at, 4, little, 4);
}

// prog.elf: program headers from 0x34, 32 bytes each; the section table
// from 6568, 40 bytes each: the symbol table is section 12, its strings 13.
constexpr std::size_t kSegment = 0x34, kSections = 6568;
// Byte offset of a field of program header i; for example, Segment(0, 12) is 0x34 + 12 = 0x40, the
// physical (load) address of header 0.
constexpr std::size_t Segment(int i, std::size_t field) { return kSegment + 32 * i + field; }
// Byte offset of a field of section i; for example, Section(12, 36) is 6568 + 480 + 36 = 7084, the
// symbol table's entry size. Field 20 is a section's size and field 24 its link.
constexpr std::size_t Section(int i, std::size_t field) { return kSections + 40 * i + field; }

// Damage that does not stop the load: it must succeed and state each fault as a warning, while
// what still reads is kept.
TEST(ElfLoaderTest, DamageIsSaidAndWhatReadsIsKept) {
  struct Case {
    const char* rule;
    std::string (*damage)(std::string);
    // The kept flash must equal this many bytes of the undamaged flash from address 0.
    std::size_t flashBytes;  // what is listed, from address 0
    std::size_t symbols;
    const char* device;
    std::vector<std::string> warnings;
  };
  // Shared ending of every warning where the section table is lost.
  const std::string lost = ": the symbols and the MCU it names are left out";
  // Cutting the file at 0x100 leaves 0x100 - 0xB4 = 76 bytes of program header 0, so exactly those
  // are read. Load addresses outside flash are warned about but read at the segment's address. An
  // EEPROM header moved to an address in no memory drops only its own bytes.
  const Case cases[] = {
      {"cut inside the code: the bytes before the cut", [](std::string b) { return b.substr(0, 0x100); }, 76, 0, "",
       {"program header 0 ends past the end of the file (offset 0xB4, 252 bytes): the first 76 are read",
        "program header 1 ends past the end of the file (offset 0x1B0, 4 bytes): its bytes are left out",
        "the section table ends past the end of the file (at byte 7128 of 256)" + lost}},
      {"cut after the flash bytes", [](std::string b) { return b.substr(0, 0x1000); }, 256, 0, "",
       {"the section table ends past the end of the file (at byte 7128 of 4096)" + lost}},
      {"section table entries of another size", [](std::string b) { return Put16(std::move(b), 0x2E, 32); }, 256, 0,
       "", {"the section table is damaged (entries of 32 bytes)" + lost}},
      {"symbol entries of another size", [](std::string b) { return Put32(std::move(b), Section(12, 36), 20); }, 256,
       0, "atmega328p",
       {"the symbol table (section 12) is damaged (entries of 20 bytes in 1408): its symbols are left out"}},
      {"a symbol table cut by the file's end", [](std::string b) { return Put32(std::move(b), Section(12, 20), 0x10000); },
       256, 0, "atmega328p", {"the symbol table (section 12) ends past the end of the file: its symbols are left out"}},
      {"symbols whose strings are code", [](std::string b) { return Put32(std::move(b), Section(12, 24), 2); }, 256, 0,
       "atmega328p",
       {"the string table of the symbol table (section 12) (section 2) is missing, damaged or cut: its symbols are "
        "left out"}},
      // The names of setting, counter and main lie past 0x200.
      {"a string table cut short", [](std::string b) { return Put32(std::move(b), Section(13, 20), 0x200); }, 256, 3,
       "atmega328p",
       {"the names of 3 symbols in the symbol table (section 12) do not read in its string table: they are left out"}},
      {"the code's load address in RAM", [](std::string b) { return Put32(std::move(b), Segment(0, 12), 0x800000); },
       256, 5, "atmega328p",
       {"program header 0: the flash segment at 0x0 has the load address 0x800000: its bytes are read at 0x0"}},
      {"the code's load address in no memory",
       [](std::string b) { return Put32(std::move(b), Segment(0, 12), 0xDEADBEEF); }, 256, 5, "atmega328p",
       {"program header 0: the flash segment at 0x0 has the load address 0xDEADBEEF: its bytes are read at 0x0"}},
      {"the EEPROM segment in no memory",
       [](std::string b) { return Put32(Put32(std::move(b), Segment(3, 8), 0x900000), Segment(3, 12), 0x900000); },
       256, 5, "atmega328p",
       {"program header 3: the load address 0x900000 lies in no AVR memory: its bytes are left out"}},
      {"a device note that does not read",
       [](std::string b) { return Put32(std::move(b), Section(6, 20), 8); }, 256, 5, "",
       {"the device note (section 6) does not read: the MCU it was built for is left out"}},
  };
  const std::string original = FileBytes(kData + "prog.elf");
  const LoadResult undamaged = LoadElf(Input(kData + "prog.elf"));
  const InputContents& whole = Loaded(undamaged);
  // The undamaged load must give no warnings, so that each warning below comes from its damage
  // alone.
  ASSERT_TRUE(whole.warnings.empty());
  const Flash flash = FlashOf(whole);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    testing::TempDir dir;
    const LoadResult result = LoadElf(Input(dir.Write("in.elf", c.damage(original))));
    // ASSERT ends the whole test at the first case that fails to load, since the checks after it
    // would read an error.
    ASSERT_TRUE(result.ok()) << c.rule << ": " << ErrorOf(result);
    const InputContents& loaded = result.value();
    EXPECT_EQ(loaded.warnings, c.warnings) << c.rule;
    const Flash kept = FlashOf(loaded);
    EXPECT_EQ(kept.start, 0u) << c.rule;
    // Compares the kept bytes with a prefix of the undamaged flash; 256 means all of it.
    EXPECT_EQ(kept.bytes, std::vector<std::uint8_t>(flash.bytes.begin(), flash.bytes.begin() + c.flashBytes)) << c.rule;
    EXPECT_EQ(loaded.symbols.size(), c.symbols) << c.rule;
    EXPECT_EQ(loaded.device, c.device) << c.rule;
  }
}

TEST(ElfLoaderTest, DamagedHeaderGivesTheLibrarysReason) {
  testing::TempDir dir;
  // Thirty bytes is too short for a full ELF header.
  const std::string path = dir.Write("in.elf", FileBytes(kData + "prog.elf").substr(0, 30));
  const std::string message = ErrorOf(LoadElf(Input(path)));
  // rfind at position 0 tests for a prefix; the reason inside the parentheses comes from the ELF
  // library and is not pinned.
  EXPECT_EQ(message.rfind("\"in.elf\": damaged ELF header (", 0), 0u) << message;
}

// --- S-records -----------------------------------------------------------

// One S-record with a correct checksum; `sumOff` spoils it.
std::string SRec(int type, std::uint32_t address, const std::vector<int>& data, int sumOff = 0) {
  // Address bytes carried by each record type from S0 to S9; `type` must lie in 0..9.
  static const int kAddressBytes[] = {2, 2, 3, 4, 2, 2, 3, 4, 3, 2};
  const int n = kAddressBytes[type];
  // The count byte covers the address, the data and the checksum.
  std::vector<int> bytes = {n + static_cast<int>(data.size()) + 1};
  // The address is written most significant byte first.
  for (int i = n - 1; i >= 0; --i) bytes.push_back(static_cast<int>((address >> (8 * i)) & 0xFF));
  bytes.insert(bytes.end(), data.begin(), data.end());
  int sum = 0;
  for (int b : bytes) sum += b;
  // The checksum is 0xFF minus the low byte of the sum of count, address and data. For example,
  // SRec(9, 0, {}) sums 3 and gives 0xFC, i.e. "S9030000FC". A nonzero sumOff shifts it by that
  // much, making it wrong.
  bytes.push_back((0xFF - (sum & 0xFF) + sumOff) & 0xFF);
  std::string line = "S" + std::to_string(type);
  static const char* kDigits = "0123456789ABCDEF";
  for (int b : bytes) {
    line += kDigits[b >> 4];
    line += kDigits[b & 15];
  }
  return line + "\r\n";
}

struct SRecCase {
  const char* rule;
  std::string text;
  // Expected segments in address order, each as its start address and bytes.
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> segments;
  std::optional<std::uint32_t> entry;
  int badChecksums = 0;
  // 1-based line of the first record with a wrong checksum; 0 when there is none.
  int firstBadLine = 0;
};

void PrintTo(const SRecCase& c, std::ostream* os) { *os << c.rule; }

// In the "later record wins" row, 0x1FFF is written by two records and the later 9 replaces 2. In
// the CR row, "S1050000ab123d" holds two data bytes, AB and 12, at 0.
const SRecCase kSRecCases[] = {
    {"S1 data and the S9 start address", SRec(0, 0, {'h', 'd', 'r'}) + SRec(1, 0x10, {1, 2}) + SRec(9, 0x10, {}),
     {{0x10, {1, 2}}}, 0x10},
    {"24 and 32-bit addresses, S8 start", SRec(2, 0x12340, {7}) + SRec(3, 0x20, {8, 9}) + SRec(8, 0x12340, {}),
     {{0x20, {8, 9}}, {0x12340, {7}}}, 0x12340},
    {"S7 start, counts passed over", SRec(3, 0x7FFFFE, {1, 2}) + SRec(5, 1, {}) + SRec(7, 0x7FFFFE, {}),
     {{0x7FFFFE, {1, 2}}}, 0x7FFFFE},
    {"records that follow each other join, and so do bytes a few apart, 0xFF between them",
     SRec(1, 0, {1, 2}) + SRec(1, 2, {3}) + SRec(1, 8, {4}) + SRec(1, 0x49, {5}),
     {{0, {1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 4}}, {0x49, {5}}}, std::nullopt},  // 64 apart
    {"a later record wins over an earlier one; segments go by address across pages",
     SRec(1, 0x1FFE, {1, 2, 3, 4}) + SRec(1, 0x1FFF, {9}) + SRec(1, 0x10, {7}),
     {{0x10, {7}}, {0x1FFE, {1, 9, 3, 4}}}, std::nullopt},
    {"blank lines, lower case, LF and CR ends, blanks at the end",
     "\r\n" + std::string("S1050000ab123d  \t\nS9030000FC\r"), {{0, {0xAB, 0x12}}}, 0},
    {"nothing after the start record is read", SRec(1, 0, {1}) + SRec(9, 0, {}) + "junk\r\n" + SRec(1, 4, {2}),
     {{0, {1}}}, 0},
    {"Ctrl+Z ends the text", SRec(1, 0, {1}) + "\x1A" + "junk", {{0, {1}}}, std::nullopt},
    {"wrong checksums are counted, the data used", SRec(1, 0, {1}) + SRec(1, 1, {2}, 1) + SRec(1, 2, {3}, -3),
     {{0, {1, 2, 3}}}, std::nullopt, 2, 2},
    {"a last line without line end", SRec(1, 0, {1}) + "S1040002AA4F", {{0, {1, 0xFF, 0xAA}}}, std::nullopt},
};

class SRecordTest : public ::testing::TestWithParam<SRecCase> {};

TEST_P(SRecordTest, Loads) {
  const SRecCase& c = GetParam();
  testing::TempDir dir;
  const std::string path = dir.Write("in.srec", c.text);
  for (const bool held : {false, true}) {
    const LoadResult result = LoadSRecords(Input(path, held));
    const InputContents& loaded = Loaded(result);
    // Segment count is asserted first, so the pairwise checks never index past the loaded list.
    ASSERT_EQ(loaded.segments.size(), c.segments.size()) << c.rule;
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
      EXPECT_EQ(loaded.segments[i].address, c.segments[i].first) << c.rule;
      EXPECT_EQ(loaded.segments[i].bytes, c.segments[i].second) << c.rule;
    }
    EXPECT_EQ(loaded.entry, c.entry) << c.rule;
    EXPECT_EQ(loaded.badChecksums, c.badChecksums) << c.rule;
    EXPECT_EQ(loaded.firstBadChecksumLine, c.firstBadLine) << c.rule;
  }
}

INSTANTIATE_TEST_SUITE_P(Records, SRecordTest, ::testing::ValuesIn(kSRecCases));

struct BadSRec {
  const char* rule;
  std::string text;
  // Expected text after the quoted file name.
  const char* message;  // after "\"in.srec\": "
};

void PrintTo(const BadSRec& c, std::ostream* os) { *os << c.rule; }

// Columns are 1-based: in "S1040000G1FA" the G is character 9. In "S10600000102F6" the count says
// 6, but five bytes follow it. Data is named by its first address beyond 8 MiB: two bytes at
// 0x7FFFFF put the second at 0x800000.
const BadSRec kBadSRecs[] = {
    {"a line of something else", SRec(1, 0, {1}) + ":0400100001020304E2\r\n", "line 2: not an S-record."},
    {"the reserved type", "S4030000FC\r\n", "line 1: S4 is a reserved record type."},
    {"a bad digit", "S1040000G1FA\r\n", "line 1: bad hex digit at column 9."},
    {"an odd number of digits", "S1040000011\r\n", "line 1: odd number of hex digits."},
    {"a type without count", "S1\r\n", "line 1: no byte count."},
    {"a count that disagrees", "S10600000102F6\r\n", "line 1: the byte count says 6 bytes, the record holds 5."},
    {"too short for its address", "S30400000000\r\n", "line 1: too short for its address."},
    {"only a header", SRec(0, 0, {'x'}) + SRec(9, 0, {}), "no data records (S1, S2 or S3)."},
    {"an empty file", "", "no data records (S1, S2 or S3)."},
    {"data beyond the largest flash", SRec(3, 0x7FFF0000, {1}), "data at 0x7FFF0000 lies beyond the largest AVR flash (8 MiB)."},
    {"data reaching past it", SRec(3, 0x7FFFFF, {1, 2}), "data at 0x800000 lies beyond the largest AVR flash (8 MiB)."},
    {"an endless line", SRec(1, 0, {1}) + "S1" + std::string(5000, '0') + "\r\n" + SRec(1, 2, {2}),
     "line 2: too long for an S-record."},
};

class BadSRecordTest : public ::testing::TestWithParam<BadSRec> {};

TEST_P(BadSRecordTest, GivesAnErrorWithTheLine) {
  testing::TempDir dir;
  const std::string path = dir.Write("in.srec", GetParam().text);
  for (const bool held : {false, true}) {
    EXPECT_EQ(ErrorOf(LoadSRecords(Input(path, held))), std::string("\"in.srec\": ") + GetParam().message)
        << GetParam().rule;
  }
}

INSTANTIATE_TEST_SUITE_P(Records, BadSRecordTest, ::testing::ValuesIn(kBadSRecs));

// --- Raw binary ----------------------------------------------------------

struct BinCase {
  const char* rule;
  std::string bytes;
  std::uint32_t base;
  // The single segment's bytes from the base on, after trailing erased bytes are trimmed.
  std::string kept;  // the image's bytes from the base on
  // How many trailing 0xFF bytes were dropped.
  std::uint32_t leftOut;
};

void PrintTo(const BinCase& c, std::ostream* os) { *os << c.rule; }

// Trimming works in whole words: "\x01\x02\x03" followed by three 0xFF would end at the odd
// address 3, so one 0xFF stays and 2 are left out. At base 0x101, "\x01" ends at 0x102, which is
// even, so all three 0xFF go.
const BinCase kBinCases[] = {
    {"no erased flash at the end", "\x01\x02\x03", 0, "\x01\x02\x03", 0},
    {"the erased run is left out", "\x01\x02\xFF\xFF\xFF\xFF", 0, "\x01\x02", 4},
    {"an odd end keeps one 0xFF for the word", "\x01\x02\x03\xFF\xFF\xFF", 0, "\x01\x02\x03\xFF", 2},
    {"0xFF inside the image stays", "\xFF\x01\xFF\x02\xFF\xFF", 0, "\xFF\x01\xFF\x02", 2},
    {"from the base on", "\x0C\x94\xFF\xFF", 0x7000, "\x0C\x94", 2},
    {"an odd base ends the image at an even address", "\x01\xFF\xFF\xFF", 0x101, "\x01", 3},
    {"the last byte of the largest flash", std::string("\x01\x02", 2), (8u << 20) - 2, std::string("\x01\x02", 2), 0},
};

class RawBinaryTest : public ::testing::TestWithParam<BinCase> {};

TEST_P(RawBinaryTest, Loads) {
  const BinCase& c = GetParam();
  testing::TempDir dir;
  const LoadResult result = LoadRawBinary(Input(dir.Write("in.bin", c.bytes)), c.base);
  const InputContents& loaded = Loaded(result);
  ASSERT_EQ(loaded.segments.size(), 1u) << c.rule;
  EXPECT_EQ(loaded.segments[0].address, c.base) << c.rule;
  EXPECT_EQ(std::string(loaded.segments[0].bytes.begin(), loaded.segments[0].bytes.end()), c.kept) << c.rule;
  EXPECT_EQ(loaded.erasedBytesLeftOut, c.leftOut) << c.rule;
  // A dump states no entry point.
  EXPECT_FALSE(loaded.entry.has_value());
}

INSTANTIATE_TEST_SUITE_P(Dumps, RawBinaryTest, ::testing::ValuesIn(kBinCases));

struct BadBin {
  const char* rule;
  std::string bytes;
  std::uint32_t base;
  const char* message;  // after "\"in.bin\": "
};

void PrintTo(const BadBin& c, std::ostream* os) { *os << c.rule; }

// The largest flash is 8 MiB, 0x800000 bytes. Three bytes at base 0x7FFFFE put the third at
// 0x800000, the first address beyond it.
const BadBin kBadBins[] = {
    {"an empty file", "", 0, "the file is empty."},
    {"erased flash only", std::string(1000, '\xFF'), 0, "the file holds only erased flash (0xFF bytes)."},
    {"a byte past the largest flash", "\x01\x02\x03", (8u << 20) - 2,
     "data at 0x800000 lies beyond the largest AVR flash (8 MiB)."},
    {"a base past it", "\x01", 8u << 20, "data at 0x800000 lies beyond the largest AVR flash (8 MiB)."},
};

class BadRawBinaryTest : public ::testing::TestWithParam<BadBin> {};

TEST_P(BadRawBinaryTest, GivesAnErrorSayingSo) {
  testing::TempDir dir;
  const std::string path = dir.Write("in.bin", GetParam().bytes);
  for (const bool held : {false, true}) {
    EXPECT_EQ(ErrorOf(LoadRawBinary(Input(path, held), GetParam().base)),
              std::string("\"in.bin\": ") + GetParam().message)
        << GetParam().rule;
  }
}

INSTANTIATE_TEST_SUITE_P(Dumps, BadRawBinaryTest, ::testing::ValuesIn(kBadBins));

// --- Reading lines -------------------------------------------------------

TEST(TextLinesTest, LineEndsAcrossThePiecesOfTheFile) {
  // A CR LF and a lone CR land on the border of the first piece read.
  for (const std::size_t border : {std::size_t{1} << 16, (std::size_t{1} << 16) - 1}) {
    // The two borders shift the text by one character against the first piece read. Then come a CR
    // LF, a lone CR, an LF, an empty line and a last line without a line end.
    std::string text = std::string(border - 1, 'a') + "\r\nb\rc\n\nd";
    testing::TempDir dir;
    TextLines lines(Input(dir.Write("in.txt", text)), 1 << 20);
    std::vector<std::string> got;
    std::string_view line;
    while (lines.Next(line)) got.emplace_back(line);
    const std::vector<std::string> expected = {std::string(border - 1, 'a'), "b", "c", "", "d"};
    EXPECT_EQ(got, expected) << border;
    // Number counts every line read, including the empty one and the last one without a line end.
    EXPECT_EQ(lines.Number(), 5);
  }
}

}  // namespace
}  // namespace vorlix
