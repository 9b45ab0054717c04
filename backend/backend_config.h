#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/web_request.h"

namespace backend {

// The backend's protected constants, as the API client's constructor takes them.
class IObscuredConstants {
 public:
  virtual ~IObscuredConstants() = default;
  virtual std::string BackendRequestAddress() = 0;
  virtual std::string BackendTokenAddress() = 0;
  virtual std::string BackendClientSecret() = 0;
};

// Where the client finds its backend, read from a JSON configuration file:
//   {"api_address": "...", "token_address": "...", "client_id": "...", "client_secret": "...",
//    "connect_timeout_seconds": 10, "transfer_timeout_seconds": 30, "ca_path": "...",
//    "metrics_off_packages": ["..."], "ad_network_id": "...", "male_name_package_prefix": "..."}
// Every key is optional; a missing one keeps its default. The defaults reach the loopback
// backend of tools/ on its default port. No value is ever logged.
struct BackendConfig {
  static constexpr const char* FileName = "backend.json";

  std::string apiAddress = "http://127.0.0.1:8787/api";
  std::string tokenAddress = "http://127.0.0.1:8787/oauth/token";
  std::string clientId = "1";
  std::string clientSecret = "narrio-loopback-secret";
  platform::WebRequestSettings web;
  // Packages whose chapters collect no choice metrics.
  std::vector<std::string> metricsOffPackages;
  // None: the facade's defaults (the advert network of bonus offers without a link; the package
  // prefix that always takes the male default player name).
  std::optional<std::string> adNetworkId;
  std::optional<std::string> maleNamePackagePrefix;

  // A missing file gives the defaults. A file that is not a JSON object, or a key of the wrong
  // kind, is logged (by key name only) and that value keeps its default.
  static BackendConfig Load(const std::filesystem::path& file);
  // FileName in the persistent data folder.
  static std::filesystem::path DefaultFile();
};

}  // namespace backend
