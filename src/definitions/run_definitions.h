#pragma once

// The definition lists read once into typed values: the only place where
// the text of an entry is read for a run. The engine reads these values and
// never an entry's text. The reading rules ("first entry in list order
// wins", disabled entries, one-character names) live here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/large_memory.h"
#include "definitions/address_facts.h"
#include "definitions/definition_lists.h"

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

// First and last byte of a constant block entry ("begin,end,title", or
// "#x,begin,end,title"); nothing when the entry does not read.
std::optional<std::pair<std::int32_t, std::int32_t>> ParseConstBlock(std::string_view entry);

// The user's names of a positional list (IO registers, constants, offsets):
// an entry of at least two characters that does not begin with "/" names
// its position; every other position is "" (the default name applies).
std::vector<std::string> UserNames(const EntryList& list);

// A jump or call to code, which the label line of its target names.
struct CodeReference {
  std::int32_t to = 0;    // byte address of the target
  std::int32_t from = 0;  // byte address of the jump or call
  bool call = false;
  bool operator==(const CodeReference&) const = default;
};

// One constant block entry.
struct BlockDefinition {
  // The bytes the block covers (the entry reads, and begins before it ends).
  bool marks = false;
  // Listed among the header's blocks (field 2 reads above 0).
  bool listed = false;
  std::int32_t first = 0;
  std::int32_t last = 0;
  // Where the block's title is shown: the address field 1 reads as, -1 when
  // it reads as none.
  std::int32_t titleAt = -1;
  std::string title;
  // A listed block's fields as the user wrote them, "first..last ;rest".
  // Empty where they are the block's own addresses, written "0x" and at
  // least four hex digits, and its title (the blocks an analysis adds:
  // an image may have many thousands).
  std::string listedFields;
};

// Appends the fields a listed block shows among the header's blocks.
void AppendListedFields(std::string& out, const BlockDefinition& block);

// One label entry that is neither empty nor disabled, in list order.
struct LabelDefinition {
  std::string name;         // field 1
  std::string was;          // the rest: the default label it replaces ("L0013")
  std::int32_t markAt = -1; // byte address a code label (L, C, either case) marks, -1: none
  // Labels that name an address: kind 'L' (word address), 'C' (byte
  // address) or 'D' (data address) and the number; kind 0 for the rest.
  char kind = 0;
  std::int32_t number = -1;
};

// What one run uses: everything it reads of the definitions, as typed
// values (the lists read once, and what the input, the MCU and the
// analysis added).
struct RunDefinitions {
  LargeVector<BlockDefinition> blocks;      // list order
  std::vector<std::int32_t> quickWords;     // word addresses, list order
  LargeVector<LabelDefinition> labels;      // list order
  std::vector<std::string> ioNames;         // by IO position (data address - 0x20); "" default
  std::vector<std::string> constNames;      // by value
  std::vector<std::string> offsetNames;     // by displacement
  // Names of the bits of the IO registers 0x00..0x1F (sbi, cbi, sbic, sbis)
  // by IO address * 8 + bit; "" the plain bit name.
  std::vector<std::string> ioBitNames;
  std::vector<std::pair<std::int64_t, std::string>> codeNotes;  // comment lines before code, ascending
  LargeVector<std::int64_t> codeEntries;    // byte addresses that get a label line, ascending
  // Blocks titled "string" are shown as text where the dialect has a string
  // directive (set by the analysis for its run).
  bool stringsAsText = false;
  // Who calls or jumps to code, ascending by target, then by source: the
  // label line of a target names them ("called from L0123", "jumped from
  // L0456"). Set by the analysis for its run.
  LargeVector<CodeReference> references;
  // Numbers that are addresses, written as expressions of labels (a
  // relocatable listing), ascending by `at`; set by the symbolising stage.
  std::vector<AddressFact> addressFacts;
  // Where erased flash (0xFF) that runs to the end of the flash begins, -1
  // none: a relocatable listing writes it as a fill that shrinks as code
  // grows, where the dialect has one.
  std::int64_t erasedTail = -1;
  std::vector<std::string> header;          // the header's lines
  std::vector<std::string> mcuLines;        // the MCU entries shown in the listing (at most three)
  std::int32_t flashSize = 8192;            // bytes
  std::int32_t sramStart = 96;
  std::int32_t ioDataOffset = 0x20;         // data address of IO address 0
  // With ioDataOffset 0: names of the data addresses 0x40..0x5F by address
  // - 0x40; "" none.
  std::vector<std::string> lowMemNames;
};

// Reads the committed lists.
RunDefinitions ReadDefinitions(const DefinitionLists& lists);

}  // namespace vorlix
