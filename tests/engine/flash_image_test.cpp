/*
 * Tests the flash-image marker pass and the buffers that hold it. MarkBlocks sets block markers
 * the way the first pass does. NormaliseMarkers then rewrites them per dialect: starts moved down
 * to even bytes, Atmel ends moved up to odd bytes, adjacent or overlapping blocks made
 * consecutive, and blocks cut at the image end. ReadBlocks and ExpectInvariants check the result
 * from outside. DataRunLength is checked on normalised markers, and FlashImage::Allocate on its
 * sizes, its fills and its failure under an address-space limit.
 */
#include "engine/flash_image.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace vorlix {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// Set under GCC's or Clang's AddressSanitizer, whose flag is tested in two different ways, and
// used only to skip the rlimit test.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

using Block = std::pair<int, int>;  // first and last byte
using Blocks = std::vector<Block>;

// The image size that every parameterised case is built on.
constexpr std::int32_t kImageEnd = 0x40;

// Markers of kImageEnd + 3 bytes with the blocks marked as the first pass
// marks them: every byte in the block, its first and its last byte.
std::vector<std::uint8_t> MarkBlocks(const Blocks& blocks, std::int32_t imageEnd = kImageEnd) {
  // Three bytes past imageEnd match the tail that FlashImage adds (Allocate(0x20) gives size
  // 0x23). A block may reach into that tail, as the 0x41 case does, but no further.
  std::vector<std::uint8_t> markers(static_cast<std::size_t>(imageEnd) + 3, 0);
  for (const auto& [first, last] : blocks) {
    for (int i = first; i <= last; ++i) markers[i] |= mkInBlock;
    markers[first] |= mkBlockStart;
    markers[last] |= mkBlockEnd;
  }
  return markers;
}

// The blocks as the listing reads them: a byte with a start opens a block,
// the next byte with an end closes it.
Blocks ReadBlocks(const std::vector<std::uint8_t>& markers, std::int32_t imageEnd = kImageEnd) {
  Blocks blocks;
  for (int i = 0; i < imageEnd; ++i) {
    if (!(markers[i] & mkBlockStart)) continue;
    int last = i;
    while (last < imageEnd && !(markers[last] & mkBlockEnd)) ++last;
    blocks.emplace_back(i, last);
  }
  return blocks;
}

// What must hold after normalising, whatever the blocks were.
void ExpectInvariants(const std::vector<std::uint8_t>& m, std::int32_t imageEnd, bool atmel) {
  // Checked for each byte: start and end marks appear only on in-block bytes, and a byte that ends
  // a run or precedes a start carries an end mark. A start after a non-block byte is even. For
  // Atmel, every start is even and every run end is odd, so blocks cover whole words.
  for (int i = 0; i < imageEnd; ++i) {
    SCOPED_TRACE(i);
    const bool in = m[i] & mkInBlock;
    const bool start = m[i] & mkBlockStart;
    const bool runEnds = in && !(m[i + 1] & mkInBlock);
    const bool beforeStart = in && (m[i + 1] & mkBlockStart);
    // i > 0 leaves byte 0 unchecked. A block from address zero loses its start anyway.
    const bool startsRun = start && i > 0 && !(m[i - 1] & mkInBlock);
    EXPECT_TRUE(in || !(m[i] & (mkBlockStart | mkBlockEnd)));
    EXPECT_TRUE(!(runEnds || beforeStart) || (m[i] & mkBlockEnd));
    EXPECT_TRUE(!startsRun || i % 2 == 0);
    EXPECT_TRUE(!atmel || !start || i % 2 == 0);
    EXPECT_TRUE(!atmel || !runEnds || i % 2 == 1);
  }
  // Normalising must leave no block in the three tail bytes.
  for (int i = imageEnd; i < imageEnd + 3; ++i) EXPECT_FALSE(m[i] & mkInBlock) << i;
}

struct NormaliseCase {
  const char* name;
  Dialect dialect;
  Blocks defined;
  Blocks expected;
};

class NormaliseMarkersTest : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseMarkersTest, AdaptsBlocksToTheDialect) {
  const NormaliseCase& c = GetParam();
  std::vector<std::uint8_t> markers = MarkBlocks(c.defined);
  NormaliseMarkers(markers.data(), kImageEnd, c.dialect);
  EXPECT_EQ(ReadBlocks(markers), c.expected);
  ExpectInvariants(markers, kImageEnd, c.dialect == dialectAtmel);
}

// The start moves down to an even byte in every dialect, while only Atmel rounds the end up to an
// odd byte. Adjacent Atmel blocks at 0x18 and 0x19 share the start, which moves to 0x18, and the
// first block ends at 0x17. A lone byte at 0x10 before 0x11..0x18 merges into one Atmel block
// 0x10..0x19, after the odd end rounds up.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseMarkersTest,
    ::testing::Values(
        NormaliseCase{"OddStartAtmel", dialectAtmel, {{0x11, 0x20}}, {{0x10, 0x21}}},
        NormaliseCase{"OddStartGnu", dialectGnu, {{0x11, 0x20}}, {{0x10, 0x20}}},
        NormaliseCase{"OddStartIar", dialectIar, {{0x11, 0x20}}, {{0x10, 0x20}}},
        NormaliseCase{"OddLengthGnu", dialectGnu, {{0x10, 0x14}}, {{0x10, 0x14}}},
        NormaliseCase{"OddLengthAtmel", dialectAtmel, {{0x10, 0x14}}, {{0x10, 0x15}}},
        NormaliseCase{"AdjacentAtmel", dialectAtmel, {{0x10, 0x18}, {0x19, 0x20}},
                      {{0x10, 0x17}, {0x18, 0x21}}},
        NormaliseCase{"AdjacentGnu", dialectGnu, {{0x10, 0x18}, {0x19, 0x20}},
                      {{0x10, 0x18}, {0x19, 0x20}}},
        NormaliseCase{"OverlappingBecomeConsecutive", dialectGnu, {{0x10, 0x1F}, {0x18, 0x27}},
                      {{0x10, 0x17}, {0x18, 0x27}}},
        NormaliseCase{"OneByteAtOddAddress", dialectGnu, {{0x15, 0x15}}, {{0x14, 0x15}}},
        NormaliseCase{"OneByteAtEvenAddressAtmel", dialectAtmel, {{0x14, 0x14}}, {{0x14, 0x15}}},
        NormaliseCase{"OneByteBeforeABlockGnu", dialectGnu, {{0x10, 0x10}, {0x11, 0x18}},
                      {{0x10, 0x10}, {0x11, 0x18}}},
        NormaliseCase{"OneByteBeforeABlockAtmel", dialectAtmel, {{0x10, 0x10}, {0x11, 0x18}},
                      {{0x10, 0x19}}},
        NormaliseCase{"EndsAtTheLastImageByte", dialectAtmel, {{0x31, 0x3E}}, {{0x30, 0x3F}}},
        // A block reaching past the image ends with it.
        NormaliseCase{"PastTheImageEndsWithIt", dialectGnu, {{0x3A, 0x41}}, {{0x3A, 0x3F}}},
        NormaliseCase{"FromAddressZeroHasNoStart", dialectAtmel, {{0x00, 0x0B}}, {}}),
    [](const ::testing::TestParamInfo<NormaliseCase>& info) { return info.param.name; });

// Bytes 0 and 1 lose all marks and no start is set. The block runs from byte 2 and keeps its end,
// which matches the WithoutStart run below.
TEST(NormaliseMarkersTest, BlockFromAddressZeroKeepsItsBytesFromTwoOn) {
  for (Dialect dialect : {dialectAtmel, dialectGnu}) {
    std::vector<std::uint8_t> markers = MarkBlocks({{0x00, 0x0B}});
    NormaliseMarkers(markers.data(), kImageEnd, dialect);
    EXPECT_EQ(markers[0], 0);
    EXPECT_EQ(markers[1], 0);
    EXPECT_EQ(markers[2], mkInBlock);
    EXPECT_EQ(markers[0x0B], mkInBlock | mkBlockEnd);
    EXPECT_EQ(markers[0x0C], 0);
  }
}

// A user label on the byte where a start was marked moves with that start. A label anywhere else
// stays where it was.
TEST(NormaliseMarkersTest, UserLabelMovesWithTheBlockStart) {
  struct Case {
    Dialect dialect;
    Blocks blocks;
    int label;
    int labelAfter;
  };
  const Case cases[] = {
      {dialectGnu, {{0x11, 0x20}}, 0x11, 0x10},   // start moved down
      {dialectGnu, {{0x11, 0x20}}, 0x10, 0x10},   // label just before stays
      {dialectAtmel, {{0x10, 0x18}, {0x19, 0x20}}, 0x19, 0x18},
      {dialectGnu, {{0x10, 0x18}, {0x19, 0x20}}, 0x19, 0x19},
      {dialectGnu, {{0x12, 0x20}}, 0x13, 0x13},   // not at a start: untouched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::uint8_t> markers = MarkBlocks(c.blocks);
    markers[c.label] |= mkUserLabel;
    NormaliseMarkers(markers.data(), kImageEnd, c.dialect);
    for (int i = 0; i < kImageEnd + 3; ++i) {
      EXPECT_EQ((markers[i] & mkUserLabel) != 0, i == c.labelAfter) << i;
    }
  }
}

// Only the in-block, start and end bits change. mkQuickDW and mkTarget survive both inside and
// outside blocks, even at imageEnd.
TEST(NormaliseMarkersTest, LeavesOtherMarksAlone) {
  std::vector<std::uint8_t> markers = MarkBlocks({{0x11, 0x20}});
  markers[0x12] |= mkQuickDW;
  markers[0x14] |= mkTarget;
  markers[0x30] |= mkQuickDW | mkTarget;
  markers[kImageEnd] |= mkQuickDW;
  NormaliseMarkers(markers.data(), kImageEnd, dialectAtmel);
  EXPECT_EQ(markers[0x12], mkInBlock | mkQuickDW);
  EXPECT_EQ(markers[0x14], mkInBlock | mkTarget);
  EXPECT_EQ(markers[0x30], mkQuickDW | mkTarget);
  EXPECT_EQ(markers[kImageEnd], mkQuickDW);
}

// Moving blocks by an even number of bytes moves the result along and
// changes nothing else, wherever the blocks fall among the bytes that the
// scans pass over eight at a time.
TEST(NormaliseMarkersTest, SameResultWhereverTheBlocksStand) {
  constexpr std::int32_t kEnd = 0x80;
  const Blocks patterns[] = {{{0x11, 0x11}}, {{0x10, 0x14}}, {{0x11, 0x1A}}, {{0x10, 0x18}, {0x19, 0x20}},
                             {{0x11, 0x12}, {0x14, 0x14}, {0x17, 0x1F}}};
  for (Dialect dialect : {dialectAtmel, dialectGnu}) {
    for (const Blocks& pattern : patterns) {
      std::vector<std::uint8_t> reference = MarkBlocks(pattern, kEnd);
      NormaliseMarkers(reference.data(), kEnd, dialect);
      // Shifts are even so that the parity rules treat every copy alike. The image is 0x80 bytes,
      // so the largest shift of 0x40 still fits each pattern.
      for (int shift = 2; shift <= 0x40; shift += 2) {
        SCOPED_TRACE(testing::Message() << "dialect " << dialect << " shift " << shift);
        Blocks moved = pattern;
        for (Block& b : moved) b = {b.first + shift, b.second + shift};
        std::vector<std::uint8_t> markers = MarkBlocks(moved, kEnd);
        NormaliseMarkers(markers.data(), kEnd, dialect);
        for (int i = 0; i + shift < kEnd; ++i) ASSERT_EQ(markers[i + shift], reference[i]) << i;
      }
    }
  }
}

TEST(NormaliseMarkersTest, ZeroMarkersStayZero) {
  std::vector<std::uint8_t> markers(kImageEnd + 3, 0);
  NormaliseMarkers(markers.data(), kImageEnd, dialectAtmel);
  EXPECT_EQ(markers, std::vector<std::uint8_t>(kImageEnd + 3, 0));
}

// Each run pairs a byte position with the DataRun expected there: its count and whether it opens
// or closes its block.
struct RunCase {
  const char* name;
  Dialect dialect;
  Blocks blocks;
  std::vector<std::pair<int, DataRun>> runs;  // position and expected line
};

class DataRunLengthTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(DataRunLengthTest, CutsBlocksIntoLines) {
  const RunCase& c = GetParam();
  std::vector<std::uint8_t> markers = MarkBlocks(c.blocks);
  NormaliseMarkers(markers.data(), kImageEnd, c.dialect);
  for (const auto& [p, expected] : c.runs) {
    SCOPED_TRACE(p);
    const DataRun run = DataRunLength(markers.data(), p);
    EXPECT_EQ(run.count, expected.count);
    EXPECT_EQ(run.beginOfBlock, expected.beginOfBlock);
    EXPECT_EQ(run.endOfBlock, expected.endOfBlock);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataRunLengthTest,
    ::testing::Values(
        RunCase{"TwentyBytes", dialectGnu, {{0x10, 0x23}},
                {{0x10, {8, true, false}}, {0x18, {8, false, false}}, {0x20, {4, false, true}}}},
        RunCase{"NineBytes", dialectGnu, {{0x10, 0x18}},
                {{0x10, {8, true, false}}, {0x18, {1, false, true}}}},
        RunCase{"AdjacentAtmel", dialectAtmel, {{0x10, 0x18}, {0x19, 0x20}},
                {{0x10, {8, true, true}}, {0x18, {8, true, false}}, {0x20, {2, false, true}}}},
        RunCase{"OneByteBlockAlone", dialectGnu, {{0x10, 0x10}}, {{0x10, {1, true, false}}}},
        RunCase{"OneByteBlockBeforeABlock", dialectGnu, {{0x10, 0x10}, {0x11, 0x14}},
                {{0x10, {0, true, true}}, {0x11, {4, true, true}}}},
        RunCase{"WithoutStart", dialectGnu, {{0x00, 0x05}},
                {{0x02, {4, false, true}}, {0x06, {0, false, false}}}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// Allocate(n) gives size n + 3, with every marker zero and three tail bytes of flash set to 0xFF.
// A second call replaces the first, and Allocate(0) still gives the 3-byte tail.
TEST(FlashImageTest, AllocatesZeroMarkersAndErasedTail) {
  FlashImage image;
  ASSERT_TRUE(image.Allocate(0x100));
  // A second allocation replaces the first.
  ASSERT_TRUE(image.Allocate(0x20));
  ASSERT_TRUE(image.allocated());
  EXPECT_EQ(image.size(), 0x23);
  for (int i = 0; i < 0x23; ++i) EXPECT_EQ(image.markers()[i], 0) << i;
  for (int i = 0x20; i < 0x23; ++i) EXPECT_EQ(image.flash()[i], 0xFF) << i;

  ASSERT_TRUE(image.Allocate(0));
  EXPECT_EQ(image.size(), 3);

  // A negative size fails and leaves the image unallocated, with size 0.
  EXPECT_FALSE(image.Allocate(-2));
  EXPECT_FALSE(image.allocated());
  EXPECT_EQ(image.size(), 0);
}

// Virtual memory now in use, in bytes.
std::int64_t AddressSpaceInUse() {
  // The first field of /proc/self/statm is the total virtual size in pages, so it is multiplied by
  // the page size.
  std::ifstream statm("/proc/self/statm");
  std::int64_t pages = 0;
  statm >> pages;
  return pages * ::sysconf(_SC_PAGESIZE);
}

// In a child process: limits the address space to `room` more bytes than
// now, allocates an image of 256 MiB and exits with 0 when the allocation
// failed cleanly.
void AllocateWithRoomAndExit(std::int64_t room) {
  const std::int64_t limit = AddressSpaceInUse() + room;
  const rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  // Exit code 2 means the limit could not be set, which the test sees as a failure rather than a
  // pass.
  if (::setrlimit(RLIMIT_AS, &r) != 0) std::_Exit(2);
  FlashImage image;
  // 256 << 20 is 256 MiB, more than the 64 MiB room allows. With 384 MiB, the flash fits and a
  // second buffer of that size does not.
  const bool ok = image.Allocate(256 << 20);
  // _Exit ends the child without running destructors or exit handlers. Code 0 needs all three of:
  // a false return, an unallocated image and size 0.
  std::_Exit(!ok && !image.allocated() && image.size() == 0 ? 0 : 1);
}

TEST(FlashImageTest, ReportsLackOfMemoryForEitherBuffer) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves the address space";
  // Room for none of the buffers, then for the flash but not the markers.
  for (std::int64_t room : {std::int64_t{64} << 20, std::int64_t{384} << 20}) {
    SCOPED_TRACE(room);
    // EXPECT_EXIT runs the call in a child process, so the address-space limit never reaches the
    // test process itself.
    EXPECT_EXIT(AllocateWithRoomAndExit(room), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace vorlix
