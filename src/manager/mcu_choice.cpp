#include "manager/mcu_choice.h"

#include <algorithm>
#include <cstdio>

#include "mcu/mcu_definitions.h"

namespace vorlix {

using mcu::AddMcuDefinitions;
using mcu::FindMcu;
using mcu::IoPositionAddress;
using mcu::Mcu;

namespace {

// An entry that holds no name of the user's: empty, one character, or the
// position's default entry ("/p1F").
bool IsUnnamed(const std::string& entry) {
  return entry.size() < 2 || (entry[0] == '/' && entry[1] == 'p');
}

bool HasUserName(const std::string& entry) { return entry.size() >= 2 && entry[0] != '/'; }

// `entry` is `name` as a run spells it: the name itself, or with the
// register suffix and perhaps a number after it.
bool SpellsName(std::string_view entry, std::string_view name) {
  if (name.empty() || !entry.starts_with(name)) return false;
  entry.remove_prefix(name.size());
  if (entry.empty()) return true;
  if (!entry.starts_with("_reg")) return false;
  entry.remove_prefix(4);
  return std::all_of(entry.begin(), entry.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

int FlashSizePositionOf(const Mcu& mcu) {
  const int last = static_cast<int>(EditedDefinitions::kFlashSizes.size()) - 1;
  int position = 0;
  while (position < last && (std::uint64_t{1024} << position) < mcu.flashSize()) ++position;
  return position;
}

int SramStartPositionOf(const Mcu& mcu) {
  const std::uint32_t start = mcu.ramStart();
  return start <= 96 ? 0 : start >= 257 ? 2 : 1;
}

std::vector<std::string> McuIORegNames(const Mcu& mcu, std::size_t count, const DefinitionLists& lists) {
  DefinitionLists run;
  char start[24];
  std::snprintf(start, sizeof start, "SRAM_START=0x%zX", count + 32);
  run.MCUList = {"AVR_TYPE=" + std::string(mcu.name()), "FLASH_SIZE=8KB", start};
  run.IORegsList = lists.IORegsList;
  run.IORegsList.resize(std::min(run.IORegsList.size(), count));
  run.KonstsList = lists.KonstsList;
  run.OffsetsList = lists.OffsetsList;
  run.LabelsList = lists.LabelsList;
  AddMcuDefinitions(mcu, run, true, nullptr);

  std::vector<std::string> names(count);
  for (std::size_t i = 0; i < count && i < run.IORegsList.size(); ++i) {
    const bool usersOwn = i < lists.IORegsList.size() && HasUserName(lists.IORegsList[i]);
    if (!usersOwn && HasUserName(run.IORegsList[i])) names[i] = run.IORegsList[i];
  }
  return names;
}

bool ChooseMcu(PresetsManager& manager, std::string_view name) {
  const auto mcu = FindMcu(name);
  if (!mcu) return false;
  EditedDefinitions& lists = manager.Lists();

  const int start = SramStartPositionOf(*mcu);
  if (start != lists.SramStartPosition()) {
    manager.SramStartChanged(start);
    if (lists.SramStartPosition() != start) return false;  // the truncation declined
  }
  manager.TypeInputChanged(std::string(mcu->name()));
  manager.FlashSizeChanged(FlashSizePositionOf(*mcu));

  // The user's names in the other tabs are those the working copies hold.
  DefinitionLists user;
  user.IORegsList = lists.Working(ListKind::IORegs);
  user.KonstsList = lists.Working(ListKind::Konsts);
  user.OffsetsList = lists.Working(ListKind::Offsets);
  user.LabelsList = lists.Working(ListKind::Labels);
  EntryList& io = lists.Working(ListKind::IORegs);
  const std::vector<std::string> names = McuIORegNames(*mcu, io.size(), user);
  bool filled = false;
  for (std::size_t i = 0; i < io.size(); ++i) {
    if (names[i].empty() || !IsUnnamed(io[i])) continue;
    io[i] = names[i];
    filled = true;
  }
  if (filled) lists.SetModified(ListKind::IORegs, true);
  manager.Show(ListKind::IORegs, lists.Position(ListKind::IORegs));
  return true;
}

int ClearMcuNames(PresetsManager& manager) {
  EditedDefinitions& lists = manager.Lists();
  const auto mcu = FindMcu(lists.McuTypeInput);
  if (!mcu) return 0;
  EntryList& io = lists.Working(ListKind::IORegs);
  const std::int32_t sramStart = SramStartValue(lists.committed().MCUList);
  int cleared = 0;
  for (std::size_t i = 0; i < io.size(); ++i) {
    if (!HasUserName(io[i])) continue;
    const auto reg = mcu->registerAt(IoPositionAddress(*mcu, i));
    if (!reg || !SpellsName(io[i], reg->name)) continue;
    io[i] = DefaultIORegEntry(static_cast<int>(i), sramStart);
    ++cleared;
  }
  if (cleared > 0) lists.SetModified(ListKind::IORegs, true);
  manager.Show(ListKind::IORegs, lists.Position(ListKind::IORegs));
  return cleared;
}

}  // namespace vorlix
