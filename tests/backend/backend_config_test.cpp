#include "backend/backend_config.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/common/log_capture.h"
#include "tests/common/temp_dir.h"

namespace {

using backend::BackendConfig;

void Write(const std::filesystem::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

TEST(BackendConfig, MissingFileKeepsTheDefaultsAndAFileOverridesThem) {
  testing_support::TempDir dir;
  const BackendConfig defaults = BackendConfig::Load(dir / "none.json");
  EXPECT_EQ(defaults.apiAddress, "http://127.0.0.1:8787/api");
  EXPECT_EQ(defaults.tokenAddress, "http://127.0.0.1:8787/oauth/token");
  EXPECT_EQ(defaults.clientId, "1");
  EXPECT_EQ(defaults.clientSecret, "narrio-loopback-secret");

  Write(dir / "backend.json", R"({"api_address":"https://api.example/v1","client_secret":"s3","unknown":1,
                                  "transfer_timeout_seconds":2.5,"ca_path":"/etc/ca.pem"})");
  const BackendConfig config = BackendConfig::Load(dir / "backend.json");
  EXPECT_EQ(config.apiAddress, "https://api.example/v1");
  EXPECT_EQ(config.tokenAddress, defaults.tokenAddress);
  EXPECT_EQ(config.clientSecret, "s3");
  EXPECT_EQ(config.web.transferTimeoutSeconds, 2.5);
  EXPECT_EQ(config.web.connectTimeoutSeconds, defaults.web.connectTimeoutSeconds);
  EXPECT_EQ(config.web.caPath, "/etc/ca.pem");
  EXPECT_TRUE(config.metricsOffPackages.empty());
  EXPECT_FALSE(config.adNetworkId);

  Write(dir / "facade.json", R"({"metrics_off_packages":["com.a","com.b"],"ad_network_id":"net",
                                  "male_name_package_prefix":7})");
  const BackendConfig facade = BackendConfig::Load(dir / "facade.json");
  EXPECT_EQ(facade.metricsOffPackages, (std::vector<std::string>{"com.a", "com.b"}));
  EXPECT_EQ(facade.adNetworkId, "net");
  EXPECT_FALSE(facade.maleNamePackagePrefix);  // not a text: the default stays
}

TEST(BackendConfig, BadFilesAreLoggedWithoutTheirValues) {
  testing_support::TempDir dir;
  testing_support::LogCapture log;
  Write(dir / "torn.json", R"({"client_secret":"hidden-1","api_address":)");
  EXPECT_EQ(BackendConfig::Load(dir / "torn.json").clientSecret, "narrio-loopback-secret");
  Write(dir / "kinds.json", R"({"client_secret":7,"client_id":"hidden-2","connect_timeout_seconds":-1})");
  const BackendConfig kinds = BackendConfig::Load(dir / "kinds.json");
  EXPECT_EQ(kinds.clientSecret, "narrio-loopback-secret");
  EXPECT_EQ(kinds.clientId, "hidden-2");
  EXPECT_EQ(kinds.web.connectTimeoutSeconds, 10.0);
  EXPECT_TRUE(log.Contains("is not a JSON object"));
  EXPECT_TRUE(log.Contains("client_secret is not a text"));
  EXPECT_TRUE(log.Contains("connect_timeout_seconds is not a number of seconds"));
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find("hidden"), std::string::npos) << line.text;
}

}  // namespace
