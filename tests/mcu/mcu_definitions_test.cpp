#include "mcu/mcu_definitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vorlix::mcu {
namespace {

DefinitionSet FreshLists() {
  DefinitionLists lists;
  lists.ResetAll();
  return lists.committed();
}

Mcu Chip(const char* name) {
  const auto mcu = FindMcu(name);
  if (!mcu) throw std::runtime_error(name);
  return *mcu;
}

bool HasEntry(const EntryList& list, const std::string& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

TEST(McuDefinitions, HeadDescribesTheMcu) {
  struct Case {
    const char* mcu;
    EntryList head;
  };
  const Case cases[] = {
      {"atmega328p", {"AVR_TYPE=atmega328p", "FLASH_SIZE=32KB", "SRAM_START=0x100"}},
      {"atmega2560", {"AVR_TYPE=atmega2560", "FLASH_SIZE=256KB", "SRAM_START=0x200"}},
      {"attiny13", {"AVR_TYPE=attiny13", "FLASH_SIZE=1KB", "SRAM_START=0x60"}},
      // 512 bytes of flash and SRAM from 0x40: the listing's smallest values.
      {"attiny4", {"AVR_TYPE=attiny4", "FLASH_SIZE=1KB", "SRAM_START=0x60"}},
  };
  for (const Case& c : cases) EXPECT_EQ(McuHead(Chip(c.mcu)), c.head) << c.mcu;
  EXPECT_EQ(McuOfHead({"AVR_TYPE=  ATmega8 ; note"})->name(), "atmega8");
  EXPECT_FALSE(McuOfHead({"AVR_TYPE=<unknown>"}));
  EXPECT_FALSE(McuOfHead({}));
}

TEST(McuDefinitions, UserNamesAndHeadWinPositionByPosition) {
  DefinitionSet lists = FreshLists();
  lists.MCUList = {"AVR_TYPE=mine", "FLASH_SIZE=32KB", "SRAM_START=0x100"};
  lists.IORegsList.assign(224, "/p00");
  lists.IORegsList[0x3F] = "FLAGS";
  lists.IORegsList[0x05] = "/LEDS";  // disabled: as if absent
  lists.IORegsList[0x06] = "X";      // one character: as if absent
  AddMcuDefinitions(Chip("atmega328p"), lists, true, nullptr);
  EXPECT_EQ(lists.MCUList[0], "AVR_TYPE=mine");
  ASSERT_EQ(lists.IORegsList.size(), 224u);
  EXPECT_EQ(lists.IORegsList[0x3F], "FLAGS");
  EXPECT_EQ(lists.IORegsList[0x05], "PORTB");
  EXPECT_EQ(lists.IORegsList[0x06], "PINC");
  EXPECT_EQ(lists.IORegsList[0xC6 - 0x20], "UDR0");
  EXPECT_EQ(lists.IOBitsList[0x05 * 8 + 5], "PORTB5");

  // Without the user's head the MCU's head decides the size.
  DefinitionSet fresh = FreshLists();
  AddMcuDefinitions(Chip("atmega2560"), fresh, false, nullptr);
  EXPECT_EQ(fresh.MCUList[2], "SRAM_START=0x200");
  EXPECT_EQ(fresh.IORegsList.size(), 480u);
  EXPECT_EQ(fresh.IORegsList[0x1FF - 0x20], "/p1FF");  // no register there
  EXPECT_EQ(fresh.IoDataOffset, 0x20);
  EXPECT_TRUE(fresh.LowMemNamesList.empty());
}

TEST(McuDefinitions, CoresWithoutTheIoOffsetNameByTheirOwnAddresses) {
  DefinitionSet xmega = FreshLists();
  AddMcuDefinitions(Chip("atxmega32a4"), xmega, false, nullptr);
  EXPECT_EQ(xmega.IoDataOffset, 0);
  EXPECT_EQ(xmega.IORegsList[0x10], "VPORT0_DIR");  // IO 0x10 is data 0x10
  EXPECT_EQ(xmega.IORegsList[0x0600 - 0x20], "PORTA_DIR");
  ASSERT_EQ(xmega.LowMemNamesList.size(), 0x20u);
  EXPECT_EQ(xmega.LowMemNamesList[0], "CLK_CTRL");        // data 0x40
  EXPECT_EQ(xmega.LowMemNamesList[0x50 - 0x40], "OSC_CTRL");

  // SRAM from 0x40: nothing there to name.
  DefinitionSet tiny = FreshLists();
  AddMcuDefinitions(Chip("attiny10"), tiny, false, nullptr);
  EXPECT_EQ(tiny.IoDataOffset, 0);
  EXPECT_EQ(tiny.IORegsList[0x02], "PORTB");
  EXPECT_EQ(std::count(tiny.LowMemNamesList.begin(), tiny.LowMemNamesList.end(), ""), 0x20);
}

TEST(McuDefinitions, NamesThatWouldClashAreSpelledApart) {
  DefinitionSet lists = FreshLists();
  lists.LabelsList.push_back("PORTB,L0010");  // a user label
  lists.KonstsList[1] = "sreg";               // letters of any case clash
  // The vector table of an ATmega328P: INT0 (also a bit of EIMSK) and ADC
  // (a mnemonic) have handlers of their own.
  std::vector<std::uint8_t> flash(0x200, 0xFF);
  auto jmp = [&](unsigned vector, unsigned word) {
    const unsigned slot = vector * 4;
    flash[slot] = 0x0C;
    flash[slot + 1] = 0x94;
    flash[slot + 2] = static_cast<std::uint8_t>(word & 0xFF);
    flash[slot + 3] = static_cast<std::uint8_t>(word >> 8);
  };
  jmp(0, 0x40);
  jmp(1, 0x80);
  jmp(21, 0x90);
  const FlashView view{flash.data(), 0, static_cast<std::int32_t>(flash.size())};
  AddMcuDefinitions(Chip("atmega328p"), lists, false, &view);
  EXPECT_EQ(lists.IORegsList[0x05], "PORTB_reg");
  EXPECT_EQ(lists.IORegsList[0x3F], "SREG_reg");
  EXPECT_EQ(lists.IOBitsList[0x1D * 8 + 0], "INT0");
  EXPECT_TRUE(HasEntry(lists.LabelsList, "INT0_vect,L0080"));
  EXPECT_TRUE(HasEntry(lists.LabelsList, "ADC_vect,L0090"));
}

TEST(McuDefinitions, VectorSlotsGetNotesAndTheirHandlersLabels) {
  struct Slot {
    unsigned vector;
    std::uint16_t word;  // rjmp to ...
  };
  // ATtiny13: 2-byte slots. INT0 and TIM0_OVF have handlers, PCINT0 and
  // EE_RDY share the default one, ANA_COMP's slot holds reti, ADC's handler
  // carries the user's label.
  std::vector<std::uint8_t> flash(0x80, 0x00);
  auto rjmp = [&](unsigned vector, unsigned targetWord) {
    const int k = static_cast<int>(targetWord) - static_cast<int>(vector) - 1;
    const std::uint16_t word = static_cast<std::uint16_t>(0xC000 | (k & 0x0FFF));
    flash[vector * 2] = static_cast<std::uint8_t>(word & 0xFF);
    flash[vector * 2 + 1] = static_cast<std::uint8_t>(word >> 8);
  };
  for (const Slot s : {Slot{0, 0x10}, Slot{1, 0x20}, Slot{2, 0x18}, Slot{3, 0x22}, Slot{4, 0x18},
                       Slot{9, 0x24}})
    rjmp(s.vector, s.word);
  flash[5 * 2] = 0x18;  // reti
  flash[5 * 2 + 1] = 0x95;
  DefinitionSet lists = FreshLists();
  lists.LabelsList.push_back("adc_done,L0024");
  const FlashView view{flash.data(), 0, static_cast<std::int32_t>(flash.size())};
  AddMcuDefinitions(Chip("attiny13"), lists, false, &view);

  EXPECT_TRUE(HasEntry(lists.LabelsList, "INT0,L0020"));
  EXPECT_TRUE(HasEntry(lists.LabelsList, "TIM0_OVF,L0022"));
  EXPECT_TRUE(HasEntry(lists.LabelsList, "bad_interrupt,L0018"));
  EXPECT_EQ(std::count_if(lists.LabelsList.begin(), lists.LabelsList.end(),
                          [](const std::string& e) { return e.ends_with(",L0024"); }),
            1);
  EXPECT_EQ(lists.LabelsList.size(), 5u);  // the default entry, the user's and three
  // Each at its sorted place, as the list keeps its entries.
  EXPECT_TRUE(std::is_sorted(lists.LabelsList.begin(), lists.LabelsList.end(),
                             [](const std::string& a, const std::string& b) { return EntryLess(a, b); }));
  ASSERT_EQ(lists.CodeNotes.size(), 9u);   // vectors 1 to 9
  EXPECT_EQ(lists.CodeNotes[0], (std::pair<std::int64_t, std::string>{2, "vector 1: INT0"}));
  EXPECT_EQ(lists.CodeNotes[8], (std::pair<std::int64_t, std::string>{18, "vector 9: ADC"}));
}

}  // namespace
}  // namespace vorlix::mcu
