/*
 * Checks how the constants are loaded from services.json and backend.json, how a scrambled value
 * is decoded, and how DeviceBridge shields its callers from platform failures. Each Load reads the
 * folder anew, so the tests write the files first and then compare the getters. Captured log lines
 * show that problems are reported by key while the values stay out.
 */
#include "services/obscured_constants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

#include "services/device_bridge.h"
#include "tests/common/log_capture.h"
#include "tests/common/temp_dir.h"

namespace {

using services::ObscuredConstants;

// The stream is a temporary that is flushed and closed at the end of the statement, so a Load on
// the next line sees the whole text. Binary mode keeps the bytes as given.
void Write(const std::filesystem::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// Copies the text into storage of its own, which the spans passed to Decode can point into.
std::vector<std::byte> Bytes(std::string_view text) {
  auto view = std::as_bytes(std::span(text.data(), text.size()));
  return {view.begin(), view.end()};
}

TEST(ObscuredConstants, KitsAreOffByDefaultAndTheFilesSetThem) {
  testing_support::TempDir dir;
  // An empty folder is a valid start: the switches are empty, which means off, and the backend
  // address falls back to the local one.
  ObscuredConstants defaults = ObscuredConstants::Load(dir.Path());
  EXPECT_TRUE(defaults.InterstitialSwitch().empty());
  EXPECT_TRUE(defaults.GamesServiceSwitch().empty());
  EXPECT_TRUE(defaults.StoreReceiptKey().empty());
  EXPECT_EQ(defaults.BackendRequestAddress(), "http://127.0.0.1:8787/api");

  Write(dir / "services.json", R"({"interstitial_switch":"1","interstitial_unit_id":"u-1",
    "segmented_interstitial_unit_id":"u-2","offer_wall_switch":"on","rewarded_video_game_id":"g-3",
    "social_kit_switch":"s","attribution_dev_key":"k-4","store_receipt_key":"r-5","games_service_switch":"y"})");
  Write(dir / "backend.json", R"({"api_address":"https://api.example/v1","token_address":"https://t.example",
    "client_secret":"s-6"})");
  ObscuredConstants set = ObscuredConstants::Load(dir.Path());
  // Each key was given a different value, so two getters reading each other's key would show up.
  EXPECT_EQ(set.InterstitialSwitch(), "1");
  EXPECT_EQ(set.InterstitialUnitId(), "u-1");
  EXPECT_EQ(set.SegmentedInterstitialUnitId(), "u-2");
  EXPECT_EQ(set.OfferWallSwitch(), "on");
  EXPECT_EQ(set.RewardedVideoGameId(), "g-3");
  EXPECT_EQ(set.SocialKitSwitch(), "s");
  EXPECT_EQ(set.AttributionDevKey(), "k-4");
  EXPECT_EQ(set.StoreReceiptKey(), "r-5");
  EXPECT_EQ(set.GamesServiceSwitch(), "y");
  EXPECT_EQ(set.BackendRequestAddress(), "https://api.example/v1");
  EXPECT_EQ(set.BackendTokenAddress(), "https://t.example");
  EXPECT_EQ(set.BackendClientSecret(), "s-6");
}

TEST(ObscuredConstants, AMalformedFileKeepsTheDefaultsAndNamesKeysNotValues) {
  testing_support::TempDir dir;
  testing_support::LogCapture log;
  Write(dir / "services.json", R"({"attribution_dev_key":"hidden-1", "store_receipt_key": )");
  // The text breaks off after the last colon. The first pair is complete, but it is not taken from
  // a file that fails to parse.
  EXPECT_TRUE(ObscuredConstants::Load(dir.Path()).AttributionDevKey().empty());
  EXPECT_TRUE(log.Contains("is not a JSON object"));
  EXPECT_TRUE(log.Contains("attribution_dev_key"));
  Write(dir / "services.json", R"({"attribution_dev_key":7,"store_receipt_key":"hidden-2"})");
  // A value of the wrong kind costs only its own key: the number 7 is skipped and the text after
  // it is still read.
  const ObscuredConstants kinds = ObscuredConstants::Load(dir.Path());
  EXPECT_TRUE(kinds.AttributionDevKey().empty());
  EXPECT_EQ(kinds.StoreReceiptKey(), "hidden-2");
  EXPECT_TRUE(log.Contains("attribution_dev_key is not a text"));
  // Both values begin with "hidden", so one search covers the broken file and the wrongly typed
  // one.
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find("hidden"), std::string::npos) << line.text;
}

TEST(ObscuredConstants, DecodeRepeatsTheKeyAndGivesNoneForNothing) {
  const std::vector<std::byte> key = Bytes("\x01\x02\x03");
  std::vector<std::byte> scrambled = Bytes("abcdefg");
  // XOR undoes itself, so scrambling and decoding are the same step. Seven characters over a key
  // of three use key bytes 0, 1, 2, 0, 1, 2, 0.
  for (size_t i = 0; i < scrambled.size(); ++i) scrambled[i] ^= key[i % key.size()];
  EXPECT_EQ(ObscuredConstants::Decode(std::span<const std::byte>(scrambled), key), "abcdefg");
  EXPECT_EQ(ObscuredConstants::Decode(std::span<const std::byte>(), key), "") << "empty switches a kit off";
  EXPECT_EQ(ObscuredConstants::Decode(std::nullopt, key), std::nullopt);
  // An empty key gives none instead of a remainder by zero.
  EXPECT_EQ(ObscuredConstants::Decode(std::span<const std::byte>(scrambled), {}), std::nullopt);
  // Decoding with the first key byte gives 0xFF, which cannot occur in UTF-8, so the replacement
  // character U+FFFD comes out, EF BF BD in bytes.
  const std::vector<std::byte> broken = {std::byte{0xFF ^ 0x01}};
  EXPECT_EQ(ObscuredConstants::Decode(std::span<const std::byte>(broken), key), "\xEF\xBF\xBD");
}

// Two queries throw and one has no answer, to tell a failure from a plain absence.
class ThrowingQueries : public backend::IDeviceQueries {
 public:
  std::string AppVersion() override { throw std::runtime_error("no package manager"); }
  std::optional<std::string> DeviceName() override { throw std::runtime_error("class not found"); }
  std::optional<std::string> CountryCode() override { return std::nullopt; }
};

TEST(DeviceBridge, PlatformFailuresAreLoggedAndGiveNone) {
  testing_support::LogCapture log;
  services::DeviceBridge bridge(std::make_unique<ThrowingQueries>());
  // The version is a plain string without a none, so a failure turns into an empty text.
  EXPECT_EQ(bridge.AppVersion(), "");
  EXPECT_EQ(bridge.DeviceName(), std::nullopt);
  EXPECT_EQ(bridge.CountryCode(), std::nullopt) << "none stays none, not an empty text";
  EXPECT_TRUE(log.Contains("Device name: the platform failed: class not found"));

  services::DeviceBridge host;
  EXPECT_FALSE(host.AppVersion().empty());
  const auto name = host.DeviceName();
  ASSERT_TRUE(name);
  // Zero-filled and passed one byte short, so the name stays terminated even if it is cut.
  char hostName[256] = {};
  ASSERT_EQ(::gethostname(hostName, sizeof(hostName) - 1), 0);
  EXPECT_EQ(name->find(hostName), std::string::npos) << "never the host name";
  // The territory is what follows the underscore, up to a dot or an at sign. "C.UTF-8" has none,
  // and the lower-case "br" is not accepted.
  EXPECT_EQ(services::HostDeviceQueries::TerritoryOf("en_US.UTF-8"), "US");
  EXPECT_EQ(services::HostDeviceQueries::TerritoryOf("de_DE@euro"), "DE");
  EXPECT_EQ(services::HostDeviceQueries::TerritoryOf("C.UTF-8"), std::nullopt);
  EXPECT_EQ(services::HostDeviceQueries::TerritoryOf("pt_br"), std::nullopt);

  // The login requires a country: a locale without a territory still gives one.
  const char* saved = std::getenv("LC_ALL");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  // The same bridge answers differently after each change, so the locale is read at the call and
  // not kept. ZZ stands in when there is no territory.
  for (const auto& [locale, country] : std::vector<std::pair<const char*, const char*>>{
           {"de_AT.UTF-8", "AT"}, {"C.UTF-8", "ZZ"}, {"POSIX", "ZZ"}}) {
    ::setenv("LC_ALL", locale, 1);
    EXPECT_EQ(host.CountryCode(), country) << locale;
  }
  // The environment belongs to the whole process, so later tests would inherit the last locale. A
  // variable that was not set is removed again, not left empty.
  if (restore) {
    ::setenv("LC_ALL", restore->c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
}

}  // namespace
