#pragma once

// Large buffers (the flash image, its markers, a listing formed in memory)
// are touched page by page once; on Linux each first touch of a small page
// costs a fault. Where the system lets a program ask for large pages, these
// buffers take them: a few faults in place of thousands.

#include <cstddef>

namespace vorlix {

// Asks for large pages for the part of [data, data + bytes) that whole
// large pages cover. Call it before the buffer is first written. Changes
// nothing the program reads; does nothing where large pages are unknown.
void PreferLargePages(void* data, std::size_t bytes) noexcept;

}  // namespace vorlix
