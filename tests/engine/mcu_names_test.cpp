// Names that a run gets from what is known about the MCU: bit names of the
// low IO registers and comment lines before code.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "listing_support.h"

namespace vorlix {
namespace {

using testing_support::EngineRun;
using testing_support::Lines;
using testing_support::ListingText;
using testing_support::Words;

std::size_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST(McuNamesTest, BitsOfNamedIoRegistersUseTheirNamesInEveryDialect) {
  struct Case {
    Dialect dialect;
    const char* define;  // the define line of PB5
    const char* plain;   // bit 3 of IO 0x06, which has no name
  };
  const Case cases[] = {
      {dialectAtmel, ".equ\tPB5\t= 0x05", "\tcbi\tp06,b3"},
      {dialectIccAvr, "PB5\t= 0x05", "\tcbi\tp06,b3"},
      {dialectIccTiny, ".set\tPB5\t= \"0x05\"", "\tcbi\tp06,b3"},
      {dialectIar, "PB5\t= 0x05", "\tcbi\tp06,bit3"},
      {dialectGnu, ".equ\tPB5, 0x05", "\tcbi\tp06,b3"},
  };
  for (const Case& c : cases) {
    EngineRun run;
    run.dialect = c.dialect;
    // sbi 0x05,5 twice; sbic 0x05,5; cbi 0x06,3; sbrc r5,5 (a register bit)
    run.bytes = Words({0x9A2D, 0x9A2D, 0x992D, 0x9833, 0xFC55, 0x0000});
    run.lists.IOBitsList.assign(256, "");
    run.lists.IOBitsList[5 * 8 + 5] = "PB5";
    run.lists.IOBitsList[5 * 8 + 4] = "PB4";  // named but unused: no define
    run.lists.IOBitsList[6 * 8 + 3] = "/X";   // disabled: the plain name
    const std::vector<std::string> lines = Lines(ListingText(run));
    EXPECT_EQ(Count(lines, c.define), 1u) << c.define;
    EXPECT_EQ(Count(lines, "\tsbi\tp05,PB5"), 2u) << c.define;
    EXPECT_EQ(Count(lines, "\tsbic\tp05,PB5"), 1u) << c.define;
    EXPECT_EQ(Count(lines, c.plain), 1u) << c.define;
    EXPECT_EQ(std::string(ListingText(run)).find("PB4"), std::string::npos);
    const std::string registerBit = c.dialect == dialectIar ? "\tsbrc\tr5,bit5" : "\tsbrc\tr5,b5";
    EXPECT_EQ(Count(lines, registerBit), 1u) << c.define;
  }
}

TEST(McuNamesTest, NotesStandBeforeTheirCodeAfterItsLabel) {
  EngineRun run;
  // nop; rjmp +0; nop (the rjmp's target); nop
  run.bytes = Words({0x0000, 0xC000, 0x0000, 0x0000});
  run.lists.CodeNotes = {{2, "vector 1: INT0"}, {4, "vector 2: INT1"}, {5, "inside a word: left out"}};
  const std::vector<std::string> lines = Lines(ListingText(run));
  const auto at = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  ASSERT_LT(at("; vector 1: INT0"), static_cast<long>(lines.size()));
  EXPECT_EQ(at("; vector 1: INT0") + 1, at("\trjmp\tL0002"));
  EXPECT_EQ(at("L0002:") + 1, at("; vector 2: INT1"));
  EXPECT_EQ(Count(lines, "; inside a word: left out"), 0u);
}

TEST(McuNamesTest, DataAddressesBelowTheSramFollowTheCoresIoOffset) {
  struct Case {
    std::int32_t ioDataOffset;
    std::vector<std::string> lines;  // lds r24 from 0x1F, 0x3F, 0x40, 0x5F, 0x60
    std::vector<std::string> defines;
  };
  const Case cases[] = {
      {0x20,
       {"\tlds\tr24,0x1F\t; R31", "\tlds\tr24,(LOWIO+0x20)\t; io register", "\tlds\tr24,(p20+0x20)\t; io register",
        "\tlds\tr24,(SREG+0x20)\t; io register", "\tlds\tr24,MEM60\t; mem mapped io"},
       {".equ\tLOWIO\t= 0x1F", ".equ\tp20\t= 0x20", ".equ\tSREG\t= 0x3F", ".equ\tMEM60\t= 0x60"}},
      // The IO space starts the data space (XMEGA, reduced tiny cores):
      // 0x40..0x5F are memory-mapped registers that only their own list
      // names.
      {0,
       {"\tlds\tr24,LOWIO\t; io register", "\tlds\tr24,SREG\t; io register",
        "\tlds\tr24,CLKCTRL\t; mem mapped io", "\tlds\tr24,0x5F\t; mem mapped io",
        "\tlds\tr24,MEM60\t; mem mapped io"},
       {".equ\tLOWIO\t= 0x1F", ".equ\tSREG\t= 0x3F", ".equ\tCLKCTRL\t= 0x40", ".equ\tMEM60\t= 0x60"}},
  };
  for (const Case& c : cases) {
    EngineRun run;
    run.bytes = Words({0x9180, 0x001F, 0x9180, 0x003F, 0x9180, 0x0040, 0x9180, 0x005F, 0x9180, 0x0060, 0x0000});
    run.lists.MCUList = {"AVR_TYPE=x", "FLASH_SIZE=8KB", "SRAM_START=0x100"};
    run.lists.IORegsList.assign(224, "");
    run.lists.IORegsList[0x1F] = "LOWIO";
    run.lists.IORegsList[0x3F] = "SREG";
    run.lists.IORegsList[0x40] = "MEM60";
    run.lists.IoDataOffset = c.ioDataOffset;
    run.lists.LowMemNamesList.assign(0x20, "");
    run.lists.LowMemNamesList[0] = "CLKCTRL";
    run.lists.LowMemNamesList[0x1F] = "/OFF";  // disabled: the number stays
    const std::vector<std::string> lines = Lines(ListingText(run));
    for (const std::string& line : c.lines) EXPECT_EQ(Count(lines, line), 1u) << c.ioDataOffset << ": " << line;
    std::vector<std::string> defines;
    for (const std::string& line : lines)
      if (line.starts_with(".equ\t") && !(line.size() > 6 && line[5] == 'b' && line[7] == '\t')) defines.push_back(line);
    EXPECT_EQ(defines, c.defines) << c.ioDataOffset;
  }
}

}  // namespace
}  // namespace vorlix
