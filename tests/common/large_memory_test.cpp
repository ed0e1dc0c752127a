#include "common/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>

namespace vorlix {
namespace {

// Sizes on both sides of where a buffer gets pages of its own, and ones
// that end in a large page they fill less than half and at least half.
constexpr std::size_t kSizes[] = {1, 4096, (1u << 20) - 1, 1u << 20, (2u << 20) + 3, 5u << 20, (6u << 20) - 1};

TEST(LargeMemory, BuffersHoldWhatIsWrittenToTheirLastByte) {
  for (const std::size_t bytes : kSizes) {
    SCOPED_TRACE(bytes);
    LargeBuffer buffer = NewLargeBuffer(bytes);
    ASSERT_NE(buffer, nullptr);
    for (std::size_t i = 0; i < bytes; ++i) buffer[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bytes; ++i) wrong += buffer[i] != static_cast<std::uint8_t>(i * 7 + 1);
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(LargeMemory, VectorsKeepTheirElementsAsTheyGrowAndShrinkAcrossSizes) {
  LargeVector<std::uint32_t> v;
  constexpr std::uint32_t kCount = 3u << 20;  // 12 MiB: grows through every size above
  for (std::uint32_t i = 0; i < kCount; ++i) v.push_back(i);
  LargeVector<std::uint32_t> copy = v;
  v.resize(1000);
  v.shrink_to_fit();  // from pages of its own back to the free store
  std::vector<std::uint32_t> expected(1000);
  std::iota(expected.begin(), expected.end(), 0u);
  EXPECT_TRUE(std::equal(v.begin(), v.end(), expected.begin(), expected.end()));
  ASSERT_EQ(copy.size(), kCount);
  EXPECT_EQ(copy[kCount - 1], kCount - 1);
  EXPECT_EQ(copy[kCount / 2], kCount / 2);

  LargeVector<bool> bits(40u << 20, false);  // 5 MiB of bits
  bits[(40u << 20) - 1] = true;
  EXPECT_TRUE(bits.back());
  EXPECT_FALSE(bits[(40u << 20) - 2]);
}

}  // namespace
}  // namespace vorlix
