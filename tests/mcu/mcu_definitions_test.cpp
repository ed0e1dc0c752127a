#include "mcu/mcu_definitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace vorlix::mcu {
namespace {

DefinitionLists FreshLists() {
  EditedDefinitions lists;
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
  DefinitionLists lists = FreshLists();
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
  DefinitionLists fresh = FreshLists();
  AddMcuDefinitions(Chip("atmega2560"), fresh, false, nullptr);
  EXPECT_EQ(fresh.MCUList[2], "SRAM_START=0x200");
  EXPECT_EQ(fresh.IORegsList.size(), 480u);
  EXPECT_EQ(fresh.IORegsList[0x1FF - 0x20], "/p1FF");  // no register there
  EXPECT_EQ(fresh.IoDataOffset, 0x20);
  EXPECT_TRUE(fresh.LowMemNamesList.empty());
}

TEST(McuDefinitions, CoresWithoutTheIoOffsetNameByTheirOwnAddresses) {
  DefinitionLists xmega = FreshLists();
  AddMcuDefinitions(Chip("atxmega32a4"), xmega, false, nullptr);
  EXPECT_EQ(xmega.IoDataOffset, 0);
  EXPECT_EQ(xmega.IORegsList[0x10], "VPORT0_DIR");  // IO 0x10 is data 0x10
  EXPECT_EQ(xmega.IORegsList[0x0600 - 0x20], "PORTA_DIR");
  ASSERT_EQ(xmega.LowMemNamesList.size(), 0x20u);
  EXPECT_EQ(xmega.LowMemNamesList[0], "CLK_CTRL");        // data 0x40
  EXPECT_EQ(xmega.LowMemNamesList[0x50 - 0x40], "OSC_CTRL");

  // SRAM from 0x40: nothing there to name.
  DefinitionLists tiny = FreshLists();
  AddMcuDefinitions(Chip("attiny10"), tiny, false, nullptr);
  EXPECT_EQ(tiny.IoDataOffset, 0);
  EXPECT_EQ(tiny.IORegsList[0x02], "PORTB");
  EXPECT_EQ(std::count(tiny.LowMemNamesList.begin(), tiny.LowMemNamesList.end(), ""), 0x20);
}

TEST(McuDefinitions, NamesThatWouldClashAreSpelledApart) {
  DefinitionLists lists = FreshLists();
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

// An ATtiny13 image of 0x80 bytes (2-byte slots, rjmp) whose slots jump
// to the given word addresses.
std::vector<std::uint8_t> TinyTable(std::initializer_list<std::pair<unsigned, unsigned>> slots) {
  std::vector<std::uint8_t> flash(0x80, 0x00);
  auto rjmp = [&](unsigned word, unsigned targetWord) {
    const int k = static_cast<int>(targetWord) - static_cast<int>(word) - 1;
    const std::uint16_t code = static_cast<std::uint16_t>(0xC000 | (k & 0x0FFF));
    flash[word * 2] = static_cast<std::uint8_t>(code & 0xFF);
    flash[word * 2 + 1] = static_cast<std::uint8_t>(code >> 8);
  };
  for (const auto& [word, target] : slots) rjmp(word, target);
  return flash;
}

// The enabled entries of a list (a fresh one holds disabled defaults).
EntryList Enabled(const EntryList& list) {
  EntryList out;
  std::copy_if(list.begin(), list.end(), std::back_inserter(out), [](const std::string& e) { return e[0] != '/'; });
  return out;
}

std::vector<std::string> NotesAt(const DefinitionLists& lists, std::int64_t address) {
  std::vector<std::string> notes;
  for (const auto& [at, text] : lists.CodeNotes)
    if (at == address) notes.push_back(text);
  return notes;
}

TEST(McuDefinitions, VectorSlotsGetNotesAndTheirHandlersLabels) {
  // ATtiny13: INT0 and TIM0_OVF have handlers, PCINT0 and EE_RDY share
  // the default one (a jump back to 0), ANA_COMP's slot holds reti, ADC's
  // handler carries the user's label.
  std::vector<std::uint8_t> flash =
      TinyTable({{0, 0x10}, {1, 0x20}, {2, 0x18}, {3, 0x22}, {4, 0x18}, {9, 0x24}, {0x18, 0}});
  flash[5 * 2] = 0x18;  // reti
  flash[5 * 2 + 1] = 0x95;
  DefinitionLists lists = FreshLists();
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
  ASSERT_EQ(lists.CodeNotes.size(), 10u);  // vectors 1 to 9, and the shared handler
  EXPECT_EQ(lists.CodeNotes[0], (std::pair<std::int64_t, std::string>{2, "vector 1: INT0"}));
  EXPECT_EQ(lists.CodeNotes[8], (std::pair<std::int64_t, std::string>{18, "vector 9: ADC"}));
  EXPECT_EQ(NotesAt(lists, 0x30), (std::vector<std::string>{"handler of vectors 2 PCINT0, 4 EE_RDY"}));
}

TEST(McuDefinitions, EachSharedHandlerHasOneLabelAndItsVectorsListed) {
  struct Case {
    const char* rule;
    std::initializer_list<std::pair<unsigned, unsigned>> slots;
    EntryList labels;                            // the MCU's, in list order
    std::vector<std::pair<std::int64_t, std::string>> handlerNotes;
  };
  // Handlers at the words 0x20 (a jump on), 0x28 and 0x30 (bodies).
  const Case cases[] = {
      {"a handler that three vectors share is named after the first; the jump that more share is the default",
       {{0, 0x10}, {1, 0x20}, {2, 0x28}, {3, 0x28}, {4, 0x28}, {5, 0x20}, {6, 0x20}, {7, 0x20}, {0x20, 0}},
       // PCINT0 names a bit too.
       {"bad_interrupt,L0020", "PCINT0_vect,L0028"},
       {{0x40, "handler of vectors 1 INT0, 5 ANA_COMP, 6 TIM0_COMPA, 7 TIM0_COMPB"},
        {0x50, "handler of vectors 2 PCINT0, 3 TIM0_OVF, 4 EE_RDY"}}},
      {"two shared bodies and no jump: no default handler, each by its first vector",
       {{0, 0x10}, {1, 0x28}, {2, 0x30}, {3, 0x28}, {4, 0x30}},
       {"INT0,L0028", "PCINT0_vect,L0030"},
       {{0x50, "handler of vectors 1 INT0, 3 TIM0_OVF"}, {0x60, "handler of vectors 2 PCINT0, 4 EE_RDY"}}},
      {"two shared jumps: the one more vectors share is the default",
       {{0, 0x10}, {1, 0x20}, {2, 0x20}, {3, 0x21}, {4, 0x21}, {5, 0x21}, {0x20, 0}, {0x21, 0}},
       {"bad_interrupt,L0021", "INT0,L0020"},
       {{0x40, "handler of vectors 1 INT0, 2 PCINT0"}, {0x42, "handler of vectors 3 TIM0_OVF, 4 EE_RDY, 5 ANA_COMP"}}},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> flash = TinyTable(c.slots);
    DefinitionLists lists = FreshLists();
    const FlashView view{flash.data(), 0, static_cast<std::int32_t>(flash.size())};
    AddMcuDefinitions(Chip("attiny13"), lists, false, &view);
    EXPECT_EQ(Enabled(lists.LabelsList), c.labels) << c.rule;
    std::vector<std::pair<std::int64_t, std::string>> handlerNotes;
    for (const auto& note : lists.CodeNotes)
      if (note.second.starts_with("handler")) handlerNotes.push_back(note);
    EXPECT_EQ(handlerNotes, c.handlerNotes) << c.rule;
    EXPECT_TRUE(std::is_sorted(lists.CodeNotes.begin(), lists.CodeNotes.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }))
        << c.rule;
  }

  // Many vectors: numbers in ranges, so the line stays short.
  std::vector<std::uint8_t> flash(0x400, 0x00);
  const Mcu mega = Chip("atmega328p");
  for (unsigned n = 0; n < mega.vectorCount(); ++n) {
    const unsigned word = n == 0 ? 0x100 : n == 18 ? 0x140 : 0x120;  // USART_RX has its own
    flash[n * 4] = 0x0C;
    flash[n * 4 + 1] = 0x94;
    flash[n * 4 + 2] = static_cast<std::uint8_t>(word & 0xFF);
    flash[n * 4 + 3] = static_cast<std::uint8_t>(word >> 8);
  }
  flash[0x240] = 0xFF;  // the default handler: rjmp to 0
  flash[0x241] = 0xCE;
  DefinitionLists lists = FreshLists();
  const FlashView view{flash.data(), 0, static_cast<std::int32_t>(flash.size())};
  AddMcuDefinitions(mega, lists, false, &view);
  EXPECT_EQ(NotesAt(lists, 0x240), (std::vector<std::string>{"handler of vectors 1-17, 19-25"}));
  EXPECT_EQ(Enabled(lists.LabelsList), (EntryList{"bad_interrupt,L0120", "USART_RX,L0140"}));
}

TEST(McuDefinitions, VectorNamesOnlyWhereTheImageHoldsTheTable) {
  // A boot loader image at 0x40 whose first words look like jumps.
  std::vector<std::uint8_t> flash = TinyTable({{0x20, 0x30}, {0x21, 0x34}, {0x22, 0x34}, {0x23, 0x34}});
  const FlashView boot{flash.data(), 0x40, static_cast<std::int32_t>(flash.size())};
  DefinitionLists lists = FreshLists();
  AddMcuDefinitions(Chip("attiny13"), lists, false, &boot);
  EXPECT_TRUE(lists.CodeNotes.empty());
  EXPECT_TRUE(Enabled(lists.LabelsList).empty());

  // A label named __vectors places the table.
  DefinitionLists placed = FreshLists();
  placed.LabelsList.push_back("__vectors,L0020");
  AddMcuDefinitions(Chip("attiny13"), placed, false, &boot);
  EXPECT_EQ(NotesAt(placed, 0x42), (std::vector<std::string>{"vector 1: INT0"}));
  EXPECT_TRUE(HasEntry(placed.LabelsList, "INT0,L0034"));

  // So does the input (an ELF file's __vectors); outside the image it is
  // no table.
  for (const std::int64_t at : {0x40, 0x200}) {
    DefinitionLists said = FreshLists();
    FlashView withTable = boot;
    withTable.vectorTable = at;
    AddMcuDefinitions(Chip("attiny13"), said, false, &withTable);
    EXPECT_EQ(NotesAt(said, 0x42), (at == 0x40 ? std::vector<std::string>{"vector 1: INT0"}
                                               : std::vector<std::string>{}))
        << at;
  }
}

}  // namespace
}  // namespace vorlix::mcu
