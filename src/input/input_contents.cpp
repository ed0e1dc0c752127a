#include "input/input_contents.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/text_file.h"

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

InputError MakeInputError(const std::string& path, std::string_view text) {
  std::string message = "\"";
  message += FileNamePart(path);
  message += "\": ";
  message += text;
  if (message.back() != '.') message += '.';
  return InputError{std::move(message)};
}

InputError BeyondFlashError(const std::string& path, std::uint64_t address) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(address));
  return MakeInputError(path, std::string("data at ") + hex + " lies beyond the largest AVR flash (8 MiB)");
}

}  // namespace vorlix
