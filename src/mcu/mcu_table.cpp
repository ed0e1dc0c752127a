/*
 * Serves a compiled-in MCU table made of flat row arrays that refer to one shared name text by
 * index, so every returned name is a string_view into static data. An Mcu holds a pointer to its
 * McuRow, whose firstRegister/registerCount and firstVector/vectorCountNamed select contiguous
 * slices of the register and vector rows. Registers are built on demand, with their bit names
 * resolved through a bit row. Free functions look MCUs up by name without case and rank known
 * names by edit distance.
 */
#include "mcu/mcu_table.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>

namespace vorlix::mcu {
namespace data {

struct BitRow {
  std::uint16_t names[8];
};
struct RegisterRow {
  std::uint16_t address;
  std::uint8_t size;
  std::uint16_t name;
  std::uint16_t bits;
};
struct VectorRow {
  std::uint16_t number;
  std::uint16_t name;
};
struct McuRow {
  std::uint16_t name;
  std::uint32_t flash;
  std::uint16_t ramStart;
  std::uint16_t ramEnd;
  std::uint16_t eeprom;
  std::uint8_t sfrOffset;
  std::uint8_t vectorSize;
  std::uint16_t vectorCount;
  std::uint32_t firstRegister;
  std::uint16_t registerCount;
  std::uint16_t firstVector;
  std::uint16_t vectorCountNamed;
};

#include "mcu/mcu_data.inc"

// The whole table stays below 1 MiB of the program.
static_assert(sizeof kNameText + sizeof kNameStart + sizeof kBitRows + sizeof kRegisterRows +
                      sizeof kVectorRows + sizeof kMcuRows <=
                  1u << 20,
              "MCU table above 1 MiB");

}  // namespace data

namespace {

// Names lie back to back with one NUL after each, so the next name's start minus one ends this
// one: starts 10 and 15 give the 4 bytes at 10..13.
std::string_view Name(std::uint16_t index) {
  const auto begin = data::kNameStart[index];
  const auto end = data::kNameStart[index + 1] - 1;  // the NUL between names
  return {data::kNameText + begin, end - begin};
}

Register MakeRegister(const data::RegisterRow& row) {
  Register r;
  r.name = Name(row.name);
  r.address = row.address;
  r.size = row.size;
  // The row's bits index picks a bit row whose eight name indices fill bits[0..7] in order.
  for (std::size_t bit = 0; bit < 8; ++bit) r.bits[bit] = Name(data::kBitRows[row.bits].names[bit]);
  return r;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only A-Z fold to lower case, and differing lengths fail before any compare.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Edit distance (insert, delete, replace), letters compared without case.
std::size_t Distance(std::string_view a, std::string_view b) {
  // A single matrix row is kept: diagonal saves the previous row's row[j-1] before it is
  // overwritten. Example: atmega328 against atmega328p costs 1, one insert.
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string_view Mcu::name() const { return Name(row_->name); }
std::uint32_t Mcu::flashSize() const { return row_->flash; }
std::uint32_t Mcu::ramStart() const { return row_->ramStart; }
std::uint32_t Mcu::ramEnd() const { return row_->ramEnd; }
std::uint32_t Mcu::eepromSize() const { return row_->eeprom; }
std::uint32_t Mcu::sfrOffset() const { return row_->sfrOffset; }
unsigned Mcu::vectorSize() const { return row_->vectorSize; }
unsigned Mcu::vectorCount() const { return row_->vectorCount; }

std::vector<Register> Mcu::registers() const {
  std::vector<Register> out;
  out.reserve(row_->registerCount);
  for (std::uint32_t i = 0; i < row_->registerCount; ++i)
    out.push_back(MakeRegister(data::kRegisterRows[row_->firstRegister + i]));
  return out;
}

std::vector<Vector> Mcu::vectors() const {
  std::vector<Vector> out;
  out.reserve(row_->vectorCountNamed);
  for (std::uint32_t i = 0; i < row_->vectorCountNamed; ++i) {
    const auto& v = data::kVectorRows[row_->firstVector + i];
    out.push_back({v.number, Name(v.name)});
  }
  return out;
}

std::optional<Register> Mcu::registerAt(std::uint32_t dataAddress) const {
  // lower_bound needs each MCU's register rows sorted by address. A one-byte row at the address
  // wins at once, otherwise the first row seen stays: a two-byte row then a one-byte row at 0x84
  // give the one-byte row.
  const auto* first = data::kRegisterRows + row_->firstRegister;
  const auto* last = first + row_->registerCount;
  first = std::lower_bound(first, last, dataAddress,
                           [](const data::RegisterRow& r, std::uint32_t a) { return r.address < a; });
  const data::RegisterRow* chosen = nullptr;
  for (const auto* r = first; r != last && r->address == dataAddress; ++r) {
    if (r->size == 1) {
      chosen = r;
      break;
    }
    if (!chosen) chosen = r;
  }
  if (!chosen) return std::nullopt;
  Register out = MakeRegister(*chosen);
  // Bits index 0 marks a row without bit names of its own, which takes those of any row at the
  // address with the same size, earlier or later.
  if (chosen->bits == 0) {
    for (const auto* r = first; r != last && r->address == dataAddress; ++r) {
      if (r->bits != 0 && r->size == chosen->size) {
        out.bits = MakeRegister(*r).bits;
        break;
      }
    }
  }
  return out;
}

std::string_view Mcu::vectorName(unsigned number) const {
  const auto* first = data::kVectorRows + row_->firstVector;
  const auto* last = first + row_->vectorCountNamed;
  const auto* it = std::lower_bound(first, last, number,
                                    [](const data::VectorRow& v, unsigned n) { return v.number < n; });
  // Vector rows must be sorted by number, so lower_bound lands on the first of several names.
  return (it != last && it->number == number) ? Name(it->name) : std::string_view{};
}

std::optional<Mcu> FindMcu(std::string_view name) {
  for (const auto& row : data::kMcuRows)
    if (SameName(Name(row.name), name)) return Mcu(row);
  return std::nullopt;
}

std::vector<std::string_view> McuNames() {
  std::vector<std::string_view> out;
  for (const auto& row : data::kMcuRows) out.push_back(Name(row.name));
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string_view> ClosestMcuNames(std::string_view name, std::size_t count) {
  std::vector<std::pair<std::size_t, std::string_view>> ranked;
  // The names arrive alphabetical and stable_sort keeps that order among equal distances; count 0
  // gives an empty list.
  for (const auto known : McuNames()) ranked.emplace_back(Distance(name, known), known);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < ranked.size() && i < count; ++i) out.push_back(ranked[i].second);
  return out;
}

}  // namespace vorlix::mcu
