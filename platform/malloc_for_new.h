// The block a global `new` gets from malloc: `size` bytes (one for none), aligned to `alignment`
// when that is more than malloc's own (0: the default); null when there is none.
#pragma once

#include <cstddef>
#include <cstdlib>

inline void* MallocForNew(std::size_t size, std::size_t alignment) noexcept {
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
