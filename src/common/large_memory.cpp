#include "common/large_memory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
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
// From here on a buffer gets a mapping of its own: one large page costs
// less to fill than 64 small ones.
constexpr std::size_t kOwnMapping = std::size_t{256} << 10;

std::size_t MappedLength(std::size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kOwnMapping) return ::operator new(bytes);
  if (bytes > static_cast<std::size_t>(-1) - 2 * kLargePage) throw std::bad_alloc();
  const std::size_t length = MappedLength(bytes);
  // A large page more than needed, and the ends that do not fall on large
  // pages given back: the buffer starts on one.
  void* mapped = ::mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (begin + kLargePage - 1) & ~(kLargePage - 1);
  if (aligned > begin) ::munmap(mapped, aligned - begin);
  const std::uintptr_t tail = begin + length + kLargePage - (aligned + length);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* data, std::size_t bytes) noexcept {
  if (data == nullptr) return;
  if (bytes < kOwnMapping) {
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
