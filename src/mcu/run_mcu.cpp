/*
 * Chooses the MCU of a run from the request's source. SelectRunMcu only decides. ApplyRunMcu calls
 * it, adds the chosen MCU's definitions and warns when the image overruns its flash. HasUserIORegs
 * decides whether the user's head takes part.
 */
#include "mcu/run_mcu.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vorlix::mcu {

namespace {

std::optional<Mcu> McuOfDevice(std::string_view inputDevice) {
  if (inputDevice.empty()) return std::nullopt;
  return FindMcu(inputDevice);
}

std::optional<Mcu> McuOfUserHead(const EntryList* userHead) {
  if (userHead == nullptr) return std::nullopt;
  return McuOfHead(*userHead);
}

}  // namespace

McuSelection SelectRunMcu(const McuRequest& request, const EntryList* userHead, std::string_view inputDevice) {
  McuSelection selection;
  switch (request.source) {
    case McuRequest::Source::None: break;
    case McuRequest::Source::Named:
      selection.mcu = FindMcu(request.name);
      if (!selection.mcu) selection.error = McuError::UnknownName;
      break;
    case McuRequest::Source::FromHead:
      selection.mcu = McuOfUserHead(userHead);
      if (!selection.mcu) selection.mcu = McuOfDevice(inputDevice);
      if (!selection.mcu) {
        // The error tells which source failed: a head naming no known MCU, or no head at all.
        selection.error = userHead != nullptr ? McuError::HeadNamesNoMcu : McuError::NoIORegsDefinitions;
      }
      break;
    case McuRequest::Source::FromInput:
      // The input names the MCU it was built for; a head that names a
      // known MCU is the user's word on it.
      if (inputDevice.empty()) break;
      selection.mcu = McuOfUserHead(userHead);
      if (!selection.mcu) selection.mcu = McuOfDevice(inputDevice);
      break;
  }
  return selection;
}

McuSelection ApplyRunMcu(const McuRequest& request, DefinitionLists& used, bool userIORegs,
                         std::string_view inputDevice, const FlashView& image) {
  // Without user IO registers the head is passed as null, so FromHead can fail only with
  // NoIORegsDefinitions.
  McuSelection selection = SelectRunMcu(request, userIORegs ? &used.MCUList : nullptr, inputDevice);
  if (!selection.mcu) return selection;
  AddMcuDefinitions(*selection.mcu, used, userIORegs, &image);
  const std::uint32_t flashSize = selection.mcu->flashSize();
  if (image.imageEnd > 0 && static_cast<std::uint32_t>(image.imageEnd) > flashSize) {
    char end[16];
    std::snprintf(end, sizeof end, "0x%X", static_cast<unsigned>(image.imageEnd));
    std::string text = "the image ends at ";
    text += end;
    text += ", beyond the ";
    // Whole kilobytes print as KB, others as bytes: 8192 gives "8 KB flash", 3000 gives "3000
    // bytes flash".
    text += std::to_string(flashSize % 1024 == 0 ? flashSize / 1024 : flashSize);
    text += flashSize % 1024 == 0 ? " KB flash of " : " bytes flash of ";
    text += selection.mcu->name();
    selection.warning = std::move(text);
  }
  return selection;
}

bool HasUserIORegs(const DefinitionLists& lists) {
  // A head equal to the one ReadMCUHead gives for an empty name does not count. A register entry
  // counts when it has at least two characters and does not start with '/'.
  if (!lists.MCUList.empty() && lists.MCUList != ReadMCUHead("")) return true;
  return std::any_of(lists.IORegsList.begin(), lists.IORegsList.end(),
                     [](const std::string& entry) { return entry.size() >= 2 && entry[0] != '/'; });
}

}  // namespace vorlix::mcu
