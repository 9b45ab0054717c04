#include "backend/backend_config.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/application.h"
#include "platform/file_io.h"
#include "platform/log.h"

namespace backend {
namespace {

using Json = nlohmann::json;
constexpr const char* Tag = "backend";

void ReadText(const Json& object, const char* key, std::string& out, const std::string& file) {
  const auto it = object.find(key);
  if (it == object.end()) return;
  if (it->is_string()) {
    out = it->get<std::string>();
  } else {
    platform::Log::Error(Tag, "Backend configuration " + file + ": " + key + " is not a text; the default stays");
  }
}

void ReadOptionalText(const Json& object, const char* key, std::optional<std::string>& out, const std::string& file) {
  if (!object.contains(key)) return;
  std::string value;
  ReadText(object, key, value, file);
  if (object[key].is_string()) out = std::move(value);
}

void ReadSeconds(const Json& object, const char* key, double& out, const std::string& file) {
  const auto it = object.find(key);
  if (it == object.end()) return;
  if (it->is_number() && it->get<double>() >= 0.0) {
    out = it->get<double>();
  } else {
    platform::Log::Error(Tag, "Backend configuration " + file + ": " + key +
                                  " is not a number of seconds; the default stays");
  }
}

}  // namespace

std::filesystem::path BackendConfig::DefaultFile() { return platform::Application::PersistentDataPath() / FileName; }

BackendConfig BackendConfig::Load(const std::filesystem::path& file) {
  BackendConfig config;
  const auto bytes = platform::ReadFile(file);
  if (!bytes) return config;
  const std::string name = file.string();
  const auto* text = reinterpret_cast<const char*>(bytes->data());
  // No exceptions from the parser: its messages quote the file, which holds the secret.
  const Json object = Json::parse(text, text + bytes->size(), nullptr, false);
  if (object.is_discarded() || !object.is_object()) {
    platform::Log::Error(Tag, "Backend configuration " + name + " is not a JSON object; the defaults stay");
    return config;
  }
  ReadText(object, "api_address", config.apiAddress, name);
  ReadText(object, "token_address", config.tokenAddress, name);
  ReadText(object, "client_id", config.clientId, name);
  ReadText(object, "client_secret", config.clientSecret, name);
  ReadSeconds(object, "connect_timeout_seconds", config.web.connectTimeoutSeconds, name);
  ReadSeconds(object, "transfer_timeout_seconds", config.web.transferTimeoutSeconds, name);
  std::string caPath;
  ReadText(object, "ca_path", caPath, name);
  if (!caPath.empty()) config.web.caPath = caPath;
  if (const auto packages = object.find("metrics_off_packages"); packages != object.end()) {
    if (packages->is_array() && std::all_of(packages->begin(), packages->end(), [](const Json& p) { return p.is_string(); })) {
      for (const Json& package : *packages) config.metricsOffPackages.push_back(package.get<std::string>());
    } else {
      platform::Log::Error(Tag, "Backend configuration " + name + ": metrics_off_packages is not a list of texts; the default stays");
    }
  }
  ReadOptionalText(object, "ad_network_id", config.adNetworkId, name);
  ReadOptionalText(object, "male_name_package_prefix", config.maleNamePackagePrefix, name);
  return config;
}

}  // namespace backend
