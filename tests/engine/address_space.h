#pragma once

// For tests that run out of memory on purpose: whether the address
// sanitizer is on (it reserves the address space, so a limit on it cannot
// work) and how much address space the process uses now.

#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace vorlix::testing_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

inline std::int64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t pages = 0;
  statm >> pages;
  return pages * ::sysconf(_SC_PAGESIZE);
}

}  // namespace vorlix::testing_support
