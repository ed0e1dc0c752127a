#include "engine/target_collection.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/flash_image.h"

namespace vorlix {
namespace {

TEST(TargetCollectionTest, ConstBlockEntries) {
  using Block = std::optional<std::pair<std::int32_t, std::int32_t>>;
  const std::pair<const char*, Block> cases[] = {
      {"0x10,0x20,title", std::make_pair(0x10, 0x20)},
      {"#x,0x0010,0x0020,title", std::make_pair(0x10, 0x20)},
      {"16,$20,", std::make_pair(16, 32)},
      {"5,-3,", std::make_pair(5, -3)},
      {"0x10,0x20", std::nullopt},  // no "," after the end
      {"/0,0,", std::nullopt},
      {"-1,5,", std::nullopt},
      {"5,-1,", std::nullopt},
      {"0x10 ,0x20,", std::nullopt},
      {"#x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [entry, expected] : cases) EXPECT_EQ(ParseConstBlock(entry), expected) << entry;
}

TEST(TargetCollectionTest, LabelAddresses) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"L0123", 0x246}, {"l0123", 0x246}, {"C0100", 0x100}, {"D0060", 0x60}, {"d00ff", 0xFF},
      {"L123", -7},     {"X0100", -7},    {"LZZZZ", -7},    {"L0123 ", -7},  {"L40000000", -7},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(LabelAddress(name, -7), expected) << name;
}

struct Image {
  std::vector<std::uint8_t> flash;
  std::vector<std::uint8_t> markers;
  std::int32_t start = 0;
  explicit Image(std::int32_t end, std::int32_t first = 0)
      : flash(static_cast<std::size_t>(end) + 3, 0), markers(static_cast<std::size_t>(end) + 3, 0), start(first) {}
  std::int32_t end() const { return static_cast<std::int32_t>(flash.size()) - 3; }
  void Put(std::size_t at, std::initializer_list<std::uint16_t> words) {
    for (std::uint16_t w : words) {
      flash[at++] = static_cast<std::uint8_t>(w & 0xFF);
      flash[at++] = static_cast<std::uint8_t>(w >> 8);
    }
  }
  UsageTables Collect(const DefinitionLists& lists = {}, std::int64_t flashSize = 8192, std::int32_t sram = 0x60) {
    UsageTables usage;
    usage.IoUsed.assign(static_cast<std::size_t>(sram - 32), 0);
    CollectTargets({flash.data(), markers.data(), start, end()}, flashSize, sram, ReadDefinitions(lists), usage);
    return usage;
  }
  std::vector<std::int32_t> Targets() const {
    std::vector<std::int32_t> found;
    for (std::size_t i = 0; i < markers.size(); ++i) {
      if (markers[i] & mkTarget) found.push_back(static_cast<std::int32_t>(i));
    }
    return found;
  }
};

TEST(TargetCollectionTest, MarksTheStartAndEveryTargetInTheImage) {
  Image image(0x80);
  image.Put(0, {0xC01F});            // rjmp to word 0x20
  image.Put(2, {0xF409});            // brne to word 3
  image.Put(4, {0x940E, 0x0030});    // call word 0x30
  image.Put(8, {0xF7F9});            // brne to itself? -1: word 4
  image.Put(10, {0xF3A0});           // brcs -12: word -6 + 6 = word -6 -> below the image
  image.Put(12, {0x940C, 0x1000});   // jmp outside the image
  image.Put(16, {0x9409});           // ijmp: no static target
  image.Collect();
  const std::vector<std::int32_t> expected = {0x00, 0x06, 0x08, 0x40, 0x60};
  EXPECT_EQ(image.Targets(), expected);
}

TEST(TargetCollectionTest, RelativeJumpsWrapAroundTheFlash) {
  Image small(0x20);
  small.Put(0, {0xCFFE});  // rjmp .-4 from byte 0: byte -2 wraps to 0x1FFE
  small.Collect();
  EXPECT_EQ(small.Targets(), std::vector<std::int32_t>{0});  // 0x1FFE is not in the image

  Image full(0x2000);
  full.Put(0, {0xCFFE});
  full.Put(0x1000, {0xC7FF});  // rjmp +2047 from word 0x800: word 0x1000, the flash end
  full.Collect();
  // The first pass wraps byte 0x2000 to 0 (the listing writes that jump as
  // data instead); the start is marked anyway.
  const std::vector<std::int32_t> expected = {0x0000, 0x1FFE};
  EXPECT_EQ(full.Targets(), expected);
}

TEST(TargetCollectionTest, RecordsConstantsOffsetsIoAndRam) {
  Image image(0x40);
  image.Put(0, {0x9100, 0x0060});  // lds r16,0x60
  image.Put(4, {0x9100, 0x005F});  // lds r16,0x5F: IO 0x3F
  image.Put(8, {0x9100, 0x001F});  // lds r16,0x1F: a register
  image.Put(12, {0x9300, 0x0123}); // sts 0x123,r16
  image.Put(16, {0x8108});         // ld r16,Y: offset 0
  image.Put(18, {0x8100});         // ld r16,Z: nothing
  image.Put(20, {0x8105});         // ldd r16,Z+5
  image.Put(22, {0x9681});         // adiw r24,0x21
  image.Put(24, {0x98C3});         // cbi 0x18,3
  image.Put(26, {0xB52A});         // in r18,0x2A
  image.Put(28, {0xE41F});         // ldi r17,0x4F
  image.Put(30, {0x0F01});         // add r16,r17: nothing
  const UsageTables usage = image.Collect();
  EXPECT_EQ(usage.MaxRamAddress, 0x123);
  std::vector<int> io;
  for (std::size_t i = 0; i < usage.IoUsed.size(); ++i) {
    if (usage.IoUsed[i]) io.push_back(static_cast<int>(i));
  }
  EXPECT_EQ(io, (std::vector<int>{0x18, 0x2A, 0x3F}));
  std::vector<int> offsets, constants;
  for (int q = 0; q < 64; ++q) {
    if (usage.OffsetUsed[q]) offsets.push_back(q);
  }
  for (int k = 0; k < 256; ++k) {
    if (usage.ConstUsed[k]) constants.push_back(k);
  }
  EXPECT_EQ(offsets, (std::vector<int>{0, 5}));
  EXPECT_EQ(constants, (std::vector<int>{0x21, 0x4F}));
}

TEST(TargetCollectionTest, JumpBeyondTheFlashIsOneWord) {
  // The listing writes a jmp or call beyond the flash as one data word and
  // decodes the word after it, so the first pass scans that word too.
  Image image(0x20);
  image.Put(0, {0x940E, 0xE91F});  // call word 0xE91F; the address word reads as ldi r17,0x9F
  image.Put(4, {0x940C, 0xE55F});  // jmp word 0xE55F; the address word reads as ldi r21,0x5F
  const UsageTables narrow = image.Collect({}, 0x10000);  // 64 KB: both beyond
  EXPECT_TRUE(narrow.ConstUsed[0x9F]);
  EXPECT_TRUE(narrow.ConstUsed[0x5F]);
  const UsageTables wide = image.Collect({}, 0x20000);  // 128 KB: both inside, two words each
  EXPECT_FALSE(wide.ConstUsed[0x9F]);
  EXPECT_FALSE(wide.ConstUsed[0x5F]);
}

TEST(TargetCollectionTest, DataIsNotDecoded) {
  Image image(0x40);
  image.Put(0, {0xE41F});                   // ldi r17,0x4F: decoded although a block covers it
  image.Put(0x10, {0xC00F, 0xE01A});        // in the block: rjmp, ldi
  image.Put(0x20, {0xC00F});                // quick data word
  DefinitionLists lists;
  lists.CBlocksList = {"0x00,0x13,first word and more"};
  lists.QuickDWsList = {"0x10"};
  const UsageTables usage = image.Collect(lists);
  EXPECT_EQ(image.Targets(), std::vector<std::int32_t>{0});
  EXPECT_TRUE(usage.ConstUsed[0x4F]);
  EXPECT_FALSE(usage.ConstUsed[0x0A]);
}

TEST(TargetCollectionTest, AppliesDefinitionsWithinTheBuffer) {
  Image image(0x40);
  DefinitionLists lists;
  lists.QuickDWsList = {"/0", "0x08", "0x21", "0x22", "-1", "0x7FFFFFFF"};
  lists.CBlocksList = {"0x10,0x13,a", "0x18,0x18,same", "0x3C,0x1000,sticks out", "0x40,0x50,outside"};
  lists.LabelsList = {"/@0,L0000", "main,L0010", "tab,c0030", "buf,D0100", "far,L00FFFFFF", ",L0011"};
  image.Collect(lists);
  const std::vector<std::uint8_t>& m = image.markers;
  EXPECT_EQ(m[0x10], mkQuickDW | mkInBlock | mkBlockStart);
  EXPECT_EQ(m[0x13], mkInBlock | mkBlockEnd);
  EXPECT_EQ(m[0x42], mkQuickDW);  // the last byte of the buffer
  EXPECT_EQ(m[0x18], 0);          // start equal to end marks nothing
  EXPECT_EQ(m[0x3C], mkInBlock | mkBlockStart);
  EXPECT_EQ(m[0x3F], mkInBlock);  // clipped at the image end
  EXPECT_EQ(m[0x40], 0);
  EXPECT_EQ(m[0x20], mkUserLabel);
  EXPECT_EQ(m[0x30], mkUserLabel);
  EXPECT_EQ(m[0x22], mkUserLabel);
  int flagged = 0;
  for (std::uint8_t b : m) flagged += b != 0;
  EXPECT_EQ(flagged, 4 + 4 + 1 + 3 + 1);  // block, clipped block, quick words, labels, start
}

}  // namespace
}  // namespace vorlix
