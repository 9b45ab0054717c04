// The build description reader: any bytes end in a read description, an empty one or "unknown".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/build_info.h"
#include "platform/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::Log::SetSink([](const platform::Log::Entry&) {});
    return true;
  }();
  (void)quiet;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  app::BuildInfo info;
  app::BuildInfo::ReadResult result = app::BuildInfo::Parse(text, info);
  if (result == app::BuildInfo::ReadResult::Read && size > app::BuildInfo::MaxBytes) __builtin_trap();
  app::BuildInfo::Initialize(std::optional<std::string>(std::string(text)));
  return 0;
}
