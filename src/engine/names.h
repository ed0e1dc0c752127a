#pragma once

// Names in the listing: registers, constants, ports, displacements, bits
// and labels. Every name first asks the run's definitions and falls back to
// the default name. Lookups the listing makes per word go through indexes
// built once per run; the first entry in list order wins, as in the lists.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "definitions/run_definitions.h"
#include "engine/dialect.h"

namespace vorlix {

// Operand names (appended to `out`).
void AppendRegName(std::string& out, int n);                              // r0..r31
// `names` are the user's names by position (UserNames); "" or a position
// beyond them gives the default name.
using UserNameList = std::vector<std::string>;
void AppendConstName(std::string& out, int value, const UserNameList& konsts);  // k00..kFF
void AppendPortName(std::string& out, std::int64_t index, const UserNameList& ioRegs);  // p00..p3F, p60.., p100..
void AppendOffsetName(std::string& out, int q, const UserNameList& offsets);  // o00..o3F
void AppendBitName(std::string& out, int n, Dialect dialect);             // b0..b7, IAR bit0..bit7

std::string RegName(int n);
std::string ConstName(int value, const UserNameList& konsts);
std::string PortName(std::int64_t index, const UserNameList& ioRegs);
std::string OffsetName(int q, const UserNameList& offsets);
std::string BitName(int n, Dialect dialect);

// Number shown in a port's define line: the IO address below index 0x40,
// the data address (index + 0x20) from there on.
std::int64_t PortNumber(std::int64_t index);

// The IO register position that names a data address below the SRAM, given
// the data address of IO address 0 (0x20, or 0 where the IO space starts
// the data space): the IO address inside the IO space, data address - 0x20
// from 0x60 on; -1 for the register file and, on the cores without the
// offset, for the data addresses 0x40..0x5F, which no position names.
std::int64_t IoPositionOfData(std::int64_t address, std::int32_t ioDataOffset);

// The operand names of one run, built once from the functions above, so the
// listing looks each one up instead of forming it per word.
class OperandNames {
 public:
  // `ports`: how many IO register positions (data address - 0x20) to hold.
  OperandNames(const RunDefinitions& definitions, Dialect dialect, std::int64_t ports);
  std::string_view Reg(int n) const { return regs_[static_cast<std::size_t>(n)]; }
  std::string_view Const(int value) const { return consts_[static_cast<std::size_t>(value)]; }
  std::string_view Offset(int q) const { return offsets_[static_cast<std::size_t>(q)]; }
  std::string_view Bit(int n) const { return bits_[static_cast<std::size_t>(n)]; }
  // Bit n of the IO register at `port` (sbi, cbi, sbic, sbis): its name
  // among the definitions' IO bit names, else Bit(n).
  std::string_view PortBit(std::int64_t port, int n) const {
    const std::size_t k = static_cast<std::size_t>(port * 8 + n);
    return port >= 0 && k < portBits_.size() && !portBits_[k].empty() ? std::string_view(portBits_[k]) : Bit(n);
  }
  // Whether the definitions name bit n of `port`.
  bool HasPortBitName(std::int64_t port, int n) const { return PortBit(port, n).data() != Bit(n).data(); }
  // Ports beyond the held positions are formed on the spot into `scratch`.
  std::string_view Port(std::int64_t index, std::string& scratch) const;

 private:
  const UserNameList& ioRegs_;
  std::vector<std::string> regs_, consts_, offsets_, bits_, ports_;
  std::vector<std::string> portBits_;  // empty: no name
};

// Kind letter + hex(number, digits) [+ ":"].
void AppendDefaultLabel(std::string& out, char kind, std::int64_t number, int digits, bool colon);
std::string DefaultLabel(char kind, std::int64_t number, int digits, bool colon);

// The notes of a label line that name who calls and jumps to its address
// `to` (`references` ascending by target): "called from L0123, L0456,
// L0789, L0ABC and 3 more", then "jumped from ...", each with at most
// kReferencesShown sources. The first note opens the line's comment
// ("\t; ") unless `commentOpen`; the others follow after ", ".
// `cursor` is where the references of the last address asked for end: label
// lines written in address order find theirs from there, without a search.
inline constexpr int kReferencesShown = 4;
void AppendReferenceNotes(std::string& out, const LargeVector<CodeReference>& references, std::int64_t to, int digits,
                          bool commentOpen, std::size_t& cursor);

// Numbers (addresses) and the list entries that give them, for finding the
// first entry of a number in list order without a search over all of them:
// the entries are sorted by number, equal numbers in list order, and a table
// tells where each run of 2^kBucketBits numbers begins.
class NumberIndex {
 public:
  struct Entry {
    std::int32_t number;
    std::int32_t index;  // in the list
  };
  // Entries must be added in list order; Finish before any look-up.
  void Add(std::int32_t number, std::int32_t index) { entries_.push_back({number, index}); }
  void Finish();
  // The first entry whose number is at least n (entries().size(): none).
  std::size_t LowerBound(std::int64_t n) const;
  // The list index of the first entry of n in list order, -1 when none.
  int First(std::int64_t n) const {
    const std::size_t i = LowerBound(n);
    return i < entries_.size() && entries_[i].number == n ? entries_[i].index : -1;
  }
  const LargeVector<Entry>& entries() const { return entries_; }

 private:
  static constexpr int kBucketBits = 5;
  // The table covers the numbers 0 .. 2^kMostCoveredBits - 1 at most (any
  // flash address); others are searched for.
  static constexpr int kMostCoveredBits = 24;
  LargeVector<Entry> entries_;
  LargeVector<std::uint32_t> buckets_;  // first entry of each run; one more at the end
};

// What a code label turned out to be.
enum class LabelForm : std::uint8_t { User, Target, BlockStart, Unresolved };

// Label texts of one run: code labels by byte address (reading the markers)
// and data labels by data address.
class LabelNamer {
 public:
  // `markers` must cover every code address asked for.
  LabelNamer(const LargeVector<LabelDefinition>& labels, const std::uint8_t* markers, int codeDigits,
             int dataDigits, Dialect dialect);

  // LabelText for a code byte address. The colon form is a label line.
  LabelForm AppendCode(std::string& out, std::int64_t address, bool colon) const;
  // LabelText for a data address.
  void AppendData(std::string& out, std::int64_t address, bool colon) const;

  // First label (index) naming the code address as "L" + word address or
  // "C" + byte address; -1 when none does.
  int FindCodeEntry(std::int64_t address) const;
  // First label naming the data address as "D" + address; -1 when none does.
  int FindDataEntry(std::int64_t address) const;

 private:
  int Find(char kind, std::int64_t number) const;

  const LargeVector<LabelDefinition>& labels_;
  const std::uint8_t* markers_;
  int codeDigits_;
  int dataDigits_;
  bool codeAddressesInBytes_;
  // The labels of kind L, C and D by number.
  NumberIndex byWord_, byByte_, byData_;
};

// FindBlockEntry of one run: the first block whose title address lies from
// p - 1 to p + 1 (its index); -1 when none does.
class BlockEntryIndex {
 public:
  explicit BlockEntryIndex(const LargeVector<BlockDefinition>& blocks);
  int Find(std::int64_t p) const;

 private:
  NumberIndex starts_;  // field 1 values
};

}  // namespace vorlix
