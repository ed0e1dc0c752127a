/*
 * Ties the listing view to a ListingMap built on demand, a PlaceHistory and the DefinitionEdits
 * undo stack. Follow and GoToAddress turn a name or a typed address into a line through the map
 * and push the caret's line onto the history. Each naming action turns a position into a changed
 * copy of one working definition list and passes it to ChangeAndRun; when the list really changed,
 * MainWindow remakes the listing and the map is dropped. The next call to Map rebuilds it from the
 * view text, so every lookup reads the listing now shown.
 */
#include "app/listing_workbench.h"

#include <algorithm>

#include "app/main_window.h"
#include "common/file_error.h"
#include "common/text_file.h"
#include "definitions/run_definitions.h"
#include "manager/presets_manager.h"

namespace vorlix {

namespace {

// FormatAddress takes a 32-bit value, so the address is narrowed first.
std::string Hex(std::int64_t address) { return FormatAddress(static_cast<std::int32_t>(address)); }

}  // namespace

ListingWorkbench::ListingWorkbench(MainWindow& window, Desktop& desktop)
    : window_(window), desktop_(desktop), edits_(window.Definitions()) {}

void ListingWorkbench::ListingShown(const std::string& hexFileName) {
  // The map is dropped on every listing shown, because the view text is new even when the input is
  // the same.
  map_.reset();
  // History and undo steps are cleared only when another hex file is shown; a re-run of the same
  // file keeps Back, Forward and Undo.
  if (hexFileName != shownFile_) {
    // Another input: the places and changes of the last one mean nothing here.
    history_.Clear();
    edits_.Forget();
    shownFile_ = hexFileName;
  }
}

const ListingMap& ListingWorkbench::Map() {
  // The map holds a view into the desktop's text and not a copy, so it must be reset whenever that
  // text is replaced, which ListingShown, TextChanged and Run do.
  if (!map_) map_ = std::make_unique<ListingMap>(desktop_.viewText(), window_.Dialect);
  return *map_;
}

std::string ListingWorkbench::NameAt(std::int64_t position) {
  const ListingMap& map = Map();
  // An empty listing has no line for LineOfPosition to return.
  if (map.lineCount() == 0) return {};
  const std::int64_t line = map.LineOfPosition(position);
  // The column is the position's offset within its own line.
  return std::string(vorlix::NameAt(map.Line(line), static_cast<std::size_t>(position - map.LineStart(line))));
}

// DefaultLabelOf gives "" for a name that is neither a label line's name nor a default label, so
// only labels pass.
bool ListingWorkbench::IsLabel(std::string_view name) { return !Map().DefaultLabelOf(name).empty(); }

namespace {

ReferenceKind KindOf(RunReferenceKind kind) {
  switch (kind) {
    case RunReferenceKind::Call: return ReferenceKind::Call;
    case RunReferenceKind::Jump: return ReferenceKind::Jump;
    case RunReferenceKind::Branch: return ReferenceKind::Branch;
    case RunReferenceKind::PointsTo: break;
  }
  // PointsTo, and any value not listed above, becomes a Pointer.
  return ReferenceKind::Pointer;
}

// The line that holds the flash byte at `address`: past the label lines
// that stand there.
std::int64_t LineHolding(const ListingMap& map, std::int64_t address) {
  // LineOfAddress gives the label line when a label stands at the address; the loop steps past
  // zero-size lines while the next line has the same address. E.g. a label at 0x2C (size 0)
  // followed by an instruction at 0x2C gives the instruction's line.
  std::int64_t line = map.LineOfAddress(address);
  while (line >= 0 && line + 1 < map.lineCount() && map.SizeOfLine(line) == 0 &&
         map.AddressOfLine(line + 1) == address) {
    ++line;
  }
  return line;
}

}  // namespace

std::vector<ListingReference> ListingWorkbench::ReferencesTo(std::string_view name) {
  const ListingMap& map = Map();
  std::vector<ListingReference> found = map.ReferencesTo(name);
  const std::vector<RunReference>& run = window_.LastRunReferences;
  // The run's references are keyed by the target's byte address, so the name must resolve to a
  // line that has one; otherwise only the lines whose text names it are returned.
  const std::int64_t defined = map.DefinitionLine(name);
  const std::int64_t to = defined >= 0 ? map.AddressOfLine(defined) : -1;
  if (run.empty() || to < 0) return found;
  // lower_bound needs the run's references sorted by their target; the loop then takes the
  // contiguous entries whose target is this address.
  const auto first = std::lower_bound(run.begin(), run.end(), to, [](const RunReference& r, std::int64_t at) { return r.to < at; });
  std::vector<ListingReference> references;
  for (auto r = first; r != run.end() && r->to == to; ++r) {
    const std::int64_t line = LineHolding(map, r->from);
    // A reference whose source lies outside the code has no line and is dropped.
    if (line >= 0) references.push_back({line, r->from, KindOf(r->kind)});
  }
  const auto byLine = [](const ListingReference& a, const ListingReference& b) { return a.line < b.line; };
  // stable_sort keeps the run's order among references on the same line.
  std::stable_sort(references.begin(), references.end(), byLine);
  // The lines that name it besides (a read of its address, a pointer the
  // analysis did not take for one) keep the kind their text shows.
  const std::size_t fromRun = references.size();
  // A line the run already covers is not added again, so it appears once, with the run's kind;
  // binary_search works on the sorted first part alone.
  for (const ListingReference& reference : found) {
    if (!std::binary_search(references.begin(), references.begin() + static_cast<std::ptrdiff_t>(fromRun), reference,
                            byLine)) {
      references.push_back(reference);
    }
  }
  // The first part is sorted by line and the map gives its matches in listing order, so
  // inplace_merge yields one list sorted by line.
  std::inplace_merge(references.begin(), references.begin() + static_cast<std::ptrdiff_t>(fromRun), references.end(),
                     byLine);
  return references;
}

std::optional<std::int64_t> ListingWorkbench::Follow(std::int64_t position, std::int64_t now) {
  const std::string name = NameAt(position);
  const std::int64_t line = Map().DefinitionLine(name);
  // No definition, or the caret already stands on it: nothing is pushed onto the history.
  if (line < 0 || line == now) return std::nullopt;
  history_.Visit(now);
  return line;
}

std::optional<std::int64_t> ListingWorkbench::GoToAddress(std::string_view typed, bool wordAddress, std::int64_t now) {
  const std::optional<std::int64_t> address = ParseTypedAddress(typed, wordAddress);
  if (!address) return std::nullopt;
  const std::int64_t line = Map().LineOfAddress(*address);
  if (line < 0) return std::nullopt;
  // An address on the line already shown returns that line without adding to the history.
  if (line != now) history_.Visit(now);
  return line;
}

// The address of a line, or of the first line after it that holds one
// (a note or title line before a block, a label's comment line).
std::int64_t ListingWorkbench::AddressNear(std::int64_t line) {
  const ListingMap& map = Map();
  // At most four lines are looked at, the given one and the three after it; e.g. from a title line
  // two lines above a block, the block's first address is returned.
  for (std::int64_t i = line; i < std::min(map.lineCount(), line + 4); ++i) {
    if (map.AddressOfLine(i) >= 0) return map.AddressOfLine(i);
  }
  return -1;
}

NamingOutcome ListingWorkbench::Run() {
  // The outcome reports a change in every case, and the map is dropped because RemakeListing
  // replaced the view text.
  window_.RemakeListing();
  map_.reset();
  return {true, {}};
}

NamingOutcome ListingWorkbench::ChangeAndRun(ListKind kind, EntryList entries, std::string unchanged) {
  // Change returns false when the new list equals the current one; then no run is made and the
  // caller's message says why.
  if (!edits_.Change(kind, std::move(entries))) return {false, std::move(unchanged)};
  return Run();
}

NamingOutcome ListingWorkbench::Rename(std::int64_t position, const std::string& newName) {
  const std::string name = NameAt(position);
  const std::string label = Map().DefaultLabelOf(name);
  // Only a user label or a default label can be renamed.
  if (label.empty()) return {false, "There is no label here to rename."};
  // CheckNameInput reports a name it refuses with a negative value.
  if (CheckNameInput(newName, 0).value < 0) {
    return {false, "\"" + newName + "\" is no name: letters, digits (not first), \"_\" and \"@\" only."};
  }
  const std::string owner = Map().DefaultLabelOf(newName);
  // The new name is refused when it is another label's or has any definition line, unless it
  // resolves to this same label, as when the default name or the current name is typed again.
  if (newName != name && (!owner.empty() || Map().DefinitionLine(newName) >= 0) && owner != label) {
    return {false, "\"" + newName + "\" names something else already."};
  }
  // The "already" message comes back when the labels list ends up unchanged, i.e. the label
  // already has that name.
  return ChangeAndRun(ListKind::Labels, WithUserLabel(window_.Definitions().Working(ListKind::Labels), label, newName),
                      "The label is called \"" + newName + "\" already.");
}

NamingOutcome ListingWorkbench::MarkAsData(std::int64_t from, std::int64_t to, const std::string& title) {
  const ListingMap& map = Map();
  std::int64_t first = map.LineOfPosition(std::min(from, to));
  std::int64_t last = map.LineOfPosition(std::max(from, to));
  // A selection that ends at the start of a line leaves that line out.
  if (last > first && map.LineStart(last) == std::max(from, to)) --last;
  std::int64_t begin = -1;
  std::int64_t end = -1;
  for (std::int64_t line = first; line <= last; ++line) {
    const std::int64_t size = map.SizeOfLine(line);
    // Lines without an address or without bytes (labels, comments, notes) are skipped but do not
    // end the range.
    if (map.AddressOfLine(line) < 0 || size == 0) continue;
    if (begin < 0) begin = map.AddressOfLine(line);
    // The end is inclusive: lines at 0x100 (2 bytes) and 0x102 (4 bytes) give the block 0x100 to
    // 0x105.
    end = map.AddressOfLine(line) + size - 1;
  }
  if (begin < 0) return {false, "The selection holds no flash bytes."};
  return ChangeAndRun(ListKind::CBlocks,
                      WithConstBlock(window_.Definitions().Working(ListKind::CBlocks), static_cast<std::int32_t>(begin),
                                     static_cast<std::int32_t>(end), title),
                      "These bytes are that block already.");
}

NamingOutcome ListingWorkbench::MarkAsCode(std::int64_t position) {
  const std::int64_t address = AddressNear(Map().LineOfPosition(position));
  if (address < 0) return {false, "There are no flash bytes here."};
  EditedDefinitions& lists = window_.Definitions();
  EntryList blocks = lists.Working(ListKind::CBlocks);
  // BlockHolding returns a negative index when no block of the working list covers the address.
  const int at = BlockHolding(blocks, static_cast<std::int32_t>(address));
  if (at < 0) {
    // A block found only in the last run's own lists is the analysis' finding, not yet in the
    // working list, so it is explained instead of changed.
    const bool analysed = window_.LastRunDefinitions &&
                          BlockHolding(window_.LastRunDefinitions->CBlocksList, static_cast<std::int32_t>(address)) >= 0;
    return {false, analysed ? "The block at " + Hex(address) +
                                  " is this run's own analysis; Analyse takes it into the lists, where it can be "
                                  "marked as code."
                            : "No constant block holds " + Hex(address) + "."};
  }
  // A block of the saved file is the user's: disabled, so that it can be
  // enabled again in the manager. One that is not saved (the analysis'
  // finding, or made here) goes.
  EntryList saved;
  try {
    // A missing or unreadable file counts as no saved entries, so the block is then removed.
    if (FileExists(window_.CBlocksFileName)) ReadDefinitionFile(saved, window_.CBlocksFileName);
  } catch (const FileError&) {
    saved.clear();
  }
  const auto entry = static_cast<std::size_t>(at);
  // The entry must match a saved line exactly to be disabled instead of removed.
  if (std::find(saved.begin(), saved.end(), blocks[entry]) != saved.end()) {
    // A leading "/" marks the entry as disabled.
    std::string disabled = "/";
    disabled += blocks[entry];
    blocks[entry] = std::move(disabled);
  } else {
    blocks.erase(blocks.begin() + at);
  }
  // An empty message: by this point the list has always changed.
  return ChangeAndRun(ListKind::CBlocks, std::move(blocks), {});
}

NamingOutcome ListingWorkbench::DataWord(std::int64_t position) {
  const ListingMap& map = Map();
  const std::int64_t line = map.LineOfPosition(position);
  const std::int64_t address = map.AddressOfLine(line);
  // A quick data word needs a line with bytes at an even address; an odd address, a label line or
  // a line outside the code is refused.
  if (address < 0 || map.SizeOfLine(line) == 0 || address % 2 != 0) return {false, "There is no code word here."};
  return ChangeAndRun(ListKind::QuickDWs,
                      WithQuickWord(window_.Definitions().Working(ListKind::QuickDWs), static_cast<std::int32_t>(address)),
                      "The word at " + Hex(address) + " is a quick data word already.");
}

NamingOutcome ListingWorkbench::NameOperand(std::int64_t position, const std::string& newName) {
  const std::string name = NameAt(position);
  const std::optional<DefinedValue> value = Map().ValueOf(name);
  ListKind kind;
  std::int64_t slot = -1;
  InputCheck check;
  if (value && value->section == DefineSection::IOReg && value->value >= 0) {
    kind = ListKind::IORegs;
    // Ports 0..63, then the memory-mapped ones by their data address.
    slot = value->value < 64 ? value->value : value->value - 32;
    check = CheckIORegInput(newName, 0);
  } else if (value && value->section == DefineSection::Konst && value->value >= 0) {
    kind = ListKind::Konsts;
    slot = value->value;
    check = CheckNameInput(newName, 0);
  } else {
    return {false, "There is no IO register or constant name here."};
  }
  // An empty name is refused even where the check accepts it.
  if (check.value < 0 || newName.empty()) return {false, "\"" + newName + "\" is no name for it."};
  EntryList entries = window_.Definitions().Working(kind);
  // The slot must lie inside the working list.
  if (slot >= static_cast<std::int64_t>(entries.size())) return {false, "The list has no place " + Hex(slot) + "."};
  // Where the check gives a reworked text, that text is stored instead of what was typed.
  entries[static_cast<std::size_t>(slot)] = check.field.text.empty() ? newName : check.field.text;
  return ChangeAndRun(kind, std::move(entries), "It has that name already.");
}

NamingOutcome ListingWorkbench::Undo() {
  if (!edits_.Undo()) return {false, "Nothing to undo."};
  return Run();
}

NamingOutcome ListingWorkbench::Redo() {
  if (!edits_.Redo()) return {false, "Nothing to redo."};
  return Run();
}

ListingPlace ListingWorkbench::PlaceOf(std::int64_t line) {
  const ListingMap& map = Map();
  for (std::int64_t i = std::max<std::int64_t>(0, line); i < map.lineCount(); ++i) {
    if (map.AddressOfLine(i) >= 0) return {map.AddressOfLine(i), i - line};
  }
  // With no addressed line at or after it, the place keeps address -1, which LineOf turns into -1.
  return {};
}

std::int64_t ListingWorkbench::LineOf(const ListingPlace& place) {
  if (place.address < 0) return -1;
  const std::int64_t line = Map().LineOfAddress(place.address);
  return line < 0 ? -1 : std::max<std::int64_t>(0, line - place.linesAbove);
}

}  // namespace vorlix
