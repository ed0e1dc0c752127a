#include "input/input_definitions.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../common/temp_dir.h"
#include "common/text_file.h"
#include "input/elf_loader.h"

namespace vorlix {
namespace {

const std::string kData = std::string(VORLIX_SOURCE_DIR) + "/tests/input/data/";

DefinitionSet DefaultLists() {
  DefinitionLists lists;
  lists.ResetAll();
  return lists.committed();
}

// An image of code from 0x0000 to 0x0FFF, with symbols and an entry.
InputContents Image(std::vector<InputSymbol> symbols, std::optional<std::uint32_t> entry = std::nullopt) {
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
  DefinitionSet lists = DefaultLists();
  lists.LabelsList.insert(lists.LabelsList.end(), c.userLabels.begin(), c.userLabels.end());
  lists.CBlocksList.insert(lists.CBlocksList.end(), c.userBlocks.begin(), c.userBlocks.end());
  SortEntries(lists.LabelsList);
  const InputContents image = Image(c.symbols, c.entry);
  InputFacts facts;
  facts.symbols = image.symbols;
  facts.entry = image.entry;
  AddInputDefinitions(lists, facts, image.Start(), image.End(), true);
  EXPECT_EQ(lists.LabelsList, c.labels) << c.rule;
  EXPECT_EQ(lists.CBlocksList, c.blocks) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(Cases, InputDefinitionsTest, ::testing::ValuesIn(kMergeCases));

TEST(InputDefinitionsTest, SavedBesideTheInputAndReadBack) {
  testing::TempDir dir;
  const std::string elf = dir.Write("prog.elf", ReadWholeFile(kData + "prog.elf"));
  const LoadResult loaded = LoadElf(ReadInputOnce(elf, kLargestTextFile));
  ASSERT_TRUE(loaded.ok());
  DefinitionSet lists = DefaultLists();
  InputContents contents = loaded.value();
  const std::uint32_t start = contents.Start();
  const std::uint32_t end = contents.End();
  AddInputDefinitions(lists, contents.TakeFacts(), start, end, true);
  WriteDefinitionFiles(lists, elf);

  DefinitionLists back;
  for (const ListKind kind : kAllListKinds) {
    const std::string name = elf + "." + std::string(ListExtension(kind));
    ASSERT_TRUE(FileExists(name)) << name;
    back.Load(kind, name, name);
  }
  EXPECT_EQ(back.committed().LabelsList,
            (EntryList{"/@0,L0000", "counter,D0104", "greeting,C0068", "main,L005D", "put,L0056", "table,D0100"}));
  EXPECT_EQ(back.committed().CBlocksList, (EntryList{"/0,0,", "0x0068,0x006D,greeting"}));
  EXPECT_EQ(back.committed().IORegsList, lists.IORegsList);
  EXPECT_EQ(back.committed().MCUList, lists.MCUList);
  EXPECT_EQ(back.committed().KonstsList, lists.KonstsList);
}

}  // namespace
}  // namespace vorlix
