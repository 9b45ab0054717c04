#include "backend/device_queries.h"

#include <sys/utsname.h>

#include <cstdlib>

#include "platform/application.h"

namespace backend {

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
    if (value && *value) return TerritoryOf(value);
  }
  return std::nullopt;
}

}  // namespace backend
