#pragma once

// Large buffers (the flash image, its markers, the analysis' tables and
// the definitions it adds) are touched page by page once; on Linux each
// first touch of a small page costs a fault, and on a virtual machine a
// dear one. Where the system lets a program ask for large pages, these
// buffers start on one and ask for them: a few faults in place of
// thousands.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace vorlix {

// Memory for a buffer of `bytes`: from 1 MiB on, pages of its own that
// start on a large page (2 MiB), asked for as large pages as far as it
// fills them (the last one at least half), where the system has them;
// otherwise from the free store. Throws std::bad_alloc.
void* AllocateLarge(std::size_t bytes);
// Gives back what AllocateLarge gave for the same `bytes`.
void FreeLarge(void* data, std::size_t bytes) noexcept;

// A byte buffer from AllocateLarge, given back as it goes.
struct FreeLargeBuffer {
  std::size_t bytes = 0;
  void operator()(std::uint8_t* data) const noexcept { FreeLarge(data, bytes); }
};
using LargeBuffer = std::unique_ptr<std::uint8_t[], FreeLargeBuffer>;

// A buffer of `bytes` (not yet written); null where memory runs out.
LargeBuffer NewLargeBuffer(std::size_t bytes) noexcept;

// An allocator over AllocateLarge, for vectors that may grow to megabytes.
template <typename T>
struct LargePages {
  using value_type = T;
  LargePages() = default;
  template <typename U>
  LargePages(const LargePages<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLarge(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const LargePages<U>&) const noexcept {
    return true;
  }
};

template <typename T>
using LargeVector = std::vector<T, LargePages<T>>;

}  // namespace vorlix
