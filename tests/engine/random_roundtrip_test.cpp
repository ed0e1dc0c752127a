// Random images with random constant blocks, quick data words and user
// labels: the GNU and Atmel listings must assemble back to the very bytes
// of the image (where avr-as and avra are installed).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "../common/temp_dir.h"
#include "common/text_file.h"
#include "listing_support.h"

namespace vorlix {
namespace {

using namespace testing_support;

bool HaveTools() {
  // The shell's "command -v" finds each tool on the PATH, and the chain exits 0 only when all four
  // are found.
  return std::system("command -v avr-as >/dev/null 2>&1 && command -v avr-ld >/dev/null 2>&1 && "
                     "command -v avr-objcopy >/dev/null 2>&1 && command -v avra >/dev/null 2>&1") == 0;
}

// Output is discarded, and only exit status 0 counts as success.
bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Gives at least four upper-case hex digits after "0x", so 0x1F becomes "0x001F" and wider values
// grow longer.
std::string Hex4(std::int64_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04llX", static_cast<long long>(v));
  return text;
}

// Code-like random words: many relative jumps and branches, some absolute
// jumps into the image, and random words in between.
EngineRun RandomRun(unsigned seed) {
  std::mt19937 rnd(seed);
  // A fixed seed makes every image repeat from run to run. below(n) yields 0..n-1 by taking the
  // generator's value modulo n.
  auto below = [&](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
  EngineRun run;
  // Start 0 is picked twice as often as the others, and each start is even.
  const int starts[] = {0, 0, 2 * below(0x100), 0xFF00};
  run.start = starts[below(4)];
  // The size is an even byte count from 64 to 1862.
  const int size = 2 * (32 + below(900));
  const std::int64_t end = run.start + size;
  run.bytes.resize(static_cast<std::size_t>(size));
  for (auto& b : run.bytes) b = static_cast<std::uint8_t>(rnd());
  // The loop stops four bytes before the end so that a two-word jmp always fits. At each even
  // offset, 15% of words become rjmp with an offset of -40..39, 10% become 0xF000-family branches
  // with an offset of -30..29 in bits 3..9, and 3% become jmp. The rest keep their random bytes.
  for (int i = 0; i + 4 <= size; i += 2) {
    const int r = below(100);
    int w = -1;
    if (r < 15) w = 0xC000 | ((below(80) - 40) & 0xFFF);
    if (r >= 15 && r < 25) w = 0xF000 | (((below(60) - 30) & 0x7F) << 3) | below(8) | (below(2) << 10);
    if (r >= 25 && r < 28) {
      // t is a word address inside the image. Bits 17 and up go into bits 4 and up of the first
      // word, bit 16 goes into bit 0, and the low 16 bits fill the second word. Image ends stay
      // below 0x20000 bytes, so t stays below 0x10000 and the first word is 0x940C.
      const int t = (run.start + below(size)) / 2;
      Put(run.bytes, static_cast<std::size_t>(i), {static_cast<std::uint16_t>(0x940C | ((t >> 17) << 4) | ((t >> 16) & 1)),
                                                  static_cast<std::uint16_t>(t & 0xFFFF)});
      // Skips the second jmp word so it is not overwritten.
      i += 2;
      continue;
    }
    if (w >= 0) Put(run.bytes, static_cast<std::size_t>(i), {static_cast<std::uint16_t>(w)});
  }
  for (int i = below(8); i > 0; --i) {
    // Up to seven constant blocks, each starting near a random spot in the image (up to 8 bytes
    // outside it), near address 0, or just before the end. Starts are clamped to at least 0, and
    // blocks are up to 39 bytes long.
    const std::int64_t firsts[] = {run.start - 8 + below(size + 16), below(4), end - 1 - below(6)};
    const std::int64_t first = std::max<std::int64_t>(0, firsts[below(3)]);
    run.lists.CBlocksList.push_back(Hex4(first) + "," + Hex4(first + below(40)) + ",block");
  }
  for (int i = below(4); i > 0; --i) run.lists.QuickDWsList.push_back(Hex4((run.start + below(size)) / 2));
  for (int i = below(6); i > 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "u%d", i);
    switch (below(3)) {
      // The "0x" prefix is dropped. L targets word addresses, C targets byte addresses, and D
      // takes a data address from 0x60 to 0x45F.
      case 0: run.lists.LabelsList.push_back(std::string(name) + ",L" + Hex4((run.start + below(size)) / 2).substr(2)); break;
      case 1: run.lists.LabelsList.push_back(std::string(name) + ",C" + Hex4(run.start + below(size)).substr(2)); break;
      default: run.lists.LabelsList.push_back(std::string(name) + ",D" + Hex4(0x60 + below(0x400)).substr(2)); break;
    }
  }
  const char* flash[] = {"FLASH_SIZE=1KB", "FLASH_SIZE=2KB", "FLASH_SIZE=8KB", "FLASH_SIZE=64KB"};
  const char* sram[] = {"SRAM_START=0x60", "SRAM_START=0x100", "SRAM_START=0x200"};
  // Replaces entries 1 and 2 of the default MCU list and keeps the rest.
  run.lists.MCUList[1] = flash[below(4)];
  run.lists.MCUList[2] = sram[below(3)];
  return run;
}

// Bytes [start, end) of a flat binary image that begins at `origin`.
std::string Slice(const std::string& binary, std::int64_t origin, const EngineRun& run) {
  const std::int64_t from = run.start - origin;
  // An empty result can never equal the image, which holds at least 64 bytes, so a short binary
  // fails the comparison.
  if (from < 0 || from + static_cast<std::int64_t>(run.bytes.size()) > static_cast<std::int64_t>(binary.size())) return {};
  return binary.substr(static_cast<std::size_t>(from), run.bytes.size());
}

TEST(RandomRoundTripTest, ListingsAssembleToTheImage) {
  if (!HaveTools()) GTEST_SKIP() << "no avr-as, avr-ld, avr-objcopy or avra";
  testing::TempDir dir;
  const std::string d = dir.path() + "/";
  // The script places .text at 0, so the flat GNU binary begins at address 0, which is why that
  // slice uses origin 0.
  dir.Write("flash.ld", "SECTIONS { .text 0 : { *(.text) } .data 0x800000 : { *(.data) } }\n");
  for (unsigned seed = 1; seed <= 24; ++seed) {
    EngineRun run = RandomRun(seed);
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const std::string image(run.bytes.begin(), run.bytes.end());

    // The same run serves both dialects, and only the dialect changes between them.
    run.dialect = dialectGnu;
    dir.Write("r.s", ListingText(run));
    ASSERT_TRUE(Succeeds("avr-as -mmcu=avr6 -o " + d + "r.o " + d + "r.s && avr-ld -mavr6 -T " + d + "flash.ld -o " + d +
                         "r.elf " + d + "r.o && avr-objcopy -O binary -j .text " + d + "r.elf " + d + "r.bin"));
    EXPECT_TRUE(Slice(ReadWholeFile(d + "r.bin"), 0, run) == image) << "GNU";

    run.dialect = dialectAtmel;
    dir.Write("r.asm", ListingText(run));
    // The binary of avra's hex file begins at the lowest address written,
    // which is the image start (the listing's .org).
    ASSERT_TRUE(Succeeds("avra -o " + d + "r.hex " + d + "r.asm && avr-objcopy -I ihex -O binary " + d + "r.hex " + d +
                         "r.bin"));
    EXPECT_TRUE(Slice(ReadWholeFile(d + "r.bin"), run.start, run) == image) << "Atmel";
  }
}

}  // namespace
}  // namespace vorlix
