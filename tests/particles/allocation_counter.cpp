// The global operator new in all its forms, replaced so that tests can count what a piece of
// code allocates.
#include "tests/particles/allocation_counter.h"

#include <atomic>
#include <cstddef>
#include <new>

#include "platform/malloc_for_new.h"

namespace {
std::atomic<uint64_t> g_allocations{0};

void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return MallocForNew(size, alignment);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  if (void* p = AllocateOrNull(size, alignment)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace testing_support {
uint64_t AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace testing_support

#include "platform/every_new_form.h"
