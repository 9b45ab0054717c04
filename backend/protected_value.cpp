#include "backend/protected_value.h"

#include <random>

#include "platform/log.h"

namespace backend::detail {

uint64_t NewProtectionMask() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  uint64_t mask = 0;
  while (mask == 0) mask = generator();
  return mask;
}

// FNV-1a over the bytes, keyed by the mask.
uint64_t CheckWord(const void* bytes, size_t size, uint64_t mask) {
  uint64_t hash = 14695981039346656037ull ^ mask;
  const auto* data = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 1099511628211ull;
  }
  return hash ^ (mask >> 7);
}

void ReportTamperedValue() { platform::Log::Error("backend", "A protected value failed its check"); }

}  // namespace backend::detail
