// Readability groups, and the rules that keep the listing assembling to
// the same image and the engine inside its buffers.

#include <gtest/gtest.h>

#include <algorithm>

#include "listing_support.h"

namespace vorlix {
namespace {

using namespace testing_support;

TEST(ReadabilityTest, GroupsFrameTheirLines) {
  EngineRun run;
  // nop; rcall +3; sbrs r0,0; rcall +1; nop; ret; rjmp .-2 (to the ret)
  run.bytes = Words({0x0000, 0xD003, 0xFE00, 0xD001, 0x0000, 0x9508, 0xCFFE});
  run.settings.CallGroup = {"", "", "", true};
  run.settings.Skip2Group = {";", "", "", false};
  run.settings.RetGroup = {"; return", "  ", "; returned", false};
  run.settings.JumpGroup = {"", "", "", false};
  const std::vector<std::string> expected = {
      "L0000:", "\tnop", "\trcall\tL0005", "; pc=0x2(0x4)", ";", "\tsbrs\tr0,b0",
      // the skipped line keeps the Skip2 group: no call group, no pc note
      ";", "\trcall\tL0005", "\tnop", "L0005:", "; return", "\t  ret", "; returned",
      // a jump to itself gets the pc note whatever its group
      "\trjmp\tL0005", ";"};
  EXPECT_EQ(Body(Listing(run)), expected);
}

TEST(ReadabilityTest, BranchGroupOnlyForBranchesWrittenAsInstructions) {
  EngineRun run;
  run.lists.MCUList[1] = "FLASH_SIZE=1KB";
  run.bytes = Nops(0x200);
  Put(run.bytes, 0x3FC, {0xF7F1});  // brne .-4: inside
  Put(run.bytes, 0x3FE, {0xF5F9});  // brne +63: beyond the 1 KB flash
  run.settings.BranchGroup = {"", "", ";", false};
  const std::vector<std::string> body = Body(Listing(run));
  EXPECT_TRUE(HasSequence(body, {"\tbrne\tL01FD", ";", "\t.dw\t0xF5F9\t; pc=0x01FF(0x03FE)", ";"}))
      << Joined(body);
}

TEST(ListingRulesTest, JumpsAtTheEndOfFlashBecomeDataInTheirGroup) {
  EngineRun run;
  run.bytes = Nops(0x802);
  Put(run.bytes, 0x1000, {0xC7FF});  // rjmp +2047 from word 0x800: word 0x1000 = the 8 KB flash end
  run.settings.JumpGroup = {"; jump", "", "", false};
  const std::vector<std::string> body = Body(Listing(run));
  EXPECT_TRUE(HasSequence(body, {"; jump", "\t.dw\t0xC7FF\t; pc=0x0800(0x1000)"})) << Joined(body);
}

TEST(ListingRulesTest, WrappedRelativeJumpsAreWrittenAsData) {
  // rjmp .-4 at word 1 wraps to the end of the 8 KB flash; no assembler
  // takes that form, so the word stays data and the jump a comment.
  EngineRun run;
  run.bytes = Words({0x0000, 0xCFFC, 0x0000});
  EXPECT_EQ(CodeLines(run)[1], "\t.dw\t0xCFFC\t; rjmp\t0x0FFE ; pc=0x0001(0x0002)");
  run.dialect = dialectGnu;
  EXPECT_EQ(CodeLines(run)[1], "\t.word\t0xCFFC\t; rjmp\t0x1FFC ; pc=0x0001(0x0002)");
}

TEST(ListingRulesTest, NumericCodeTargetsInGnuAreByteAddresses) {
  EngineRun run;
  run.bytes = Words({0x0000, 0xF4A1, 0x940C, 0x0100});  // brne to word 0x16; jmp 0x100
  std::vector<std::string> code = CodeLines(run);
  EXPECT_EQ(code[1], "\tbrne\t0x0016");
  EXPECT_EQ(code[2], "\tjmp\t0x0100");
  run.dialect = dialectGnu;
  code = CodeLines(run);
  EXPECT_EQ(code[1], "\tbrne\t0x002C");
  EXPECT_EQ(code[2], "\tjmp\t0x0200");
}

TEST(ListingRulesTest, BranchBelowWordZeroIsData) {
  EngineRun run;
  run.bytes = Words({0xF200, 0x0000});  // brcs -64 at byte 0
  EXPECT_EQ(FirstCodeLine(run), "\t.dw\t0xF200\t; pc=0x0000(0x0000)");
}

TEST(ListingRulesTest, FlashSizeHoldsTheWholeImage) {
  // 16 KB of image with the default 8 KB flash: a jump to word 0x1011 must
  // not wrap to 0x0011.
  EngineRun run;
  run.bytes = Nops(0x2000);
  Put(run.bytes, 0x2000, {0xC010});
  const std::vector<std::string> lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"\trjmp\tL1011"}));
  EXPECT_TRUE(HasSequence(lines, {"L1011:"}));
  EXPECT_TRUE(HasSequence(lines, {"; FLASH_SIZE=8KB"}));
}

TEST(ListingRulesTest, LabelsWithoutALineOfTheirOwnAreDefinedByAddress) {
  EngineRun run;
  run.bytes = Nops(0x20);
  Put(run.bytes, 0, {0xC00F});           // word 0: rjmp to word 0x10 (the reset entry)
  Put(run.bytes, 2, {0x9100, 0x0060});   // word 1: lds r16,0x60 (word 2 is its address)
  Put(run.bytes, 6, {0xCFFE});           // word 3: rjmp to word 2
  Put(run.bytes, 8, {0xF038});           // word 4: brcs to word 0x0C, inside the block below
  Put(run.bytes, 10, {0xF051});          // word 5: breq to word 0x10
  run.lists.CBlocksList.push_back("0x16,0x1D,");
  std::vector<std::string> lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"\trjmp\tL0002", "\tbrcs\tL000C", "\tbreq\tL0010"})) << Joined(lines);
  EXPECT_TRUE(HasSequence(lines, {";", "; labels without a line of their own:", ".equ\tL0002\t= 0x0002",
                                  ".equ\tL000C\t= 0x000C", ".equ\tL0010\t= 0x0010", ";",
                                  "; last flash byte address = 0x003F"}))
      << Joined(lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "L0002:"), 0);

  run.dialect = dialectGnu;
  lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"; labels without a line of their own:", ".equ\tL0002, 0x0004",
                                  ".equ\tL000C, 0x0018", ".equ\tL0010, 0x0020"}))
      << Joined(lines);
}

TEST(ListingRulesTest, StartSymbolWithoutItsLineIsDefinedByAddress) {
  EngineRun run;
  run.bytes = Words({0xC001, 0x9100, 0x0060, 0x0000});  // rjmp into the lds address word
  run.dialect = dialectIccTiny;
  const std::vector<std::string> lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"; labels without a line of their own:", ".export\t\"Z_main\"",
                                  ".set\tZ_main\t= \"0x0002\""}))
      << Joined(lines);
}

TEST(ListingRulesTest, BlockStartThatIsAJumpTargetHasOneLabel) {
  EngineRun run;
  run.bytes = Nops(0x10);
  Put(run.bytes, 2, {0xC006});  // rjmp to word 8 = byte 0x10, the block start
  run.lists.CBlocksList.push_back("0x10,0x13,");
  const std::vector<std::string> lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"L0008:", ";", "; begin of const block at 0x0008(0x0010)", "\t.db\t0x00,0x00,0x00,0x00"
                                  "                    \t; \"....\""}))
      << Joined(lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "L0008:"), 1);
}

TEST(ListingRulesTest, UserLabelFollowsABlockMovedToAnEvenStart) {
  EngineRun run;
  run.dialect = dialectGnu;
  run.bytes = Nops(0x30);
  run.lists.CBlocksList.push_back("0x41,0x47,odd");
  run.lists.LabelsList.push_back("tab,C0041");
  const std::vector<std::string> lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"; begin of const block at 0x0020(0x0040)", "; odd", "tab:\t; was C0040"}))
      << Joined(lines);
}

TEST(ListingRulesTest, DefinitionsOutsideTheImageAreIgnoredOrClipped) {
  EngineRun run;
  run.bytes = Nops(0x10);
  run.lists.QuickDWsList = {"0x7FFFFFFF", "-5", "0x10", "0x11", "0xFFFFFFFE"};
  run.lists.CBlocksList = {"0x10,0xFFFFFF,big", "0xFFFFF0,0xFFFFFF,far", "0x7FFFFFF0,0x7FFFFFFF,end"};
  run.lists.LabelsList = {"far,L7FFFFF", "neg,LFFFFFFFE", "end,C0022"};
  const std::vector<std::string> lines = Listing(run);
  // The block runs to the last byte of the image; the quick word at the
  // image end is listed but never reached, the one after it not even listed.
  EXPECT_TRUE(HasSequence(lines, {"; end of const block at 0x000F(0x001F)", ";",
                                  "; last flash byte address = 0x001F"}))
      << Joined(lines);
  EXPECT_TRUE(HasSequence(lines, {"; quick dw at (word addresses):", "; 0x0010", "; comment \"i-o-m\" = "
                                  "instead of mnemonic"}));
}

TEST(ListingRulesTest, SramStartBelowTheIoRegistersIsRaised) {
  EngineRun run;
  run.bytes = Words({0xB30F, 0x9100, 0x0050, 0x9100, 0x0070});  // in r16,0x1F; lds 0x50; lds 0x70
  run.lists.MCUList[2] = "SRAM_START=0x30";
  const std::vector<std::string> lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"\tin\tr16,p1F", "\tlds\tr16,(p30+0x20)\t; io register", "\tlds\tr16,D0070"}))
      << Joined(lines);
  EXPECT_TRUE(HasSequence(lines, {".equ\tp1F\t= 0x1F", ".equ\tp30\t= 0x30"}));
}

}  // namespace
}  // namespace vorlix
