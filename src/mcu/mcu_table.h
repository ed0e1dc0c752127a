#pragma once

// What avr-libc knows about every AVR that avr-gcc builds for: sizes,
// every IO and memory-mapped register with its data address and bit names,
// and the interrupt vectors. The table is generated from avr-libc's headers
// by tools/mcu_table.py and compiled in, so nothing here reads a file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vorlix::mcu {

namespace data {
struct McuRow;
}

// One register. `address` is the data address (an IO register at IO
// address a has the data address a + the MCU's SFR offset); `size` is 1, 2
// or 4 bytes; `bits` holds avr-libc's name of each bit, empty where there is
// none.
struct Register {
  std::string_view name;
  std::uint32_t address = 0;
  unsigned size = 1;
  std::array<std::string_view, 8> bits{};
};

// An interrupt vector: its number (1 is the first after reset) and one of
// avr-libc's names for it, without the "_vect" ending. A vector may have
// several names; they come in avr-libc's order.
struct Vector {
  unsigned number = 0;
  std::string_view name;
};

class Mcu {
 public:
  explicit Mcu(const data::McuRow& row) : row_(&row) {}

  std::string_view name() const;          // avr-gcc's spelling: "atmega328p"
  std::uint32_t flashSize() const;        // bytes
  std::uint32_t ramStart() const;         // first SRAM data address
  std::uint32_t ramEnd() const;           // last SRAM data address
  std::uint32_t eepromSize() const;       // bytes, 0 without EEPROM
  // Data address of IO address 0: 0x20, or 0 on the cores whose IO space
  // starts the data space (XMEGA, reduced tiny cores).
  std::uint32_t sfrOffset() const;
  unsigned vectorSize() const;            // bytes per vector slot: 2 or 4
  unsigned vectorCount() const;           // slots, reset included

  std::vector<Register> registers() const;  // by address, then avr-libc's order
  std::vector<Vector> vectors() const;      // by number, then avr-libc's order

  // The register that names the byte at a data address: the first
  // one-byte register there, else the first wider register that starts
  // there. A register without bit names of its own takes those of another
  // register at the same address.
  std::optional<Register> registerAt(std::uint32_t dataAddress) const;
  // The first name of a vector, or empty.
  std::string_view vectorName(unsigned number) const;

 private:
  const data::McuRow* row_;
};

// Case-insensitive lookup by avr-gcc's name ("ATmega328P" finds atmega328p).
std::optional<Mcu> FindMcu(std::string_view name);
// Every name, in alphabetical order.
std::vector<std::string_view> McuNames();
// Up to `count` known names nearest to an unknown one, nearest first.
std::vector<std::string_view> ClosestMcuNames(std::string_view name, std::size_t count = 3);

}  // namespace vorlix::mcu
