/*
 * Checks the data-line formatters and then two listings built end to end. PrintableChar gives the
 * character that a comment shows for a byte. DataBytesLine pads its hex list to one fixed column
 * before the quoted text. AppendTextLine writes a string directive for each dialect, or refuses
 * to. DataWordLine and AlignLine give the word and alignment lines.
 */
#include "engine/data_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "listing_support.h"

namespace vorlix {
namespace {

TEST(DataLinesTest, PrintableCharacters) {
  // Bytes below 0x20 and from 0x80 upwards come out as '.', while 0x7F is passed through
  // unchanged.
  EXPECT_EQ(PrintableChar(0x1F), '.');
  EXPECT_EQ(PrintableChar(0x20), ' ');
  EXPECT_EQ(PrintableChar(0x0D), '.');
  EXPECT_EQ(PrintableChar(0x7F), '\x7F');
  EXPECT_EQ(PrintableChar(0x80), '.');
  EXPECT_EQ(PrintableChar(0xA9), '.');
}

TEST(DataLinesTest, ByteLinesLineUpTheirComments) {
  const std::uint8_t hello[] = {0x48, 0x65, 0x6C, 0x6C, 0x6F};
  // The hex list is padded to the width of eight bytes, 39 characters: five values take 5*4+4 =
  // 24, so 15 spaces follow, and one value takes 4, so 35 follow.
  EXPECT_EQ(DataBytesLine(dialectGnu, hello, 5),
            ".byte\t0x48,0x65,0x6C,0x6C,0x6F" + std::string(15, ' ') + "\t; \"Hello\"");
  const std::uint8_t full[] = {0x00, 0x22, 0x3B, 0x7F, 0x80, 0xFF, 0x20, 0x41};
  // Eight values fill the column, so no padding follows. The quote and ';' appear as themselves in
  // the comment text.
  EXPECT_EQ(DataBytesLine(dialectAtmel, full, 8), ".db\t0x00,0x22,0x3B,0x7F,0x80,0xFF,0x20,0x41\t; \".\";\x7F.. A\"");
  // A count of 1 takes only the first byte of the buffer.
  EXPECT_EQ(DataBytesLine(dialectIar, full, 1), "DB\t0x00" + std::string(35, ' ') + "\t; \".\"");
}

// Strings must come back from each assembler as the same bytes: avra reads
// an apostrophe inside double quotes as the start of a character constant
// and drops what follows it, so Atmel writes it as a number.
TEST(DataLinesTest, TextLinesKeepEveryByte) {
  struct Case {
    Dialect dialect;
    std::vector<std::uint8_t> bytes;
    std::string line;
  };
  // GNU folds a trailing zero into .asciz and escapes a quote, a backslash and a newline (octal
  // \012). Atmel splits the text into quoted runs and writes a non-ASCII byte, the apostrophe, a
  // leading quote and the zero as numbers.
  const Case cases[] = {
      {dialectGnu, {'i', 't', '\'', 's', 0}, ".asciz\t\"it's\""},
      {dialectGnu, {'"', '\\', 0x0A, 'x'}, ".ascii\t\"\\\"\\\\\\012x\""},
      {dialectAtmel, {0xD8, 'Q', '\'', 0}, ".db\t0xD8,\"Q\",0x27,0x00"},
      {dialectAtmel, {'i', 't', '\'', 's', 0}, ".db\t\"it\",0x27,\"s\",0x00"},
      {dialectAtmel, {'"', 'a', ';', 'b'}, ".db\t0x22,\"a;b\""},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(AppendTextLine(out, c.dialect, c.bytes.data(), static_cast<int>(c.bytes.size())));
    EXPECT_EQ(out, c.line);
  }
  std::string out;
  const std::uint8_t text[] = {'a', 0};
  // IAR has no text form here, so the call fails and appends nothing.
  EXPECT_FALSE(AppendTextLine(out, dialectIar, text, 2));
  EXPECT_EQ(out, "");
}

TEST(DataLinesTest, WordsAndAlignmentPerDialect) {
  EXPECT_EQ(DataWordLine(0x000C, dialectGnu), ".word\t0x000C");
  EXPECT_EQ(DataWordLine(0x940C, dialectAtmel), ".dw\t0x940C");
  EXPECT_EQ(DataWordLine(0xFFFF, dialectIar), "DW\t0xFFFF");
  EXPECT_EQ(AlignLine(dialectAtmel), "; >.db in flash counts odd<");
  EXPECT_EQ(AlignLine(dialectIar), "; >.db in flash counts odd<");
  EXPECT_EQ(AlignLine(dialectIccAvr), ".even");
  EXPECT_EQ(AlignLine(dialectIccTiny), ".even");
  EXPECT_EQ(AlignLine(dialectGnu), ".balign 2");  // GNU as reads ".align 2" as four bytes
}

TEST(DataLinesTest, BlockOfTwentyBytesInLinesOfEight) {
  testing_support::EngineRun run;
  run.bytes = testing_support::Nops(0x20);
  // The block covers bytes 0x10 to 0x23, which is 20 bytes. It comes out as lines of 8, 8 and 4,
  // padded like DataBytesLine, and decoding resumes at 0x24.
  run.lists.CBlocksList.push_back("0x10,0x23,");
  const std::vector<std::string> code = testing_support::CodeLines(run);
  const std::string zeros8 = "0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00\t; \"........\"";
  EXPECT_TRUE(testing_support::HasSequence(
      code, {"\t.db\t" + zeros8, "\t.db\t" + zeros8,
             "\t.db\t0x00,0x00,0x00,0x00" + std::string(20, ' ') + "\t; \"....\"", "\tnop"}))
      << testing_support::Joined(code);
}

TEST(DataLinesTest, ConstantDefinesShowCharacters) {
  testing_support::EngineRun run;
  // ldi r16 with 0x0D, 0x7F, 0x85, 0xA9, 0x27
  run.bytes = testing_support::Words({0xE00D, 0xE70F, 0xE805, 0xEA09, 0xE207});
  const std::vector<std::string> lines = testing_support::Listing(run);
  // The defines come out sorted by value and not in the order the ldi words appear. Unlike
  // PrintableChar, 0xA9 keeps its raw character here, while 0x0D and 0x85 get an empty comment.
  EXPECT_TRUE(testing_support::HasSequence(lines, {".equ\tk0D\t= 0x0D\t;", ".equ\tk27\t= 0x27\t; '''",
                                                   ".equ\tk7F\t= 0x7F\t; '\x7F'", ".equ\tk85\t= 0x85\t;",
                                                   ".equ\tkA9\t= 0xA9\t; '\xA9'"}))
      << testing_support::Joined(lines);
}

}  // namespace
}  // namespace vorlix
