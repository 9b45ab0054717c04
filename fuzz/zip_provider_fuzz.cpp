// Opens any bytes as a zip archive and loads every entry it lists. Nothing may crash, hang or
// allocate more than the entry cap allows.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/log.h"
#include "resources/zip_resource_provider.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::Log::SetSink([](const platform::Log::Entry&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* begin = reinterpret_cast<const std::byte*>(data);
  auto provider = std::make_shared<resources::ZipResourceProvider>(resources::Bytes(begin, begin + size));
  for (const std::string& key : provider->Keys()) {
    provider->LoadDataImplementation(key, [](std::optional<resources::Bytes> bytes) {
      if (bytes && static_cast<int64_t>(bytes->size()) > resources::ZipResourceProvider::maxEntryBytes) std::abort();
    });
  }
  provider->ListImplementation("a", [](std::optional<std::vector<std::string>>) {});
  return 0;
}
