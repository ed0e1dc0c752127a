#pragma once

// The MCU table's knowledge, handed to a run through the definition lists:
// the MCU settings, the IO register names, the bit names of the low IO
// registers, and for the vector table of an image the slot comments, the
// handler labels and the label of the shared default handler. The user's
// own entries always win.

#include <cstdint>
#include <optional>
#include <string>

#include "definitions/definition_lists.h"
#include "mcu/mcu_table.h"

namespace vorlix::mcu {

// The three MCUList entries that describe an MCU: its name, its flash size
// in whole KB (at least 1KB) and its SRAM start (never below 0x60, the
// lowest start the listing knows).
EntryList McuHead(const Mcu& mcu);

// The table that the type of an MCU head names ("AVR_TYPE=ATmega328P"), if
// there is one.
std::optional<Mcu> McuOfHead(const EntryList& mcuList);

// Data address of the register that position `position` of IORegsList
// names for this MCU: positions below 64 are the IO addresses (data address
// IO address + the SFR offset), the others the data address position + 0x20.
std::uint32_t IoPositionAddress(const Mcu& mcu, std::size_t position);

// The flash image the vector table is read from.
struct FlashView {
  const std::uint8_t* flash = nullptr;  // bytes [imageStart, imageEnd)
  std::int32_t imageStart = 0;
  std::int32_t imageEnd = 0;
  // Where the input says the vector table starts (an ELF file's
  // __vectors), if it says.
  std::optional<std::int64_t> vectorTable = std::nullopt;
};

// The label of the handler that several vectors share.
inline constexpr const char* kDefaultHandlerLabel = "bad_interrupt";

// Adds what the MCU knows to the lists of one run:
// - MCUList: kept when `keepHead` (it came from the user's IO registers
//   file), otherwise McuHead(mcu);
// - IORegsList: the size that MCUList gives; every position without a user
//   name (an entry of at least two characters that does not begin with "/")
//   gets the MCU's register name at that address, if it has one;
// - IOBitsList: the bit names of the IO registers 0x00..0x1F;
// - LowMemNamesList: on the cores whose IO space starts the data space, the
//   names of the registers at the data addresses 0x40..0x5F;
// - with an image that holds the vector table (it starts at 0, or a code
//   label named __vectors or the input places the table): CodeNotes for the vector
//   slots, and LabelsList entries for the handlers the slots jump to (after
//   the entries there, the user's and the input's own symbols, and none for
//   an address one of them labels). Each handler gets one label: the one
//   that the most vectors share and that only jumps on is the default
//   handler, any other is named after its first vector; a handler that
//   several vectors share gets a note that lists them.
// Every name the MCU adds is spelled so that all five assemblers take it:
// a name that is a reserved word of one of them, that looks like a default
// name of the listing, or that another name already stands for (letters
// compared without case) gets a suffix ("_reg", "_bit", "_vect") and, where
// that is taken too, a number.
void AddMcuDefinitions(const Mcu& mcu, DefinitionLists& lists, bool keepHead, const FlashView* image);

}  // namespace vorlix::mcu
