// The target MCU entries: type, flash size and SRAM start, their three
// inputs on the IO registers tab, and the engine's readers.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "definitions/definition_lists.h"

namespace vorlix {

namespace {

constexpr std::int32_t kDefaultFlashBytes = 8192;
constexpr std::int32_t kLowestSramStart = 0x60;
// The IO registers lie below the SRAM, inside the 64 KB data space: a start
// above it (only a hand-edited head holds one) would make a list of
// millions of registers.
constexpr std::int32_t kHighestSramStart = 0x10000;
constexpr int kDefaultSizePosition = 3;

// The text after the first "=" of an entry, or nothing without "=".
std::optional<std::string_view> ValueOf(std::string_view entry) {
  const std::size_t equals = entry.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return entry.substr(equals + 1);
}

std::string_view CutAtSemicolon(std::string_view text) {
  return text.substr(0, text.find(';'));
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// The run of decimal digits at the start of `text`, saturated well above
// any size that means something; nothing when there are no digits.
std::optional<std::int64_t> LeadingDigits(std::string_view text, std::size_t* length) {
  std::size_t i = 0;
  std::int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{1} << 40);
    ++i;
  }
  if (length != nullptr) *length = i;
  if (i == 0) return std::nullopt;
  return value;
}

// Size position of a flash size in KB: the power of two it is, 1 .. 8192,
// and "8KB" for any other value.
int SizePositionOf(std::int64_t kilobytes) {
  for (int position = 0; position < 14; ++position) {
    if (kilobytes == (std::int64_t{1} << position)) return position;
  }
  return kDefaultSizePosition;
}

bool ValidSize(int position) {
  return position >= 0 && position < static_cast<int>(EditedDefinitions::kFlashSizes.size());
}

bool ValidStart(int position) {
  return position >= 0 && position < static_cast<int>(EditedDefinitions::kSramStarts.size());
}

}  // namespace

std::int32_t FlashSizeBytes(const EntryList& mcuList) {
  if (mcuList.size() < 2) return kDefaultFlashBytes;
  const auto value = ValueOf(mcuList[1]);
  if (!value) return kDefaultFlashBytes;
  const auto kilobytes = LeadingDigits(*value, nullptr);
  if (!kilobytes || *kilobytes <= 0 || *kilobytes > INT32_MAX / 1024) return kDefaultFlashBytes;
  return static_cast<std::int32_t>(*kilobytes * 1024);
}

std::int32_t SramStartValue(const EntryList& mcuList) {
  if (mcuList.size() < 3) return kLowestSramStart;
  const auto value = ValueOf(mcuList[2]);
  if (!value) return kLowestSramStart;
  // A start below 0x60 (only a hand-edited list can hold one) would leave
  // the IO registers list shorter than the 64 IO addresses.
  return std::clamp(ParseNumber(*value), kLowestSramStart, kHighestSramStart);
}

int IORegsCount(const EntryList& mcuList) { return SramStartValue(mcuList) - 32; }

void EditedDefinitions::ShowMCUEntries() {
  EntryList& mcu = committed_.MCUList;
  if (mcu.size() < 3) mcu.resize(3);
  int sizePosition = flashSizePosition_;
  int startPosition = sramStartPosition_;

  if (const auto type = ValueOf(CutAtSemicolon(mcu[0]))) {
    McuTypeInput = std::string(TrimBlanks(*type));
  }
  if (const auto size = ValueOf(CutAtSemicolon(mcu[1]))) {
    std::size_t length = 0;
    if (const auto digits = LeadingDigits(*size, &length)) {
      const bool megabytes = length < size->size() && (*size)[length] == 'M';
      sizePosition = SizePositionOf(*digits * (megabytes ? 1024 : 1));
    }
  }
  if (const auto start = ValueOf(CutAtSemicolon(mcu[2]))) {
    const std::int32_t value = ParseNumber(TrimBlanks(*start));
    startPosition = value <= 96 ? 0 : value >= 257 ? 2 : 1;
  }
  WriteMCUEntries(sizePosition, startPosition);
}

void EditedDefinitions::WriteMCUEntries(int sizePosition, int startPosition) {
  EntryList& mcu = committed_.MCUList;
  if (mcu.size() < 3) mcu.resize(3);
  mcu[0] = "AVR_TYPE=" + McuTypeInput;
  if (ValidSize(sizePosition)) {
    mcu[1] = std::string("FLASH_SIZE=") + kFlashSizes[static_cast<std::size_t>(sizePosition)];
    flashSizePosition_ = sizePosition;
  }
  if (ValidStart(startPosition)) {
    mcu[2] = std::string("SRAM_START=") + kSramStarts[static_cast<std::size_t>(startPosition)];
    sramStartPosition_ = startPosition;
  }
}

void EditedDefinitions::TypeInputChanged(const std::string& text) {
  McuTypeInput = text;
  WriteMCUEntries(flashSizePosition_, sramStartPosition_);
  MCUPending = true;
}

void EditedDefinitions::SelectFlashSize(int position) {
  if (!ValidSize(position)) return;
  WriteMCUEntries(position, sramStartPosition_);
  MCUPending = true;
}

bool EditedDefinitions::SramStartChangeNeedsQuestion(int newPosition) const {
  return ValidStart(newPosition) && newPosition < sramStartPosition_;
}

void EditedDefinitions::ApplySramStart(int newPosition) {
  if (!ValidStart(newPosition)) return;
  WriteMCUEntries(flashSizePosition_, newPosition);
  StoreIORegs();
  position_[Index(ListKind::IORegs)] = 0;
  MCUPending = true;
  RequestShow(ListKind::IORegs);
}

void EditedDefinitions::KeepSramStart() { WriteMCUEntries(flashSizePosition_, sramStartPosition_); }

void EditedDefinitions::CommitMCU() {
  if (MCUPending) {
    mcuModified_ = true;
    MCUPending = false;
  }
  if (McuTypeInput.empty()) McuTypeInput = kUnknownType;
  WriteMCUEntries(flashSizePosition_, sramStartPosition_);
}

}  // namespace vorlix
