#include <gtest/gtest.h>

#include "definitions/definition_lists.h"
#include "test_files.h"

namespace vorlix {
namespace {

using testing::DefinitionFileBytes;
using testing::TempDir;

TEST(McuSettings, LoadNormalisesTheHeadEntries) {
  struct Case {
    const char* line2;
    const char* line3;
    const char* type;
    const char* size;
    const char* start;
    std::size_t ioRegs;
  };
  const Case cases[] = {
      {"AVR_TYPE=ATmega8", "FLASH_SIZE=16KB; SRAM_START=0x100", "AVR_TYPE=ATmega8",
       "FLASH_SIZE=16KB", "SRAM_START=0x100", 224},
      {"AVR_TYPE=  ATmega16  ; note", "FLASH_SIZE=3KB", "AVR_TYPE=ATmega16", "FLASH_SIZE=8KB",
       "SRAM_START=0x60", 64},
      {"/#", "FLASH_SIZE=1MB; SRAM_START=0x80", "AVR_TYPE=<unknown>", "FLASH_SIZE=1024KB",
       "SRAM_START=0x100", 224},
      {"/#", "FLASH_SIZE=8; SRAM_START=96", "AVR_TYPE=<unknown>", "FLASH_SIZE=8KB",
       "SRAM_START=0x60", 64},
      {"/#", "FLASH_SIZE=8192KB; SRAM_START=0x1000", "AVR_TYPE=<unknown>", "FLASH_SIZE=8192KB",
       "SRAM_START=0x200", 480},
      {"/#", "FLASH_SIZE=1KB; SRAM_START=junk", "AVR_TYPE=<unknown>", "FLASH_SIZE=1KB",
       "SRAM_START=0x60", 64},
      {"/#", "FLASH_SIZE=0KB; SRAM_START=256", "AVR_TYPE=<unknown>", "FLASH_SIZE=8KB",
       "SRAM_START=0x100", 224},
      {"/#", "FLASH_SIZE=2MB; SRAM_START= 257 ", "AVR_TYPE=<unknown>", "FLASH_SIZE=2048KB",
       "SRAM_START=0x200", 480},
      {"AVR_TYPE=", "SRAM_START=0x20", "AVR_TYPE=", "FLASH_SIZE=8KB", "SRAM_START=0x60", 64},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line2) + " | " + c.line3);
    EditedDefinitions lists;
    const std::string file = dir.Write("io", DefinitionFileBytes({"PINB"}, c.line2, c.line3));
    lists.Load(ListKind::IORegs, file, file);
    EXPECT_EQ(lists.committed().MCUList, (EntryList{c.type, c.size, c.start}));
    EXPECT_EQ(lists.committed().IORegsList.size(), c.ioRegs);
    EXPECT_EQ(lists.Working(ListKind::IORegs).size(), c.ioRegs);
    EXPECT_EQ(lists.committed().IORegsList[0], "PINB");
    EXPECT_EQ(lists.committed().IORegsList.back(), DefaultIORegEntry(int(c.ioRegs) - 1, SramStartValue(lists.committed().MCUList)));
  }
}

TEST(McuSettings, SizeWithoutDigitsKeepsThePreviousSize) {
  TempDir dir;
  EditedDefinitions lists;
  lists.Load(ListKind::IORegs, dir.Write("a", DefinitionFileBytes({}, "/#", "FLASH_SIZE=32KB")), "");
  lists.Load(ListKind::IORegs, dir.Write("b", DefinitionFileBytes({}, "/#", "FLASH_SIZE=KB")), "");
  EXPECT_EQ(lists.committed().MCUList[1], "FLASH_SIZE=32KB");
  EXPECT_EQ(lists.FlashSizePosition(), 5);
}

TEST(McuSettings, EngineReadersFallBackToDefaults) {
  struct Case {
    EntryList mcu;
    std::int32_t flashBytes;
    std::int32_t sramStart;
  };
  const Case cases[] = {
      {{}, 8192, 96},
      {{"AVR_TYPE=x", "FLASH_SIZE=16KB", "SRAM_START=0x100"}, 16384, 256},
      {{"AVR_TYPE=x", "FLASH_SIZE=4096KB", "SRAM_START=0x200"}, 4096 * 1024, 512},
      {{"AVR_TYPE=x", "FLASH_SIZE=KB", "SRAM_START=junk"}, 8192, 96},
      {{"AVR_TYPE=x", "FLASH_SIZE=0KB", "SRAM_START=0"}, 8192, 96},
      {{"AVR_TYPE=x", "FLASH_SIZE 16KB", "SRAM_START 0x100"}, 8192, 96},
      {{"AVR_TYPE=x", "FLASH_SIZE=99999999KB", "SRAM_START=0x20"}, 8192, 96},
      {{"AVR_TYPE=x", "FLASH_SIZE=2"}, 2048, 96},
      // The registers end where the 64 KB data space does.
      {{"AVR_TYPE=x", "FLASH_SIZE=8KB", "SRAM_START=0x4000"}, 8192, 0x4000},
      {{"AVR_TYPE=x", "FLASH_SIZE=8KB", "SRAM_START=0x2D00800"}, 8192, 0x10000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlashSizeBytes(c.mcu), c.flashBytes) << ::testing::PrintToString(c.mcu);
    EXPECT_EQ(SramStartValue(c.mcu), c.sramStart) << ::testing::PrintToString(c.mcu);
  }
}

TEST(McuSettings, InputChangesReachTheListAtOnceButModifiedOnlyOnCommit) {
  EditedDefinitions lists;
  lists.ResetAll();

  lists.TypeInputChanged("ATtiny13");
  EXPECT_EQ(lists.committed().MCUList[0], "AVR_TYPE=ATtiny13");
  EXPECT_TRUE(lists.MCUPending);
  EXPECT_FALSE(lists.MCUModified());
  EXPECT_FALSE(lists.AnyDefinitionModified());

  lists.SelectFlashSize(0);
  EXPECT_EQ(lists.committed().MCUList[1], "FLASH_SIZE=1KB");
  lists.SelectFlashSize(14);  // no such size: nothing changes
  EXPECT_EQ(lists.committed().MCUList[1], "FLASH_SIZE=1KB");
  EXPECT_EQ(lists.FlashSizePosition(), 0);

  lists.CommitMCU();
  EXPECT_TRUE(lists.MCUModified());
  EXPECT_FALSE(lists.MCUPending);
  EXPECT_TRUE(lists.NeedsSave(ListKind::IORegs));

  // An emptied type is committed as unknown.
  lists.TypeInputChanged("");
  EXPECT_EQ(lists.committed().MCUList[0], "AVR_TYPE=");
  lists.CommitMCU();
  EXPECT_EQ(lists.McuTypeInput, "<unknown>");
  EXPECT_EQ(lists.committed().MCUList[0], "AVR_TYPE=<unknown>");
}

TEST(McuSettings, SramStartGrowsAndTruncatesTheIORegsList) {
  EditedDefinitions lists;
  lists.ResetAll();
  int shows = 0;
  lists.ShowRequested = [&](ListKind kind) { shows += kind == ListKind::IORegs; };
  lists.Working(ListKind::IORegs)[5] = "PORTX";
  lists.SetPosition(ListKind::IORegs, 7);

  ASSERT_FALSE(lists.SramStartChangeNeedsQuestion(1));
  lists.ApplySramStart(1);
  const EntryList& io = lists.committed().IORegsList;
  ASSERT_EQ(io.size(), 224u);
  EXPECT_EQ(io[5], "PORTX");
  EXPECT_EQ(io[64], "/p60");
  EXPECT_EQ(io[223], "/pFF");
  EXPECT_EQ(lists.Working(ListKind::IORegs), io);
  EXPECT_EQ(lists.committed().MCUList[2], "SRAM_START=0x100");
  EXPECT_EQ(lists.Position(ListKind::IORegs), 0);
  EXPECT_EQ(shows, 1);
  EXPECT_TRUE(lists.MCUPending);
  EXPECT_FALSE(lists.Modified(ListKind::IORegs));

  lists.Working(ListKind::IORegs)[100] = "UDR0";
  EXPECT_TRUE(lists.SramStartChangeNeedsQuestion(0));
  lists.KeepSramStart();  // the question answered No
  EXPECT_EQ(lists.SramStartPosition(), 1);
  EXPECT_EQ(lists.committed().MCUList[2], "SRAM_START=0x100");
  EXPECT_EQ(lists.committed().IORegsList.size(), 224u);

  lists.ApplySramStart(0);  // answered Yes
  ASSERT_EQ(lists.committed().IORegsList.size(), 64u);
  EXPECT_EQ(lists.committed().IORegsList[5], "PORTX");
  EXPECT_EQ(lists.committed().MCUList[2], "SRAM_START=0x60");

  // Positions made above SRAM start 256 carry three digits.
  lists.ApplySramStart(2);
  EXPECT_EQ(lists.committed().IORegsList[64], "/p060");
  EXPECT_EQ(lists.committed().IORegsList[479], "/p1FF");
  EXPECT_FALSE(lists.SramStartChangeNeedsQuestion(3));
  lists.ApplySramStart(3);
  EXPECT_EQ(lists.committed().IORegsList.size(), 480u);
}

}  // namespace
}  // namespace vorlix
