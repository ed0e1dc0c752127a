/*
 * Exercises AddInputDefinitions, which merges an input's symbols, entry point and vector table
 * into the user's label and constant-block lists, and returns one warning for each label name it
 * must rewrite. A table of merge cases runs as a parameterised test over a 4 KB image of zeros. A
 * second test checks how user label names are made safe for every assembler and what is reported.
 * The remaining tests cover the vector table of an image that starts high, and a real ELF whose
 * lists are saved beside it and loaded back.
 */
#include "input/input_definitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "../common/temp_dir.h"
#include "common/text_file.h"
#include "definitions/definition_save.h"
#include "input/elf_loader.h"

namespace vorlix {
namespace {

const std::string kData = std::string(VORLIX_SOURCE_DIR) + "/tests/input/data/";

// The committed default lists. Every expected list below starts with the disabled entries
// "/@0,L0000" and "/0,0," that these hold.
DefinitionLists DefaultLists() {
  EditedDefinitions lists;
  lists.ResetAll();
  return lists.committed();
}

// An image of code from 0x0000 to 0x0FFF, with symbols and an entry.
InputContents Image(std::vector<InputSymbol> symbols, std::optional<std::uint32_t> entry = std::nullopt) {
  // A single 0x1000-byte block at 0, so Start() is 0 and the image ends at 0x1000.
  InputContents input;
  const std::vector<std::uint8_t> code(0x1000, 0);
  input.Append(0, code.data(), code.size());
  input.symbols = std::move(symbols);
  input.entry = entry;
  return input;
}

struct MergeCase {
  const char* rule;
  std::vector<InputSymbol> symbols;
  std::optional<std::uint32_t> entry;
  EntryList userLabels;   // added to the default lists
  EntryList userBlocks;
  EntryList labels;       // the run's lists: what the user had, sorted with the input's
  EntryList blocks;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.rule; }

using K = SymbolKind;

// The first case shows the mapping. Function main at byte 0x20 becomes word label L0010, flash
// object font at 0x41 with 6 bytes becomes C0041 plus the inclusive block 0x0041–0x0046, and RAM
// object count at 0x104 becomes D0104.
const MergeCase kMergeCases[] = {
    {"each kind of symbol",
     {{K::Function, "main", 0x20, 10}, {K::FlashObject, "font", 0x41, 6}, {K::RamObject, "count", 0x104, 2}},
     std::nullopt, {}, {},
     {"/@0,L0000", "count,D0104", "font,C0041", "main,L0010"},
     {"/0,0,", "0x0041,0x0046,font"}},
    {"the user's label of an address wins, and so does the user's name",
     {{K::Function, "main", 0x20, 10}, {K::Function, "loop", 0x40, 2}, {K::RamObject, "count", 0x104, 2}},
     std::nullopt, {"start,C0020", "loop,L0100", "n,D0104"}, {},
     {"/@0,L0000", "loop,L0100", "loop_L0020,L0020", "n,D0104", "start,C0020"},
     {"/0,0,"}},
    {"a user's block keeps the objects it overlaps out, label and all",
     {{K::FlashObject, "font", 0x40, 16}, {K::FlashObject, "tail", 0x50, 4}}, std::nullopt, {},
     {"0x004F,0x0050,mine"},
     {"/@0,L0000"},
     {"/0,0,", "0x004F,0x0050,mine"}},
    {"a block keeps out what any user block covers, a long one behind short ones too, and what a block made "
     "before covers",
     {{K::FlashObject, "mid", 0x50, 4}, {K::FlashObject, "edge", 0x80, 4}, {K::FlashObject, "after", 0x81, 4},
      {K::FlashObject, "font", 0x100, 16}, {K::FlashObject, "tail", 0x108, 4}, {K::FlashObject, "before", 0xF0, 16}},
     std::nullopt, {},
     {"0x0010,0x0080,long", "0x0020,0x0021,short"},
     {"/@0,L0000", "after,C0081", "before,C00F0", "font,C0100"},
     {"/0,0,", "0x0010,0x0080,long", "0x0020,0x0021,short", "0x0081,0x0084,after", "0x00F0,0x00FF,before",
      "0x0100,0x010F,font"}},
    {"names every dialect reads, each once whatever its case",
     {{K::Function, "f.constprop.0", 0x10, 2}, {K::Function, "r24", 0x12, 2}, {K::Function, "L0013", 0x14, 2},
      {K::Function, "9lives", 0x16, 2}, {K::Function, "f", 0x18, 2}, {K::Function, "F", 0x1A, 2},
      {K::Function, "dec", 0x1C, 2}},
     std::nullopt, {}, {},
     {"/@0,L0000", "_9lives,L000B", "_L0013,L000A", "_r24,L0009", "dec,L000E", "f,L000C", "f_constprop_0,L0008",
      "F_L000D,L000D"},
     {"/0,0,"}},
    {"code outside the image, at odd addresses, or sizeless objects get nothing",
     {{K::Function, "far", 0x2000, 2}, {K::Function, "odd", 0x21, 2}, {K::FlashObject, "none", 0x40, 0},
      {K::FlashObject, "over", 0xFFE, 4}},
     std::nullopt, {}, {}, {"/@0,L0000"}, {"/0,0,"}},
    {"the entry gets a label", {}, 0x800, {}, {}, {"/@0,L0000", "entry,L0400"}, {"/0,0,"}},
    {"not at the image start, nor outside the image", {}, 0x0, {}, {}, {"/@0,L0000"}, {"/0,0,"}},
    {"a function's name wins over the entry label's", {{K::Function, "boot", 0x800, 2}}, 0x800, {}, {},
     {"/@0,L0000", "boot,L0400"}, {"/0,0,"}},
    {"a user label that is disabled says nothing", {{K::Function, "main", 0x20, 2}}, std::nullopt,
     {"/old,L0010"}, {}, {"/@0,L0000", "/old,L0010", "main,L0010"}, {"/0,0,"}},
};

class InputDefinitionsTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(InputDefinitionsTest, JoinTheUsersLists) {
  const MergeCase& c = GetParam();
  DefinitionLists lists = DefaultLists();
  // User entries are appended and the labels sorted before the merge, to match lists as they would
  // be loaded.
  lists.LabelsList.insert(lists.LabelsList.end(), c.userLabels.begin(), c.userLabels.end());
  lists.CBlocksList.insert(lists.CBlocksList.end(), c.userBlocks.begin(), c.userBlocks.end());
  SortEntries(lists.LabelsList);
  const InputContents image = Image(c.symbols, c.entry);
  InputFacts facts;
  facts.symbols = image.symbols;
  facts.entry = image.entry;
  // The last argument, true, lets the input's symbols be used; the vector-table test shows that
  // false suppresses the label.
  AddInputDefinitions(lists, facts, image.Start(), image.End(), true);
  EXPECT_EQ(lists.LabelsList, c.labels) << c.rule;
  EXPECT_EQ(lists.CBlocksList, c.blocks) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(Cases, InputDefinitionsTest, ::testing::ValuesIn(kMergeCases));

TEST(InputDefinitionsTest, UserNamesNoAssemblerTakesAreMadeSafeAndSaid) {
  struct Case {
    const char* rule;
    EntryList user;
    EntryList labels;               // the run's enabled labels, sorted
    std::vector<std::string> said;  // the warnings, in list order
  };
  // 100000 characters: far longer than the 256 a rewritten name is cut to. The warning shows only
  // the first 40 characters, followed by "..." and the length.
  const std::string huge(100000, 'n');
  const Case cases[] = {
      {"names with a leading digit, a minus, a blank, a plus, or of a register",
       {"1abc,L0010", "a-b,L0011", "with space,C0040", "x+1,D0100", "r5,L0013"},
       {"_1abc,L0010", "_r5,L0013", "a_b,L0011", "with_space,C0040", "x_1,D0100"},
       {"the label \"1abc\" of \"L0010\" is no name every assembler takes: \"_1abc\" stands for it in this listing",
        "the label \"a-b\" of \"L0011\" is no name every assembler takes: \"a_b\" stands for it in this listing",
        "the label \"r5\" of \"L0013\" is no name every assembler takes: \"_r5\" stands for it in this listing",
        "the label \"with space\" of \"C0040\" is no name every assembler takes: \"with_space\" stands for it in "
        "this listing",
        "the label \"x+1\" of \"D0100\" is no name every assembler takes: \"x_1\" stands for it in this listing"}},
      {"one name for two addresses, letter case aside: the later entry gives way",
       {"main,L0014", "MAIN,L0015", "loop,L0020", "loop,L20"},
       {"loop,L0020", "loop,L20", "main,L0014", "MAIN_L0015,L0015"},
       {"the label \"MAIN\" of \"L0015\" names another address too (letter case aside): \"MAIN_L0015\" stands for "
        "it in this listing"}},
      {"a name made safe meets one the user wrote so",
       {"a-b,L0011", "a_b,L0016"},
       {"a_b,L0011", "a_b_L0016,L0016"},
       {"the label \"a-b\" of \"L0011\" is no name every assembler takes: \"a_b\" stands for it in this listing",
        "the label \"a_b\" of \"L0016\" names another address too (letter case aside): \"a_b_L0016\" stands for "
        "it in this listing"}},
      {"an entry without a name", {"L0017"}, {"_L0017,L0017"},
       {"the label \"\" of \"L0017\" is no name every assembler takes: \"_L0017\" stands for it in this listing"}},
      {"a 100 KB name is cut, and shown cut", {huge + ",L0018"}, {std::string(256, 'n') + ",L0018"},
       {"the label \"" + std::string(40, 'n') + "...\" (100000 characters) of \"L0018\" is no name every assembler "
        "takes: \"" + std::string(40, 'n') + "...\" (256 characters) stands for it in this listing"}},
      {"disabled entries, good names and entries that name no place stay as they are",
       {"/1abc,L0010", "Main_2,L0019", "1 2,l0020", "x y,nowhere", "hello"},
       {"1 2,l0020", "hello", "Main_2,L0019", "x y,nowhere"}, {}},
      {"a name the listing's own labels take (a kind letter, four to six hex digits) gives way; longer ones do not",
       {"lab3495245,L0030", "d00ff,L0031", "cafe12,L0032", "L0033,L0034", "l0000000,L0035"},
       {"_cafe12,L0032", "_d00ff,L0031", "_L0033,L0034", "l0000000,L0035", "lab3495245,L0030"},
       {"the label \"cafe12\" of \"L0032\" is no name every assembler takes: \"_cafe12\" stands for it in this "
        "listing",
        "the label \"d00ff\" of \"L0031\" is no name every assembler takes: \"_d00ff\" stands for it in this listing",
        "the label \"L0033\" of \"L0034\" is no name every assembler takes: \"_L0033\" stands for it in this "
        "listing"}},
      {"one name (letter case aside) for one place twice stays",
       {"main,L0014", "MAIN,C0028", "Main,c28", "loop,L0020"}, {"loop,L0020", "MAIN,C0028", "Main,c28", "main,L0014"}, {}},
  };
  for (const Case& c : cases) {
    DefinitionLists lists = DefaultLists();
    lists.LabelsList.insert(lists.LabelsList.end(), c.user.begin(), c.user.end());
    SortEntries(lists.LabelsList);
    // The disabled entries are collected before the call so the test can check that they pass
    // through unchanged and in the same order.
    const EntryList disabled = [&] {
      EntryList out;
      for (const std::string& e : lists.LabelsList)
        if (e[0] == '/') out.push_back(e);
      return out;
    }();
    // Empty InputFacts, so only the user's own labels are checked and rewritten.
    const std::vector<std::string> said = AddInputDefinitions(lists, InputFacts(), 0, 0x1000, true);
    EntryList enabled, stillDisabled;
    for (const std::string& e : lists.LabelsList) (e[0] == '/' ? stillDisabled : enabled).push_back(e);
    EXPECT_EQ(enabled, c.labels) << c.rule;
    EXPECT_EQ(stillDisabled, disabled) << c.rule;
    EXPECT_EQ(said, c.said) << c.rule;
  }

  // The input's names give way to the names the user's became.
  DefinitionLists lists = DefaultLists();
  // The user's "1abc" becomes "_1abc" at L0010. The input's function "_1abc" at byte 0x40 then
  // clashes with it and is renamed "_1abc_L0020".
  lists.LabelsList.push_back("1abc,L0010");
  InputFacts facts;
  facts.symbols = {{SymbolKind::Function, "_1abc", 0x40, 2}};
  AddInputDefinitions(lists, facts, 0, 0x1000, true);
  EXPECT_EQ(lists.LabelsList, (EntryList{"/@0,L0000", "_1abc,L0010", "_1abc_L0020,L0020"}));
}

// The "__vectors" label is expected only when the image does not start at 0, the table lies inside
// the image, and symbols are used.
TEST(InputDefinitionsTest, TheVectorTableOfAnImageLinkedHighIsLabelled) {
  struct Case {
    const char* rule;
    std::uint32_t start, table;
    bool withSymbols;
    bool labelled;
  };
  const Case cases[] = {
      {"a boot loader with its own table", 0x7000, 0x7000, true, true},
      {"an image from 0 has its table there anyway", 0, 0, true, false},
      {"a table outside the image", 0x7000, 0x100, true, false},
      {"without the input's symbols", 0x7000, 0x7000, false, false},
  };
  for (const Case& c : cases) {
    DefinitionLists lists = DefaultLists();
    InputFacts facts;
    facts.vectorTable = c.table;
    AddInputDefinitions(lists, facts, c.start, c.start + 0x400, c.withSymbols);
    const bool labelled =
        std::find(lists.LabelsList.begin(), lists.LabelsList.end(), "__vectors,L" + std::string(c.table == 0x7000 ? "3800" : "0080")) !=
        lists.LabelsList.end();
    EXPECT_EQ(labelled, c.labelled) << c.rule;
    // Besides the default disabled entry, at most the one vector label may be added.
    EXPECT_EQ(lists.LabelsList.size(), c.labelled ? 2u : 1u) << c.rule;
  }
}

TEST(InputDefinitionsTest, SavedBesideTheInputAndReadBack) {
  testing::TempDir dir;
  // The ELF is copied into a temporary directory so the definition files saved beside it are
  // written there and not among the test data.
  const std::string elf = dir.Write("prog.elf", ReadWholeFile(kData + "prog.elf"));
  const LoadResult loaded = LoadElf(ReadInputOnce(elf, kLargestTextFile));
  ASSERT_TRUE(loaded.ok());
  DefinitionLists lists = DefaultLists();
  InputContents contents = loaded.value();
  const std::uint32_t start = contents.Start();
  const std::uint32_t end = contents.End();
  AddInputDefinitions(lists, contents.TakeFacts(), start, end, true);
  SaveDefinitionFiles(lists, elf);

  EditedDefinitions back;
  // Every list kind must have a file, including kinds the input added nothing to.
  for (const ListKind kind : kAllListKinds) {
    const std::string name = elf + "." + std::string(ListExtension(kind));
    ASSERT_TRUE(FileExists(name)) << name;
    back.Load(kind, name, name);
  }
  EXPECT_EQ(back.committed().LabelsList,
            (EntryList{"/@0,L0000", "counter,D0104", "greeting,C0068", "main,L005D", "put,L0056", "table,D0100"}));
  // greeting is "hello" plus its terminator, 6 bytes at 0x68, which gives the inclusive block
  // 0x0068–0x006D.
  EXPECT_EQ(back.committed().CBlocksList, (EntryList{"/0,0,", "0x0068,0x006D,greeting"}));
  EXPECT_EQ(back.committed().IORegsList, lists.IORegsList);
  EXPECT_EQ(back.committed().MCUList, lists.MCUList);
  EXPECT_EQ(back.committed().KonstsList, lists.KonstsList);
}

}  // namespace
}  // namespace vorlix
