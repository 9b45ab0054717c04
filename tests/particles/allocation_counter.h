#pragma once

#include <cstdint>

namespace testing_support {

// Calls of the global operator new since the process started (this binary replaces it).
uint64_t AllocationCount();

}  // namespace testing_support
