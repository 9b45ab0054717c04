// Feeds any text to the reading of stored progress: as a current save, as a legacy save, and as
// the `data` of a progress record converted by the facade (no drama loaded, so the record is
// read and handed back or dropped). Nothing may throw or crash; a save read must write and read
// back to the same JSON.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend/backend_config.h"
#include "backend/client/backend_service.h"
#include "backend/device_queries.h"
#include "backend/records/saved_records.h"

namespace {

class NoConstants : public backend::IObscuredConstants {
 public:
  std::string BackendRequestAddress() override { return "http://127.0.0.1:9/api"; }
  std::string BackendTokenAddress() override { return "http://127.0.0.1:9/oauth/token"; }
  std::string BackendClientSecret() override { return "secret"; }
};
class NoDevice : public backend::IDeviceQueries {
 public:
  std::string AppVersion() override { return "1"; }
  std::optional<std::string> DeviceName() override { return std::nullopt; }
  std::optional<std::string> CountryCode() override { return std::nullopt; }
};

backend::client::BackendService& Service() {
  static NoConstants constants;
  static NoDevice device;
  static backend::client::BackendService service("fuzz.package", "u", "p", nullptr, constants, device, nullptr);
  return service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  using backend::client::BackendService;
  if (const auto save = BackendService::SaveDataFromJson(text)) {
    const std::string first = BackendService::SaveDataToJson(*save);
    const auto again = BackendService::SaveDataFromJson(first);
    if (!again || BackendService::SaveDataToJson(*again) != first) {
      std::fprintf(stderr, "a save read does not write back the same\n");
      std::abort();
    }
  }
  (void)backend::data::LegacyVarsData::FromJson(text);
  backend::ProgressRecord record;
  record.data = text;
  Service().ConvertSaveData(record, std::string("n"), [](std::optional<storage::SaveData>) {});
  return 0;
}
