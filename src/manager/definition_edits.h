#pragma once

// Changes to the definition lists made from the listing (a label renamed, a
// block marked as data, ...): each one is an unsaved change of one list, as
// if the user had typed it in the manager and pressed Apply, and each can
// be undone and redone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/definition_lists.h"

namespace vorlix {

class DefinitionEdits {
 public:
  explicit DefinitionEdits(EditedDefinitions& lists) : lists_(lists) {}

  // The working copy of `kind` becomes `entries`, is stored and marked not
  // saved; the manager's tab shows it. Returns false (and changes nothing)
  // when the entries are the list as it is.
  bool Change(ListKind kind, EntryList entries);

  // Back to the list before the last change (its saved mark too), or
  // forward again. False when there is nothing to undo or redo.
  bool Undo();
  bool Redo();
  bool CanUndo() const { return !done_.empty(); }
  bool CanRedo() const { return !undone_.empty(); }
  // A new file, a load or a clear makes the changes history.
  void Forget() {
    done_.clear();
    undone_.clear();
  }

 private:
  struct Edit {
    ListKind kind;
    EntryList before;
    EntryList after;
    bool modifiedBefore;
  };
  void Put(ListKind kind, const EntryList& entries, bool modified);

  EditedDefinitions& lists_;
  std::vector<Edit> done_;
  std::vector<Edit> undone_;
};

// The new entries of the sorted lists, each in its sorted place.
// A user label for a default label ("L002C"): the first enabled entry of
// that label takes the new name, else a new entry joins the list.
EntryList WithUserLabel(const EntryList& labels, std::string_view defaultLabel, std::string_view name);
// A constant block from byte `begin` to byte `end` (inclusive): an enabled
// block that begins there is replaced.
EntryList WithConstBlock(const EntryList& blocks, std::int32_t begin, std::int32_t end, std::string_view title);
// A quick data word at a byte address; unchanged when it is there.
EntryList WithQuickWord(const EntryList& words, std::int32_t byteAddress);
// The position of the first enabled block that holds a byte address, or -1.
int BlockHolding(const EntryList& blocks, std::int32_t byteAddress);

}  // namespace vorlix
