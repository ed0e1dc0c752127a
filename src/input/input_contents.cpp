#include "input/input_contents.h"

#include <algorithm>
#include <cstdio>
#include <cstring>


namespace vorlix {

std::uint32_t InputContents::Start() const {
  std::uint32_t lowest = UINT32_MAX;
  for (const ImageSegment& s : segments) {
    if (!s.bytes.empty()) lowest = std::min(lowest, s.address);
  }
  return lowest == UINT32_MAX ? 0 : lowest;
}

std::uint32_t InputContents::End() const {
  std::uint32_t end = 0;
  for (const ImageSegment& s : segments) {
    if (!s.bytes.empty()) end = std::max(end, s.address + static_cast<std::uint32_t>(s.bytes.size()));
  }
  return end;
}

bool InputContents::Empty() const {
  return std::all_of(segments.begin(), segments.end(), [](const ImageSegment& s) { return s.bytes.empty(); });
}

void InputContents::CopyInto(std::uint8_t* flash, std::uint32_t size) const {
  for (const ImageSegment& s : segments) {
    if (s.address >= size) continue;
    const std::size_t count = std::min<std::size_t>(s.bytes.size(), size - s.address);
    if (count > 0) std::memcpy(flash + s.address, s.bytes.data(), count);
  }
}

void InputContents::Append(std::uint32_t address, const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  if (segments.empty() || segments.back().address + segments.back().bytes.size() != address) {
    segments.push_back(ImageSegment{address, {}});
  }
  std::vector<std::uint8_t>& to = segments.back().bytes;
  to.insert(to.end(), bytes, bytes + count);
}

InputFacts InputContents::TakeFacts() {
  InputFacts facts;
  facts.entry = entry;
  facts.symbols = std::move(symbols);
  facts.erasedBytesLeftOut = erasedBytesLeftOut;
  facts.badChecksums = badChecksums;
  facts.firstBadChecksumLine = firstBadChecksumLine;
  facts.device = std::move(device);
  facts.warnings = std::move(warnings);
  return facts;
}

namespace {

std::string Reason(std::string_view text) {
  std::string reason = ": ";
  reason += text;
  if (reason.back() != '.') reason += '.';
  return reason;
}

}  // namespace

Error MakeInputError(const std::string& path, std::string_view text) { return Error::BadInput(path, Reason(text)); }

Error BeyondFlashError(const std::string& path, std::uint64_t address) {
  char text[96];
  std::snprintf(text, sizeof text, "data at 0x%04llX lies beyond the largest AVR flash (%lld MiB)",
                static_cast<unsigned long long>(address), static_cast<long long>(kLargestFlashBytes >> 20));
  return Error::OutOfBounds(path, Reason(text));
}

}  // namespace vorlix
