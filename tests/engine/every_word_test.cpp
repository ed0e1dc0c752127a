// Every 16-bit word through the whole engine, in every dialect; where the
// assemblers are installed, the GNU and Atmel listings must assemble back
// to the very same bytes.

#include <gtest/gtest.h>

#include <cstdlib>

#include "../common/temp_dir.h"
#include "common/text_file.h"
#include "engine/decoder.h"
#include "listing_support.h"

namespace vorlix {
namespace {

using namespace testing_support;

// Each word followed by a nop, which a two-word instruction takes as its
// second word.
std::vector<std::uint8_t> EveryWord() {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w = 0; w < 0x10000; ++w) {
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    bytes.push_back(0);
    bytes.push_back(0);
  }
  return bytes;
}

bool HaveTool(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string ListingOf(const std::vector<std::uint8_t>& bytes, Dialect dialect) {
  EngineRun run;
  run.bytes = bytes;
  run.dialect = dialect;
  return ListingText(run);
}

TEST(EveryWordTest, EveryDialectListsEveryWordOnceAndTheSameEachTime) {
  const std::vector<std::uint8_t> bytes = EveryWord();
  // A two-word instruction covers its nop; a jmp or call beyond the flash
  // (256 KB here) is written as a data word, and its nop follows.
  std::size_t expectedLines = 0;
  for (std::uint32_t w = 0; w < 0x10000; ++w) {
    const Instruction ins = Decode(static_cast<std::uint16_t>(w), 0, 4 * w);
    const bool beyondFlash = ins.operands[0].kind == OperandKind::AbsoluteTarget && ins.operands[0].value >= 0x20000;
    expectedLines += ins.words == 2 && !beyondFlash ? 1 : 2;
  }
  for (Dialect dialect : {dialectAtmel, dialectIccAvr, dialectIccTiny, dialectIar, dialectGnu}) {
    SCOPED_TRACE(dialect);
    const std::string listing = ListingOf(bytes, dialect);
    EXPECT_EQ(ListingOf(bytes, dialect), listing);
    std::size_t codeLines = 0;
    for (const std::string& line : Body(Lines(listing))) codeLines += !line.empty() && line[0] == '\t';
    EXPECT_EQ(codeLines, expectedLines);
  }
}

TEST(EveryWordTest, GnuListingAssemblesToTheSameBytes) {
  if (!HaveTool("avr-as") || !HaveTool("avr-ld") || !HaveTool("avr-objcopy")) GTEST_SKIP() << "no GNU AVR tools";
  const std::vector<std::uint8_t> bytes = EveryWord();
  testing::TempDir dir;
  dir.Write("every.s", ListingOf(bytes, dialectGnu));
  dir.Write("flash.ld", "SECTIONS { .text 0 : { *(.text) } .data 0x800000 : { *(.data) } }\n");
  const std::string d = dir.path() + "/";
  ASSERT_TRUE(Succeeds("avr-as -mmcu=avr6 -o " + d + "every.o " + d + "every.s"));
  ASSERT_TRUE(Succeeds("avr-ld -mavr6 -T " + d + "flash.ld -o " + d + "every.elf " + d + "every.o"));
  ASSERT_TRUE(Succeeds("avr-objcopy -O binary -j .text " + d + "every.elf " + d + "every.bin"));
  EXPECT_TRUE(ReadWholeFile(d + "every.bin") == std::string(bytes.begin(), bytes.end()));
}

TEST(EveryWordTest, AtmelListingAssemblesToTheSameBytes) {
  if (!HaveTool("avra") || !HaveTool("avr-objcopy")) GTEST_SKIP() << "no avra";
  const std::vector<std::uint8_t> bytes = EveryWord();
  testing::TempDir dir;
  dir.Write("every.asm", ListingOf(bytes, dialectAtmel));
  const std::string d = dir.path() + "/";
  ASSERT_TRUE(Succeeds("avra -o " + d + "every.hex " + d + "every.asm"));
  ASSERT_TRUE(Succeeds("avr-objcopy -I ihex -O binary " + d + "every.hex " + d + "every.bin"));
  EXPECT_TRUE(ReadWholeFile(d + "every.bin") == std::string(bytes.begin(), bytes.end()));
}

}  // namespace
}  // namespace vorlix
