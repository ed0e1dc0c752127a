// The frame of the listing and the placement of labels, notes and data.

#include <gtest/gtest.h>

#include "engine/dialects.h"
#include "listing_support.h"

namespace vorlix {
namespace {

using namespace testing_support;

// Formats the shape once per bit 0..7, passing the bit number twice, e.g. ".equ\tb%d\t= 0x%02X"
// with 3 gives ".equ\tb3\t= 0x03". The shape must take exactly two int conversions, and the text
// is cut at 63 characters.
std::vector<std::string> BitDefines(const char* shape) {
  std::vector<std::string> lines;
  for (int b = 0; b < 8; ++b) {
    char text[64];
    std::snprintf(text, sizeof text, shape, b, b);
    lines.push_back(text);
  }
  return lines;
}

// 0xC001 at word 0 is rjmp with offset 1, so it targets 0+1+1 = word 2. That word gets the start
// symbol and keeps its L0002 name as a note. ldi r16,0x41 gives the one constant k41. Four words
// end at byte 4*2-1 = 0x0007 and word 0x0003.
TEST(ListingLayoutTest, WholeListingOfASmallProgram) {
  EngineRun run;
  run.bytes = Words({0xC001, 0x0000, 0xE401, 0x9508});  // rjmp +1; nop; ldi r16,0x41; ret
  std::vector<std::string> expected = {
      "; reassembly of \"test.hex\"",
      "; created by Vorlix V3.2.0",
      "; at 2024/02/29 - 07:08:09",
      "; for Atmel AVR assembler",
      ";---------------------------------------",
      "; AVR_TYPE=<unknown>",
      "; FLASH_SIZE=8KB",
      "; SRAM_START=0x60",
      ";---------------------------------------",
      "\t.cseg",
      "\t.org\t0x0000",
      ";---------------------------------------",
      "; byte constants:",
      ";",
      ".equ\tk41\t= 0x41\t; 'A'",
      ";",
      "; io register addresses:",
      ";",
      ";",
      "; bit numbers:",
      ";"};
  // The bit numbers section always lists b0 to b7, even though the program uses no bit operand.
  for (const std::string& line : BitDefines(".equ\tb%d\t= 0x%02X")) expected.push_back(line);
  for (const char* line : {";---------------------------------------", ";", "L0000:", "\trjmp\t_reset\t; L0002",
                           "\tnop", ";", "_reset:", "; L0002:", "\tldi\tr16,k41", "\tret", ";",
                           "; last flash byte address = 0x0007", "; last flash word address = 0x0003",
                           ";---------------------------------------", "; Code not seems to use any RAM.",
                           ";---------------------------------------", ";<eof>"}) {
    expected.push_back(line);
  }
  // Lines splits the raw text; the raw text is kept to check the line ends.
  const std::string text = ListingText(run);
  EXPECT_EQ(Lines(text), expected);
  // ";<eof>" plus CR and LF is 8 characters, so the listing ends with exactly one CRLF after the
  // end mark.
  EXPECT_EQ(text.substr(text.size() - 8), ";<eof>\r\n");
}

TEST(ListingLayoutTest, DialectFrames) {
  struct Case {
    Dialect dialect;
    std::vector<std::string> codeSegment;
    std::string constant;
    std::string bit7;
    std::vector<std::string> reset;  // start label lines and the jump at the image start
  };
  // Atmel is left out here, because the whole-listing test above already checks its frame.
  const Case cases[] = {
      {dialectIccAvr,
       {"\t.area\ttext", ";; older iccavr need different setup:", ";;\t.area\ttext (abs,ovr)", ";;\t.org\t0x0000"},
       "k41\t= 0x41\t; 'A'", "b7\t= 0x07", {"__start::", "; L0002:"}},
      {dialectIccTiny, {"\t.text", "\t.org\t0x0000"}, ".set\tk41\t= \"0x41\"\t; 'A'", ".set\tb7\t= \"0x07\"",
       {".export\t\"Z_main\"", "Z_main:", "; L0002:"}},
      {dialectIar, {"\tASEG\ttext", "\tORG\t0x0000"}, "k41\t= 0x41\t; 'A'", "bit7\t= 0x07", {"reset:", "; L0002:"}},
      {dialectGnu, {"\t.text", "\t.org\t0x0000"}, ".equ\tk41, 0x41\t; 'A'", ".equ\tb7, 0x07", {"_reset:", "; L0002:"}},
  };
  for (const Case& c : cases) {
    EngineRun run;
    run.dialect = c.dialect;
    run.bytes = Words({0xC001, 0x0000, 0xE401, 0x9508});
    const std::vector<std::string> lines = Listing(run);
    SCOPED_TRACE(Joined(lines));
    EXPECT_EQ(lines[3], Tokens(c.dialect).dialectLine);
    EXPECT_TRUE(HasSequence(lines, c.codeSegment));
    EXPECT_TRUE(HasSequence(lines, {c.constant}));
    EXPECT_TRUE(HasSequence(lines, {c.bit7}));
    // The start symbol lines must follow directly after the nop at word 1 and its separator line.
    std::vector<std::string> reset = {"\tnop", ";"};
    reset.insert(reset.end(), c.reset.begin(), c.reset.end());
    EXPECT_TRUE(HasSequence(lines, reset));
  }
}

// 0xC012 at word 0 targets 0+0x12+1 = word 0x13. iccavr writes the start symbol with a double
// colon, and the jump still notes the L name.
TEST(ListingLayoutTest, ResetJumpInIccAvr) {
  EngineRun run;
  run.dialect = dialectIccAvr;
  run.bytes = Nops(0x16);
  Put(run.bytes, 0, {0xC012});  // rjmp to word 0x13
  const std::vector<std::string> body = Body(Listing(run));
  ASSERT_GE(body.size(), 2u);
  EXPECT_EQ(body[0], "L0000:");
  EXPECT_EQ(body[1], "\trjmp\t__start\t; L0013");
  EXPECT_TRUE(HasSequence(body, {"\tnop", ";", "__start::", "; L0013:", "\tnop"})) << Joined(body);
}

TEST(ListingLayoutTest, QuickDataWordsAndTheirList) {
  EngineRun run;
  run.bytes = Nops(0x14);
  Put(run.bytes, 0x24, {0x1234});
  // Quick data entries are word addresses: 0x0012 is byte 0x24, where 0x1234 was put. That word is
  // then printed as data, not decoded.
  run.lists.QuickDWsList.push_back("0x0012");
  const std::vector<std::string> lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"; quick dw at (word addresses):", "; 0x0012",
                                  "; comment \"i-o-m\" = instead of mnemonic",
                                  ";---------------------------------------"}));
  EXPECT_TRUE(HasSequence(lines, {"\t.dw\t0x1234\t; i-o-m ; pc=0x0012(0x0024)"})) << Joined(lines);
}

// The block covers bytes 0x40 to 0x49, both ends included, and holds 'A' to 'J'. It prints eight
// bytes per .db line. The last line of two bytes is padded with 30 spaces so its comment lines up.
// The word addresses are halved: 0x40 gives 0x0020 and 0x49 gives 0x0024. The range is already an
// even start and odd end, so the note shows it unchanged.
TEST(ListingLayoutTest, ConstantBlockWithItsNotes) {
  EngineRun run;
  run.bytes = Nops(0x28);
  for (int i = 0; i < 10; ++i) run.bytes[0x40 + i] = static_cast<std::uint8_t>(0x41 + i);
  run.lists.CBlocksList.push_back("0x0040,0x0049,title");
  const std::vector<std::string> lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"; const blocks:", "; 0x0040..0x0049 ;title", "; Note:",
                                  "; Atmel asm .db start addresses are", "; always word-aligned.",
                                  "; So const blocks were adjusted for", "; even start and odd end byte addr:",
                                  "; 0x40..0x49", ";---------------------------------------"}));
  EXPECT_TRUE(HasSequence(lines, {"\tnop", ";", "; begin of const block at 0x0020(0x0040)", "; title", "C0040:",
                                  "\t.db\t0x41,0x42,0x43,0x44,0x45,0x46,0x47,0x48\t; \"ABCDEFGH\"",
                                  "\t.db\t0x49,0x4A" + std::string(30, ' ') + "\t; \"IJ\"",
                                  "; end of const block at 0x0024(0x0049)", ";", "\tnop"}))
      << Joined(lines);
}

// The block of 5 bytes, 0x10 to 0x14, ends on an even byte, so the code after it would start odd.
// Non-Atmel dialects realign the code after the block instead. Atmel instead takes the next byte
// into the block, so its end reads 0x0015 and its .db shows six bytes.
TEST(ListingLayoutTest, OddBlockEndsPerDialect) {
  struct Case {
    Dialect dialect;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {dialectGnu, {"; end of const block at 0x000A(0x0014)", ";", "\t.balign 2", "\tnop"}},
      {dialectIccAvr, {"; end of const block at 0x000A(0x0014)", ";", "\t.even", "\tnop"}},
      {dialectIar, {"; end of const block at 0x000A(0x0014)", ";", "\t; >.db in flash counts odd<", "\tnop"}},
      // Atmel takes the next byte into the block.
      {dialectAtmel, {"\t.db\t0x01,0x02,0x03,0x04,0x05,0x00" + std::string(10, ' ') + "\t; \"......\"",
                      "; end of const block at 0x000A(0x0015)", ";", "\tnop"}},
  };
  for (const Case& c : cases) {
    EngineRun run;
    run.dialect = c.dialect;
    run.bytes = Nops(0x10);
    for (int i = 0; i < 5; ++i) run.bytes[0x10 + i] = static_cast<std::uint8_t>(i + 1);
    // Empty title: the block gets no title line.
    run.lists.CBlocksList.push_back("0x10,0x14,");
    const std::vector<std::string> lines = Listing(run);
    EXPECT_TRUE(HasSequence(lines, c.expected)) << Joined(lines);
  }
}

// lds r24,0x0104 and lds r25,0x0100 give two RAM addresses. D0100 reserves 0x104-0x100 = 4 bytes
// up to buf, which the label list renamed from D0104. Each dialect has its own segment, origin and
// reserve keyword.
TEST(ListingLayoutTest, RamSectionPerDialect) {
  struct Case {
    Dialect dialect;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {dialectAtmel, {"\t.dseg", "\t.org\t0x0100", ";", "D0100:", "\t.byte\t4", "buf:\t; was D0104", ";",
                      "; last lds/sts data byte at 0x0104"}},
      {dialectIccAvr, {"\t.area\tbss (abs)", "\t.org\t0x0100", ";", "__first_bss::", ";", "D0100:", "\t.blkb\t4",
                       "buf:\t; was D0104", ";", "__last_bss::", ";", "; last lds/sts data byte at 0x0104"}},
      {dialectIccTiny, {"\t.data", "\t.org\t0x0100", ";", "D0100:", "\twhat?", "buf:\t; was D0104", ";"}},
      {dialectIar, {"\tASEG\tbss", "\tORG\t0x0100", ";", "D0100:", "\tDS\t4", "buf:\t; was D0104", ";"}},
      {dialectGnu, {"\t.data", "\t.org\t0x0100", ";", "D0100:", "\t.space\t4", "buf:\t; was D0104", ";"}},
  };
  for (const Case& c : cases) {
    EngineRun run;
    run.dialect = c.dialect;
    run.bytes = Words({0x9180, 0x0104, 0x9190, 0x0100, 0x9508});
    run.lists.LabelsList.push_back("buf,D0104");
    const std::vector<std::string> lines = Listing(run);
    EXPECT_TRUE(HasSequence(lines, c.expected)) << Joined(lines);
    EXPECT_TRUE(HasSequence(lines, {"; \"buf\" was D0104"}));
  }
}

// Start 0x10000 is word 0x8000, so addresses need six hex digits. Atmel sets the origin in words
// (0x008000) and GNU in bytes (0x010000). The rjmp +1 skips the quick word at 0x8001. The last
// byte is 0x10000+6-1 = 0x010005.
TEST(ListingLayoutTest, SixDigitAddressesAboveSixtyFourKilobytes) {
  EngineRun run;
  run.start = 0x10000;
  run.bytes = Words({0xC001, 0x1234, 0x0000});
  run.lists.QuickDWsList.push_back("0x8001");
  // The same run is reused for both dialects; only the dialect changes.
  for (Dialect dialect : {dialectAtmel, dialectGnu}) {
    run.dialect = dialect;
    const std::vector<std::string> lines = Listing(run);
    SCOPED_TRACE(Joined(lines));
    EXPECT_TRUE(HasSequence(lines, {"; quick dw at (word addresses):", "; 0x008001"}));
    EXPECT_TRUE(HasSequence(lines, {dialect == dialectGnu ? "\t.org\t0x010000" : "\t.org\t0x008000"}));
    EXPECT_TRUE(HasSequence(lines, {"L008000:"}));
    EXPECT_TRUE(HasSequence(lines, {std::string("\t") + (dialect == dialectGnu ? ".word" : ".dw") +
                                    "\t0x1234\t; i-o-m ; pc=0x8001(0x10002)"}));
    EXPECT_TRUE(HasSequence(lines, {"; last flash byte address = 0x010005", "; last flash word address = 0x008002"}));
  }
}

// in r16,0x1F (0xB30F) takes its name EEARH from the list. With SRAM starting at 0x100, the lds of
// 0x60 is a memory-mapped I/O address, listed as p60. ldd r16,Y+0 brings the pointer offset o00.
TEST(ListingLayoutTest, IoSectionAndPointerOffsets) {
  EngineRun run;
  run.bytes = Words({0x9180, 0x0060, 0xB30F, 0x8108, 0x9508});  // lds r24,0x60; in r16,0x1F; ld r16,Y; ret
  run.lists.MCUList[2] = "SRAM_START=0x100";
  // Pads the list to 224 entries with "/p"; only index 0x1F then holds a real name.
  run.lists.IORegsList.resize(224, "/p");
  run.lists.IORegsList[0x1F] = "EEARH";
  std::vector<std::string> lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"; io register addresses:", ";", ".equ\tEEARH\t= 0x1F",
                                  ";\t\t; memory mapped io (if used)", ".equ\tp60\t= 0x60", ";",
                                  "; pointer offsets:", ";", ".equ\to00\t= 0x00", ";", "; bit numbers:"}))
      << Joined(lines);
  // With SRAM from 0x60 there is no memory-mapped part, and 0x60 is RAM.
  run.lists.MCUList[2] = "SRAM_START=0x60";
  // Same program; only the SRAM start changes, so 0x60 now falls inside RAM.
  lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"; io register addresses:", ";", ".equ\tEEARH\t= 0x1F", ";",
                                  "; pointer offsets:"}))
      << Joined(lines);
  EXPECT_TRUE(HasSequence(lines, {"\tlds\tr24,D0060"}));
}

// The expected lines quote each header line. The "#x" block entry shows its first field as start,
// its second as end and the rest, commas included, as title. The user labels come in name order:
// start, tab1, zdata.
TEST(ListingLayoutTest, DefinitionsListedInTheHeader) {
  EngineRun run;
  run.bytes = Nops(0x20);
  run.lists.HeaderList = {"first line", "second"};
  run.lists.CBlocksList = {"/0,0,", "0x0010,0x001F,table", "0x20,0x30", "#x,0x0030,0x0034,title, with comma"};
  run.lists.LabelsList = {"/@0,L0000", "zdata,D0100", "tab1,C0010", "start,L0001", "bad,X0001"};
  const std::vector<std::string> lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"; \"first line\"", "; \"second\"", ";---------------------------------------",
                                  "; const blocks:", "; 0x0010..0x001F ;table",
                                  "; #x..0x0030 ;0x0034,title, with comma", "; Note:"}))
      << Joined(lines);
  EXPECT_TRUE(HasSequence(lines, {"; user labels:", "; \"start\" was L0001", "; \"tab1\" was C0010",
                                  "; \"zdata\" was D0100", ";---------------------------------------"}))
      << Joined(lines);
}

// 0xC011 at word 1 targets 1+0x11+1 = word 0x13. The user name "main" replaces L0013 at both the
// jump and the label line, with a "was" note. "tab" names the const block at byte 0x40.
TEST(ListingLayoutTest, UserLabelsReplaceTheSystemsOwn) {
  EngineRun run;
  run.bytes = Nops(0x30);
  Put(run.bytes, 2, {0xC011});  // word 1: rjmp to word 0x13
  for (int i = 0x40; i < 0x44; ++i) run.bytes[i] = 0x20;
  run.lists.CBlocksList.push_back("0x40,0x43,");
  run.lists.LabelsList = {"main,L0013", "tab,C0040"};
  std::vector<std::string> lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"\trjmp\tmain\t; was L0013"})) << Joined(lines);
  EXPECT_TRUE(HasSequence(lines, {"main:\t; was L0013", "\tnop"}));
  EXPECT_TRUE(HasSequence(lines, {"; begin of const block at 0x0020(0x0040)", "tab:\t; was C0040"}));

  // A lowercase kind letter marks the address but names nothing.
  run.lists.LabelsList = {"main,l0013"};
  // The target is then printed as the number 0x0013 with a "what is this?" note, both in the jump
  // and on its own line at word 0x13.
  lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"\trjmp\t0x0013\t; what is this?"})) << Joined(lines);
  EXPECT_TRUE(HasSequence(lines, {"0x0013\t; what is this?", "\tnop"}));
}

// jmp 0 takes two words and targets word 0, so L0000 is a plain label. 0xCFFF at word 2 targets
// 2-1+1 = 2, itself. So it and wdr each get a pc note naming the word after them, 0x3 and 0x4,
// with the byte address in brackets.
TEST(ListingLayoutTest, JumpsToThemselvesAndToTheStart) {
  EngineRun run;
  run.bytes = Words({0x940C, 0x0000, 0xCFFF, 0x95A8, 0x0000});  // jmp 0; rjmp .-2; wdr; nop
  const std::vector<std::string> body = Body(Listing(run));
  const std::vector<std::string> expected = {"L0000:", "\tjmp\tL0000", "L0002:", "\trjmp\tL0002", "; pc=0x3(0x6)",
                                             ";", "\twdr", "; pc=0x4(0x8)", ";", "\tnop", ";"};
  EXPECT_EQ(body, expected);
}

TEST(ListingLayoutTest, JumpsBelowTheImageAreNumbers) {
  EngineRun run;
  run.start = 0x100;
  // Start 0x100 puts this word at 0x81; offset 0xF8E is -0x72, so the target is 0x81+1-0x72 =
  // 0x10, below the image start.
  run.bytes = Words({0x0000, 0xCF8E});  // rjmp to word 0x10
  EXPECT_EQ(CodeLines(run).back(), "\trjmp\t0x0010\t; what is this?");
  run.dialect = dialectGnu;  // GNU as reads numeric targets as byte addresses
  EXPECT_EQ(CodeLines(run).back(), "\trjmp\t0x0020\t; what is this?");
}

// The same start of 0x100 bytes gives the origin as a word address in Atmel and a byte address in
// GNU.
TEST(ListingLayoutTest, CodeSegmentOriginPerAssembler) {
  EngineRun run;
  run.start = 0x100;
  run.bytes = Nops(2);
  EXPECT_TRUE(HasSequence(Listing(run), {"\t.cseg", "\t.org\t0x0080"}));  // avra counts words
  run.dialect = dialectGnu;
  EXPECT_TRUE(HasSequence(Listing(run), {"\t.text", "\t.org\t0x0100"}));
}

// Byte 0xAA sits alone at 0x11, before the nop at 0x12.
TEST(ListingLayoutTest, OddImageStart) {
  EngineRun run;
  run.start = 0x11;
  run.bytes = {0xAA, 0x00, 0x00};
  run.dialect = dialectGnu;
  // GNU as fills the alignment with the byte, so it is not lost.
  std::vector<std::string> expected = {"\t.balign 2, 0xAA", "\tnop", ";"};
  EXPECT_EQ(Body(Listing(run)), expected);
  // A zero byte needs no fill value, so the .balign line drops it.
  run.bytes[0] = 0;
  expected[0] = "\t.balign 2";
  EXPECT_EQ(Body(Listing(run)), expected);
  // iccavr aligns with .even and closes the code with its end-of-text symbol.
  run.dialect = dialectIccAvr;
  expected = {"\t.even", "\tnop", ";", "__text_end::", ";"};
  EXPECT_EQ(Body(Listing(run)), expected);
  // avra places code by words: the segment starts at the byte below, and
  // that byte, not in the input, pads the first one to a word.
  run.dialect = dialectAtmel;
  run.bytes[0] = 0xAA;
  const std::vector<std::string> lines = Listing(run);
  EXPECT_TRUE(HasSequence(lines, {"\t.cseg", "\t.org\t0x0008"}));
  // The byte at 0x10 was never given and is written as 0xFF beside the real 0xAA. The pair is
  // padded with 30 spaces so the comment column lines up.
  expected = {"; 0xFF at 0x0008(0x0010) was not in the input: it pads the odd image start to a word",
              "\t.db\t0xFF,0xAA" + std::string(30, ' ') + "\t; \"..\"", "\tnop", ";"};
  EXPECT_EQ(Body(lines), expected);
}

// Dialect 7 lies outside the known ones. The listing falls back to Atmel, both in the header line
// and in the dialect that ListingText reports back.
TEST(ListingLayoutTest, OutOfRangeDialectIsAtmel) {
  EngineRun run;
  run.bytes = Nops(1);
  run.dialect = static_cast<Dialect>(7);
  // Starts as GNU, so the check below proves the run overwrote it.
  Dialect after = dialectGnu;
  const std::vector<std::string> lines = Lines(ListingText(run, &after));
  EXPECT_EQ(lines[3], "; for Atmel AVR assembler");
  EXPECT_EQ(after, dialectAtmel);
}

}  // namespace
}  // namespace vorlix
