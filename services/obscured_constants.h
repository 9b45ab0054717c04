#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "backend/backend_config.h"

namespace services {

// The configuration texts of the kits and the backend client. They are settings, never built in:
// the backend's three stay in backend.json (with its other settings), the kits' nine are optional
// keys of services.json in the data folder:
//   {"interstitial_switch": "", "interstitial_unit_id": "", "segmented_interstitial_unit_id": "",
//    "offer_wall_switch": "", "rewarded_video_game_id": "", "social_kit_switch": "",
//    "attribution_dev_key": "", "store_receipt_key": "", "games_service_switch": "", "test_store_key": ""}
// Each defaults to the empty text, which switches its kit off. No value is ever logged.
class ObscuredConstants : public backend::IObscuredConstants {
 public:
  static constexpr const char* FileName = "services.json";

  struct KitSettings {
    std::string interstitialSwitch;
    std::string interstitialUnitId;
    std::string segmentedInterstitialUnitId;
    std::string offerWallSwitch;
    std::string rewardedVideoGameId;
    std::string socialKitSwitch;
    std::string attributionDevKey;
    std::string storeReceiptKey;
    std::string gamesServiceSwitch;
    // The desktop test store's signing key; empty: no store.
    std::string testStoreKey;

    // A missing file gives the defaults; a malformed one, or a key of the wrong kind, is logged
    // by file and key name and keeps the defaults.
    static KitSettings Load(const std::filesystem::path& file);
  };

  ObscuredConstants() = default;
  ObscuredConstants(backend::BackendConfig backend, KitSettings kits)
      : _backend(std::move(backend)), _kits(std::move(kits)) {}
  // backend.json and services.json of the data folder.
  static ObscuredConstants Load(const std::filesystem::path& dataFolder);

  std::string BackendRequestAddress() override { return _backend.apiAddress; }
  std::string BackendTokenAddress() override { return _backend.tokenAddress; }
  std::string BackendClientSecret() override { return _backend.clientSecret; }
  const std::string& InterstitialSwitch() const { return _kits.interstitialSwitch; }
  const std::string& InterstitialUnitId() const { return _kits.interstitialUnitId; }
  const std::string& SegmentedInterstitialUnitId() const { return _kits.segmentedInterstitialUnitId; }
  const std::string& OfferWallSwitch() const { return _kits.offerWallSwitch; }
  const std::string& RewardedVideoGameId() const { return _kits.rewardedVideoGameId; }
  const std::string& SocialKitSwitch() const { return _kits.socialKitSwitch; }
  const std::string& AttributionDevKey() const { return _kits.attributionDevKey; }
  const std::string& StoreReceiptKey() const { return _kits.storeReceiptKey; }
  const std::string& GamesServiceSwitch() const { return _kits.gamesServiceSwitch; }
  const std::string& TestStoreKey() const { return _kits.testStoreKey; }

  // The client id, time-outs and CA bundle that come with the backend's addresses.
  const backend::BackendConfig& Backend() const { return _backend; }
  KitSettings& Kits() { return _kits; }

  // Unscrambles a value kept as bytes combined by exclusive or with a key repeated from its start;
  // none for no bytes or an empty key. Bytes that are not UTF-8 come out as U+FFFD.
  static std::optional<std::string> Decode(std::optional<std::span<const std::byte>> scrambled,
                                           std::span<const std::byte> key);

 private:
  backend::BackendConfig _backend;
  KitSettings _kits;
};

}  // namespace services
