#include "mcu/run_mcu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlix::mcu {
namespace {

using Source = McuRequest::Source;

DefinitionLists FreshLists() {
  EditedDefinitions lists;
  lists.ResetAll();
  return lists.committed();
}

TEST(RunMcu, WhichMcuARunUses) {
  const EntryList tiny85 = {"AVR_TYPE=ATtiny85", "FLASH_SIZE=8KB", "SRAM_START=0x60"};
  const EntryList unknown = {"AVR_TYPE=<unknown>", "FLASH_SIZE=8KB", "SRAM_START=0x60"};
  const EntryList mine = {"AVR_TYPE=my board", "FLASH_SIZE=8KB", "SRAM_START=0x60"};
  struct Case {
    const char* rule;
    McuRequest request;
    const EntryList* head;  // the user's IO registers head, if any
    const char* device;     // the input's device note
    const char* mcu;        // nullptr: none
    std::optional<McuError> error;
  };
  const Case cases[] = {
      {"a name, in any case", {Source::Named, "ATmega328P"}, nullptr, "", "atmega328p", {}},
      {"a name wins over head and note", {Source::Named, "atmega8"}, &tiny85, "atmega328p", "atmega8", {}},
      {"an unknown name", {Source::Named, "atmega9999"}, &tiny85, "atmega328p", nullptr, McuError::UnknownName},
      {"auto: the head", {Source::FromHead, {}}, &tiny85, "", "attiny85", {}},
      {"auto: the head wins over the note", {Source::FromHead, {}}, &tiny85, "atmega328p", "attiny85", {}},
      {"auto: a head naming no MCU gives way to the note", {Source::FromHead, {}}, &mine, "atmega328p", "atmega328p", {}},
      {"auto: without a head, the note", {Source::FromHead, {}}, nullptr, "atmega328p", "atmega328p", {}},
      {"auto: a head naming no MCU, no note", {Source::FromHead, {}}, &unknown, "", nullptr, McuError::HeadNamesNoMcu},
      {"auto: a head and a note naming no MCU", {Source::FromHead, {}}, &mine, "avr5", nullptr, McuError::HeadNamesNoMcu},
      {"auto: neither head nor note", {Source::FromHead, {}}, nullptr, "", nullptr, McuError::NoIORegsDefinitions},
      {"auto: no head, a note naming no MCU", {Source::FromHead, {}}, nullptr, "avr5", nullptr,
       McuError::NoIORegsDefinitions},
      {"the note alone", {Source::FromInput, {}}, nullptr, "atmega328p", "atmega328p", {}},
      {"a head naming an MCU wins over the note", {Source::FromInput, {}}, &tiny85, "atmega328p", "attiny85", {}},
      {"a head naming no MCU gives way to the note", {Source::FromInput, {}}, &mine, "atmega328p", "atmega328p", {}},
      {"without a note, the head alone selects nothing", {Source::FromInput, {}}, &tiny85, "", nullptr, {}},
      {"a note naming no MCU", {Source::FromInput, {}}, nullptr, "avr5", nullptr, {}},
      {"none asked for", {Source::None, {}}, &tiny85, "atmega328p", nullptr, {}},
  };
  for (const Case& c : cases) {
    const McuSelection selection = SelectRunMcu(c.request, c.head, c.device);
    if (c.mcu == nullptr) {
      EXPECT_FALSE(selection.mcu) << c.rule;
    } else {
      ASSERT_TRUE(selection.mcu) << c.rule;
      EXPECT_EQ(selection.mcu->name(), c.mcu) << c.rule;
    }
    EXPECT_EQ(selection.error, c.error) << c.rule;
  }
}

TEST(RunMcu, TheChosenMcuJoinsTheRunsDefinitions) {
  const FlashView noImage{};
  // From the note, without the user's IO registers: the MCU's head and size.
  DefinitionLists fromNote = FreshLists();
  const McuSelection noted = ApplyRunMcu({Source::FromInput, {}}, fromNote, false, "atmega328p", noImage);
  ASSERT_TRUE(noted.mcu);
  EXPECT_EQ(fromNote.MCUList[0], "AVR_TYPE=atmega328p");
  ASSERT_EQ(fromNote.IORegsList.size(), 0x100u - 0x20u);
  EXPECT_EQ(fromNote.IORegsList[0xC6 - 0x20], "UDR0");

  // The user's head names the MCU and stays as written, with the user's names.
  DefinitionLists user = FreshLists();
  user.MCUList = {"AVR_TYPE=ATtiny85", "FLASH_SIZE=8KB", "SRAM_START=0x60"};
  user.IORegsList[0x18] = "LEDS";
  const McuSelection headed = ApplyRunMcu({Source::FromHead, {}}, user, true, "atmega328p", noImage);
  ASSERT_TRUE(headed.mcu);
  EXPECT_EQ(headed.mcu->name(), "attiny85");
  EXPECT_EQ(user.MCUList[0], "AVR_TYPE=ATtiny85");
  EXPECT_EQ(user.IORegsList[0x18], "LEDS");
  EXPECT_EQ(user.IORegsList[0x17], "DDRB");
  EXPECT_EQ(user.IOBitsList[0x17 * 8 + 1], "DDB1");

  // A request that fails leaves the lists alone.
  DefinitionLists untouched = FreshLists();
  const McuSelection failed = ApplyRunMcu({Source::FromHead, {}}, untouched, false, "", noImage);
  EXPECT_EQ(failed.error, McuError::NoIORegsDefinitions);
  EXPECT_EQ(untouched.IORegsList, FreshLists().IORegsList);
  EXPECT_EQ(untouched.MCUList, FreshLists().MCUList);
  EXPECT_TRUE(untouched.IOBitsList.empty());
}

TEST(RunMcu, AnImageBeyondTheFlashIsWarnedOf) {
  struct Case {
    const char* mcu;
    std::int32_t imageStart, imageEnd;
    const char* warning;  // nullptr: none
  };
  const Case cases[] = {
      {"atmega328p", 0x7E00, 0x8000, nullptr},  // up to the last byte
      {"attiny85", 0x7E00, 0x7E40, "the image ends at 0x7E40, beyond the 8 KB flash of attiny85"},
      {"atmega328p", 0x3E000, 0x3E400, "the image ends at 0x3E400, beyond the 32 KB flash of atmega328p"},
      {"attiny4", 0, 0x202, "the image ends at 0x202, beyond the 512 bytes flash of attiny4"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> flash(static_cast<std::size_t>(c.imageEnd) + 3, 0xFF);
    DefinitionLists lists = FreshLists();
    const McuSelection selection =
        ApplyRunMcu({Source::Named, c.mcu}, lists, false, "", FlashView{flash.data(), c.imageStart, c.imageEnd});
    ASSERT_TRUE(selection.mcu) << c.mcu;
    EXPECT_EQ(selection.warning, c.warning ? std::optional<std::string>(c.warning) : std::nullopt) << c.mcu;
  }
}

TEST(RunMcu, UserIORegsAreAHeadOrANameOfTheirOwn) {
  EXPECT_FALSE(HasUserIORegs(FreshLists()));
  EXPECT_FALSE(HasUserIORegs(DefinitionLists{}));
  DefinitionLists head = FreshLists();
  head.MCUList[0] = "AVR_TYPE=ATtiny85";
  EXPECT_TRUE(HasUserIORegs(head));
  DefinitionLists named = FreshLists();
  named.IORegsList[5] = "LEDS";
  EXPECT_TRUE(HasUserIORegs(named));
  DefinitionLists disabled = FreshLists();
  disabled.IORegsList[5] = "/LEDS";
  EXPECT_FALSE(HasUserIORegs(disabled));
}

}  // namespace
}  // namespace vorlix::mcu
