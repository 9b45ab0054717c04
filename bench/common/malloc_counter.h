#pragma once

// Counts the calls of malloc, calloc, realloc and operator new in the whole process (the graphics
// driver's threads too) for the benchmark binaries that link malloc_counter.cpp. Sanitized builds
// keep the sanitizer's allocator and count nothing.

#include <cstdint>

namespace bench {

// False where nothing is counted.
bool AllocationsCounted();
uint64_t AllocationCalls();

}  // namespace bench
