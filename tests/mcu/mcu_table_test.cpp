#include "mcu/mcu_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace std::string_literals;


namespace vorlix::mcu {
namespace {

TEST(McuTable, LookupIgnoresCase) {
  for (const char* name : {"atmega328p", "ATmega328P", "ATMEGA328P"}) {
    const auto mcu = FindMcu(name);
    ASSERT_TRUE(mcu) << name;
    EXPECT_EQ(mcu->name(), "atmega328p");
  }
  EXPECT_FALSE(FindMcu("atmega328"s + "q"));
  EXPECT_FALSE(FindMcu(""));
  EXPECT_FALSE(FindMcu("avr5")) << "an architecture is no MCU";
}

TEST(McuTable, NamesAreSortedUniqueAndAllFound) {
  const auto names = McuNames();
  ASSERT_GT(names.size(), 150u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (const auto name : names) {
    const auto mcu = FindMcu(name);
    ASSERT_TRUE(mcu) << name;
    EXPECT_EQ(mcu->name(), name);
    EXPECT_GT(mcu->flashSize(), 0u) << name;
    EXPECT_TRUE(mcu->vectorSize() == 2 || mcu->vectorSize() == 4) << name;
    const auto regs = mcu->registers();
    EXPECT_TRUE(std::is_sorted(regs.begin(), regs.end(),
                               [](const Register& a, const Register& b) { return a.address < b.address; }))
        << name;
  }
}

TEST(McuTable, ClosestNamesComeFirst) {
  struct Case {
    const char* typed;
    const char* first;
  };
  for (const Case& c : {Case{"atmega328pp", "atmega328p"}, Case{"ATtiny085", "attiny85"},
                        Case{"atmega2561x", "atmega2561"}, Case{"mega8", "atmega8"}}) {
    const auto closest = ClosestMcuNames(c.typed);
    ASSERT_EQ(closest.size(), 3u) << c.typed;
    EXPECT_EQ(closest.front(), c.first) << c.typed;
  }
}

TEST(McuTable, RegisterAtPrefersTheByteRegisterAndSharesBitNames) {
  const auto m8 = FindMcu("atmega8");
  ASSERT_TRUE(m8);
  // ADCW and ADC (16 bits) stand before ADCL at the same address.
  const auto adcl = m8->registerAt(0x24);
  ASSERT_TRUE(adcl);
  EXPECT_EQ(adcl->name, "ADCL");
  EXPECT_EQ(adcl->size, 1u);
  const auto m328 = FindMcu("atmega328p");
  ASSERT_TRUE(m328);
  EXPECT_FALSE(m328->registerAt(0x1FFF));
  const auto portb = m328->registerAt(0x25);
  ASSERT_TRUE(portb);
  EXPECT_EQ(portb->name, "PORTB");
  EXPECT_EQ(portb->bits[5], "PORTB5");
  EXPECT_EQ(m328->vectorName(16), "TIMER0_OVF");
  EXPECT_EQ(m328->vectorName(0), "");
  EXPECT_EQ(m328->vectorSize(), 4u);
  EXPECT_EQ(m328->ramStart(), 0x100u);
}

}  // namespace
}  // namespace vorlix::mcu
