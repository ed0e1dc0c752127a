#pragma once

// Large buffers (the flash image, its markers, a listing formed in memory)
// are touched page by page once; on Linux each first touch of a small page
// costs a fault. Where the system lets a program ask for large pages, these
// buffers take them: a few faults in place of thousands.

#include <cstddef>
#include <vector>

namespace vorlix {

// Asks for large pages for the part of [data, data + bytes) that whole
// large pages cover. Call it before the buffer is first written. Changes
// nothing the program reads; does nothing where large pages are unknown.
void PreferLargePages(void* data, std::size_t bytes) noexcept;

// Room for `count` elements in an empty vector, with large pages asked for
// before the elements are first written.
template <typename T>
void ReserveLarge(std::vector<T>& v, std::size_t count) {
  v.reserve(count);
  PreferLargePages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace vorlix
