#pragma once

// What the desktop needs to find its way in a listing shown: the flash
// address of each line, where each name is defined, an outline of the
// labels, blocks, vectors and RAM variables, the defined values of the
// constant and register names, and the places that use a name. It reads the
// listing text alone, as the run wrote it, in one pass.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/listing_syntax.h"
#include "engine/dialect.h"

namespace vorlix {

enum class OutlineKind : std::uint8_t { Function, Label, ConstBlock, Vector, RamVariable };

struct OutlineEntry {
  OutlineKind kind;
  std::string name;
  std::string detail;  // a block's title, a vector's note, a label's address
  std::int64_t line;
  std::int64_t address;  // byte address (data address for RAM), -1 unknown
};

// The section of the listing head that defines a name.
enum class DefineSection : std::uint8_t { Other, Konst, IOReg, Offset, Bit, Label };

struct DefinedValue {
  DefineSection section;
  std::int64_t value;
  std::int64_t line;
};

enum class ReferenceKind : std::uint8_t { Call, Jump, Branch, Read, Write, Pointer };
std::string_view ReferenceKindName(ReferenceKind kind);

struct ListingReference {
  std::int64_t line;
  std::int64_t address;  // byte address of the line, -1 unknown
  ReferenceKind kind;
};

class ListingMap {
 public:
  ListingMap() : syntax_(dialectAtmel) {}
  // `text`: lines ending in "\n" (a "\r" before it is allowed); it must
  // outlive the map.
  ListingMap(std::string_view text, Dialect dialect);

  const ListingSyntax& syntax() const { return syntax_; }
  std::int64_t lineCount() const { return static_cast<std::int64_t>(starts_.size()); }
  std::string_view Line(std::int64_t line) const;
  std::int64_t LineStart(std::int64_t line) const { return starts_[static_cast<std::size_t>(line)]; }
  std::int64_t LineOfPosition(std::int64_t position) const;

  // Byte address of the code or data a line holds, or where a label line
  // stands; -1 for lines outside the code (head, RAM section, notes).
  std::int64_t AddressOfLine(std::int64_t line) const;
  // Byte length of the flash the line holds (0 for labels and comments).
  std::int64_t SizeOfLine(std::int64_t line) const;
  // The first line at a byte address, its label line when it has one; for
  // an address inside a line's bytes, that line. -1 outside the code.
  std::int64_t LineOfAddress(std::int64_t address) const;

  // Where a name is defined: its label line, else the line of the address a
  // default label (L0123, C0100) names, else its define line; -1 for none.
  std::int64_t DefinitionLine(std::string_view name) const;
  // The default label a label line replaces ("subroutine" was L002C), the
  // name itself for a default label, "" for none.
  std::string DefaultLabelOf(std::string_view name) const;
  // The value a define line of the head gives a name.
  std::optional<DefinedValue> ValueOf(std::string_view name) const;

  const std::vector<OutlineEntry>& Outline() const { return outline_; }
  // Every line whose operands name `name`, in listing order.
  std::vector<ListingReference> ReferencesTo(std::string_view name) const;

  // Label lines whose address the sizes of the lines before them did not
  // reach exactly (a check of this map, not of the listing).
  std::int64_t SyncMismatches() const { return mismatches_; }

 private:
  void Scan();

  std::string_view text_;
  ListingSyntax syntax_;
  std::vector<std::int64_t> starts_;
  std::vector<std::int32_t> address_;  // per line, -1 none
  std::vector<std::int32_t> size_;     // per line
  std::vector<std::int64_t> codeLines_;  // lines with an address, ascending
  std::unordered_map<std::string, std::int64_t> labels_;
  std::unordered_map<std::string, std::string> defaults_;
  std::unordered_map<std::string, DefinedValue> values_;
  std::vector<OutlineEntry> outline_;
  std::int64_t mismatches_ = 0;
};

// A typed address: hexadecimal after "0x", "$", "x" or "h" at the end,
// else decimal; a word address is doubled. nullopt when it does not read.
std::optional<std::int64_t> ParseTypedAddress(std::string_view text, bool wordAddress);

// Back and forward through the places visited (line numbers of a listing).
class PlaceHistory {
 public:
  // A jump from `from` to another place.
  void Visit(std::int64_t from);
  // The place to go back to, given where the view is now; nullopt when
  // there is none.
  std::optional<std::int64_t> Back(std::int64_t now);
  std::optional<std::int64_t> Forward(std::int64_t now);
  bool CanGoBack() const { return !back_.empty(); }
  bool CanGoForward() const { return !forward_.empty(); }
  void Clear() {
    back_.clear();
    forward_.clear();
  }

 private:
  std::vector<std::int64_t> back_;
  std::vector<std::int64_t> forward_;
};

}  // namespace vorlix
