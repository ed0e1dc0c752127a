// The code section of a large image, formed in chunks on two threads, is
// the listing formed in one part, byte for byte: where the lines meet at
// the chunk starts and where they do not.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "definitions/definition_lists.h"
#include "engine/disassembly_run.h"
#include "engine/flash_image.h"
#include "engine/listing_layout.h"
#include "engine/target_collection.h"

namespace vorlix {
namespace {

constexpr std::int64_t kKiB = 1024;
// Chunks of this size start exactly at its multiples in the cases below.
constexpr std::int64_t kChunk = 4 * kKiB;

struct ChunkCase {
  const char* name;
  std::int32_t bytes;  // random words
  // Words written over them, at byte addresses.
  std::vector<std::pair<std::int64_t, std::vector<std::uint16_t>>> words;
  std::vector<std::string> labels;
  std::vector<std::string> blocks;
  bool groups;  // readability groups with texts (else none)
  PrintOptions options;
  int chunks;     // as PrintListing reports them
  int startsMet;
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

struct Listing {
  std::string text;
  ChunkReport report;
};

Listing Print(const ChunkCase& c, Dialect dialect, const PrintOptions& options) {
  std::vector<std::uint8_t> flash(static_cast<std::size_t>(c.bytes) + 3, 0xFF);
  std::mt19937 random(static_cast<std::uint32_t>(c.bytes));
  for (std::int32_t i = 0; i < c.bytes; ++i) flash[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(random());
  for (const auto& [at, words] : c.words) {
    std::size_t a = static_cast<std::size_t>(at);
    for (const std::uint16_t w : words) {
      flash[a++] = static_cast<std::uint8_t>(w & 0xFF);
      flash[a++] = static_cast<std::uint8_t>(w >> 8);
    }
  }
  std::vector<std::uint8_t> markers(flash.size(), 0);
  EditedDefinitions lists;
  lists.ResetAll();
  DefinitionLists set = lists.committed();
  set.LabelsList = c.labels;
  set.CBlocksList = c.blocks;
  const RunDefinitions definitions = ReadDefinitions(set);
  const RunFrame frame = MakeRunFrame({flash.data(), markers.data(), 0, c.bytes}, dialect, definitions);
  UsageTables usage;
  CollectRun(frame, {}, usage);
  ListingHeader header;
  header.inputName = "random.hex";
  header.versionText = "3.2.0";
  Listing listing;
  ListingWriter out(&listing.text);
  ReadabilitySettings settings;
  if (c.groups) {
    int n = 0;
    for (ReadabilityGroup* g : {&settings.BranchGroup, &settings.CallGroup, &settings.JumpGroup, &settings.RetGroup,
                                &settings.Skip1Group, &settings.Skip2Group}) {
      g->Before = "; before " + std::to_string(n);
      g->Indent = std::string(static_cast<std::size_t>(n + 1), ' ');
      g->After = "; after " + std::to_string(n);
      g->PCafter = n % 2 == 1;
      ++n;
    }
  }
  listing.report = PrintListing(frame, usage, header, settings, out, options);
  return listing;
}

PrintOptions OnePart() {
  PrintOptions options;
  options.chunksFrom = 0;
  return options;
}

PrintOptions ExactChunks() {
  PrintOptions options;
  options.chunksFrom = 1;
  options.chunkBytes = kChunk;
  options.exactChunks = true;
  return options;
}

using Words = std::vector<std::pair<std::int64_t, std::vector<std::uint16_t>>>;

std::string Hex(std::int64_t value) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (int shift = 20; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xF];
  return "0x" + text;
}

// Three plain words (nop) before every chunk start of an image of 16
// chunks but the start `except`: whatever the random words before them,
// the last two are lines of their own, and the lines meet there.
Words PlainBefore(int except = 0) {
  Words words;
  for (int k = 1; k < 16; ++k) {
    if (k != except) words.push_back({k * kChunk - 6, {0x0000, 0x0000, 0x0000}});
  }
  return words;
}

// The same, and before chunk start k `last` (a line of its own) right
// before it and `over` across it.
Words PlainThenBefore(int k, std::vector<std::uint16_t> last, std::vector<std::uint16_t> over = {}) {
  Words words = PlainBefore(k);
  std::vector<std::uint16_t> run = {0x0000, 0x0000, 0x0000};
  run.insert(run.end(), last.begin(), last.end());
  run.insert(run.end(), over.begin(), over.end());
  words.push_back({k * kChunk - 2 * static_cast<std::int64_t>(3 + last.size()), run});
  return words;
}

// A constant block across every multiple of the default chunk size in an
// image of `bytes`: the lines meet at the end of each.
std::vector<std::string> BlocksAcrossStarts(std::int64_t bytes) {
  std::vector<std::string> blocks;
  const std::int64_t size = PrintOptions().chunkBytes;
  for (std::int64_t at = size; at < bytes; at += size) {
    blocks.push_back(Hex(at - 0x10) + "," + Hex(at + 0x0F) + ",table");
  }
  return blocks;
}

class ChunkedListingTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkedListingTest, SameListingAsInOnePart) {
  const ChunkCase& c = GetParam();
  for (const Dialect dialect : {dialectAtmel, dialectIccAvr, dialectIccTiny, dialectIar, dialectGnu}) {
    const Listing one = Print(c, dialect, OnePart());
    const Listing chunked = Print(c, dialect, c.options);
    EXPECT_EQ(chunked.report.chunks, c.chunks) << dialect;
    EXPECT_EQ(chunked.report.startsMet, c.startsMet) << dialect;
    ASSERT_GT(one.text.size(), static_cast<std::size_t>(c.bytes)) << dialect;
    // Not EXPECT_EQ on the texts: a difference in megabytes of text is best
    // shown by its first place.
    std::size_t i = 0;
    while (i < one.text.size() && i < chunked.text.size() && one.text[i] == chunked.text[i]) ++i;
    EXPECT_EQ(i, one.text.size()) << "dialect " << dialect << ": first difference at byte " << i << ":\n"
                                  << one.text.substr(i > 200 ? i - 200 : 0, 300) << "\n-- in chunks --\n"
                                  << chunked.text.substr(i > 200 ? i - 200 : 0, 300);
    EXPECT_EQ(one.text.size(), chunked.text.size()) << dialect;
  }
}

// Word values: lds r16,k (two words), cpse r0,r0 (a skip), wdr (the
// address after it is noted), ret, rcall .+0 (a call of the next word).
constexpr std::uint16_t kLds = 0x9100;
constexpr std::uint16_t kCpse = 0x1000;
constexpr std::uint16_t kWdr = 0x95A8;
constexpr std::uint16_t kRet = 0x9508;
constexpr std::uint16_t kCallNext = 0xD000;

// Chunks of 640 KiB of random words in the defaults: the lines meet near
// every multiple of the chunk size.
const int kDefaultChunks = static_cast<int>(640 * kKiB / PrintOptions().chunkBytes);

const ChunkCase kCases[] = {
    // Across the size from which the defaults form chunks.
    {"below_the_threshold", 512 * kKiB - 2, {}, {}, {}, false, PrintOptions(), 0, 0},
    {"above_the_threshold", 640 * kKiB, {}, {}, {}, false, PrintOptions(), kDefaultChunks, kDefaultChunks - 1},
    {"above_the_threshold_with_groups", 640 * kKiB, {}, {}, {}, true, PrintOptions(), kDefaultChunks,
     kDefaultChunks - 1},
    {"blocks_across_the_starts", 640 * kKiB, {}, {}, BlocksAcrossStarts(640 * kKiB), false, PrintOptions(),
     kDefaultChunks, kDefaultChunks - 1},
    // A long block is passed over: the four starts inside it are given up
    // rather than make one chunk hold all of its lines.
    {"starts_inside_a_long_block", 640 * kKiB, {}, {},
     {Hex(8 * 16 * kKiB - 0x10) + "," + Hex(12 * 16 * kKiB - 0x11) + ",big"}, false, PrintOptions(),
     kDefaultChunks - 4, kDefaultChunks - 5},
    // User labels and a block at and across the chunk starts.
    {"labels_and_block_across_starts", 16 * kChunk, PlainBefore(),
     {"first,L0800", "second,L1000", "past,L1002", "buffer,D0100"}, {"0x2ff1,0x3020,table"}, false, ExactChunks(),
     16, 15},
    // Lines that end a chunk and bring no group to the next line: they meet.
    {"return_before_a_start", 16 * kChunk, PlainThenBefore(3, {kRet}), {}, {}, false, ExactChunks(), 16, 15},
    {"call_before_a_start", 16 * kChunk, PlainThenBefore(3, {kCallNext}), {}, {}, false, ExactChunks(), 16, 15},
    // The lines of this layout's chunk end past the next start: the other
    // layout's formed chunks are dropped, and what its written ones named
    // is found again.
    {"own_chunk_ends_past_start", 16 * kChunk, PlainThenBefore(5, {kLds}, {0x0100}), {}, {}, false, ExactChunks(), 16,
     4},
    {"own_chunk_ends_after_a_skip", 16 * kChunk, PlainThenBefore(3, {kCpse}), {}, {}, false, ExactChunks(), 16, 2},
    // The other layout's chunk ends past the next start, after a skip, or
    // noting the address after it: the other layout goes on.
    {"other_chunk_ends_past_start", 16 * kChunk, PlainThenBefore(2, {kLds}, {0x0100}), {}, {}, false, ExactChunks(),
     16, 1},
    {"other_chunk_ends_after_a_skip", 16 * kChunk, PlainThenBefore(4, {kCpse}), {}, {}, false, ExactChunks(), 16, 3},
    {"other_chunk_ends_noting_the_address_after", 16 * kChunk, PlainThenBefore(2, {kWdr}), {}, {}, false,
     ExactChunks(), 16, 1},
    {"other_chunk_ends_after_a_call_with_groups", 16 * kChunk, PlainThenBefore(4, {kCallNext}), {}, {}, true,
     ExactChunks(), 16, 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChunkedListingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlix
