#pragma once

// Which MCU's knowledge a run uses, decided in one place for every front
// end: an MCU named outright, the MCU that the AVR type of the user's IO
// registers head names, or the MCU that the input says it was built for
// (avr-gcc's ELF device note). The chosen MCU's names then join the run's
// definitions, the user's own entries first.

#include <optional>
#include <string>
#include <string_view>

#include "definitions/definition_lists.h"
#include "mcu/mcu_definitions.h"
#include "mcu/mcu_table.h"

namespace vorlix::mcu {

// What the user asked for.
struct McuRequest {
  enum class Source {
    None,       // no MCU
    Named,      // the MCU called `name` (any case)
    FromHead,   // the MCU that the head's AVR type names, else the input's;
                // one of them must name a known MCU
    FromInput   // the input's MCU, unless the head's AVR type names a known
                // one; nothing when the input names none
  };
  Source source = Source::None;
  std::string name;  // Named only
};

// Why a request found no MCU.
enum class McuError {
  UnknownName,        // Named: no MCU is called so
  HeadNamesNoMcu,     // FromHead: the user's head names no known MCU, nor
                      // does the input
  NoIORegsDefinitions // FromHead: the user has no IO registers head, and the
                      // input names no known MCU
};

struct McuSelection {
  std::optional<Mcu> mcu;         // none: the run goes without an MCU
  std::optional<McuError> error;  // set when the request could not be met
  // ApplyRunMcu: set when the image ends beyond the chosen MCU's flash,
  // the text of a warning that says so ("the image ends at 0x7E40, beyond
  // the 8 KB flash of attiny85").
  std::optional<std::string> warning;
};

// The MCU for a run. `userHead` is the MCU head of the user's IO registers
// definitions (null when the user has none); `inputDevice` is the MCU name
// the input carries ("" when it carries none).
McuSelection SelectRunMcu(const McuRequest& request, const EntryList* userHead, std::string_view inputDevice);

// SelectRunMcu, then the chosen MCU's names join `used`, the definitions of
// the run (its MCUList is the user's head when `userIORegs`, which is then
// kept), and an image that ends beyond the MCU's flash sets the warning.
// Nothing changes without an MCU.
McuSelection ApplyRunMcu(const McuRequest& request, DefinitionLists& used, bool userIORegs,
                         std::string_view inputDevice, const FlashView& image);

// True when the lists hold IO registers definitions of the user's: an MCU
// head other than the one a list without a file gets, or a register name
// of their own at some position.
bool HasUserIORegs(const DefinitionLists& lists);

}  // namespace vorlix::mcu
