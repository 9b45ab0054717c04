#include "services/obscured_constants.h"

#include <nlohmann/json.hpp>

#include "platform/file_io.h"
#include "platform/log.h"
#include "platform/unicode.h"

namespace services {
namespace {

using Json = nlohmann::json;
constexpr const char* Tag = "services";

void ReadText(const Json& object, const char* key, std::string& out, const std::string& file) {
  const auto it = object.find(key);
  if (it == object.end()) return;
  if (it->is_string()) {
    out = it->get<std::string>();
  } else {
    platform::Log::Error(Tag, "Service settings " + file + ": " + key + " is not a text; it stays empty");
  }
}

}  // namespace

ObscuredConstants::KitSettings ObscuredConstants::KitSettings::Load(const std::filesystem::path& file) {
  KitSettings settings;
  const auto bytes = platform::ReadFile(file);
  if (!bytes) return settings;
  const std::string name = file.string();
  const auto* text = reinterpret_cast<const char*>(bytes->data());
  // No exceptions from the parser: its messages would quote the file, which holds keys.
  const Json object = Json::parse(text, text + bytes->size(), nullptr, false);
  if (object.is_discarded() || !object.is_object()) {
    platform::Log::Error(Tag, "Service settings " + name +
                                  " is not a JSON object; every kit stays off (interstitial_switch, "
                                  "interstitial_unit_id, segmented_interstitial_unit_id, offer_wall_switch, "
                                  "rewarded_video_game_id, social_kit_switch, attribution_dev_key, "
                                  "store_receipt_key, games_service_switch, test_store_key)");
    return settings;
  }
  ReadText(object, "interstitial_switch", settings.interstitialSwitch, name);
  ReadText(object, "interstitial_unit_id", settings.interstitialUnitId, name);
  ReadText(object, "segmented_interstitial_unit_id", settings.segmentedInterstitialUnitId, name);
  ReadText(object, "offer_wall_switch", settings.offerWallSwitch, name);
  ReadText(object, "rewarded_video_game_id", settings.rewardedVideoGameId, name);
  ReadText(object, "social_kit_switch", settings.socialKitSwitch, name);
  ReadText(object, "attribution_dev_key", settings.attributionDevKey, name);
  ReadText(object, "store_receipt_key", settings.storeReceiptKey, name);
  ReadText(object, "games_service_switch", settings.gamesServiceSwitch, name);
  ReadText(object, "test_store_key", settings.testStoreKey, name);
  return settings;
}

ObscuredConstants ObscuredConstants::Load(const std::filesystem::path& dataFolder) {
  return ObscuredConstants(backend::BackendConfig::Load(dataFolder / backend::BackendConfig::FileName),
                           KitSettings::Load(dataFolder / FileName));
}

std::optional<std::string> ObscuredConstants::Decode(std::optional<std::span<const std::byte>> scrambled,
                                                     std::span<const std::byte> key) {
  if (!scrambled || key.empty()) return std::nullopt;
  std::string bytes(scrambled->size(), '\0');
  for (size_t i = 0; i < scrambled->size(); ++i) {
    bytes[i] = static_cast<char>((*scrambled)[i] ^ key[i % key.size()]);
  }
  // A round trip through UTF-16 turns malformed bytes into replacement characters.
  return platform::Utf16ToUtf8(platform::Utf8ToUtf16(bytes));
}

}  // namespace services
