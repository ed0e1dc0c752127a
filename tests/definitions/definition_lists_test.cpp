// GCC 12 sees an overlap that cannot happen in the string concatenations
// of the cases below (a known false positive of -Wrestrict).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "definitions/definition_lists.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "common/file_error.h"
#include "common/text_file.h"
#include "test_files.h"

namespace vorlix {
namespace {

using testing::DefinitionFileBytes;
using testing::TempDir;

TEST(ParseNumber, ReadsDecimalAndHexAndRefusesAnythingElse) {
  // 12345 is not the expected value of any accepted case, so a refusal can never pass as a
  // successful read.
  constexpr std::int32_t kFallback = 12345;
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  // Hex is read as a 32-bit pattern, so "0x80000000" gives INT32_MIN and "0xFFFFFFFF" gives -1.
  // Decimal must fit the int32 range, so "2147483648" is refused while "-2147483648" is accepted.
  const Case cases[] = {
      {"0x01A0", 416},      {"$1A0", 416},        {"x1a0", 416},
      {"X1A0", 416},        {"0X1a0", 416},       {"416", 416},
      {"   416", 416},      {"  $ff", 255},       {"+7", 7},
      {"-5", -5},           {"0", 0},             {"0x0000000FF", 255},
      {"0xFFFFFFFF", -1},   {"0x80000000", INT32_MIN},
      {"2147483647", INT32_MAX},                  {"-2147483648", INT32_MIN},
      // refused
      {"0x01A0 ", kFallback}, {"", kFallback},     {"   ", kFallback},
      {"0x", kFallback},      {"$", kFallback},    {"x", kFallback},
      {"-", kFallback},       {"-0x10", kFallback}, {"+$10", kFallback},
      {"0xG", kFallback},     {"12a", kFallback},  {"1 2", kFallback},
      {"\t5", kFallback},     {"2147483648", kFallback},
      {"-2147483649", kFallback},                 {"0x100000000", kFallback},
      {"99999999999999999999", kFallback},        {"00x5", kFallback},
  };
  for (const Case& c : cases) {
    // The quotes around the text make leading and trailing spaces visible in a failure message.
    EXPECT_EQ(ParseNumber(c.text, kFallback), c.expected) << '"' << c.text << '"';
  }
  // With no fallback argument a refused text gives -1, the same value that "0xFFFFFFFF" reads as.
  EXPECT_EQ(ParseNumber("nope"), -1);
}

// The value is formatted as its unsigned 32-bit pattern, padded to four digits, so -1 shows all
// eight digits.
TEST(FormatAddress, AtLeastFourUppercaseDigitsOfThe32Bits) {
  EXPECT_EQ(FormatAddress(0x1A0), "0x01A0");
  EXPECT_EQ(FormatAddress(0), "0x0000");
  // Passing only a fallback argument, each case runs through one table; a refused text must return
  // that fallback. The cases show the accepted forms: hex with the prefixes "0x", "$" or "x" in
  // any case; leading spaces but not a tab or trailing space; a sign only before decimal digits.
  EXPECT_EQ(FormatAddress(0x12ABC), "0x12ABC");
  EXPECT_EQ(FormatAddress(-1), "0xFFFFFFFF");
}

// Equal-ignoring-case entries are placed in input order Alpha, alpha, ALPHA, so the expected
// result also checks that the sort is stable.
TEST(EntryOrder, PunctuationThenDigitsThenLettersIgnoringCase) {
  EntryList list = {"beta", "Alpha", "10", "/x", "_a", "alpha", "@1", "#c", "B2", "1", "ALPHA", "/0,0,"};
  SortEntries(list);
  // "/" ranks before all other punctuation, so disabled entries come first.
  // Equal entries (alpha / ALPHA / Alpha ignoring case) keep their order.
  const EntryList expected = {"/0,0,", "/x", "#c", "@1", "_a", "1", "10",
                              "Alpha", "alpha", "ALPHA", "B2", "beta"};
  EXPECT_EQ(list, expected);
}

// Positions below 64 name the address equal to the position. From 64 on, 32 is added: 64 gives
// 0x60, 223 gives 0xFF and 224 gives 0x100, where the name grows to three digits.
TEST(DefaultNames, PositionsGiveHexNamesAndEntries) {
  EXPECT_EQ(DefaultIORegName(0), "p00");
  EXPECT_EQ(DefaultIORegName(0x3F), "p3F");
  EXPECT_EQ(DefaultIORegName(64), "p60");
  EXPECT_EQ(DefaultIORegName(223), "pFF");
  EXPECT_EQ(DefaultIORegName(224), "p100");
  EXPECT_EQ(DefaultKonstName(0x0A), "k0A");
  EXPECT_EQ(DefaultOffsetName(0x3F), "o3F");

  // Three digits only for memory-mapped positions made above SRAM start 256.
  EXPECT_EQ(DefaultIORegEntry(5, 0x200), "/p05");
  EXPECT_EQ(DefaultIORegEntry(64, 0x100), "/p60");
  EXPECT_EQ(DefaultIORegEntry(64, 0x200), "/p060");
  EXPECT_EQ(DefaultIORegEntry(479, 0x200), "/p1FF");
  // Default entries are the default name with a leading "/", the mark of a disabled entry.
  EXPECT_EQ(DefaultKonstEntry(0xFF), "/kFF");
  EXPECT_EQ(DefaultOffsetEntry(0), "/o00");
}

// Every entry a file holds is read, whatever its head and end look like;
// where the file departs from the usual layout, the line is named.
struct SplitCase {
  // The name is used as the parameterized test's name, so it must be a valid identifier for gtest.
  const char* name;
  ListKind kind;
  std::string text;
  EntryList entries;
  // One 1-based file line per entry, in the same order as entries.
  std::vector<std::size_t> entryLines;
  // Each message must match exactly, including the line it names.
  std::vector<std::string> problems;
  // Among these cases, only the file with text after its end line is marked not rewritable.
  bool rewritable;
};

const std::string kHead = "/# banner\r\n/#\r\n/#\r\n/# ---\r\n";
const std::string kIoHead = "/# banner\r\nAVR_TYPE=x\r\nFLASH_SIZE=8KB; SRAM_START=0x60\r\n/# ---\r\n";

// Gives lines "P0" to "P<count-1>", each ended by CR LF.
std::string ManyLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "P" + std::to_string(i) + "\r\n";
  return text;
}

const SplitCase kSplitCases[] = {
    {"Usual", ListKind::Labels, kHead + "a,L0001\r\nb,L0002\r\n/eof/\r\n", {"a,L0001", "b,L0002"}, {5, 6}, {}, true},
    {"AnyLineEnds", ListKind::Labels, "/# h\r/#\n/#\r\n/# ---\ra\r\nb\nc\r/eof/", {"a", "b", "c"}, {5, 6, 7}, {}, true},
    {"HeadOnly", ListKind::Labels, kHead + "/eof/\r\n", {}, {}, {}, true},
    {"NoEndLine", ListKind::Labels, kHead + "first\r\nsecond\r\n", {"first", "second"}, {5, 6},
     {"line 6: no end line \"/eof/\"; the last line is read as an entry"}, true},
    {"EntriesOnly", ListKind::QuickDWs, "0x0010\r\n0x0020\r\n", {"0x0010", "0x0020"}, {1, 2},
     {"line 1: no head; every line is read as an entry", "line 2: no end line \"/eof/\"; the last line is read as an entry"},
     true},
    {"ShortHead", ListKind::Labels, "/# ---\r\nmain,L0000\r\n/eof/\r\n", {"main,L0000"}, {2},
     {"line 1: a head of 1 lines where 4 are usual"}, true},
    {"LongHead", ListKind::Labels, "/# banner\r\n/# note\r\n" + kHead + "x,L0001\r\n/eof/\r\n", {"x,L0001"}, {7},
     {"line 6: a head of 6 lines where 4 are usual"}, true},
    // A disabled "#" block right after the rule line is an entry.
    {"DisabledHashEntry", ListKind::CBlocks, kHead + "/#1,0x10,0x1F,t\r\n/eof/\r\n", {"/#1,0x10,0x1F,t"}, {5}, {}, true},
    {"TextAfterTheEnd", ListKind::Labels, kHead + "a,L0001\r\n/eof/\r\n\r\nlate,L0002\r\n", {"a,L0001", "late,L0002"},
     {5, 8}, {"line 8: text after the end line \"/eof/\" (line 6)"}, false},
    // A header line "/eof/" is text of the user's; the last end line counts.
    {"EndLineAmongTheEntries", ListKind::Header, kHead + "a\r\n/eof/\r\nb\r\n/eof/\r\n", {"a", "/eof/", "b"}, {5, 6, 7}, {},
     true},
    {"BlankLinesAfterTheEnd", ListKind::Labels, kHead + "a,L0001\r\n/eof/\r\n\r\n\r\n", {"a,L0001"}, {5}, {}, true},
    {"MoreIORegsThanTheHeadGives", ListKind::IORegs, kIoHead + ManyLines(66) + "/eof/\r\n", {}, {},
     {"line 69: 66 entries where the list has 64 positions (by its SRAM_START=0x60); the rest are kept, not used"}, true},
};

class ParseDefinitionFileTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ParseDefinitionFileTest, KeepsEveryEntryAndNamesTheLineThatDeparts) {
  const SplitCase& c = GetParam();
  // The text is split into lines first; the parser sees only the line list, whatever line ends the
  // text used.
  const UserFile parts = ParseDefinitionFile(c.kind, SplitLines(c.text));
  std::vector<std::size_t> lines;
  for (const UserEntry& entry : parts.entries) lines.push_back(entry.line);
  if (c.kind == ListKind::IORegs) {
    ASSERT_EQ(parts.entries.size(), 66u);
    EXPECT_EQ(parts.entries.back(), (UserEntry{"P65", 70}));
  } else {
    EXPECT_EQ(parts.Texts(), c.entries);
    EXPECT_EQ(lines, c.entryLines);
  }
  EXPECT_EQ(parts.problems, c.problems);
  EXPECT_EQ(parts.rewritable, c.rewritable);
}

// The lambda names each instance after its case, so a failure reports the case's name instead of
// its index.
INSTANTIATE_TEST_SUITE_P(DefinitionFile, ParseDefinitionFileTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The file has no head or end line, so all six lines come back as entries. The stale content is
// replaced, not appended to.
TEST(DefinitionFile, ReadingByNameGivesTheSameEntries) {
  TempDir dir;
  EntryList list = {"stale"};
  ReadDefinitionFile(list, dir.Write("noend", "1\r\n2\r\n3\r\n4\r\nfirst\r\nsecond"));
  EXPECT_EQ(list, (EntryList{"1", "2", "3", "4", "first", "second"}));
  // An empty file name empties the list without reading anything.
  ReadDefinitionFile(list, "");
  EXPECT_TRUE(list.empty());
}

TEST(DefinitionFile, UnreadableFileThrowsAndLeavesTheListAlone) {
  TempDir dir;
  EntryList list = {"kept"};
  const std::string missing = dir / "missing.vrlx_cbl";
  // The helper expects a FileError about this path; the list must be untouched afterwards.
  testing::ExpectFileError(missing, [&] { ReadDefinitionFile(list, missing); });
  EXPECT_EQ(list, EntryList{"kept"});
}

TEST(DefinitionFile, WritesBannerEntriesAndEndLineWithCrLf) {
  TempDir dir;
  const std::string file = dir / "prog.hex.vrlx_cbl";
  // With nullptr for the MCU list, the head is the banner, two bare "/#" lines and the rule line.
  WriteDefinitionFile({"/0,0,", "0x01A0,0x01FF,font table"}, file, nullptr);
  EXPECT_EQ(ReadWholeFile(file),
            "/# This file is maintained by Vorlix. Please do not change.\r\n"
            "/#\r\n"
            "/#\r\n"
            "/# -------------------------------------------------------\r\n"
            "/0,0,\r\n"
            "0x01A0,0x01FF,font table\r\n"
            "/eof/\r\n");

  const EntryList mcu = {"AVR_TYPE=ATmega8", "FLASH_SIZE=8KB", "SRAM_START=0x60"};
  const std::string text = DefinitionFileText({"/p00", "line\r\nbreak"}, &mcu);
  EXPECT_EQ(SplitLines(text), (EntryList{
                                  "/# This file is maintained by Vorlix. Please do not change.",
                                  "AVR_TYPE=ATmega8",
                                  "FLASH_SIZE=8KB; SRAM_START=0x60",
                                  "/# -------------------------------------------------------",
                                  "/p00",
                                  "line  break",  // an entry stays one line
                                  "/eof/",
                              }));
}

TEST(DefinitionFile, McuHeadTakesKeysFromTheFirstFourLines) {
  TempDir dir;
  const EntryList defaults = {"AVR_TYPE=<unknown>", "FLASH_SIZE=8KB", "SRAM_START=0x60"};
  // An empty file name gives the defaults without opening a file.
  EXPECT_EQ(ReadMCUHead(""), defaults);

  const std::string io = dir.Write(
      "io", DefinitionFileBytes({"/p00"}, "AVR_TYPE=ATmega16", "FLASH_SIZE=16KB; SRAM_START=0x100"));
  EXPECT_EQ(ReadMCUHead(io),
            (EntryList{"AVR_TYPE=ATmega16", "FLASH_SIZE=16KB", "SRAM_START=0x100"}));

  // A later line wins; keys past the head do not count.
  const std::string later = dir.Write(
      "later", "AVR_TYPE=one\r\nx AVR_TYPE=two;c\r\n\r\n\r\nSRAM_START=0x200\r\n/eof/\r\n");
  EXPECT_EQ(ReadMCUHead(later), (EntryList{"AVR_TYPE=two", "FLASH_SIZE=8KB", "SRAM_START=0x60"}));

  // A value that holds another key's text keeps it, and reads back the
  // same once written.
  const std::string nested = dir.Write(
      "nested", DefinitionFileBytes({"/p00"}, "AVR_TYPE=m8 FLASH_SIZE=4KB", "FLASH_SIZE=8KB; SRAM_START=0 AVR_TYPE=z"));
  // A value runs to ";" or the line end, not to the next key name, so embedded key text stays in
  // the value.
  const EntryList nestedHead = {"AVR_TYPE=m8 FLASH_SIZE=4KB", "FLASH_SIZE=8KB", "SRAM_START=0 AVR_TYPE=z"};
  EXPECT_EQ(ReadMCUHead(nested), nestedHead);
  // Writing the read head and reading it back gives the same three entries.
  EXPECT_EQ(ReadMCUHead(dir.Write("again", DefinitionFileText({"/p00"}, &nestedHead))), nestedHead);

  // A head counts however short the file; a file without one gives the
  // defaults.
  EXPECT_EQ(ReadMCUHead(dir.Write("short", "AVR_TYPE=x\r\n2\r\n")),
            (EntryList{"AVR_TYPE=x", "FLASH_SIZE=8KB", "SRAM_START=0x60"}));
  EXPECT_EQ(ReadMCUHead(dir.Write("entries only", "x\r\nAVR_TYPE=x\r\n")), defaults);
}

// What a run added to the sorted lists joins them in sorted place, marked
// as not saved; a list the run left alone stays as it was.
TEST(EditedDefinitions, TakeNewEntriesAddsOnlyWhatTheRunAdded) {
  TempDir dir;
  EditedDefinitions lists;
  const std::string own = dir.Write("prog.hex.vrlx_lbl", DefinitionFileBytes({"zeta,L0020", "main,L0013"}));
  // Here the file and the third argument name the same file; a later test shows that loading a
  // different file returns true and marks the list modified.
  lists.Load(ListKind::Labels, own, own);
  std::vector<ListKind> shown;
  lists.ShowRequested = [&](ListKind kind) { shown.push_back(kind); };

  // before is a copy of the committed lists; after adds one new label and one duplicate of an
  // existing one.
  const DefinitionLists before = lists.committed();
  DefinitionLists after = before;
  after.LabelsList.push_back("fn_0018,L0018");
  after.LabelsList.push_back("main,L0013");  // a second copy of an entry is new too
  // Entries in after beyond those in before are merged into both the working and committed copies
  // in sorted place. Only the touched list is marked modified and reported through ShowRequested.
  lists.TakeNewEntries(before, after);

  // "/@0,L0000" is the default entry added at load, first because "/" ranks first. The two "main"
  // copies stay side by side.
  const EntryList expected = {"/@0,L0000", "fn_0018,L0018", "main,L0013", "main,L0013", "zeta,L0020"};
  EXPECT_EQ(lists.Working(ListKind::Labels), expected);
  EXPECT_EQ(lists.committed().LabelsList, expected);
  EXPECT_TRUE(lists.Modified(ListKind::Labels));
  EXPECT_FALSE(lists.Modified(ListKind::CBlocks));
  EXPECT_FALSE(lists.Modified(ListKind::QuickDWs));
  EXPECT_EQ(shown, std::vector<ListKind>{ListKind::Labels});
}

TEST(EditedDefinitions, SortedLoadSortsAddsTheDefaultAndFlagsByName) {
  TempDir dir;
  EditedDefinitions lists;
  std::vector<ListKind> shown;
  lists.ShowRequested = [&](ListKind kind) { shown.push_back(kind); };
  const std::string own = dir.Write(
      "prog.hex.vrlx_lbl", DefinitionFileBytes({"zeta,L0020", "/off,L0001", "main,L0013"}));

  // false here because the loaded file is the one given as the program's own.
  EXPECT_FALSE(lists.Load(ListKind::Labels, own, own));
  // The loaded entries come back sorted, with the default label added.
  const EntryList expected = {"/@0,L0000", "/off,L0001", "main,L0013", "zeta,L0020"};
  EXPECT_EQ(lists.Working(ListKind::Labels), expected);
  EXPECT_EQ(lists.committed().LabelsList, expected);
  EXPECT_FALSE(lists.Modified(ListKind::Labels));
  // Indexes 0 and 1 hold disabled "/" entries, so 2 is the first enabled one.
  EXPECT_EQ(lists.Position(ListKind::Labels), 2);  // the first enabled entry
  EXPECT_EQ(shown, std::vector<ListKind>{ListKind::Labels});

  const std::string other = dir.Write("other.hex.vrlx_lbl", DefinitionFileBytes({}));
  lists.SetPending(ListKind::Labels, true);
  // A file other than the own one returns true, marks the list modified and clears the pending
  // flag set just before.
  EXPECT_TRUE(lists.Load(ListKind::Labels, other, own));
  EXPECT_TRUE(lists.Modified(ListKind::Labels));
  EXPECT_FALSE(lists.Pending(ListKind::Labels));
  EXPECT_EQ(lists.committed().LabelsList, EntryList{"/@0,L0000"});
  // The list holds only the disabled default, and the position falls back to 0.
  EXPECT_EQ(lists.Position(ListKind::Labels), 0);

  // The default already present is not added twice.
  const std::string withDefault =
      dir.Write("d.vrlx_qdw", DefinitionFileBytes({"0x0010", "/0", "0x0002"}));
  lists.Load(ListKind::QuickDWs, withDefault, "");
  // The default "/0" is already in the file, so it is kept once and sorts first.
  EXPECT_EQ(lists.committed().QuickDWsList, (EntryList{"/0", "0x0002", "0x0010"}));
}

TEST(EditedDefinitions, KonstsLoadOverlaysEntriesOnDefaults) {
  TempDir dir;
  EditedDefinitions lists;
  const std::string file = dir.Write("k", DefinitionFileBytes({"ZERO", "", "TWO"}));
  // Konsts are not sorted: line i of the file overwrites the default at position i.
  lists.Load(ListKind::Konsts, file, file);
  const EntryList& k = lists.committed().KonstsList;
  ASSERT_EQ(k.size(), 256u);
  EXPECT_EQ(k[0], "ZERO");
  EXPECT_EQ(k[1], "/k01");  // the empty line keeps the default
  EXPECT_EQ(k[2], "TWO");
  EXPECT_EQ(k[0xFF], "/kFF");
  EXPECT_EQ(lists.Working(ListKind::Konsts), k);

  // Entries beyond the last position are dropped.
  EntryList many(70, "NAME");
  // 70 entries against 64 offset positions: the first 64 are used.
  lists.Load(ListKind::Offsets, dir.Write("o", DefinitionFileBytes(many)), "");
  EXPECT_EQ(lists.committed().OffsetsList, EntryList(64, "NAME"));
}

TEST(EditedDefinitions, HeaderIsStoredTrimmedAndComesBackSo) {
  TempDir dir;
  EditedDefinitions lists;
  lists.ResetAll();
  // On store, trailing blanks of each line are trimmed and trailing empty lines are dropped. A
  // leading tab stays, giving two lines.
  lists.HeaderText = "; my program   \n\tindented\t\n\n  \n\n";
  lists.SetModified(ListKind::Header, true);
  const std::string file = dir / "prog.hex.vrlx_hdr";
  lists.Save(ListKind::Header, file);
  EXPECT_FALSE(lists.Modified(ListKind::Header));
  EXPECT_EQ(lists.committed().HeaderList, (EntryList{"; my program", "\tindented"}));
  // The editor keeps what was typed.
  EXPECT_EQ(lists.HeaderText, "; my program   \n\tindented\t\n\n  \n\n");

  EditedDefinitions again;
  EXPECT_FALSE(again.Load(ListKind::Header, file, file));
  // The loaded header lines are joined with "\n"; the trailing whitespace from the edit before the
  // save is gone.
  EXPECT_EQ(again.HeaderText, "; my program\n\tindented");
  EXPECT_EQ(again.committed().HeaderList, (EntryList{"; my program", "\tindented"}));
  // The header has no working list; its editable form is HeaderText.
  EXPECT_THROW(again.Working(ListKind::Header), std::invalid_argument);
}

TEST(EditedDefinitions, ClearLeavesExactlyTheDefaultsAndNoFlags) {
  TempDir dir;
  EditedDefinitions lists;
  const std::string io = dir.Write(
      "io", DefinitionFileBytes({"PINB"}, "AVR_TYPE=ATmega8", "FLASH_SIZE=16KB; SRAM_START=0x100"));
  // The IO file's head gives SRAM_START=0x100; ResetAll must still bring the list back to the 64
  // positions of the default 0x60.
  lists.Load(ListKind::IORegs, io, "elsewhere");
  lists.Load(ListKind::CBlocks, dir.Write("c", DefinitionFileBytes({"0x0000,0x0001,x"})), "");
  lists.HeaderText = "text";
  // Store commits the header text without writing a file.
  lists.Store(ListKind::Header);
  for (ListKind kind : kAllListKinds) lists.SetModified(kind, true);
  lists.SetMCUModified(true);
  lists.MCUPending = true;

  lists.ResetAll();
  const DefinitionLists& set = lists.committed();
  EXPECT_EQ(set.CBlocksList, EntryList{"/0,0,"});
  EXPECT_EQ(set.QuickDWsList, EntryList{"/0"});
  EXPECT_EQ(set.LabelsList, EntryList{"/@0,L0000"});
  EXPECT_TRUE(set.HeaderList.empty());
  EXPECT_TRUE(lists.HeaderText.empty());
  EXPECT_EQ(set.MCUList, (EntryList{"AVR_TYPE=<unknown>", "FLASH_SIZE=8KB", "SRAM_START=0x60"}));
  // 64 positions follow from the default SRAM_START=0x60 (0x60 - 32).
  ASSERT_EQ(set.IORegsList.size(), 64u);
  EXPECT_EQ(set.IORegsList.front(), "/p00");
  EXPECT_EQ(set.IORegsList.back(), "/p3F");
  ASSERT_EQ(set.KonstsList.size(), 256u);
  EXPECT_EQ(set.KonstsList[0x1F], "/k1F");
  ASSERT_EQ(set.OffsetsList.size(), 64u);
  EXPECT_EQ(set.OffsetsList[0x3F], "/o3F");
  for (ListKind kind : kAllListKinds) {
    EXPECT_FALSE(lists.Modified(kind));
    EXPECT_FALSE(lists.NeedsSave(kind));
  }
  EXPECT_FALSE(lists.MCUModified());
  EXPECT_FALSE(lists.MCUPending);
  // The type input takes the value part of the default "AVR_TYPE=<unknown>".
  EXPECT_EQ(lists.McuTypeInput, "<unknown>");
  EXPECT_FALSE(lists.AnyDefinitionModified());
}

// Reading AnyDefinitionModified clears DefsCleared, so a second call reports false unless another
// flag is set.
TEST(EditedDefinitions, AnyDefinitionModifiedResetsDefsCleared) {
  EditedDefinitions lists;
  lists.ResetAll();
  lists.DefsCleared = true;
  EXPECT_TRUE(lists.AnyDefinitionModified());
  EXPECT_FALSE(lists.DefsCleared);
  EXPECT_FALSE(lists.AnyDefinitionModified());

  lists.SetModified(ListKind::Offsets, true);
  EXPECT_TRUE(lists.AnyDefinitionModified());
  lists.SetModified(ListKind::Offsets, false);
  lists.SetMCUModified(true);
  EXPECT_TRUE(lists.AnyDefinitionModified());
  // An MCU change makes the IO registers list need a save without setting its own modified flag.
  EXPECT_TRUE(lists.NeedsSave(ListKind::IORegs));
  EXPECT_FALSE(lists.Modified(ListKind::IORegs));
}

TEST(EditedDefinitions, SaveStoresTheWorkingCopyAndWritesDefaultsToo) {
  TempDir dir;
  EditedDefinitions lists;
  lists.ResetAll();
  // Working returns a reference, so the push edits the working copy in place.
  lists.Working(ListKind::CBlocks).push_back("0x01A0,0x01FF,font table");
  lists.SetModified(ListKind::CBlocks, true);
  lists.SetPending(ListKind::CBlocks, true);
  const std::string file = dir / "prog.hex.vrlx_cbl";
  // Save commits the working copy, writes it, and clears the modified and pending flags.
  lists.Save(ListKind::CBlocks, file);
  EXPECT_FALSE(lists.Modified(ListKind::CBlocks));
  EXPECT_FALSE(lists.Pending(ListKind::CBlocks));
  EXPECT_EQ(lists.committed().CBlocksList, (EntryList{"/0,0,", "0x01A0,0x01FF,font table"}));
  EntryList read;
  ReadDefinitionFile(read, file);
  // The file holds the default "/0,0," too, so reading it back matches the committed list exactly.
  EXPECT_EQ(read, lists.committed().CBlocksList);

  // An emptied constant block list is stored with its default entry.
  lists.Working(ListKind::CBlocks).clear();
  // Store re-adds the default entry to an emptied constant block list.
  lists.Store(ListKind::CBlocks);
  EXPECT_EQ(lists.committed().CBlocksList, EntryList{"/0,0,"});
}

TEST(EditedDefinitions, SaveIORegsWritesTheMcuHeadAndClearsTheMcuState) {
  TempDir dir;
  EditedDefinitions lists;
  lists.ResetAll();
  lists.TypeInputChanged("ATmega8");
  // Committing the MCU change is enough to make the IO list need a save; the direct edit below
  // sets no flag.
  lists.CommitMCU();
  lists.Working(ListKind::IORegs)[0x18] = "PORTB";
  ASSERT_TRUE(lists.NeedsSave(ListKind::IORegs));
  const std::string file = dir / "prog.hex.vrlx_ior";
  lists.Save(ListKind::IORegs, file);
  EXPECT_FALSE(lists.NeedsSave(ListKind::IORegs));
  EXPECT_FALSE(lists.MCUModified());

  const EntryList lines = ReadLines(file);
  // A four-line head, one line for each of the 64 positions, and the end line.
  ASSERT_EQ(lines.size(), 4u + 64u + 1u);
  EXPECT_EQ(lines[1], "AVR_TYPE=ATmega8");
  EXPECT_EQ(lines[2], "FLASH_SIZE=8KB; SRAM_START=0x60");
  // The head takes indexes 0 to 3, so position 0x18 is at index 4 + 0x18.
  EXPECT_EQ(lines[4 + 0x18], "PORTB");

  EditedDefinitions again;
  again.Load(ListKind::IORegs, file, file);
  EXPECT_EQ(again.committed().IORegsList, lists.committed().IORegsList);
  EXPECT_EQ(again.committed().MCUList, lists.committed().MCUList);
}

// A file loaded into the manager and saved with nothing changed keeps its
// bytes, its head's own lines and blanks included; a changed MCU gives the
// IO registers file the head that says it, keeping the old head's own
// lines.
TEST(EditedDefinitions, SaveOfAnUnchangedFileKeepsItsBytes) {
  TempDir dir;
  // Gives entries prefix0 to prefix<count-1>.
  auto numbered = [](const char* prefix, int count) {
    EntryList entries;
    for (int i = 0; i < count; ++i) entries.push_back(prefix + std::to_string(i));
    return entries;
  };
  const EntryList labels = {"/@0,L0000", "main,L0010", "Q,L0011"};
  // The Labels and Header files carry their own head lines with trailing blanks, and the Offsets
  // file has six more entries than positions. A byte-exact save must keep both.
  const struct {
    ListKind kind;
    std::string bytes;
  } files[] = {
      {ListKind::Labels, DefinitionFileBytes(labels, "/# my labels   ", "/#\t")},
      {ListKind::CBlocks, DefinitionFileBytes({"/0,0,", "/0x10,0x1F,off", "0x20,0x2F,table"})},
      {ListKind::Header, DefinitionFileBytes({"; line", "\tindented"}, "/#  ")},
      {ListKind::IORegs, DefinitionFileBytes(numbered("IO", 64), "AVR_TYPE=ATmega8", "FLASH_SIZE=8KB; SRAM_START=0x60")},
      {ListKind::Konsts, DefinitionFileBytes(numbered("K", 256))},
      {ListKind::Offsets, DefinitionFileBytes(numbered("O", 70))},  // past the positions
  };
  for (const auto& f : files) {
    SCOPED_TRACE(std::string(ListExtension(f.kind)));
    const std::string file = dir.Write("prog.hex." + std::string(ListExtension(f.kind)), f.bytes);
    EditedDefinitions lists;
    lists.ResetAll();
    // Loading and saving under the same name with no edit must write the bytes back unchanged.
    lists.Load(f.kind, file, file);
    lists.Save(f.kind, file);
    EXPECT_EQ(ReadWholeFile(file), f.bytes);
  }

  // Reuses the IO registers file left by the last loop pass.
  const std::string io = dir / "prog.hex.vrlx_ior";
  EditedDefinitions lists;
  lists.ResetAll();
  lists.Load(ListKind::IORegs, io, io);
  lists.SelectFlashSize(4);  // 16KB
  lists.CommitMCU();
  // The committed MCU change makes this save rewrite the head with the new flash size.
  lists.Save(ListKind::IORegs, io);
  const EntryList lines = ReadLines(io);
  EXPECT_EQ(lines[0], "/# This file is maintained by Vorlix. Please do not change.");
  EXPECT_EQ(lines[2], "FLASH_SIZE=16KB; SRAM_START=0x60");
  EXPECT_EQ(lines[3], "/# head");  // the old head's own line stays
  EXPECT_EQ(lines[5], "IO0");
}

// Runs `body` with the file size limit at `bytes`; writes beyond it fail
// with EFBIG instead of killing the process.
template <typename Body>
void WithFileSizeLimit(rlim_t bytes, Body body) {
  // The current limit is saved so it can be restored after body runs.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG and the process keeps running.
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = bytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  body();
  // Restored after body, so later tests write without the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
}

TEST(EditedDefinitions, FailedSaveKeepsTheOldFileAndTheModifiedFlag) {
  TempDir dir;
  EditedDefinitions lists;
  lists.ResetAll();
  const std::string file = dir / "prog.hex.vrlx_kon";
  // The first save writes the default konsts file; its bytes are the reference a failed save must
  // keep.
  lists.Save(ListKind::Konsts, file);
  const std::string before = ReadWholeFile(file);

  lists.Working(ListKind::Konsts)[1] = "ONE";
  lists.SetModified(ListKind::Konsts, true);
  // Half the size of the previous file is too small for the new one, so the save fails partway.
  WithFileSizeLimit(before.size() / 2, [&] {
    EXPECT_THROW(lists.Save(ListKind::Konsts, file), FileError);
  });
  EXPECT_TRUE(lists.Modified(ListKind::Konsts));
  EXPECT_EQ(ReadWholeFile(file), before);
  // Only the original file is in the directory, so the failed save left no extra file behind.
  EXPECT_EQ(dir.FileCount(), 1u);  // no temporary file left behind

  const std::string unreachable = dir / "no/such/dir/x.vrlx_kon";
  // A save into a directory that does not exist also throws and keeps the modified flag.
  testing::ExpectFileError(unreachable, [&] { lists.Save(ListKind::Konsts, unreachable); });
  EXPECT_TRUE(lists.Modified(ListKind::Konsts));
}

// A file that every later run would refuse as too large is not written:
// the previous one stays.
TEST(DefinitionFile, SaveBeyondTheReadLimitIsRefusedBeforeWriting) {
  TempDir dir;
  const std::string file = dir.Write("prog.hex.vrlx_lbl", "previous\r\n");
  // The single entry's length is kLargestTextFile minus the bytes an empty-entry file takes, so
  // the written file is exactly kLargestTextFile bytes long.
  const EntryList justFits{std::string(kLargestTextFile - DefinitionFileText({""}, nullptr).size(), 'a')};
  WriteDefinitionFile(justFits, file, nullptr);
  // SIZE_MAX lifts the read limit, so the full size can be measured.
  EXPECT_EQ(ReadWholeFile(file, SIZE_MAX).size(), kLargestTextFile);

  // Puts the previous content back before the oversize attempt.
  dir.Write("prog.hex.vrlx_lbl", "previous\r\n");
  const EntryList tooLarge{justFits[0] + "a"};
  // One byte more than fits must be refused with a FileError naming the file, before anything is
  // written.
  testing::ExpectFileError(file, [&] { WriteDefinitionFile(tooLarge, file, nullptr); });
  EXPECT_EQ(ReadWholeFile(file), "previous\r\n");
  EXPECT_EQ(dir.FileCount(), 1u);
}

// An IO registers file with more entries than its head's SRAM start gives:
// the manager uses the first ones, a larger SRAM start brings in the rest,
// and a save keeps them all.
TEST(EditedDefinitions, IORegsPastTheHeadAreKeptAndUsedWhenTheStartGrows) {
  TempDir dir;
  EntryList entries;
  for (int i = 0; i < 100; ++i) entries.push_back("R" + std::to_string(i));
  // SRAM_START=0x60 gives 64 positions for 100 entries.
  const std::string file = dir.Write("prog.hex.vrlx_ior", DefinitionFileBytes(entries, "AVR_TYPE=x", "SRAM_START=0x60"));
  EditedDefinitions lists;
  lists.Load(ListKind::IORegs, file, file);
  EXPECT_EQ(lists.committed().IORegsList.size(), 64u);

  const std::string saved = dir / "saved.vrlx_ior";
  // The save writes all 100 loaded entries, not only the 64 in use.
  lists.Save(ListKind::IORegs, saved);
  EntryList back;
  ReadDefinitionFile(back, saved);
  EXPECT_EQ(back, entries);

  // The list grows to 0x100 - 32 = 224 positions, and the kept entries fill them in order.
  lists.ApplySramStart(1);  // 0x100
  ASSERT_EQ(lists.committed().IORegsList.size(), 0x100u - 32);
  EXPECT_EQ(lists.committed().IORegsList[80], "R80");
  // Position 100 had no entry in the file (R0 to R99), so it takes the default for the new start.
  EXPECT_EQ(lists.committed().IORegsList[100], DefaultIORegEntry(100, 0x100));
}

TEST(EditedDefinitions, UnreadableOrStrangeFilesLoadSafely) {
  TempDir dir;
  EditedDefinitions lists;
  lists.ResetAll();
  lists.Working(ListKind::Labels).push_back("kept,L0001");

  // A directory given as the file: an error, and nothing changes.
  EXPECT_THROW(lists.Load(ListKind::Labels, dir / "", ""), FileError);
  EXPECT_EQ(lists.Working(ListKind::Labels).back(), "kept,L0001");
  EXPECT_FALSE(lists.Modified(ListKind::Labels));

  // Binary junk and hostile entries load without harm.
  std::string junk = "AVR_TYPE=\x01\x02;\r\nFLASH_SIZE=99999999999999999999MB\r\n";
  junk += std::string("SRAM_START=-5\0\xff\r\n", 17) + "\r\n";
  // i runs past 255, so every byte value, line-end bytes included, appears on its own at least
  // twice.
  for (int i = 0; i < 600; ++i) junk += std::string(1, static_cast<char>(i)) + "\r\n";
  const std::string file = dir.Write("junk", junk);
  // The same file is loaded as every kind; the fixed-size lists keep their sizes, and the
  // malformed MCU values fall back to their defaults.
  for (ListKind kind : kAllListKinds) lists.Load(kind, file, "");
  EXPECT_EQ(lists.committed().IORegsList.size(), 64u);
  EXPECT_EQ(lists.committed().KonstsList.size(), 256u);
  EXPECT_EQ(lists.committed().MCUList[1], "FLASH_SIZE=8KB");
  EXPECT_EQ(lists.committed().MCUList[2], "SRAM_START=0x60");
}

}  // namespace
}  // namespace vorlix
