#pragma once

// The listing shown as a place to work in: follow a name to where it is
// defined, go back and forward, go to an address, and name what one has
// understood right where it stands. Each naming action is a change of the
// definition lists, as if typed in the manager; the listing is made again
// at once, and the change can be undone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/listing_map.h"
#include "manager/definition_edits.h"

namespace vorlix {

class Desktop;
class MainWindow;

// What a naming action did: `changed` when a list changed (and the listing
// was made again); otherwise `message` says why nothing happened.
struct NamingOutcome {
  bool changed = false;
  std::string message;
};

// A place of the view that survives a new run: the address of a line near
// the top and how many lines above it the top stands.
struct ListingPlace {
  std::int64_t address = -1;
  std::int64_t linesAbove = 0;
};

class ListingWorkbench {
 public:
  ListingWorkbench(MainWindow& window, Desktop& desktop);

  // A run showed a listing (the same input again, or another one).
  void ListingShown(const std::string& hexFileName);
  // The view's text changed: the map made of it is gone.
  void TextChanged() { map_.reset(); }
  // The map of the listing shown, made when first asked for.
  const ListingMap& Map();

  // --- Navigation: each returns the line to show, and remembers `now` (the
  // caret's line) for Back; nullopt goes nowhere.
  std::optional<std::int64_t> Follow(std::int64_t position, std::int64_t now);
  std::optional<std::int64_t> GoToAddress(std::string_view typed, bool wordAddress, std::int64_t now);
  // A line chosen in a panel.
  void Went(std::int64_t now) { history_.Visit(now); }
  std::optional<std::int64_t> Back(std::int64_t now) { return history_.Back(now); }
  std::optional<std::int64_t> Forward(std::int64_t now) { return history_.Forward(now); }
  bool CanGoBack() const { return history_.CanGoBack(); }
  bool CanGoForward() const { return history_.CanGoForward(); }

  // The name at a position of the listing text ("" for none).
  std::string NameAt(std::int64_t position);
  // The label a name is, where a label: itself (default or user name).
  bool IsLabel(std::string_view name);
  // The places that lead to the label `name`, in listing order: the calls,
  // jumps, branches and code pointers the run found (where it found any),
  // each on the line that holds it, and the other lines that name it.
  std::vector<ListingReference> ReferencesTo(std::string_view name);

  // --- Naming in place.
  NamingOutcome Rename(std::int64_t position, const std::string& newName);
  // The lines from the one at `from` to the one at `to` become a constant
  // block with `title`.
  NamingOutcome MarkAsData(std::int64_t from, std::int64_t to, const std::string& title);
  NamingOutcome MarkAsCode(std::int64_t position);
  NamingOutcome DataWord(std::int64_t position);
  // The IO register or byte constant an operand names gets `newName`.
  NamingOutcome NameOperand(std::int64_t position, const std::string& newName);
  NamingOutcome Undo();
  NamingOutcome Redo();
  bool CanUndo() const { return edits_.CanUndo(); }
  bool CanRedo() const { return edits_.CanRedo(); }

  // Where a line stands, and the line of that place in the listing now.
  ListingPlace PlaceOf(std::int64_t line);
  std::int64_t LineOf(const ListingPlace& place);

 private:
  NamingOutcome ChangeAndRun(ListKind kind, EntryList entries, std::string unchanged);
  NamingOutcome Run();
  std::int64_t AddressNear(std::int64_t line);

  MainWindow& window_;
  Desktop& desktop_;
  DefinitionEdits edits_;
  PlaceHistory history_;
  std::unique_ptr<ListingMap> map_;
  std::string shownFile_;
};

}  // namespace vorlix
