#pragma once

// The user definitions of one hex file: eight lists of text entries, their
// definition files beside the hex file, the load / save / clear operations,
// the modified flags and the target MCU settings.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlix {

using EntryList = std::vector<std::string>;

// The eight lists of text entries that steer a run: what the user's files
// and the manager give it, as the lists hold them (a run reads them only).
struct DefinitionLists {
  EntryList CBlocksList;
  EntryList LabelsList;
  EntryList IORegsList;
  EntryList KonstsList;
  EntryList OffsetsList;
  EntryList QuickDWsList;
  EntryList HeaderList;
  EntryList MCUList;
  // Filled for one run from what is known about the MCU; never read from
  // or written to a definition file.
  // Names of the bits of the IO registers 0x00..0x1F, the operands of sbi,
  // cbi, sbic and sbis: position IO address * 8 + bit. An entry of fewer
  // than two characters or one beginning with "/" leaves the plain bit name.
  EntryList IOBitsList;
  // Where the IO space starts the data space (IoDataOffset 0), names of the
  // memory-mapped registers at the data addresses 0x40..0x5F, which no IO
  // register position names: position data address - 0x40, read like
  // IORegsList.
  EntryList LowMemNamesList;
  // Comment lines written before the code at a byte address, ascending.
  std::vector<std::pair<std::int64_t, std::string>> CodeNotes;
  // Data address of IO address 0: 0x20, or 0 on the cores whose IO space
  // starts the data space (XMEGA, reduced tiny cores), as the MCU says.
  std::int32_t IoDataOffset = 0x20;
  // Byte addresses known to be code that get a label line as jump targets
  // do (entries that only a code pointer or a jump table reaches),
  // ascending.
  std::vector<std::int64_t> CodeEntries;
};

// The one integer reader: optional leading spaces, then either an optional
// sign and decimal digits (32-bit signed range), or "$", "x", "X", "0x", "0X"
// and hex digits (taken as 32 bits, so 0xFFFFFFFF is -1). Nothing may
// follow. Anything else gives the fallback.
std::int32_t ParseNumber(std::string_view text, std::int32_t fallback = -1);
// The same reader, saying whether the text read at all (so that
// "0xFFFFFFFF" and a failure can be told apart).
std::optional<std::int32_t> ReadNumber(std::string_view text);

// Byte address named by a default label ("L0123" gives 0x246, "C0100"
// 0x100, "D0060" 0x60; letters of either case), or `fallback`.
std::int32_t LabelAddress(std::string_view name, std::int32_t fallback);

// "0x" and at least four uppercase hex digits of the value's 32 bits, the
// form of every address written into an entry or an input field.
std::string FormatAddress(std::int32_t value);
// The same, appended to `out`.
void AppendAddress(std::string& out, std::int32_t value);

// The seven lists with a file of their own, in the order in which the
// composite commands (reset, load, save) handle them. The IO registers file
// also carries MCUList in its head.
enum class ListKind { CBlocks, QuickDWs, Header, Labels, IORegs, Konsts, Offsets };
constexpr std::array<ListKind, 7> kAllListKinds = {
    ListKind::CBlocks, ListKind::QuickDWs, ListKind::Header, ListKind::Labels,
    ListKind::IORegs,  ListKind::Konsts,   ListKind::Offsets};

// File extension without the dot: "vrlx_cbl", "vrlx_qdw", ...
std::string_view ListExtension(ListKind kind);

// True for the lists kept in sorted order (constant blocks, quick data
// words, labels); false for the positional lists and the header.
bool IsSortedList(ListKind kind);
bool IsPositionalList(ListKind kind);

// The entry every sorted list holds: "/0,0,", "/0", "/@0,L0000"
// (empty for the other lists).
std::string_view DefaultEntry(ListKind kind);

// Order of the sorted lists: letters without regard to case, punctuation
// before digits before letters, a shorter text before its continuations.
bool EntryLess(std::string_view a, std::string_view b);

// Sorts a list by EntryLess, keeping the order of equal entries.
void SortEntries(EntryList& list);

// Default name of a positional list entry ("p1F", "p60", "p100", "k0A",
// "o3F"); IO position i >= 64 is the data address i + 32.
std::string DefaultIORegName(int position);
std::string DefaultKonstName(int position);
std::string DefaultOffsetName(int position);

// Default entry of a position: "/" and the default name. IO positions of 64
// and up made while the SRAM start is above 256 carry three digits
// ("/p060" .. "/p1FF").
std::string DefaultIORegEntry(int position, std::int32_t sramStart);
std::string DefaultKonstEntry(int position);
std::string DefaultOffsetEntry(int position);

constexpr int kKonstsCount = 256;
constexpr int kOffsetsCount = 64;

// A disabled entry: its first character is "/". Every reader takes it as
// absent, and a merge keeps it as the user's.
constexpr bool IsDisabledEntry(std::string_view entry) { return !entry.empty() && entry.front() == '/'; }

// One entry of a definition file as the user wrote it.
struct UserEntry {
  std::string text;      // exactly as written, the "/" of a disabled entry included
  std::size_t line = 0;  // its line in the file, from 1; 0 for an entry no file gave
  bool disabled() const { return IsDisabledEntry(text); }
  bool operator==(const UserEntry&) const = default;
};

// One definition file, read once: its head, every entry it holds with its
// line, and where it departs from the usual layout (four head lines, the
// entries, "/eof/").
//
// - The head is the leading run of lines that begin with "/#" (and, in any
//   file, lines that carry an MCU key), up to and including the rule line
//   "/# ---...". A file without a head is all entries. The head's lines are
//   kept as written, blanks included.
// - The entries end at the last "/eof/" line. Without one, every line after
//   the head is an entry. Text after it is kept as entries too, but a
//   rewrite could not tell what the user meant by it: `rewritable` is false.
// - A positional list holding more entries than it has positions (the IO
//   registers: SRAM start - 32 by its head) keeps them all.
struct UserFile {
  ListKind kind = ListKind::CBlocks;
  std::vector<std::string> head;    // the head's lines as written
  std::vector<UserEntry> entries;   // every entry, file order
  EntryList mcuHead;                // MCU entries from the head, defaults elsewhere
  // What departs from the usual layout, each "line N: ...".
  std::vector<std::string> problems;
  // False when writing the entries back under a fresh head would lose or
  // change what the file says.
  bool rewritable = true;

  // The entries' texts, in file order.
  EntryList Texts() const;
  bool operator==(const UserFile&) const = default;
};
UserFile ParseDefinitionFile(ListKind kind, const std::vector<std::string>& lines);
// The same, taking the lines over: their text moves into the entries.
UserFile ParseDefinitionFile(ListKind kind, std::vector<std::string>&& lines);
// Reads and parses a definition file once (a FIFO included). Throws
// FileError.
UserFile ReadUserFile(ListKind kind, const std::string& fileName);

// The bytes of a definition file: the head's lines, the entries, "/eof/",
// each line ended by CR LF. A file parsed and written back unchanged keeps
// its bytes when it had the usual CR LF layout.
std::string Serialize(const UserFile& file);

// The four head lines a file of that kind gets when written anew (the IO
// registers file with `mcu` in lines 2 and 3).
std::vector<std::string> FreshHead(ListKind kind, const EntryList& mcu);
// The head a rewrite of a file with `head` writes, so that no line of it
// is lost:
// - a file without a head gets a fresh one;
// - a head ending in its rule line stays as it is; one without gets the
//   rule line after its lines (else an entry sorted to the front that
//   looks like a head line would join the head);
// - the IO registers file's head, when it does not say `mcu`, becomes a
//   fresh head that does, with the head's lines of the user's own (no
//   banner, "/#", rule or MCU line) kept before the rule line.
std::vector<std::string> HeadToWrite(ListKind kind, const std::vector<std::string>& head, const EntryList& mcu);

constexpr std::size_t kDefinitionHeadLines = 4;

// Reads the entries of a definition file (lines end at CR LF, LF or CR)
// into `list` by the rules of ParseDefinitionFile. An empty name gives an
// empty list. Throws FileError when the file cannot be read; `list` is then
// unchanged.
void ReadDefinitionFile(EntryList& list, const std::string& fileName);

// The bytes of a definition file (CR LF lines) for a list under a fresh
// head; with `mcuHead` lines 2 and 3 carry the MCU entries.
std::string DefinitionFileText(const EntryList& list, const EntryList* mcuHead);

// Throws FileError when a definition file of `size` bytes would be more
// than a later run reads (kLargestTextFile), before anything is written.
void RefuseUnreadableSize(const std::string& fileName, std::size_t size);

// Writes a definition file through a temporary file renamed over the target.
// A text that a later run would refuse as too large is not written. Throws
// FileError; the previous file then stays intact.
void WriteDefinitionFile(const EntryList& list, const std::string& fileName,
                         const EntryList* mcuHead);

// MCU head of an IO registers file: the three default entries, overridden
// by the keys found in the first four lines of a file of more than four
// lines. An empty name gives the defaults. Throws FileError.
EntryList ReadMCUHead(const std::string& fileName);

// Engine readers of MCUList: flash size in bytes (8192 by default) and SRAM
// start (96 by default, never below 0x60).
std::int32_t FlashSizeBytes(const EntryList& mcuList);
std::int32_t SramStartValue(const EntryList& mcuList);

// Size of the IO registers list for an MCU list: SRAM start - 32.
int IORegsCount(const EntryList& mcuList);

// What the manager edits: the lists with their working copies, the
// modified flags, the tab state that loads and saves reset, and the MCU
// settings. Owned by the shell for the life of the program.
class EditedDefinitions {
 public:
  EditedDefinitions();

  // The committed lists the engine reads.
  const DefinitionLists& committed() const { return committed_; }
  const EntryList& Committed(ListKind kind) const;

  // Load one list from `fileName` (empty: reset to defaults). The list is
  // marked modified exactly when fileName != expectedName. Returns the new
  // modified flag. Loading IORegs also fills MCUList. Throws FileError when
  // the file cannot be read; nothing has changed then.
  bool Load(ListKind kind, const std::string& fileName, const std::string& expectedName);
  // The same from the file read before, taken over into the editing form
  // (its head and the entries past a positional list's positions are kept
  // for Save).
  bool LoadUserFile(ListKind kind, UserFile file, const std::string& fileName, const std::string& expectedName);
  // The committed list as the file Save writes: the loaded file's head
  // when it is a usual one (the IO registers file's when it says the MCU
  // entries the list has now), a fresh head otherwise; the committed
  // entries; a positional list's entries past its positions that the
  // loaded file held.
  UserFile ToUserFile(ListKind kind) const;
  // Stores the working copy and writes the list's file (IO registers with
  // the MCU head). A positional list's file keeps the entries past its
  // positions that the loaded file held. Clears the modified flag and the pending mark (IORegs:
  // also MCUModified and the MCU pending mark). Throws FileError; the flags
  // then stay set and the previous file stays intact.
  void Save(ListKind kind, const std::string& fileName);
  // Resets all seven lists in the composite order (a load with no names).
  void ResetAll();

  // The list's own modified flag (Header: the editor's modified state;
  // IORegs: IORegsModified only).
  bool Modified(ListKind kind) const { return modified_[Index(kind)]; }
  void SetModified(ListKind kind, bool value) { modified_[Index(kind)] = value; }
  // True when Save user defs should offer this list (IORegs: IORegs or MCU).
  bool NeedsSave(ListKind kind) const;

  bool MCUModified() const { return mcuModified_; }
  void SetMCUModified(bool value) { mcuModified_ = value; }

  // Set by Clear user defs; reset by every AnyDefinitionModified call.
  bool DefsCleared = false;
  bool AnyDefinitionModified();

  // Working copies of the six entry lists (the manager's tabs). The header
  // has none here: its working copy is HeaderText, and Working(Header)
  // throws std::invalid_argument.
  EntryList& Working(ListKind kind);
  const EntryList& Working(ListKind kind) const;
  // The header editor's text, lines separated by "\n" (CR LF and CR are
  // taken as line ends too). The editor's modified state is
  // Modified(ListKind::Header).
  std::string HeaderText;

  // Store the working copy of one list into its committed list: sorted and
  // positional lists as they are (an empty constant block list receives
  // "/0,0,"); the header's lines right-trimmed and without empty lines at
  // the end; the IO registers at SRAM start - 32 entries, completed with
  // default entries, after which the working copy is rebuilt from the list.
  void Store(ListKind kind);

  // The entries of the sorted lists (blocks, quick words, labels) that
  // `after` holds beyond `before` join the working copies in their sorted
  // places and the committed lists, marked as not saved.
  void TakeNewEntries(const DefinitionLists& before, const DefinitionLists& after);

  // The state of each tab that the operations here touch: the remembered
  // position of the entry shown and the pending-input mark.
  int Position(ListKind kind) const { return position_[Index(kind)]; }
  void SetPosition(ListKind kind, int position) { position_[Index(kind)] = position; }
  bool Pending(ListKind kind) const { return pending_[Index(kind)]; }
  void SetPending(ListKind kind, bool value) { pending_[Index(kind)] = value; }

  // Called after an operation here has set a tab's position and wants the
  // tab to show it (loads, Clear, a new SRAM start).
  std::function<void(ListKind)> ShowRequested;

  // MCU settings (the three inputs of the IO tab); positions index
  // kFlashSizes and kSramStarts.
  static constexpr std::array<const char*, 14> kFlashSizes = {
      "1KB",   "2KB",   "4KB",    "8KB",    "16KB",   "32KB",   "64KB",
      "128KB", "256KB", "512KB", "1024KB", "2048KB", "4096KB", "8192KB"};
  static constexpr std::array<const char*, 3> kSramStarts = {"0x60", "0x100", "0x200"};
  static constexpr const char* kUnknownType = "<unknown>";

  // Puts the MCU entries into the inputs and writes them back normalised.
  void ShowMCUEntries();
  // Writes MCUList from the inputs; a position outside its list leaves that
  // entry and the remembered position unchanged.
  void WriteMCUEntries(int sizePosition, int startPosition);
  std::string McuTypeInput = kUnknownType;  // the type input's text
  int FlashSizePosition() const { return flashSizePosition_; }
  int SramStartPosition() const { return sramStartPosition_; }
  bool MCUPending = false;

  // The user's changes in the three inputs. They reach MCUList at once and
  // set the MCU pending mark; MCUModified waits for CommitMCU.
  void TypeInputChanged(const std::string& text);
  void SelectFlashSize(int position);
  // A smaller SRAM start truncates the IO registers list, so it needs the
  // user's consent first.
  bool SramStartChangeNeedsQuestion(int newPosition) const;
  // Takes the new start: stores the IO working copy at the new size,
  // rebuilds it, shows position 0, sets the MCU pending mark.
  void ApplySramStart(int newPosition);
  // The truncation declined: selects the remembered start again.
  void KeepSramStart();
  // The IO tab's commit: a pending MCU change becomes MCUModified; an empty
  // type input becomes "<unknown>"; then WriteMCUEntries with the
  // remembered positions.
  void CommitMCU();

 private:
  static constexpr std::size_t Index(ListKind kind) { return static_cast<std::size_t>(kind); }
  EntryList& CommittedRef(ListKind kind);
  void StoreIORegs();
  void RequestShow(ListKind kind);

  DefinitionLists committed_;
  std::array<EntryList, 7> working_;
  // The entries of the file a positional list was loaded from, past its
  // positions included.
  std::array<EntryList, 7> fileEntries_;
  // The head of the file each list was loaded from (empty: none).
  std::array<std::vector<std::string>, 7> fileHeads_;
  std::array<bool, 7> modified_{};
  std::array<bool, 7> pending_{};
  std::array<int, 7> position_{};
  bool mcuModified_ = false;
  int flashSizePosition_ = 3;
  int sramStartPosition_ = 0;
};

}  // namespace vorlix
