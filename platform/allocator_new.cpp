// `new` and `delete` in all their forms over malloc and free, for programs linked with an allocator
// that replaces malloc (mimalloc). Its own `new` aborts when memory runs out, as the library looks
// up no new-handler; these follow the standard: call the new-handler while there is one, then raise
// std::bad_alloc, so that the program's error path runs.
#include <cstddef>
#include <new>

#include "platform/malloc_for_new.h"

namespace {

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  for (;;) {
    if (void* p = MallocForNew(size, alignment)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  try {
    return AllocateOrThrow(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

#include "platform/every_new_form.h"
