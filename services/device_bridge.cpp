#include "services/device_bridge.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <exception>

#include "platform/application.h"
#include "platform/log.h"
#include "platform/out_of_memory.h"

namespace services {
namespace {

constexpr const char* Tag = "services";

template <class Query>
auto Ask(const char* what, Query query) -> decltype(query()) {
  try {
    return query();
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::Error(Tag, std::string("Device ") + what + ": the platform failed: " + error.what());
    return {};
  }
}

}  // namespace

std::string HostDeviceQueries::AppVersion() { return platform::Application::Version(); }

std::optional<std::string> HostDeviceQueries::DeviceName() {
  utsname names{};
  if (::uname(&names) != 0) return std::nullopt;
  return std::string(names.sysname) + " " + names.machine;
}

std::optional<std::string> HostDeviceQueries::TerritoryOf(const std::string& locale) {
  const size_t underscore = locale.find('_');
  if (underscore == std::string::npos) return std::nullopt;
  const std::string territory = locale.substr(underscore + 1, locale.find_first_of(".@", underscore) - underscore - 1);
  if (territory.size() != 2) return std::nullopt;
  for (char c : territory) {
    if (c < 'A' || c > 'Z') return std::nullopt;
  }
  return territory;
}

std::optional<std::string> HostDeviceQueries::CountryCode() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return TerritoryOf(value).value_or(UnknownCountry);
  }
  return UnknownCountry;
}

std::optional<std::string> DeviceBridge::GetDeviceName() {
  return Ask("name", [&] { return _platform->DeviceName(); });
}

std::optional<std::string> DeviceBridge::GetCountryCode() {
  return Ask("country code", [&] { return _platform->CountryCode(); });
}

std::string DeviceBridge::GetAppVersionName() {
  return Ask("app version", [&] { return _platform->AppVersion(); });
}

}  // namespace services
