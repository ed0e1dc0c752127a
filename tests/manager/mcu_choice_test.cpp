/*
 * Tests choosing a microcontroller by name with ChooseMcu and taking its register names back out
 * with ClearMcuNames, both run through a PresetsManager built over an EditedDefinitions and
 * scripted prompts. Each test starts from reset lists. A choice writes the MCU settings straight
 * into the committed MCU list, but puts register names only into the IO working copy; they reach
 * the committed lists when Apply runs for the IO tab. A choice that would shorten the IO list asks
 * first, and an unknown name changes nothing.
 */
#include "manager/mcu_choice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "scripted_prompts.h"

namespace vorlix {
namespace {

using mcu::FindMcu;
using mcu::Mcu;
using testing::ScriptedPrompts;

// The same truncation text is spelled out in the presets manager tests, so a change to the
// manager's wording must reach both.
const char* kTruncate = "You're going to truncate IO Reg list.\r\nReally sure you want to do so?";

class McuChoiceTest : public ::testing::Test {
 protected:
  // Reset lists hold disabled defaults such as "/p05" at every IO position, which is what a choice
  // may overwrite.
  McuChoiceTest() { lists.ResetAll(); }

  EntryList& Io() { return lists.Working(ListKind::IORegs); }
  const EntryList& Head() { return lists.committed().MCUList; }

  EditedDefinitions lists;
  ScriptedPrompts prompts;
  // The manager is declared after lists and prompts because members are built in declaration order
  // and it binds to both.
  PresetsManager manager{lists, prompts};
};

TEST_F(McuChoiceTest, ChoosingFillsSettingsAndUnnamedPositionsAsPendingChanges) {
  Io()[0x0B] = "LEDS";    // the user's name
  Io()[0x0A] = "/MINE";   // the user's disabled name
  lists.Working(ListKind::Konsts)[1] = "PORTC";  // a clash with the MCU's PORTC

  // A choice that grows the IO list asks nothing, and the type is stored lowercased: "ATmega328P"
  // becomes "atmega328p".
  ASSERT_TRUE(ChooseMcu(manager, "ATmega328P"));
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_EQ(lists.McuTypeInput, "atmega328p");
  EXPECT_EQ(Head(), (EntryList{"AVR_TYPE=atmega328p", "FLASH_SIZE=32KB", "SRAM_START=0x100"}));
  EXPECT_TRUE(lists.MCUPending);
  EXPECT_FALSE(lists.MCUModified());

  // Each IO position is a data address minus 0x20, and the list runs up to the SRAM start: 0x100 -
  // 0x20 = 224.
  ASSERT_EQ(Io().size(), 224u);
  EXPECT_EQ(Io()[0x05], "PORTB");
  // The MCU's PORTC clashes with the K constant named PORTC, so it is placed under the spelling
  // "PORTC_reg".
  EXPECT_EQ(Io()[0x08], "PORTC_reg");
  EXPECT_EQ(Io()[0xC6 - 0x20], "UDR0");
  EXPECT_EQ(Io()[0x0B], "LEDS");
  EXPECT_EQ(Io()[0x0A], "/MINE");
  EXPECT_EQ(Io()[0x00], "/p00");  // nothing at IO 0x00 on this MCU
  EXPECT_TRUE(lists.Modified(ListKind::IORegs));
  // The names wait in the working copy.
  EXPECT_EQ(lists.committed().IORegsList[0x05], "/p05");

  int runs = 0;
  // Apply stores the IO working copy before it runs the callback, so the callback already sees
  // PORTB; the pending MCU change also becomes a modified one.
  manager.Apply(ListKind::IORegs, [&] {
    ++runs;
    EXPECT_EQ(lists.committed().IORegsList[0x05], "PORTB");
  });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(lists.MCUModified());
  EXPECT_FALSE(lists.MCUPending);
  EXPECT_EQ(lists.committed().IORegsList[0xC6 - 0x20], "UDR0");
}

TEST_F(McuChoiceTest, ShorterListAsksFirstAndNoDropsTheWholeChoice) {
  ASSERT_TRUE(ChooseMcu(manager, "atmega2560"));
  EXPECT_EQ(Io().size(), 480u);
  EXPECT_EQ(Head()[2], "SRAM_START=0x200");
  // The snapshot proves that answering No leaves every IO entry as it was.
  const EntryList before = Io();

  // attiny85 needs 0x60 - 0x20 = 64 positions against the current 480, so the truncation question
  // comes first; No makes ChooseMcu return false and keeps the old type, settings and list.
  prompts.answers = {Answer::No};
  EXPECT_FALSE(ChooseMcu(manager, "attiny85"));
  EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{kTruncate}));
  EXPECT_EQ(lists.McuTypeInput, "atmega2560");
  EXPECT_EQ(Head(), (EntryList{"AVR_TYPE=atmega2560", "FLASH_SIZE=256KB", "SRAM_START=0x200"}));
  EXPECT_EQ(Io(), before);

  prompts.answers = {Answer::Yes};
  EXPECT_TRUE(ChooseMcu(manager, "attiny85"));
  EXPECT_EQ(Head(), (EntryList{"AVR_TYPE=attiny85", "FLASH_SIZE=8KB", "SRAM_START=0x60"}));
  ASSERT_EQ(Io().size(), 64u);
  // The names of the earlier MCU stay where they were (they are names now);
  // only default entries take the new MCU's names.
  EXPECT_EQ(Io()[0x05], "PORTB");
  EXPECT_EQ(Io()[0x3F], "SREG");
}

TEST_F(McuChoiceTest, UnknownNameChangesNothing) {
  const EntryList io = Io();
  EXPECT_FALSE(ChooseMcu(manager, "atmega999"));
  EXPECT_EQ(Io(), io);
  // "<unknown>" is the type left by ResetAll; a failed lookup does not overwrite it.
  EXPECT_EQ(lists.McuTypeInput, "<unknown>");
  EXPECT_FALSE(lists.MCUPending);
  EXPECT_FALSE(lists.Modified(ListKind::IORegs));
}

TEST_F(McuChoiceTest, ClearTakesOutOnlyTheNamesTheMcuStillGives) {
  lists.Working(ListKind::Konsts)[1] = "PORTC";
  ASSERT_TRUE(ChooseMcu(manager, "atmega328p"));
  manager.Apply(ListKind::IORegs, [] {});
  Io()[0x05] = "LEDS";  // the user renamed PORTB
  lists.SetModified(ListKind::IORegs, false);

  // Counts every enabled entry, meaning the MCU's names plus the user's LEDS; LEDS is not the
  // MCU's, hence the minus one below.
  const int mcuNamed = static_cast<int>(
      std::count_if(Io().begin(), Io().end(), [](const std::string& e) { return e[0] != '/'; }));
  EXPECT_EQ(ClearMcuNames(manager), mcuNamed - 1);
  EXPECT_EQ(Io()[0x05], "LEDS");
  // The clash spelling still counts as a name the MCU gives, so it is cleared as well.
  EXPECT_EQ(Io()[0x08], "/p08");  // PORTC_reg, the clash's spelling
  EXPECT_EQ(Io()[0xC6 - 0x20], "/pC6");
  EXPECT_EQ(Io()[0x3F], "/p3F");
  EXPECT_TRUE(lists.Modified(ListKind::IORegs));
  EXPECT_EQ(lists.committed().IORegsList[0x3F], "SREG");  // until Apply
  EXPECT_EQ(lists.McuTypeInput, "atmega328p");

  // Nothing the MCU gives is left, so a second call returns 0.
  EXPECT_EQ(ClearMcuNames(manager), 0);
  // With a type that names no known MCU, ClearMcuNames removes nothing, even a name such as SREG.
  lists.TypeInputChanged("my board");
  Io()[0x3F] = "SREG";
  EXPECT_EQ(ClearMcuNames(manager), 0);
  EXPECT_EQ(Io()[0x3F], "SREG");
}

// For MCUs whose flash size or SRAM start is not itself among the fixed choices, each case records
// the position the lookup picks, as the comments beside the cases show.
TEST(McuChoice, SettingsOfMcusOutsideTheFixedLists) {
  struct Case {
    const char* mcu;
    const char* size;
    const char* start;
  };
  const Case cases[] = {
      {"attiny10", "1KB", "0x60"},         // 1 KB flash, SRAM from 0x40
      {"atxmega128a1", "256KB", "0x200"},  // 136 KB flash, SRAM from 0x2000
      {"atmega32u4", "32KB", "0x100"},
      {"at90usb1286", "128KB", "0x100"},
  };
  for (const Case& c : cases) {
    // FindMcu's result is dereferenced, so every name in the cases must be known.
    const Mcu mcu = *FindMcu(c.mcu);
    EXPECT_STREQ(EditedDefinitions::kFlashSizes[static_cast<std::size_t>(FlashSizePositionOf(mcu))], c.size) << c.mcu;
    EXPECT_STREQ(EditedDefinitions::kSramStarts[static_cast<std::size_t>(SramStartPositionOf(mcu))], c.start) << c.mcu;
  }
}

}  // namespace
}  // namespace vorlix
