#pragma once

// The MCU table in the definitions manager: choosing a known MCU on the IO
// Registers tab fills its settings and register names into the tab, and
// "Clear MCU names" takes those names out again. Both go through the
// manager's own operations, so a choice is a pending change like any
// typed one: the type, size and start reach MCUList at once and MCUModified
// waits for the commit; the names stand in the IO working copy until Apply
// or Save stores it.

#include <string>
#include <string_view>
#include <vector>

#include "manager/presets_manager.h"
#include "mcu/mcu_table.h"

namespace vorlix {

// Positions of the two MCU inputs that describe an MCU: the smallest flash
// size that holds its flash, and its SRAM start read as a loaded head reads
// it (0x60 and below, up to 0x100, above).
int FlashSizePositionOf(const mcu::Mcu& mcu);
int SramStartPositionOf(const mcu::Mcu& mcu);

// The name the MCU gives each position of an IO registers list of `count`
// entries ("" where it has none), spelled as a run spells them around the
// user's names in `lists` (their IO, K constant, offset and label names).
std::vector<std::string> McuIORegNames(const mcu::Mcu& mcu, std::size_t count, const DefinitionLists& lists);

// Chooses the MCU called `name` (any case): its SRAM start first (a shorter
// IO list asks the truncation question; No drops the whole choice), then
// its name as the type, its flash size, and its register names at every
// position of the IO working copy that holds a default entry. Returns false
// when the name is unknown or the choice was declined; nothing changed then.
bool ChooseMcu(PresetsManager& manager, std::string_view name);

// Puts the default entry back at every position of the IO working copy
// whose entry is still the name that the MCU in the type input gives it
// (also with the suffix a clash gave it); every other name stays. Returns
// how many names were taken out (0 when the type names no known MCU).
int ClearMcuNames(PresetsManager& manager);

}  // namespace vorlix
