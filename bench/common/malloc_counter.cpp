// The allocation entry points of a benchmark binary, replaced so that a frame's allocations can be
// counted, the driver's included (it allocates with malloc). Each forwards to the allocator the
// binary would use anyway, mimalloc or glibc's, so that every block is freed by the allocator that
// made it: free and aligned_alloc stay the allocator's own.
#include "bench/common/malloc_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/malloc_for_new.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NARRIO_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define NARRIO_COUNT_MALLOC 0
#endif
#endif
#ifndef NARRIO_COUNT_MALLOC
#define NARRIO_COUNT_MALLOC 1
#endif

namespace {
std::atomic<uint64_t> g_calls{0};
}

namespace bench {
bool AllocationsCounted() { return NARRIO_COUNT_MALLOC != 0; }
uint64_t AllocationCalls() { return g_calls.load(std::memory_order_relaxed); }
}  // namespace bench

#if NARRIO_COUNT_MALLOC

#ifdef NARRIO_WITH_MIMALLOC
#include <mimalloc.h>
#define NARRIO_MALLOC mi_malloc
#define NARRIO_CALLOC mi_calloc
#define NARRIO_REALLOC mi_realloc
#else
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}
#define NARRIO_MALLOC __libc_malloc
#define NARRIO_CALLOC __libc_calloc
#define NARRIO_REALLOC __libc_realloc
#endif

extern "C" {
void* malloc(size_t size) {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  return NARRIO_MALLOC(size);
}
void* calloc(size_t count, size_t size) {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  return NARRIO_CALLOC(count, size);
}
void* realloc(void* block, size_t size) {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  return NARRIO_REALLOC(block, size);
}
}

// mimalloc replaces operator new with its own entry points, which would bypass the count: every
// form goes through malloc here (the aligned ones through aligned_alloc, the allocator's own).
namespace {
void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept { return MallocForNew(size, alignment); }
void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  if (void* p = MallocForNew(size, alignment)) return p;
  throw std::bad_alloc();
}
}  // namespace

#include "platform/every_new_form.h"

#endif
