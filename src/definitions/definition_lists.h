#pragma once

// The user definitions of one hex file: eight lists of text entries, their
// definition files beside the hex file, the load / save / clear operations
// and the modified flags.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

using EntryList = std::vector<std::string>;

// The committed lists, as the engine reads them (read only).
struct DefinitionSet {
  EntryList CBlocksList;
  EntryList LabelsList;
  EntryList IORegsList;
  EntryList KonstsList;
  EntryList OffsetsList;
  EntryList QuickDWsList;
  EntryList HeaderList;
  EntryList MCUList;
};

// The one integer reader: optional leading spaces, then either an optional
// sign and decimal digits, or "$", "x", "X", "0x", "0X" and hex digits (taken
// as 32 bits). Nothing may follow. Anything else gives the fallback.
std::int32_t ParseNumber(std::string_view text, std::int32_t fallback = -1);

// The seven lists with a file of their own, in the order in which the
// composite commands (reset, load, save) handle them. The IO registers file
// also carries MCUList in its head.
enum class ListKind { CBlocks, QuickDWs, Header, Labels, IORegs, Konsts, Offsets };
constexpr std::array<ListKind, 7> kAllListKinds = {
    ListKind::CBlocks, ListKind::QuickDWs, ListKind::Header, ListKind::Labels,
    ListKind::IORegs,  ListKind::Konsts,   ListKind::Offsets};

// File extension without the dot: "vrlx_cbl", "vrlx_qdw", ...
std::string_view ListExtension(ListKind kind);

// Reads lines 5 .. n-1 of a definition file into `list` (empty name: empty
// list). Throws FileError when the file cannot be read.
void ReadDefinitionFile(EntryList& list, const std::string& fileName);

// The bytes of a definition file (CR LF lines) for a list.
std::string DefinitionFileText(const EntryList& list, const EntryList* mcuHead);

// Writes a definition file through a temporary file renamed over the target.
// Throws FileError; the previous file then stays intact.
void WriteDefinitionFile(const EntryList& list, const std::string& fileName,
                         const EntryList* mcuHead);

// MCU head of an IO registers file (defaults for an empty name).
EntryList ReadMCUHead(const std::string& fileName);

// Engine readers of MCUList: flash size in bytes (8192 by default) and SRAM
// start (96 by default, never below 0x60).
std::int32_t FlashSizeBytes(const EntryList& mcuList);
std::int32_t SramStartValue(const EntryList& mcuList);

// Default name of a positional list entry ("p1F", "k0A", "o3F", "p60",
// "p100"). `sramStart` only matters for the IO list's default entries.
std::string DefaultIORegName(int position);
std::string DefaultKonstName(int position);
std::string DefaultOffsetName(int position);

// The lists with their working copies, the modified flags and the MCU
// settings. Owned by the shell for the life of the program.
class DefinitionLists {
 public:
  DefinitionLists();

  // The committed lists the engine reads.
  const DefinitionSet& committed() const { return committed_; }

  // Load one list from `fileName` (empty: reset to defaults). The list is
  // marked modified exactly when fileName != expectedName. Returns the new
  // modified flag. LoadIORegs also fills MCUList. Throws FileError.
  bool Load(ListKind kind, const std::string& fileName, const std::string& expectedName);
  // Stores the working copy and writes the list's file (IO registers with
  // the MCU head). Clears the modified state; on FileError it stays set.
  void Save(ListKind kind, const std::string& fileName);
  // Resets all seven lists in the composite order (a load with no names).
  void ResetAll();

  // The list's own modified flag (for IORegs: IORegsModified only).
  bool Modified(ListKind kind) const;
  void SetModified(ListKind kind, bool value);
  // True when Save user defs should offer this list (IORegs: IORegs or MCU).
  bool NeedsSave(ListKind kind) const;

  bool MCUModified() const { return mcuModified_; }
  void SetMCUModified(bool value) { mcuModified_ = value; }

  // Set by Clear user defs; reset by every AnyDefinitionModified call.
  bool DefsCleared = false;
  bool AnyDefinitionModified();

  // Working copies (the manager's tabs). The header's working copy is the
  // editor text, one entry per line.
  EntryList& Working(ListKind kind);
  const EntryList& Working(ListKind kind) const;
  // Store the working copy of one list into its committed list.
  void Store(ListKind kind);

  // MCU settings (the three inputs of the IO tab).
  // ShowMCUEntries / WriteMCUEntries and the pending mark; positions index
  // kFlashSizes and kSramStarts.
  static constexpr std::array<const char*, 14> kFlashSizes = {
      "1KB",   "2KB",   "4KB",    "8KB",    "16KB",   "32KB",   "64KB",
      "128KB", "256KB", "512KB", "1024KB", "2048KB", "4096KB", "8192KB"};
  static constexpr std::array<const char*, 3> kSramStarts = {"0x60", "0x100", "0x200"};

  void ShowMCUEntries();
  void WriteMCUEntries(int sizePosition, int startPosition);
  std::string McuTypeInput;  // the type input's text
  int FlashSizePosition() const { return flashSizePosition_; }
  int SramStartPosition() const { return sramStartPosition_; }
  bool MCUPending = false;

 private:
  DefinitionSet committed_;
  // ...working copies and flags: see definition_lists.cpp
  std::array<EntryList, 7> working_;
  std::array<bool, 7> modified_{};
  bool mcuModified_ = false;
  int flashSizePosition_ = 3;
  int sramStartPosition_ = 0;
};

}  // namespace vorlix
