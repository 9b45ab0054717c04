#pragma once

#include <cstdint>

namespace platform::gles3 {

// The name of a GL object together with the context it was made in. A name from a context that
// has since gone is stale: it must neither be used nor deleted. One context exists at a time.
struct GpuName {
  uint32_t name = 0;
  uint32_t generation = 0;
};

// True while a GL context is current on this (the main) thread.
bool ContextCurrent();
// Changes whenever a context is made; 0 while none has been.
uint32_t ContextGeneration();
inline bool IsLive(const GpuName& gpu) { return gpu.name != 0 && gpu.generation == ContextGeneration() && ContextCurrent(); }

}  // namespace platform::gles3
