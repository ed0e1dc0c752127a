// The pieces of --assemble that need no assembler: the listing's dialect,
// reading the assemblers' own listings, the Intel HEX written and the
// comparison with the original.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/assemble.h"
#include "common/text_file.h"
#include "input/intel_hex_reader.h"

namespace vorlix {
namespace {

std::string Head(std::string_view assemblerLine, int before) {
  std::string text;
  for (int i = 0; i < before; ++i) text += "; line\r\n";
  return text + std::string(assemblerLine) + "\r\n;---\r\n\t.text\r\n";
}

// The dialect comes only from a line matching the assembler line exactly: a trailing blank, or the
// line standing after twenty others, gives no dialect.
TEST(ListingDialect, ComesFromTheLineNamingTheAssemblerInTheHead) {
  struct Case {
    std::string text;
    std::optional<Dialect> dialect;
  };
  const Case cases[] = {
      {Head("; for GNU assembler", 3), dialectGnu},
      {Head("; for Atmel AVR assembler", 3), dialectAtmel},
      {Head("; for ICCAVR assembler", 3), dialectIccAvr},
      {Head("; for ICCtiny assembler", 3), dialectIccTiny},
      {Head("; for IAR assembler", 0), dialectIar},
      {"; for GNU assembler", dialectGnu},           // no line end at all
      {"; for GNU assembler\n\tnop\n", dialectGnu},  // LF line ends
      {Head("; for GNU assembler", 20), std::nullopt},  // past the head: a user's text
      {Head("; for GNU assembler ", 3), std::nullopt},
      {"\t.text\r\n\tnop\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ListingDialect(c.text), c.dialect) << c.text;
}

// The lines an address came from, 0 where none produced it.
std::vector<std::int32_t> LinesOf(const AssembledImage& image, std::int64_t from, std::int64_t to) {
  std::vector<std::int32_t> lines;
  // An address that no line produced reads as 0, so gaps and produced bytes can be compared in one
  // vector.
  for (std::int64_t a = from; a < to; ++a) lines.push_back(image.Has(a) ? image.lines[a] : 0);
  return lines;
}

TEST(GnuAssemblerListing, GivesTheLineOfEveryCodeByteButNotTheOriginFill) {
  const std::vector<std::string> source = {
      "; for GNU assembler",  // 1
      "\t.text",              // 2
      "\t.org\t0x0004",       // 3
      "L0002:",               // 4
      "\trjmp\tL0002",        // 5
      "\t.byte\t1,2,3,4,5,6",  // 6
      "\tjmp\tL0002",         // 7
      "\t.data",              // 8
      "\t.org\t0x0100",       // 9
      "D0100:",               // 10
      "\t.space\t2",          // 11
  };
  const std::string asListing =
      "GAS LISTING x.s \t\t\tpage 1\n"
      "\n"
      "\n"
      "   1              \t; for GNU assembler\n"
      "   2              \t\t.text\n"
      "   3 0000 0000 0000 \t\t.org\t0x0004\n"
      "   3      0000 0000 \n"
      "   4              \tL0002:\n"
      "   5 0004 FFCF      \t\trjmp\tL0002\n"
      "   6 0006 0102 0304 \t\t.byte\t1,2,3,4,5,6\n"
      "   6      0506 \n"
      "\f"
      "GAS LISTING x.s \t\t\tpage 2\n"
      "\n"
      "\n"
      "   7 000c 0C94 0000 \t\tjmp\tL0002\n"
      "   8              \t\t.data\n"
      "   9 0000 0000 0000 \t\t.org\t0x0100\n"
      "  10              \tD0100:\n"
      "  11 0100 0000      \t\t.space\t2\n";
  AssembledImage image;
  ReadGnuAssemblerListing(asListing, source, image);
  EXPECT_EQ(LinesOf(image, 0, 0x12),
            (std::vector<std::int32_t>{0, 0, 0, 0, 5, 5, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 0, 0}));
  // Addresses of the .data section never enter the flash image.
  EXPECT_FALSE(image.Has(0x100));  // the RAM section is no flash
}

TEST(GnuAssemblerListing, ReadsAddressesAboveSixtyFourKilobytes) {
  const std::vector<std::string> source = {"\t.text", "\t.org\t0x01FFFE", "\tnop", "\trjmp\t.-2"};
  const std::string asListing =
      "   1              \t\t.text\n"
      "   2 0000 0000 0000 \t\t.org\t0x01FFFE\n"
      "   3 1fffe 0000      \t\tnop\n"
      "   4 20000 FECF      \t\trjmp\t.-2\n";
  AssembledImage image;
  ReadGnuAssemblerListing(asListing, source, image);
  EXPECT_EQ(LinesOf(image, 0x1FFFD, 0x20003), (std::vector<std::int32_t>{0, 3, 3, 4, 4, 0}));
  EXPECT_FALSE(image.Has(0));
}

TEST(AvraListing, CountsSourceLinesAndPlacesDataAfterItsLine) {
  const std::string list =
      "\n"
      "AVRA   Ver. 1.4.2 x.asm Mon Dec 14 23:16:50 2026\n"
      "\n"
      "\n"
      "         ; for Atmel AVR assembler\n"          // 1
      "          \t.cseg\n"                            // 2
      "          \t.org\t0x0010\n"                     // 3
      "          \t.dw\t0xFFFF\t; x\n"                 // 4
      "C:000010 ffff\n"
      "C:000011 940c 0010 \tjmp\tL0020\n"            // 5
      "          L0026:\n"                             // 6
      "          \t.db\t\"AB\",0x01\n"                 // 7
      "C:000013 41420100 ; zero byte added\n"
      "C:000015 0000      \tnop\n"                    // 8
      "Used memory blocks:\n"
      "   code      :  Start = 0x0010, End = 0x0015\n";
  AssembledImage image;
  ReadAvraListing(list, image);
  EXPECT_EQ(LinesOf(image, 0x1F, 0x2D),
            (std::vector<std::int32_t>{0, 4, 4, 5, 5, 5, 5, 7, 7, 7, 7, 8, 8, 0}));
}

AssembledImage ImageOf(std::int64_t from, const std::vector<std::uint8_t>& bytes) {
  AssembledImage image;
  for (std::size_t i = 0; i < bytes.size(); ++i) image.Produce(from + static_cast<std::int64_t>(i), 1);
  image.bytes.assign(image.lines.size(), 0xFF);
  for (std::size_t i = 0; i < bytes.size(); ++i) image.bytes[from + i] = bytes[i];
  return image;
}

// The bytes at 0xFFFE..0xFFFF fit one record at offset 0xFFFE; crossing into 0x10000 needs a base
// record before 0x33 and 0x44 go at offset 0; an empty image gives only the end record.
TEST(IntelHexOf, HoldsOnlyProducedBytesWithABaseRecordAtEachSixtyFourKilobytes) {
  AssembledImage image = ImageOf(0xFFFE, {0x11, 0x22, 0x33, 0x44});
  EXPECT_EQ(IntelHexOf(image),
            ":02FFFE001122CE\r\n"
            ":020000040001F9\r\n"
            ":02000000334487\r\n"
            ":00000001FF\r\n");
  EXPECT_EQ(IntelHexOf(AssembledImage{}), ":00000001FF\r\n");
}

TEST(IntelHexOf, ReadsBackAsTheSameBytesWithGapsUnwritten) {
  // A bootloader far up, and two runs with a gap between them.
  std::vector<std::uint8_t> code(40);
  // Byte i is i * 7 + 1, so every byte differs from its neighbours and from the 0xFF fill.
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 7 + 1);
  AssembledImage image = ImageOf(0x3E000, code);
  const std::string hex = IntelHexOf(image);
  std::int32_t start = kNoImageStart, end = 0;
  // With a null buffer and the last argument true, the reader only measures start and end; the
  // second call then fills a buffer three bytes longer than the end.
  ReadHexText(hex, nullptr, start, end, true);
  EXPECT_EQ(start, 0x3E000);  // nothing below the bootloader
  EXPECT_EQ(end, 0x3E000 + 40);
  std::vector<std::uint8_t> flash(static_cast<std::size_t>(end) + 3);
  const HexReadResult filled = ReadHexText(hex, flash.data(), start, end, false);
  EXPECT_EQ(filled.badChecksums, 0);
  EXPECT_EQ(std::vector<std::uint8_t>(flash.begin() + 0x3E000, flash.begin() + end), code);
  // A record with at most 16 data bytes is at most 1 + 2 * (5 + 16) = 43 characters: the colon,
  // then two hex digits for each of the five count, address, type and checksum bytes and for each
  // data byte.
  for (const std::string& line : SplitLines(hex)) EXPECT_LE(line.size(), 1u + 2 * (5 + 16)) << line;

  // Clearing the line at offset 20 makes that byte unproduced, so the records split into bytes
  // 0..15, 16..19, 21..36 and 37..39, with the base record in front and the end record after: six
  // in all.
  image.lines[0x3E000 + 20] = 0;  // a gap of one byte
  const std::vector<std::string> records = SplitLines(IntelHexOf(image));
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0], ":020000040003F7");
  EXPECT_TRUE(records[1].starts_with(":10E00000"));  // bytes 0..15
  EXPECT_TRUE(records[2].starts_with(":04E01000"));  // bytes 16..19
  EXPECT_TRUE(records[3].starts_with(":10E01500"));  // bytes 21..36
  EXPECT_TRUE(records[4].starts_with(":03E02500"));  // bytes 37..39
}

// The original holds bytes 2..5; a side without a byte reads -1, and count covers every differing
// address, not just the first.
TEST(FirstDifference, NamesTheFirstAddressAndCountsAllDifferences) {
  const std::vector<std::uint8_t> flash = {0, 0, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF};
  struct Case {
    const char* what;
    AssembledImage image;
    std::optional<std::int64_t> address;
    int original, assembled;
    std::int64_t count;
  };
  // Also sets the line of the changed byte to 9, which the last check reads back.
  auto changed = [](std::int64_t at, std::uint8_t value) {
    AssembledImage image = ImageOf(2, {1, 2, 3, 4});
    image.bytes[at] = value;
    image.lines[at] = 9;
    return image;
  };
  // Bytes at 3 and 5 differ, so the first difference is at 3 with the original's 2 there and the
  // count is 2.
  AssembledImage twoOff = changed(3, 0x20);
  twoOff.bytes[5] = 0x40;
  const Case cases[] = {
      {"identical", ImageOf(2, {1, 2, 3, 4}), std::nullopt, 0, 0, 0},
      {"one byte differs", changed(4, 0x30), 4, 3, 0x30, 1},
      {"two bytes differ", twoOff, 3, 2, 0x20, 2},
      {"a byte missing", ImageOf(2, {1, 2, 3}), 5, 4, -1, 1},
      {"a byte past the end", ImageOf(2, {1, 2, 3, 4, 0xFF}), 6, -1, 0xFF, 1},
      {"fill below the start", ImageOf(0, {0, 0, 1, 2, 3, 4}), 0, -1, 0, 2},
  };
  for (const Case& c : cases) {
    const auto difference = FirstDifference(flash.data(), 2, 6, c.image);
    ASSERT_EQ(difference.has_value(), c.address.has_value()) << c.what;
    if (!difference) continue;
    EXPECT_EQ(difference->address, *c.address) << c.what;
    EXPECT_EQ(difference->original, c.original) << c.what;
    EXPECT_EQ(difference->assembled, c.assembled) << c.what;
    EXPECT_EQ(difference->count, c.count) << c.what;
  }
  EXPECT_EQ(FirstDifference(flash.data(), 2, 6, changed(4, 0x30))->line, 9);
}

// Records that touch are joined, as [0,2) and [2,4) give [0,4); a linear base of 3 puts offset
// 0xE000 at 0x3E000, a segment base of 0x0700 is multiplied by 16 to give 0x7000, and nothing
// after the end record counts.
TEST(IntelHexRanges, FollowTheBaseRecordsAndJoinWhatTouches) {
  struct Case {
    const char* what;
    std::string text;
    ByteRanges ranges;
  };
  const Case cases[] = {
      {"two records in a row", ":020000000102FB\r\n:020002000304F5\r\n:00000001FF\r\n", {{0, 4}}},
      {"a gap", ":020000000102FB\n:020010000304E7\n:00000001FF\n", {{0, 2}, {0x10, 0x12}}},
      {"a linear base", ":020000040003F7\n:02E00000AABBB9\n", {{0x3E000, 0x3E002}}},
      {"a segment base", ":020000020700F5\n:02000000AABB99\n", {{0x7000, 0x7002}}},
      {"nothing after the end record", ":00000001FF\n:020000000102FB\n", {}},
      {"no records", "hello\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(IntelHexRanges(c.text), c.ranges) << c.what;
}

// Of the image bytes in the original's gap [2,6), those that are 0xFF lose their line and the 0x00
// at 4 keeps it; the 0xFF at 6 lies in a held range and stays.
TEST(DropGapFill, LeavesOutErasedBytesWhereTheOriginalHasNone) {
  // The original holds [0, 2) and [6, 8) of [0, 8); the listing fills 2..5.
  const ByteRanges held = {{0, 2}, {6, 8}};
  AssembledImage image = ImageOf(0, {1, 2, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 8});
  DropGapFill(image, held, 0, 8);
  EXPECT_EQ(LinesOf(image, 0, 8), (std::vector<std::int32_t>{1, 1, 0, 0, 1, 0, 1, 1}));
  // 0xFF at 6 is the original's own byte; the 0x00 in the gap is a difference.
  const std::vector<std::uint8_t> flash = {1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 8, 0xFF, 0xFF, 0xFF};
  // The original holds nothing at 4, so its side reads -1, and the dropped fill bytes do not
  // count.
  const auto difference = FirstDifference(flash.data(), 0, 8, image, held);
  ASSERT_TRUE(difference.has_value());
  EXPECT_EQ(difference->address, 4);
  EXPECT_EQ(difference->original, -1);
  EXPECT_EQ(difference->count, 1);
  // Once the byte at 4 is 0xFF, a second DropGapFill drops it too and no difference remains.
  image.bytes[4] = 0xFF;
  DropGapFill(image, held, 0, 8);
  EXPECT_FALSE(FirstDifference(flash.data(), 0, 8, image, held).has_value());
}

TEST(DropWordPadding, LeavesOutOnlyErasedHalvesOfTheOriginalsEdgeWords) {
  // The original holds [3, 7): words 2..3 and 6..7 are half its own.
  AssembledImage erased = ImageOf(2, {0xFF, 1, 2, 3, 4, 0xFF});
  DropWordPadding(erased, 3, 7);
  EXPECT_EQ(LinesOf(erased, 1, 9), (std::vector<std::int32_t>{0, 0, 1, 1, 1, 1, 0, 0}));

  // Bytes other than 0xFF in those halves are kept, so they still show as differences.
  AssembledImage written = ImageOf(2, {0x00, 1, 2, 3, 4, 0x12});  // not erased: a real difference
  DropWordPadding(written, 3, 7);
  EXPECT_TRUE(written.Has(2));
  EXPECT_TRUE(written.Has(7));

  // Bytes 0 and 1 lie outside the edge word and are kept even though erased; byte 2 shares its
  // word with byte 3 and is dropped.
  AssembledImage far = ImageOf(0, {0xFF, 0xFF, 0xFF, 1, 2, 3, 4});  // not the edge word: kept
  DropWordPadding(far, 3, 7);
  EXPECT_TRUE(far.Has(0));
  EXPECT_TRUE(far.Has(1));
  EXPECT_FALSE(far.Has(2));
}

}  // namespace
}  // namespace vorlix
