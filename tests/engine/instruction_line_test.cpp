// The text of single instruction lines, as the listing writes them.

#include <gtest/gtest.h>

#include "listing_support.h"

namespace vorlix {
namespace {

using testing_support::CodeLines;
using testing_support::FirstCodeLine;
using testing_support::EngineRun;
using testing_support::Words;

// One table row: the bytes of one or two little-endian words, the dialect to print them in, and
// the exact text expected as the first code line of the listing.
struct LineCase {
  std::vector<std::uint8_t> bytes;
  Dialect dialect;
  const char* expected;
};

// Each row names one operand form by its prefix: k for constants, o for pointer offsets, p for I/O
// ports, b or bit for bit numbers, D for data addresses. The operands are packed into the word,
// e.g. 0xEF0F is ldi with the high nibble F and low nibble F joined to 0xFF and register field 0
// plus 16, giving "ldi r16,kFF". Words that decode to nothing become a data word with a pc note,
// in the dialect's own data keyword.
TEST(InstructionLineTest, OperandsInEveryForm) {
  const LineCase cases[] = {
      {Words({0x0000}), dialectAtmel, "\tnop"},
      {Words({0x0001}), dialectAtmel, "\t.dw\t0x0001\t; pc=0x0000(0x0000)"},
      {Words({0x0C00}), dialectAtmel, "\tlsl\tr0"},
      {Words({0x2411}), dialectAtmel, "\tclr\tr1"},
      {Words({0x2022}), dialectAtmel, "\ttst\tr2"},
      {Words({0x0C12}), dialectAtmel, "\tadd\tr1,r2"},
      {Words({0x0201}), dialectAtmel, "\tmuls\tr16,r17"},
      {Words({0x02FE}), dialectAtmel, "\tmuls\tr31,r30"},
      {Words({0x0378}), dialectAtmel, "\tfmul\tr23,r16"},
      {Words({0x03F0}), dialectAtmel, "\tfmuls\tr23,r16"},
      {Words({0x01E5}), dialectAtmel, "\tmovw\tr28,r10"},
      {Words({0xE0F0}), dialectAtmel, "\tldi\tr31,k00"},
      {Words({0xEF0F}), dialectAtmel, "\tldi\tr16,kFF"},
      {Words({0x8108}), dialectAtmel, "\tldd\tr16,Y+o00"},
      {Words({0x8100}), dialectAtmel, "\tld\tr16,Z"},
      {Words({0xA100}), dialectAtmel, "\tldd\tr16,Z+o20"},
      {Words({0xA300}), dialectAtmel, "\tstd\tZ+o20,r16"},
      {Words({0xAD0F}), dialectAtmel, "\tldd\tr16,Y+o3F"},
      {Words({0x93AC}), dialectAtmel, "\tst\tX,r26"},
      {Words({0x900E}), dialectAtmel, "\tld\tr0,-X"},
      {Words({0x9005}), dialectAtmel, "\tlpm\tr0,Z+"},
      {Words({0x91EF}), dialectAtmel, "\tpop\tr30"},
      {Words({0x95C8}), dialectAtmel, "\tlpm"},
      {Words({0x9409}), dialectAtmel, "\tijmp"},
      {Words({0x96CF}), dialectAtmel, "\tadiw\tr24,k3F"},
      {Words({0x97FF}), dialectAtmel, "\tsbiw\tr30,k3F"},
      {Words({0xB7FF}), dialectAtmel, "\tin\tr31,p3F"},
      {Words({0xBFFF}), dialectAtmel, "\tout\tp3F,r31"},
      {Words({0xF800}), dialectAtmel, "\tbld\tr0,b0"},
      {Words({0x1001}), dialectAtmel, "\tcpse\tr0,r1"},
      {Words({0x9A5F}), dialectAtmel, "\tsbi\tp0B,b7"},
      {Words({0x9A5F}), dialectIar, "\tsbi\tp0B,bit7"},
      {Words({0x9A5F}), dialectGnu, "\tsbi\tp0B,b7"},
      {Words({0x9180, 0x0060}), dialectAtmel, "\tlds\tr24,D0060"},
      {Words({0x9180, 0x003F}), dialectAtmel, "\tlds\tr24,(p1F+0x20)\t; io register"},
      {Words({0x9180, 0x001F}), dialectAtmel, "\tlds\tr24,0x1F\t; R31"},
      {Words({0x9380, 0x0005}), dialectAtmel, "\tsts\t0x05,r24\t; R5"},
      {Words({0x9598}), dialectAtmel, "\t.dw\t0x9598\t; pc=0x0000(0x0000)"},
      {Words({0x95F9}), dialectIccAvr, "\t.word\t0x95F9\t; pc=0x0000(0x0000)"},
      {Words({0xFFF8}), dialectIar, "\tDW\t0xFFF8\t; pc=0x0000(0x0000)"},
      {Words({0x95F8}), dialectAtmel, "\tespm"},
      // GNU as has no espm: the same word as data, the mnemonic as comment.
      {Words({0x95F8}), dialectGnu, "\t.word\t0x95F8\t; espm ; pc=0x0000(0x0000)"},
  };
  // A fresh run for every row, so no lists or dialect carry over from one row to the next.
  for (const LineCase& c : cases) {
    EngineRun run;
    run.bytes = c.bytes;
    run.dialect = c.dialect;
    EXPECT_EQ(FirstCodeLine(run), c.expected);
  }
}

// The names come from the definition lists: a constant named "ALL" replaces kFF, while the
// one-character entry at 0xFE leaves kFE. SREG names port 0x3F. Offset 0 reads "next" in the ldd.
// An lds of 0x003F still prints as (p1F+0x20), because entry 0x1F begins with "/".
TEST(InstructionLineTest, NamesComeFromTheListsWhenTheyHoldOne) {
  EngineRun run;
  // Eight words make six lines, because sts and lds each take a second word for their address.
  run.bytes = Words({0xEF0F, 0xEF1E, 0xBFFF, 0x8108, 0x9380, 0x0060, 0x9180, 0x003F});
  run.lists.KonstsList[0xFF] = "ALL";
  run.lists.KonstsList[0xFE].assign(1, 'X');  // one character: no name
  run.lists.IORegsList[0x3F] = "SREG";
  run.lists.IORegsList[0x1F] = "/EEARH";  // disabled
  run.lists.OffsetsList[0] = "next";
  // With SRAM starting at 0x100, the sts to 0x0060 lies below RAM, so it is written as port p60
  // with a memory-mapped note.
  run.lists.MCUList[2] = "SRAM_START=0x100";
  // Only appends entries up to 224; the names set above at 0x1F and 0x3F stay.
  run.lists.IORegsList.resize(224, "/p");
  const std::vector<std::string> expected = {
      "\tldi\tr16,ALL", "\tldi\tr17,kFE", "\tout\tSREG,r31", "\tldd\tr16,Y+next",
      "\tsts\tp60,r24\t; mem mapped io", "\tlds\tr24,(p1F+0x20)\t; io register"};
  EXPECT_EQ(CodeLines(run), expected);
}

// The label "buf,D0100" renames only the address it gives; 0x0101 keeps its generated name D0101.
TEST(InstructionLineTest, DataLabelsTakeUserNames) {
  EngineRun run;
  run.bytes = Words({0x9180, 0x0100, 0x9190, 0x0101});
  run.lists.LabelsList.push_back("buf,D0100");
  const std::vector<std::string> expected = {"\tlds\tr24,buf", "\tlds\tr25,D0101"};
  EXPECT_EQ(CodeLines(run), expected);
}

}  // namespace
}  // namespace vorlix
