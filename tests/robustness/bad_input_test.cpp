// Hostile input through the whole open-and-disassemble workflow: broken hex
// files, definition files with entries far outside the image, huge names
// and lists, junk settings files. Every case ends in a clean result: the
// "is no intel hex." question, the hex text left in the view when the fill
// pass gives up, or a whole listing.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "workflow_fixture.h"

namespace vorlix::testing {
namespace {

// ldi r16,0x55; out 0x18,r16; lds r16,0x0100; sts 0x0102,r16; ldd r16,Y+5;
// rcall (to the ret); rjmp (to the start); ret; then 16 bytes of text.
const std::string kCode("\x05\xE5\x08\xBB\x00\x91\x00\x01\x00\x93\x02\x01\x0D\x81\x01\xD0\xF7\xCF\x08\x95", 20);
const std::string kText("Hello, world!\0\0\0", 16);
const std::string kProgram = HexRecord(0, 0, kCode) + HexRecord(0, 20, kText) + kEndRecord;

// Bytes 0..255, twice: NUL, CR, LF, Ctrl+Z and everything above ASCII.
std::string BinaryJunk() {
  std::string junk;
  for (int round = 0; round < 2; ++round) {
    for (int b = 0; b < 256; ++b) junk += static_cast<char>(b * 7 + round);
  }
  return junk;
}

// Entries 0..count-1 of a positional list: prefix + position, and `name`
// at `at`.
std::vector<std::string> Positional(int count, const std::string& prefix, int at = -1, const std::string& name = "") {
  std::vector<std::string> entries;
  for (int i = 0; i < count; ++i) entries.push_back(i == at ? name : prefix + std::to_string(i));
  return entries;
}

const std::string kLongK(10000, 'K');
const std::string kLongLabel(10000, 'N');
const std::string kLongTitle(10000, 'T');
const std::string kLongHeader(10000, 'H');
const std::string kLongIo(10000, 'P');
const std::string kLongOffset(10000, 'o');
const std::string kLongSeparator = ";" + std::string(1 << 20, '=');

using Files = std::vector<std::pair<std::string, std::string>>;  // suffix beside the hex file, bytes

struct Case {
  const char* name;
  std::string hex;
  Files beside;
  Outcome outcome;
  std::vector<std::string> listed;  // texts the listing holds
};

std::string Without(std::string text, char c) {
  std::string out;
  for (char x : text) {
    if (x != c) out += x;
  }
  return out;
}

const Case kCases[] = {
    // Hex files.
    {"EmptyFile", "", {}, Outcome::NoIntelHex, {}},
    {"BlankLineFirst", "\r\n" + kProgram, {}, Outcome::NoIntelHex, {}},
    {"NoColon", Without(kProgram, ':'), {}, Outcome::NoIntelHex, {}},
    {"ShortHeader", ":0400\r\n" + kProgram, {}, Outcome::NoIntelHex, {}},
    {"BadHeaderDigit", ":1G000000\r\n" + kProgram, {}, Outcome::NoIntelHex, {}},
    {"BadDataDigit", ":0400000001G20304F5\r\n" + kEndRecord, {}, Outcome::NoListing, {}},
    {"CountPastTheLineEnd", ":10000000E505BB\r\n" + kEndRecord, {}, Outcome::NoListing, {}},
    // Start address records state the entry; the image is the same.
    {"Type3", HexRecord(0, 0, kCode) + HexRecord(3, 0, std::string(4, '\0')) + kEndRecord, {},
     Outcome::Listing, {"\tret"}},
    {"Type5", HexRecord(5, 0, std::string(4, '\0')) + kProgram, {}, Outcome::Listing, {"\tret"}},
    {"LinearBase8000", HexRecord(4, 0, std::string("\x80\x00", 2)) + kProgram, {}, Outcome::BeyondFlash, {}},
    {"LinearBaseFFFF", HexRecord(4, 0, "\xFF\xFF") + kProgram, {}, Outcome::BeyondFlash, {}},
    {"LinearBase7FFF", HexRecord(4, 0, "\x7F\xFF") + kProgram, {}, Outcome::BeyondFlash, {}},
    {"DataAtZeroAndAtTheTop", HexRecord(0, 0, kCode) + HexRecord(4, 0, "\x7F\xFF") + HexRecord(0, 0xFFF0, kCode), {},
     Outcome::BeyondFlash, {}},
    {"HighBaseWithoutData", HexRecord(0, 0, kCode) + HexRecord(4, 0, "\xFF\xFF") + kEndRecord, {},
     Outcome::Listing, {"\tret"}},
    {"LineFeedsOnly", Without(kProgram, '\r'), {}, Outcome::Listing, {"\tret"}},
    {"CtrlZThenJunk", HexRecord(0, 0, kCode) + "\x1A" + BinaryJunk(), {}, Outcome::Listing, {"\tret"}},
    {"BinaryJunk", BinaryJunk(), {}, Outcome::NoIntelHex, {}},
    {"Line200KB", HexRecord(0, 0, kCode).substr(0, 49) + std::string(200 * 1024, '0') + "\r\n" + kEndRecord,
     {}, Outcome::Listing, {"\tret"}},
    {"RecordsAfterTheEnd", kProgram + "junk\r\n" + HexRecord(3, 0, "") + BinaryJunk(), {}, Outcome::Listing,
     {"\tret"}},

    // Definition entries far outside the image, negative, or reading as -1.
    {"BlocksOutsideTheImage", kProgram,
     {{".vrlx_cbl", DefinitionFile({"0x7FFFFFF0,0x7FFFFFFF,far", "0xFFFFFFF0,0xFFFFFFFE,minus",
                                    "-16,0x0030,negative", "0xFFFFFFFF,0x0020,minus one",
                                    "0x0000,0xFFFFFFFF,to minus one", "0x0014,0x7FFFFFFF,to the far end"})}},
     Outcome::Listing,
     {"; begin of const block at 0x000A(0x0014)", "; to the far end", "; end of const block at 0x0011(0x0023)"}},
    {"QuickWordsOutsideTheImage", kProgram,
     {{".vrlx_qdw", DefinitionFile({"0x7FFFFFFF", "0xFFFFFFFF", "-1", "-2147483648", "0x40000000",
                                    "0x80000000", "0x0009"})}},
     Outcome::Listing, {"; i-o-m ; pc=0x0009(0x0012)"}},
    {"LabelsOutsideTheImage", kProgram,
     {{".vrlx_lbl", DefinitionFile({"far,L7FFFFFFF", "minus,LFFFFFFFF", "negative,L-0001", "cfar,CFFFFFFF0",
                                    "dminus,DFFFFFFFF", "dfar,D7FFFFFFF", "none,", ",", "back,L0009"})}},
     Outcome::Listing, {"back:"}},
    {"DefinitionFilesOfJunk", kProgram,
     {{".vrlx_cbl", BinaryJunk()}, {".vrlx_qdw", BinaryJunk()}, {".vrlx_lbl", BinaryJunk()},
      {".vrlx_hdr", BinaryJunk()}, {".vrlx_ior", BinaryJunk()}, {".vrlx_kon", BinaryJunk()},
      {".vrlx_off", BinaryJunk()}},
     Outcome::Listing, {}},

    // 10,000-character names, in every list that names something.
    {"LongNames", kProgram,
     {{".vrlx_kon", DefinitionFile(Positional(0x56, "K", 0x55, kLongK))},
      {".vrlx_lbl", DefinitionFile({kLongLabel + ",L0009"})},
      {".vrlx_cbl", DefinitionFile({"0x0014,0x0023," + kLongTitle})},
      {".vrlx_hdr", DefinitionFile({kLongHeader})},
      {".vrlx_ior", DefinitionFile(Positional(0x19, "P", 0x18, kLongIo))},
      {".vrlx_off", DefinitionFile(Positional(6, "O", 5, kLongOffset))}},
     // A label name is cut to 256 characters, so that avra takes the line.
     Outcome::Listing, {kLongK, "\n" + kLongLabel.substr(0, 256) + ":\t", "; " + kLongTitle, kLongHeader, kLongIo,
                        kLongOffset}},

    // A thousand entries in each positional list, far more than its positions.
    {"ThousandEntries", kProgram,
     {{".vrlx_kon", DefinitionFile(Positional(1000, "K"))},
      {".vrlx_off", DefinitionFile(Positional(1000, "O"))},
      {".vrlx_ior", DefinitionFile(Positional(1000, "P"))}},
     Outcome::Listing, {"r16,K85", "P24,r16", "Y+O5"}},

    // MCU entries out of range fall back to settings the manager offers.
    {"MCUEntriesOutOfRange", kProgram,
     {{".vrlx_ior", DefinitionFile({}, "AVR_TYPE=" + std::string(10000, 'A'),
                                   "FLASH_SIZE=99999999999999999999KB; SRAM_START=0x7FFFFFFF")}},
     Outcome::Listing, {"; FLASH_SIZE=8KB", "; SRAM_START=0x200"}},
    {"MCUEntriesNegative", kProgram,
     {{".vrlx_ior", DefinitionFile({}, "AVR_TYPE=", "FLASH_SIZE=-8KB; SRAM_START=-1")}},
     Outcome::Listing, {"; SRAM_START=0x60"}},

    // Settings files with junk.
    {"SettingsOfJunk", kProgram, {{"ini", BinaryJunk()}}, Outcome::Listing, {"\tret"}},
    {"SettingsJunkLines", kProgram,
     {{"ini", "=\r\n==\r\nOutExtRetBefore\r\n[OutExtRetBefore=x]\r\nOutExtRetPCafter = YES\r\n"
              "OutExtCallIndent=\"\r\nOutExtJumpAfter=\\\r\nDefaultOutputMode=-junk\r\n\x1A"}},
     Outcome::Listing, {"\tret"}},
    {"SettingsHugeValues", kProgram,
     {{"ini", "OutCommonSeparator=" + kLongSeparator + "\r\nOutExtRetBefore=;" + std::string(10000, 'r')}},
     Outcome::Listing, {kLongSeparator + "\n", ";" + std::string(10000, 'r') + "\n\tret"}},
};

class BadInputTest : public WorkflowTest, public ::testing::WithParamInterface<Case> {};

TEST_P(BadInputTest, EndsInACleanResult) {
  const Case& c = GetParam();
  WriteBeside("", c.hex);
  for (const auto& [suffix, bytes] : c.beside) WriteBeside(suffix, bytes);

  ASSERT_EQ(Open(), c.outcome) << View().substr(0, 2000);
  for (const std::string& text : c.listed) {
    EXPECT_NE(View().find(text), std::string::npos) << "not listed: " << text.substr(0, 80);
  }
}

INSTANTIATE_TEST_SUITE_P(Robustness, BadInputTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file name may hold line breaks; the listing's banner names the file on
// one comment line all the same, so that the listing still assembles.
TEST_F(WorkflowTest, LineBreaksInTheFileNameStayInsideTheBanner) {
  const std::string hex = dir_.File("two\r\nlines\n.hex");
  WriteFileAtomically(hex, kProgram);
  window_.FormCreate({ProgramPath(), "-gnu", hex});
  window_.Timer1Timer();
  const std::vector<std::string> lines = SplitLines(View());
  ASSERT_GE(lines.size(), 2u) << View();
  EXPECT_EQ(lines[0], "; reassembly of \"two  lines .hex\"");
  EXPECT_EQ(lines[1].rfind("; created by Vorlix V", 0), 0u) << lines[1];
}

}  // namespace
}  // namespace vorlix::testing
