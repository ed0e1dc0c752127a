#include "input/intel_hex_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <optional>
#include <ostream>
#include <vector>

#include "../common/temp_dir.h"
#include "common/file_error.h"

namespace vorlix {
namespace {

constexpr std::int32_t kNone = kNoImageStart;

// One record with a correct checksum: ":" count address type data checksum.
std::string Rec(int type, int address, const std::vector<int>& data) {
  static const char* digits = "0123456789ABCDEF";
  std::vector<int> bytes = {static_cast<int>(data.size()), address >> 8, address & 0xFF, type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  int sum = 0;
  std::string line = ":";
  for (int b : bytes) {
    sum += b;
    line += digits[(b >> 4) & 0xF];
    line += digits[b & 0xF];
  }
  const int check = (256 - (sum & 0xFF)) & 0xFF;
  line += digits[check >> 4];
  line += digits[check & 0xF];
  return line;
}

const std::string kData16 = ":0400100001020304E2";  // bytes 1..4 at 0x10
const std::string kEnd = ":00000001FF";

struct Bounds {
  std::int32_t start;
  std::int32_t end;
};

class HexReaderTest : public ::testing::Test {
 protected:
  Bounds Measure(const std::string& text) {
    const std::string file = dir_.Write("in.hex", text);
    Bounds b{-5, -5};
    ReadHexFile(file, nullptr, b.start, b.end, true);
    return b;
  }

  // Fills a buffer of `imageEnd` bytes followed by guard bytes (0xAA) that
  // the reader must never touch. Returns the imageEnd the reader left.
  std::int32_t Fill(const std::string& text, std::int32_t imageEnd) {
    const std::string file = dir_.Write("in.hex", text);
    buffer_.assign(static_cast<std::size_t>(imageEnd) + kGuard, 0xAA);
    std::int32_t start = 7;
    ReadHexFile(file, buffer_.data(), start, imageEnd, false);
    EXPECT_EQ(start, 7) << "fill mode must not change the start";
    return imageEnd;
  }

  static constexpr std::size_t kGuard = 16;
  testing::TempDir dir_;
  std::vector<std::uint8_t> buffer_;
};

TEST(HexDigitValueTest, EveryCharacterAgreesWithTheStandardHexDigits) {
  for (int c = -128; c < 128; ++c) {
    const char ch = static_cast<char>(c);
    const int expected = std::isxdigit(static_cast<unsigned char>(ch))
                             ? std::stoi(std::string(1, ch), nullptr, 16)
                             : -1;
    EXPECT_EQ(HexDigitValue(ch), expected) << "character " << c;
  }
}

struct ByteCase {
  const char* line;
  int position;
  int value;
  int positionAfter;
};

class ReadHexByteTest : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ReadHexByteTest, ReadsAPairOnlyWhenACharacterFollowsIt) {
  const ByteCase& c = GetParam();
  int position = c.position;
  EXPECT_EQ(ReadHexByte(c.line, position), c.value);
  EXPECT_EQ(position, c.positionAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadHexByteTest,
    ::testing::Values(ByteCase{"0A1", 1, 0x0A, 3},      // one character after the pair
                      ByteCase{"x0Ab", 2, 0x0A, 4},     // 1-based position
                      ByteCase{"fF0", 1, 0xFF, 3},      // either case
                      ByteCase{"0A", 1, -1, 1},         // pair ends at the last character
                      ByteCase{"x0A", 2, -1, 2},
                      ByteCase{"0", 1, -1, 1},
                      ByteCase{"", 1, -1, 1},
                      ByteCase{"abcd", 9, -1, 9},       // past the end
                      ByteCase{"G00", 1, -1, 1},        // bad high digit
                      ByteCase{"0:0", 1, -1, 1},        // bad low digit
                      ByteCase{":00", 0, -1, 0},        // no column 0
                      ByteCase{":00", -3, -1, -3}));

struct MeasureCase {
  const char* name;
  std::string text;
  std::int32_t start;
  std::int32_t end;
};

class MeasureTest : public HexReaderTest, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(MeasureTest, FindsTheBoundsOfTheData) {
  const MeasureCase& c = GetParam();
  const Bounds b = Measure(c.text);
  EXPECT_EQ(b.start, c.start);
  EXPECT_EQ(b.end, c.end);
  // Text held in memory (a pipe read once) reads the same.
  Bounds held{-5, -5};
  ReadHexText(c.text, nullptr, held.start, held.end, true);
  EXPECT_EQ(held.start, c.start);
  EXPECT_EQ(held.end, c.end);
}

// A load in one pass reads as a measure and then a fill of what it
// measured: the same bounds, bytes, entry and checksums. Where the measure
// fails the load has no bounds; where only the fill does, it is broken.
void ExpectLoadAsMeasureThenFill(const std::string& text) {
  Bounds measured{-5, -5};
  ReadHexText(text, nullptr, measured.start, measured.end, true);
  const HexImage loaded = LoadHexText(text);
  if (measured.start == kNone || measured.end == 0) {
    EXPECT_EQ(loaded.status, HexImage::Status::noBounds);
    EXPECT_EQ(loaded.flash, nullptr);
    return;
  }
  std::vector<std::uint8_t> filled(static_cast<std::size_t>(measured.end) + kHexTailBytes, 0xFF);
  std::int32_t start = measured.start, end = measured.end;
  const HexReadResult fill = ReadHexText(text, filled.data(), start, end, false);
  if (end == 0) {
    EXPECT_EQ(loaded.status, HexImage::Status::broken);
    EXPECT_EQ(loaded.flash, nullptr);
    return;
  }
  ASSERT_EQ(loaded.status, HexImage::Status::ok);
  EXPECT_EQ(loaded.imageStart, measured.start);
  EXPECT_EQ(loaded.imageEnd, measured.end);
  EXPECT_EQ(loaded.result.entry, fill.entry);
  EXPECT_EQ(loaded.result.badChecksums, fill.badChecksums);
  EXPECT_EQ(loaded.result.firstBadChecksumLine, fill.firstBadChecksumLine);
  ASSERT_NE(loaded.flash, nullptr);
  EXPECT_TRUE(std::equal(filled.begin(), filled.end(), loaded.flash.get()));
}

TEST_P(MeasureTest, LoadsInOnePassAsMeasureThenFill) { ExpectLoadAsMeasureThenFill(GetParam().text); }

const std::string kCrLf = "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasureTest,
    ::testing::Values(
        MeasureCase{"EmptyFile", "", kNone, 0},
        MeasureCase{"OnlyEndRecord", kEnd + kCrLf, kNone, 0},
        MeasureCase{"DataAndEnd", kData16 + kCrLf + kEnd + kCrLf, 16, 20},
        MeasureCase{"WrongChecksumAccepted", ":0400100001020304FF\r\n", 16, 20},
        MeasureCase{"LowestAndHighestOfSeveral",
                    Rec(0, 0x40, {1, 2}) + kCrLf + kData16 + kCrLf + Rec(0, 0x30, {9}) + kCrLf, 16,
                    0x42},
        MeasureCase{"CountZeroDataIgnored", ":00008000F0\r\n" + kData16 + kCrLf, 16, 20},
        MeasureCase{"LowercaseDigits", ":0100ab00ff53\r\n", 0xAB, 0xAC},
        MeasureCase{"OffsetsDoNotWrap", Rec(0, 0xFFFE, {1, 2, 3, 4}) + kCrLf, 0xFFFE, 0x10002},
        MeasureCase{"LinearBase", ":020000040001F9\r\n" + kData16 + kCrLf, 65552, 65556},
        MeasureCase{"SegmentBase", ":020000021000EC\r\n" + Rec(0, 0, {1, 2}) + kCrLf, 65536, 65538},
        MeasureCase{"LaterBaseReplacesEarlier",
                    ":020000040001F9\r\n:020000021000EC\r\n" + Rec(0, 0, {1}) + kCrLf, 65536,
                    65537},
        MeasureCase{"HighestSegmentBase",
                    Rec(2, 0, {0xFF, 0xFF}) + kCrLf + Rec(0, 0xFFFF, {1, 2}) + kCrLf,
                    0xFFFF0 + 0xFFFF, 0xFFFF0 + 0xFFFF + 2},
        MeasureCase{"BaseRecordsWithCountOtherThanTwoIgnored",
                    Rec(4, 0, {0, 1, 0}) + kCrLf + Rec(2, 0, {0x10}) + kCrLf + kData16 + kCrLf,
                    16, 20},
        MeasureCase{"OtherEndRecordsIgnored",
                    Rec(1, 0x10, {}) + kCrLf + Rec(1, 0, {0}) + kCrLf + kData16 + kCrLf, 16, 20},
        MeasureCase{"NothingAfterEndRecordIsRead",
                    kData16 + kCrLf + kEnd + kCrLf + "junk\r\n" + Rec(3, 0, {0, 0, 0, 0}) + kCrLf,
                    16, 20},
        // Start address records state an entry and never change the image.
        MeasureCase{"Type3ChangesNothing", kData16 + kCrLf + Rec(3, 0, {0, 0, 0x70, 0}) + kCrLf + kEnd, 16, 20},
        MeasureCase{"Type5ChangesNothing", Rec(5, 0, {0, 0, 0, 0}) + kCrLf + kData16 + kCrLf, 16, 20},
        MeasureCase{"StartRecordsOfOtherLengthsIgnored",
                    Rec(3, 0, {0, 0}) + kCrLf + Rec(5, 0, {1, 2, 3, 4, 5}) + kCrLf + kData16, 16, 20},
        MeasureCase{"BadStartDigitFails", kData16 + kCrLf + ":04000003000070G089\r\n" + kEnd, 16, 0},
        MeasureCase{"Type6Fails", Rec(6, 0, {}) + kCrLf, kNone, 0},
        MeasureCase{"EmptyLineFails", kData16 + "\r\n\r\n" + kEnd + kCrLf, 16, 0},
        MeasureCase{"LeadingSpaceFails", " " + kEnd + kCrLf, kNone, 0},
        MeasureCase{"ColonIsNoDigit", ":04001:0001020304E2\r\n", kNone, 0},
        MeasureCase{"QuestionMarkIsNoDigit", ":0?00100001020304E2\r\n", kNone, 0},
        MeasureCase{"MissingChecksumOfEndRecordFails", kData16 + kCrLf + ":00000001\r\n", 16, 0},
        MeasureCase{"OneCharacterAfterTheTypeIsEnough", kData16 + kCrLf + ":00000001F", 16, 20},
        MeasureCase{"BadBaseDigitFails", ":020000040G01F9\r\n" + kData16, kNone, 0},
        // Data digits are only read when the bytes are stored: the bounds
        // read, unless a record further on does not.
        MeasureCase{"BadDataDigitStillMeasures", ":0400100001G20304F5\r\n" + kData16, 16, 20},
        MeasureCase{"ShortDataStillMeasures", ":04001000010203\r\n" + Rec(0, 0x20, {5}), 16, 0x21},
        MeasureCase{"BadDataDigitThenBadRecordFails", ":0400100001G20304F5\r\n" + Rec(6, 0, {}), 16, 0},
        MeasureCase{"LfOnlyLines", kData16 + "\n" + Rec(0, 0x20, {5}) + "\n" + kEnd + "\n", 16,
                    0x21},
        MeasureCase{"CrOnlyLines", kData16 + "\r" + Rec(0, 0x20, {5}) + "\r" + kEnd + "\r", 16,
                    0x21},
        MeasureCase{"LastLineWithoutLineEnd", Rec(0, 0x20, {5}) + kCrLf + kData16, 16, 0x21},
        MeasureCase{"CtrlZEndsTheInput", kData16 + kCrLf + "\x1A" + "junk\r\n" + Rec(3, 0, {}),
                    16, 20},
        MeasureCase{"CtrlZInsideALine", kData16 + "\x1A" + "\r\njunk", 16, 20},
        MeasureCase{"BinaryJunkFails", std::string("\x7F" "ELF\x02\x01\x01\0\0\x1A", 10), kNone, 0},
        MeasureCase{"JunkAfterColonFails", std::string(":\xFF\xFE\0\x80 AB", 8), kNone, 0},
        // Past its record a line is passed over, however long.
        MeasureCase{"HugeLineCountsAsItsRecord",
                    kData16 + std::string(1 << 20, 'A') + kCrLf + Rec(0, 0x20, {5}) + kCrLf, 16, 0x21},
        MeasureCase{"HugeLineEndingInCtrlZ",
                    kData16 + std::string(100000, 'A') + "\x1A" + kCrLf + Rec(0, 0x20, {5}), 16, 20},
        MeasureCase{"HugeLineWithoutLineEnd", kData16 + kCrLf + kData16 + std::string(100000, 'A'), 16, 20},
        MeasureCase{"HugeJunkLineFails", std::string(100000, 'A') + kCrLf + kData16, kNone, 0},
        // No data may lie at or beyond the largest flash, 8 MiB; a base
        // record alone places nothing.
        MeasureCase{"LinearBase8000Fails", Rec(4, 0, {0x80, 0x00}) + kCrLf + kData16, kNone, 0},
        MeasureCase{"LinearBaseFFFFAloneChangesNothing", kData16 + kCrLf + Rec(4, 0, {0xFF, 0xFF}), 16, 20},
        MeasureCase{"RecordEndingAtTheLargestFlash",
                    Rec(4, 0, {0x00, 0x7F}) + kCrLf + Rec(0, 0xFFF0, std::vector<int>(16, 0)), 0x7FFFF0,
                    0x800000},
        MeasureCase{"RecordPassingTheLargestFlashFails",
                    kData16 + kCrLf + Rec(4, 0, {0x00, 0x7F}) + kCrLf + Rec(0, 0xFFF1, std::vector<int>(16, 0)),
                    16, 0},
        MeasureCase{"HighestSegmentBaseStaysBelowTheLargestFlash",
                    Rec(2, 0, {0xFF, 0xFF}) + kCrLf + Rec(0, 0xFFFF, {1}), 0x10FFEF, 0x10FFF0}),
    [](const ::testing::TestParamInfo<MeasureCase>& info) { return info.param.name; });

// Data beyond the largest flash is named by its first address beyond it,
// in both modes, and for text in memory too.
TEST_F(HexReaderTest, DataBeyondTheLargestFlashIsNamed) {
  struct Row {
    std::string text;
    std::int64_t address;
  };
  const Row rows[] = {
      {Rec(4, 0, {0x7F, 0xFF}) + kCrLf + kData16, 0x7FFF0010},
      {Rec(4, 0, {0x00, 0x7F}) + kCrLf + Rec(0, 0xFFFE, {1, 2, 3}), 0x800000},
      {Rec(4, 0, {0xFF, 0xFF}) + kCrLf + Rec(0, 0xFFFF, {1}), 0xFFFFFFFF},
      {kData16 + kCrLf + kEnd, -1},
  };
  for (const Row& row : rows) {
    const std::string file = dir_.Write("in.hex", row.text);
    for (const bool measure : {true, false}) {
      std::vector<std::uint8_t> buffer(64, 0);
      std::int32_t start = 0;
      std::int32_t end = 64;
      const HexReadResult fromFile = ReadHexFile(file, measure ? nullptr : buffer.data(), start, end, measure);
      end = 64;
      const HexReadResult held = ReadHexText(row.text, measure ? nullptr : buffer.data(), start, end, measure);
      EXPECT_EQ(fromFile.beyondFlash, row.address >= 0) << row.text;
      EXPECT_EQ(held.beyondFlash, row.address >= 0) << row.text;
      if (row.address >= 0) {
        EXPECT_EQ(fromFile.address, row.address) << row.text;
        EXPECT_EQ(held.address, row.address) << row.text;
        EXPECT_EQ(end, 0);
      }
    }
    // Behind a record whose data does not read, too.
    for (const std::string& text : {row.text, ":0400000001G20304F5\r\n" + row.text}) {
      const HexImage loaded = LoadHexFile(dir_.Write("in.hex", text));
      EXPECT_EQ(loaded.result.beyondFlash, row.address >= 0) << text;
      if (row.address >= 0) {
        EXPECT_EQ(loaded.status, HexImage::Status::noBounds) << text;
        EXPECT_EQ(loaded.result.address, row.address) << text;
      }
    }
  }
}

// What a fill finds besides the data: the entry of the last start record,
// and the records whose checksum is wrong (their data used all the same).
struct FactsCase {
  const char* rule;
  std::string text;
  std::optional<std::int64_t> entry;
  int badChecksums;
  int firstBadLine;
};

void PrintTo(const FactsCase& c, std::ostream* os) { *os << c.rule; }

class HexFactsTest : public HexReaderTest, public ::testing::WithParamInterface<FactsCase> {};

TEST_P(HexFactsTest, FillFindsEntryAndWrongChecksums) {
  const FactsCase& c = GetParam();
  const std::string file = dir_.Write("in.hex", c.text);
  for (const bool held : {false, true}) {
    std::vector<std::uint8_t> buffer(64, 0);
    std::int32_t start = 0;
    std::int32_t end = 64;
    const HexReadResult result = held ? ReadHexText(c.text, buffer.data(), start, end, false)
                                      : ReadHexFile(file, buffer.data(), start, end, false);
    EXPECT_EQ(end, 64) << c.rule;
    EXPECT_EQ(result.entry, c.entry) << c.rule;
    EXPECT_EQ(result.badChecksums, c.badChecksums) << c.rule;
    EXPECT_EQ(result.firstBadChecksumLine, c.firstBadLine) << c.rule;
    EXPECT_EQ(buffer[16], 1) << c.rule;  // kData16 is always used
  }
  ExpectLoadAsMeasureThenFill(c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexFactsTest,
    ::testing::Values(
        FactsCase{"avr-objcopy's start segment record: segment times 16 plus offset",
                  kData16 + kCrLf + ":040000030000700089\r\n" + kEnd, 0x7000, 0, 0},
        FactsCase{"a segment of its own", kData16 + kCrLf + Rec(3, 0, {0x10, 0x00, 0x00, 0x20}), 0x10020, 0, 0},
        FactsCase{"start linear record", kData16 + kCrLf + Rec(5, 0, {0x00, 0x01, 0xE0, 0x00}), 0x1E000, 0, 0},
        FactsCase{"a later start record wins", Rec(5, 0, {0, 0, 0, 2}) + kCrLf + kData16 + kCrLf + Rec(3, 0, {0, 0, 0, 4}),
                  4, 0, 0},
        FactsCase{"none after the end record", kData16 + kCrLf + kEnd + kCrLf + Rec(5, 0, {0, 0, 0, 2}), std::nullopt, 0, 0},
        FactsCase{"every kind of record counts a wrong checksum",
                  ":020000040000F9\r\n" + kData16 + kCrLf + ":0400200001020304D3\r\n:040000030000700088\r\n:00000001FE",
                  0x7000, 4, 1},
        FactsCase{"a checksum that does not read is wrong", kData16 + kCrLf + ":0100200007G\r\n" + kEnd + "\r\n", std::nullopt,
                  1, 2},
        FactsCase{"lines are counted whatever ends them", kData16 + "\n" + ":0100200007D8\r" + ":0100210007D8",
                  std::nullopt, 1, 3}));

TEST_F(HexReaderTest, FillPutsTheDataOnErasedFlash) {
  ASSERT_EQ(Fill(kData16 + kCrLf + kEnd + kCrLf, 20), 20);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(buffer_[i], 0xFF) << i;
  EXPECT_EQ(buffer_[16], 1);
  EXPECT_EQ(buffer_[17], 2);
  EXPECT_EQ(buffer_[18], 3);
  EXPECT_EQ(buffer_[19], 4);
  EXPECT_EQ(buffer_[20], 0xAA);
}

TEST_F(HexReaderTest, FillHonoursBasesAndLetsLaterDataWin) {
  const std::string text = Rec(0, 0x0002, {1, 2, 3}) + kCrLf + Rec(2, 0, {0x00, 0x01}) + kCrLf +
                           Rec(0, 0x0000, {7}) + kCrLf +  // 16 + 0
                           Rec(4, 0, {0, 0}) + kCrLf + ":01000300ab51" + kCrLf + kEnd;
  ASSERT_EQ(Fill(text, 18), 18);
  const std::vector<std::uint8_t> expected = {0xFF, 0xFF, 1, 0xAB, 3, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0xFF};
  EXPECT_EQ(std::vector<std::uint8_t>(buffer_.begin(), buffer_.begin() + 18), expected);
}

// A line is cut only past what its record reads.
TEST_F(HexReaderTest, FillReadsTheLongestRecordOfALongLine) {
  std::vector<int> data;
  for (int k = 0; k < 255; ++k) data.push_back(k ^ 0x5A);
  const std::string text = Rec(0, 0, data) + std::string(3000, 'x') + kCrLf + kEnd;
  ASSERT_EQ(Fill(text, 256), 256);
  for (int k = 0; k < 255; ++k) EXPECT_EQ(buffer_[k], k ^ 0x5A) << k;
  EXPECT_EQ(buffer_[255], 0xFF);
}

// Measuring reads no data digits, so these faults show only when filling;
// the bytes stored before the fault stay.
TEST_F(HexReaderTest, FillFailsAtABadDataDigitKeepingEarlierBytes) {
  for (const std::string& record : {std::string(":04001000010203G4E2"),  // bad digit
                                    std::string(":0400100001020304")}) {  // no checksum
    SCOPED_TRACE(record);
    const std::string text = record + kCrLf + kEnd + kCrLf;
    EXPECT_EQ(Measure(text).end, 20);
    EXPECT_EQ(Fill(text, 20), 0);
    EXPECT_EQ(buffer_[15], 0xFF);
    EXPECT_EQ(buffer_[16], 1);
    EXPECT_EQ(buffer_[18], 3);
    EXPECT_EQ(buffer_[19], 0xFF);
  }
}

// The file may have grown between measuring and filling.
TEST_F(HexReaderTest, FillNeverWritesPastTheBuffer) {
  const std::string text = Rec(0, 0, {5}) + kCrLf + kData16 + kCrLf + kEnd;
  EXPECT_EQ(Fill(text, 18), 0);
  EXPECT_EQ(buffer_[0], 5);
  for (std::size_t i = 16; i < 18; ++i) EXPECT_EQ(buffer_[i], 0xFF) << i;
  for (std::size_t i = 18; i < buffer_.size(); ++i) EXPECT_EQ(buffer_[i], 0xAA) << i;

  EXPECT_EQ(Fill(text, 0), 0);
  for (std::uint8_t b : buffer_) EXPECT_EQ(b, 0xAA);
}

// Files are read a piece at a time. Shifting every line end by one more
// character each time puts each kind of line end, and a CR LF split in two,
// on the seams between pieces: the image read must never change.
TEST_F(HexReaderTest, LineEndsOnTheSeamsBetweenPiecesReadAlike) {
  constexpr int kRecords = 4000;  // about 180 KB: several pieces
  std::vector<std::uint8_t> expected;
  std::string records;
  for (int r = 0; r < kRecords; ++r) {
    std::vector<int> data;
    for (int k = 0; k < 16; ++k) {
      data.push_back((r * 16 + k) * 7 % 251);
      expected.push_back(static_cast<std::uint8_t>(data.back()));
    }
    records += Rec(0, (r * 16) & 0xFFFF, data) + "\n";
  }
  // Offsets past 0xFFFF need a linear base: keep the image below it.
  ASSERT_LE(kRecords * 16, 0x10000);
  for (const std::string lineEnd : {"\r\n", "\n", "\r"}) {
    std::string body;
    for (char c : records) {
      if (c == '\n') body += lineEnd; else body += c;
    }
    // Padding of a few characters moves the seams through the records;
    // padding of about a piece puts the end of a line passed over in part
    // on the first seam.
    for (int padding : {0, 65536 - 48}) {
      for (int shift = 0; shift < 48; ++shift) {
        SCOPED_TRACE(::testing::Message() << "line end " << lineEnd.size() << " padding " << padding + shift);
        // Characters after a record's checksum are not read: a base record
        // of 0 carries the padding.
        const std::string text =
            Rec(2, 0, {0, 0}) + std::string(padding + shift, 'x') + lineEnd + body + kEnd + lineEnd;
        const Bounds b = Measure(text);
        ASSERT_EQ(b.start, 0);
        ASSERT_EQ(b.end, kRecords * 16);
        ASSERT_EQ(Fill(text, b.end), b.end);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), buffer_.begin()));
      }
    }
  }
}

TEST_F(HexReaderTest, UnreadableFileThrowsNamingTheFile) {
  const std::string missing = dir_.File("missing.hex");
  std::int32_t start = 0;
  std::int32_t end = 0;
  try {
    ReadHexFile(missing, nullptr, start, end, true);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.file(), missing);
    EXPECT_FALSE(e.reason().empty());
  }
  EXPECT_THROW(ReadHexFile(dir_.path(), nullptr, start, end, true), FileError);
}

}  // namespace
}  // namespace vorlix
