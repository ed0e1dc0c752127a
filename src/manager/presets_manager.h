#pragma once

// The logic of the definitions manager window: per tab the remembered
// position, the pending-input mark, the input fields' texts, the typing
// rules, Show, Add / Modify, Disable / Enable, Delete, the commit of pending
// input and Apply's store step. The window itself only shows this state and
// forwards the user's actions.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "definitions/definition_lists.h"
#include "manager/manager_prompts.h"

namespace vorlix {

// An input field after a change: its text, the caret and the selection the
// view must set (selectionLength 0: nothing selected), and whether the
// change was refused with a beep.
struct FieldEdit {
  std::string text;
  int caret = 0;
  int selectionStart = 0;
  int selectionLength = 0;
  bool beep = false;

  bool operator==(const FieldEdit&) const = default;
};

// Outcome of a typing rule. ParseAddressInput: the address read, or -1.
// The Check functions: 0 for an accepted text, -1 for a refused one.
struct InputCheck {
  std::int32_t value = -1;
  FieldEdit field;
};

// The typing rules, given the field's text after the user's change and the
// caret. A refusal leaves the text as typed, moves the caret one place back
// (unless it is at the start), selects one character there and beeps.
// Address fields: a number, or "$" / "x" / "X" turned into "0x"; "" and
// "0x" give -1 without a beep.
InputCheck ParseAddressInput(std::string_view text, int caret);
// K constant, offset and user label names: "@", letters, "_" anywhere,
// digits anywhere but first.
InputCheck CheckNameInput(std::string_view text, int caret);
// IO register names, upper-cased: letters anywhere, "/" first only, digits
// anywhere but first.
InputCheck CheckIORegInput(std::string_view text, int caret);
// The system's label, upper-cased even when refused: "L", "C" or "D", then
// hex digits.
InputCheck CheckLabelInput(std::string_view text, int caret);

// Position of the first constant block whose begin reads as `address`
// (a "#" entry's leading field skipped), or -1.
int FindBlockByBegin(const EntryList& list, std::int32_t address);
// Position of the first entry that begins with `text` (case-sensitive), or -1.
int FindEntryByPrefix(const EntryList& list, std::string_view text);

// The editable input fields of the tabs, named after their controls.
enum class InputField {
  BOBwordaddr,   // Const Blocks: begin of block, word address
  BOBbyteaddr,   //               begin of block, byte address
  EOBwordaddr,   //               end of block, word address
  EOBbyteaddr,   //               end of block, byte address
  BlockTitle,    //               title or comment
  QuickDWsWord,  // Quick DWs: word address
  QuickDWsByte,  //            byte address
  VorlixLabel,   // Labels: the system's label (L0013)
  UserLabel,     //         the user's label
  IORegName,     // IO Registers: user defined name
  KonstName,     // K Consts: user defined name
  OffsetName,    // Y/Z Offsets: user defined name
};
constexpr std::size_t kInputFieldCount = 12;

class PresetsManager {
 public:
  // Takes over lists.ShowRequested for as long as it lives.
  PresetsManager(EditedDefinitions& lists, ManagerPrompts& prompts);
  ~PresetsManager();
  PresetsManager(const PresetsManager&) = delete;
  PresetsManager& operator=(const PresetsManager&) = delete;

  EditedDefinitions& Lists() { return lists_; }

  // --- What the view shows -------------------------------------------------
  // Selection box of a list tab: lists.Working(kind), selected
  // lists.Position(kind). The header editor: lists.HeaderText.
  const std::string& Text(InputField field) const;
  // Read-only fields of a positional tab (IORegs, Konsts, Offsets).
  const std::string& DefaultName(ListKind kind) const;
  const std::string& NameToBeUsed(ListKind kind) const;
  // "Disable" or "Enable".
  const std::string& DisableCaption(ListKind kind) const;
  // Called whenever a tab's shown state changed on its own (Show, loads,
  // Clear, a new SRAM start), so that the view reads it again.
  std::function<void(ListKind)> TabChanged;

  // --- The user's actions --------------------------------------------------
  // The selection box chose `position` (also used by the operations below).
  void Show(ListKind kind, int position);
  // The user changed an input field to `text`, caret at `caret`. Applies the
  // field's typing rule, updates the companion address field, sets the
  // tab's pending mark when accepted, beeps when refused, and returns what
  // the changed field must show.
  FieldEdit InputChanged(InputField field, std::string_view text, int caret);
  // The header editor's text changed by the user.
  void HeaderTextChanged(std::string text);
  // The three MCU inputs changed by the user. A start position that means
  // a shorter IO list asks the truncation question first.
  void TypeInputChanged(const std::string& text);
  void FlashSizeChanged(int position);
  void SramStartChanged(int position);

  void AddModify(ListKind kind);
  void DisableEnable(ListKind kind);
  void Delete(ListKind kind);

  // Add / Modify of every tab with pending input, in the fixed order.
  void CommitPendingInputs();
  // Apply on a tab: commits all pending input, stores this tab's working
  // copy, then runs `reRun` (the shell's ReRunIfDefsChanged) with the list's
  // modified flag forced to true, and puts the flag back afterwards unless
  // the run saved the list. Giving the focus to the main window is the
  // shell's part.
  void Apply(ListKind kind, const std::function<void()>& reRun);

 private:
  struct TabTexts;
  static const TabTexts& TextsOf(ListKind kind);
  std::string& TextRef(InputField field) { return texts_[static_cast<std::size_t>(field)]; }
  static std::size_t Slot(ListKind kind) { return static_cast<std::size_t>(kind); }

  void ShowSorted(ListKind kind, int position);
  void ShowPositional(ListKind kind, int position);
  void ClearInputs(ListKind kind);
  void Changed(ListKind kind);

  FieldEdit AddressChanged(InputField field, std::string_view text, int caret);

  void AddCBlock();
  void AddQuickDW();
  void AddLabel();
  void AddPositional(ListKind kind);
  int InsertSorted(ListKind kind, const std::string& entry);

  Answer Ask(std::string text, ButtonSet buttons, MessageIcon icon = MessageIcon::None);
  void ShowSuspicious(const std::string& text);
  void ShowNotAllowed();

  EditedDefinitions& lists_;
  ManagerPrompts& prompts_;
  std::array<std::string, kInputFieldCount> texts_;
  std::array<std::string, 7> defaultNames_;
  std::array<std::string, 7> namesUsed_;
  std::array<std::string, 7> captions_;
};

}  // namespace vorlix
