#include "common/large_memory.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

// Under the address sanitizer every buffer comes from the free store, where
// the sanitizer watches its bounds.
#if defined(__SANITIZE_ADDRESS__)
#define VORLIX_OWN_MAPPINGS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLIX_OWN_MAPPINGS 0
#endif
#endif
#if !defined(VORLIX_OWN_MAPPINGS)
#if defined(__linux__) && defined(MADV_HUGEPAGE)
#define VORLIX_OWN_MAPPINGS 1
#else
#define VORLIX_OWN_MAPPINGS 0
#endif
#endif

namespace vorlix {

#if VORLIX_OWN_MAPPINGS

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

// The part of a buffer that large pages cover: its whole large pages, and
// the last, partly used one where it uses half of it or more (a buffer a
// few bytes past a round size does not fill a large page for them).
std::size_t LargePart(std::size_t bytes) {
  const std::size_t whole = bytes & ~(kLargePage - 1);
  return bytes - whole >= kLargePage / 2 ? whole + kLargePage : whole;
}

// What a buffer maps: its large pages, or its small ones where it goes on
// past them.
std::size_t MappedLength(std::size_t bytes) {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return std::max(LargePart(bytes), (bytes + page - 1) / page * page);
}

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  // Below half a large page, the free store does as well.
  if (bytes < kLargePage / 2) return ::operator new(bytes);
  if (bytes > static_cast<std::size_t>(-1) - 2 * kLargePage) throw std::bad_alloc();
  const std::size_t length = MappedLength(bytes);
  // A large page more than needed, and the ends outside the buffer given
  // back: the buffer starts on a large page.
  void* mapped = ::mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (begin + kLargePage - 1) & ~(kLargePage - 1);
  if (aligned > begin) ::munmap(mapped, aligned - begin);
  const std::uintptr_t tail = begin + length + kLargePage - (aligned + length);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
  ::madvise(reinterpret_cast<void*>(aligned), LargePart(bytes), MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* data, std::size_t bytes) noexcept {
  if (data == nullptr) return;
  if (bytes < kLargePage / 2) {
    ::operator delete(data);
    return;
  }
  ::munmap(data, MappedLength(bytes));
}

#else

void* AllocateLarge(std::size_t bytes) { return ::operator new(bytes); }

void FreeLarge(void* data, std::size_t) noexcept { ::operator delete(data); }

#endif

LargeBuffer NewLargeBuffer(std::size_t bytes) noexcept {
  try {
    return LargeBuffer(static_cast<std::uint8_t*>(AllocateLarge(bytes)), FreeLargeBuffer{bytes});
  } catch (const std::bad_alloc&) {
    return LargeBuffer(nullptr, FreeLargeBuffer{bytes});
  }
}

}  // namespace vorlix
