// Feeds any bytes to the deep-link reader as a link. It must never throw or crash, and a referrer it
// accepts must be fit for a request header: at most 1024 bytes, no control characters.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "services/analytics_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view link(reinterpret_cast<const char*>(data), size);
  const services::DeepLink parsed = services::AnalyticsService::ReadDeepLink(link);
  if (parsed.valid && parsed.setsReferrer && !parsed.refused && parsed.referrer) {
    if (parsed.referrer->size() > services::AnalyticsService::MaxReferrerBytes) std::abort();
    for (char c : *parsed.referrer) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        std::fprintf(stderr, "a control character passed into the referrer\n");
        std::abort();
      }
    }
  }
  return 0;
}
