/*
 * Keeps a loaded input's flash bytes as segments in file order, answers which address range they
 * cover and whether they hold any, copies them into a flash buffer, and moves the facts beside
 * them out as InputFacts. PagedImage takes writes at any address into 4 KiB pages allocated on
 * first use, each remembering which of its bytes were written. TakeSegments then turns those pages
 * into segments in address order and frees them, so a Write after it starts from an empty image.
 * The error helpers end every message with a period.
 */
#include "input/input_contents.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <cstring>


namespace vorlix {

std::uint32_t InputContents::Start() const {
  std::uint32_t lowest = UINT32_MAX;
  for (const ImageSegment& s : segments) {
    if (!s.bytes.empty()) lowest = std::min(lowest, s.address);
  }
  // UINT32_MAX marks that no non-empty segment was seen, so an image without data gives 0, like
  // End().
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
    // A segment starting at or past `size` is skipped, and a longer one is cut: 10 bytes at 0x3FFA
    // with size 0x4000 copy only 6.
    if (s.address >= size) continue;
    const std::size_t count = std::min<std::size_t>(s.bytes.size(), size - s.address);
    if (count > 0) std::memcpy(flash + s.address, s.bytes.data(), count);
  }
}

void InputContents::Append(std::uint32_t address, const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  // Bytes join the last segment only when they start exactly at its end: after 16 bytes at 0x100,
  // bytes at 0x110 join it, and bytes at 0x120 open a new segment.
  if (segments.empty() || segments.back().address + segments.back().bytes.size() != address) {
    segments.push_back(ImageSegment{address, {}});
  }
  std::vector<std::uint8_t>& to = segments.back().bytes;
  to.insert(to.end(), bytes, bytes + count);
}

// Symbols, device and warnings are moved out, so after this call those members of the contents no
// longer hold the input's values.
InputFacts InputContents::TakeFacts() {
  InputFacts facts;
  facts.entry = entry;
  facts.symbols = std::move(symbols);
  facts.erasedBytesLeftOut = erasedBytesLeftOut;
  facts.badChecksums = badChecksums;
  facts.firstBadChecksumLine = firstBadChecksumLine;
  facts.device = std::move(device);
  facts.vectorTable = vectorTable;
  facts.warnings = std::move(warnings);
  return facts;
}
// `written` tells a written byte from one never written, since `bytes` has no value that means
// "empty".
struct PagedImage::Page {
  std::array<std::uint8_t, kPageBytes> bytes;
  std::bitset<kPageBytes> written;
};

PagedImage::PagedImage() = default;
PagedImage::~PagedImage() = default;
PagedImage::PagedImage(PagedImage&&) noexcept = default;
PagedImage& PagedImage::operator=(PagedImage&&) noexcept = default;

PagedImage::Page& PagedImage::PageAt(std::uint32_t number) {
  // Consecutive writes to one page skip the map lookup. The Page lives on the heap, so `last_`
  // stays valid while the map gains other pages.
  if (last_ != nullptr && lastNumber_ == number) return *last_;
  std::unique_ptr<Page>& page = pages_[number];
  if (!page) page = std::make_unique<Page>();
  last_ = page.get();
  lastNumber_ = number;
  return *page;
}

void PagedImage::Write(std::uint32_t address, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    Page& page = PageAt(address / kPageBytes);
    const std::uint32_t at = address % kPageBytes;
    // A write is split at page ends: 10 bytes at 0x0FFC put 4 into page 0 and 6 into page 1 at
    // offset 0.
    const std::size_t here = std::min<std::size_t>(count, kPageBytes - at);
    std::memcpy(page.bytes.data() + at, bytes, here);
    for (std::size_t i = 0; i < here; ++i) page.written.set(at + i);
    address += static_cast<std::uint32_t>(here);
    bytes += here;
    count -= here;
  }
}

bool PagedImage::Empty() const { return pages_.empty(); }

std::vector<ImageSegment> PagedImage::TakeSegments() {
  // First the bounds of each segment, so that each is allocated once at
  // its size; then the bytes, page by page, each page freed once copied.
  struct Bounds {
    std::uint64_t first, end;
  };
  std::vector<Bounds> bounds;
  for (const auto& [number, page] : pages_) {
    // The address is computed in 64 bits, so base + i cannot wrap.
    const std::uint64_t base = std::uint64_t{number} * kPageBytes;
    for (std::uint32_t i = 0; i < kPageBytes; ++i) {
      if (!page->written[i]) continue;
      const std::uint64_t address = base + i;
      // The map yields pages in ascending order, so addresses come ascending, and `end` is one
      // past the last written byte. Bytes at 0x100 and 0x140 share a segment (0x140 - 0x101 = 63),
      // while bytes at 0x100 and 0x141 do not.
      if (!bounds.empty() && address - bounds.back().end < kJoinedGap) {
        bounds.back().end = address + 1;
      } else {
        bounds.push_back({address, address + 1});
      }
    }
  }
  std::vector<ImageSegment> segments(bounds.size());
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    segments[i].address = static_cast<std::uint32_t>(bounds[i].first);
    segments[i].bytes.assign(bounds[i].end - bounds[i].first, 0xFF);
  }
  std::size_t segment = 0;
  for (auto it = pages_.begin(); it != pages_.end(); it = pages_.erase(it)) {
    const Page& page = *it->second;
    const std::uint64_t base = std::uint64_t{it->first} * kPageBytes;
    for (std::uint32_t i = 0; i < kPageBytes; ++i) {
      if (!page.written[i]) continue;
      const std::uint64_t address = base + i;
      while (address >= bounds[segment].end) ++segment;
      segments[segment].bytes[address - bounds[segment].first] = page.bytes[i];
    }
  }
  // `last_` pointed into a page just freed, and PageAt would hand it back on a later Write.
  last_ = nullptr;
  return segments;
}

namespace {

std::string Reason(std::string_view text) {
  std::string reason = ": ";
  reason += text;
  // "bad record" becomes ": bad record.", and text that already ends in a period gets no second
  // one.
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
