// The code section of a large image formed in two parts at once is the
// listing formed in one, byte for byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "definitions/definition_lists.h"
#include "engine/disassembly_run.h"
#include "engine/flash_image.h"
#include "engine/listing_layout.h"
#include "engine/target_collection.h"

namespace vorlix {
namespace {

// One image to list twice: its name for the test suite, the seed of its random bytes, its size,
// the words placed at its middle, and its definition lists.
struct TwoPartsCase {
  const char* name;
  std::uint32_t seed;
  std::int32_t bytes;
  // Words written at the middle of the image (skips, wdr, jumps), so that
  // the two parts meet after lines with groups of their own.
  std::vector<std::uint16_t> atMiddle;
  DefinitionSet lists;
};

// Builds the same image on every call: the same seed always gives the same mt19937 bytes, so the
// one-part and two-part listings can be compared. The flash has three spare 0xFF bytes beyond the
// image.
std::string Listing(const TwoPartsCase& c, Dialect dialect, bool twoParts) {
  std::vector<std::uint8_t> flash(static_cast<std::size_t>(c.bytes) + 3, 0xFF);
  std::mt19937 random(c.seed);
  for (std::int32_t i = 0; i < c.bytes; ++i) flash[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(random());
  // With 256 KB + 6 bytes the middle is 131075, so the words start at byte 131067, an odd offset.
  // With 512 KB they start at 262136.
  std::size_t at = static_cast<std::size_t>(c.bytes / 2 - 8);
  for (const std::uint16_t w : c.atMiddle) {
    flash[at++] = static_cast<std::uint8_t>(w & 0xFF);
    flash[at++] = static_cast<std::uint8_t>(w >> 8);
  }
  std::vector<std::uint8_t> markers(flash.size(), 0);
  const Definitions definitions = ReadDefinitions(c.lists);
  const ImageView image{flash.data(), markers.data(), 0, c.bytes};
  const RunFrame frame = MakeRunFrame(image, dialect, definitions);
  UsageTables usage;
  CollectRun(frame, {}, usage);
  ListingHeader header;
  header.inputName = "random.hex";
  header.versionText = "3.2.0";
  ReadabilitySettings settings;
  std::string text;
  ListingWriter out(&text);
  PrintOptions options;
  // twoParts is the only setting that differs between the two listings being compared.
  options.twoParts = twoParts;
  PrintListing(frame, usage, header, settings, out, options);
  return text;
}

DefinitionSet WithDefinitions() {
  DefinitionLists lists;
  lists.ResetAll();
  DefinitionSet set = lists.committed();
  // L28004 is word 0x28004, which is byte 0x50008: eight bytes past the middle (0x50000) of the
  // 640 KB image.
  set.LabelsList = {"start,L0010", "middle,L28004", "buffer,D0100"};
  set.CBlocksList = {"0x100,0x13F,table"};
  return set;
}

class TwoPartsTest : public ::testing::TestWithParam<TwoPartsCase> {};

TEST_P(TwoPartsTest, SameListingAsOnePart) {
  const TwoPartsCase& c = GetParam();
  for (const Dialect dialect : {dialectAtmel, dialectIccAvr, dialectIccTiny, dialectIar, dialectGnu}) {
    const std::string one = Listing(c, dialect, false);
    const std::string two = Listing(c, dialect, true);
    // Guards against two empty or trivial listings passing as equal; the text must be longer than
    // the image has bytes.
    ASSERT_GT(one.size(), static_cast<std::size_t>(c.bytes)) << dialect;
    // Not EXPECT_EQ: a difference in megabytes of text is best found by
    // its first place.
    std::size_t i = 0;
    while (i < one.size() && i < two.size() && one[i] == two[i]) ++i;
    // The message shows up to 80 bytes of context on each side of the first difference.
    EXPECT_EQ(i, one.size()) << "dialect " << dialect << ": first difference at byte " << i << ": "
                             << one.substr(i > 80 ? i - 80 : 0, 160) << "\n-- against --\n"
                             << two.substr(i > 80 ? i - 80 : 0, 160);
    // Catches the case where one listing is a prefix of the other, which the scan above stops at
    // without a mismatch.
    EXPECT_EQ(one.size(), two.size()) << dialect;
  }
}

const TwoPartsCase kCases[] = {
    {"random", 1, 512 * 1024, {}, {}},
    {"skips_and_wdr_at_the_middle", 2, 512 * 1024,
     {0xFE00, 0x95A8, 0x1000, 0x9508, 0xFC00, 0x940C, 0x0100, 0x95A8, 0xCFFF}, {}},
    {"calls_at_the_middle", 3, 256 * 1024 + 6, {0x940E, 0x0010, 0x940E, 0x0010, 0x940E, 0x0010, 0x940E}, {}},
    {"with_definitions", 4, 640 * 1024, {}, WithDefinitions()},
};

INSTANTIATE_TEST_SUITE_P(Cases, TwoPartsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TwoPartsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlix
