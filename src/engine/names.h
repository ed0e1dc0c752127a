#pragma once

// Names in the listing: registers, constants, ports, displacements, bits
// and labels. Every name first asks the definition lists and falls back to
// the default name. Lookups the listing makes per word go through indexes
// built once per run; the first entry in list order wins, as in the lists.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "definitions/definition_lists.h"
#include "engine/dialect.h"

namespace vorlix {

// Fields of a comma-separated entry. Field 1 is the text before the first
// ",", field 2 the text between the first and the second "," (empty when
// there is no second one); the rests are everything after the first or the
// second ",". Without any ",", field 1 is empty and the rest after field 1
// is the whole entry. An entry beginning with "/" has only empty fields.
std::string_view Field1(std::string_view entry);
std::string_view Field2(std::string_view entry);
std::string_view RestAfterField1(std::string_view entry);
std::string_view RestAfterField2(std::string_view entry);

// Title of a constant block entry: the text after its second ",", or after
// its only ",".
std::string_view BlockTitle(std::string_view entry);

// The user's name at a position of a positional list: the entry when it has
// at least two characters and does not begin with "/"; else empty.
std::string_view UserName(const EntryList& list, std::int64_t position);

// Operand names (appended to `out`).
void AppendRegName(std::string& out, int n);                              // r0..r31
void AppendConstName(std::string& out, int value, const EntryList& konsts);  // k00..kFF
void AppendPortName(std::string& out, std::int64_t index, const EntryList& ioRegs);  // p00..p3F, p60.., p100..
void AppendOffsetName(std::string& out, int q, const EntryList& offsets);  // o00..o3F
void AppendBitName(std::string& out, int n, Dialect dialect);             // b0..b7, IAR bit0..bit7

std::string RegName(int n);
std::string ConstName(int value, const EntryList& konsts);
std::string PortName(std::int64_t index, const EntryList& ioRegs);
std::string OffsetName(int q, const EntryList& offsets);
std::string BitName(int n, Dialect dialect);

// Number shown in a port's define line: the IO address below index 0x40,
// the data address (index + 0x20) from there on.
std::int64_t PortNumber(std::int64_t index);

// The operand names of one run, built once from the functions above, so the
// listing looks each one up instead of forming it per word.
class OperandNames {
 public:
  // `ports`: how many IO register positions (data address - 0x20) to hold.
  OperandNames(const DefinitionSet& lists, Dialect dialect, std::int64_t ports);
  std::string_view Reg(int n) const { return regs_[static_cast<std::size_t>(n)]; }
  std::string_view Const(int value) const { return consts_[static_cast<std::size_t>(value)]; }
  std::string_view Offset(int q) const { return offsets_[static_cast<std::size_t>(q)]; }
  std::string_view Bit(int n) const { return bits_[static_cast<std::size_t>(n)]; }
  // Ports beyond the held positions are formed on the spot into `scratch`.
  std::string_view Port(std::int64_t index, std::string& scratch) const;

 private:
  const EntryList& ioRegs_;
  std::vector<std::string> regs_, consts_, offsets_, bits_, ports_;
};

// Kind letter + hex(number, digits) [+ ":"].
void AppendDefaultLabel(std::string& out, char kind, std::int64_t number, int digits, bool colon);
std::string DefaultLabel(char kind, std::int64_t number, int digits, bool colon);

// What a code label turned out to be.
enum class LabelForm : std::uint8_t { User, Target, BlockStart, Unresolved };

// Label texts of one run: code labels by byte address (reading the markers)
// and data labels by data address.
class LabelNamer {
 public:
  // `markers` must cover every code address asked for.
  LabelNamer(const EntryList& labels, const std::uint8_t* markers, int codeDigits, int dataDigits,
             Dialect dialect);

  // LabelText for a code byte address. The colon form is a label line.
  LabelForm AppendCode(std::string& out, std::int64_t address, bool colon) const;
  // LabelText for a data address.
  void AppendData(std::string& out, std::int64_t address, bool colon) const;

  // First entry (list index) naming the code address as "L" + word address
  // or "C" + byte address; -1 when none does.
  int FindCodeEntry(std::int64_t address) const;
  // First entry naming the data address as "D" + address; -1 when none does.
  int FindDataEntry(std::int64_t address) const;

 private:
  int Find(char kind, std::int64_t number) const;

  const EntryList& labels_;
  const std::uint8_t* markers_;
  int codeDigits_;
  int dataDigits_;
  bool codeAddressesInBytes_;
  // (kind, number, list index), sorted: the first of equal keys is the
  // first in list order.
  struct Key {
    char kind;
    std::int64_t number;
    int index;
  };
  std::vector<Key> keys_;
};

// FindBlockEntry of one run: the first CBlocksList entry whose field 1 reads
// as a number from p - 1 to p + 1; -1 when none does.
class BlockEntryIndex {
 public:
  explicit BlockEntryIndex(const EntryList& cblocks);
  int Find(std::int64_t p) const;

 private:
  std::vector<std::pair<std::int64_t, int>> starts_;  // (field 1 value, list index), sorted
};

}  // namespace vorlix
