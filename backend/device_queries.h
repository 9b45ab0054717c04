#pragma once

#include <optional>
#include <string>

namespace backend {

// What the client asks of the device for its headers. The platform wrappers answer through the
// native bridge; HostDeviceQueries answers on a desktop.
class IDeviceQueries {
 public:
  virtual ~IDeviceQueries() = default;
  virtual std::string AppVersion() = 0;
  // None when the device does not tell.
  virtual std::optional<std::string> DeviceName() = 0;
  virtual std::optional<std::string> CountryCode() = 0;
};

// The application's version; the system and machine kind as the device name ("Linux x86_64",
// never the host name); the territory of the user's locale ("en_US.UTF-8" gives "US").
class HostDeviceQueries : public IDeviceQueries {
 public:
  std::string AppVersion() override;
  std::optional<std::string> DeviceName() override;
  std::optional<std::string> CountryCode() override;

  // The territory of a POSIX locale name, or none.
  static std::optional<std::string> TerritoryOf(const std::string& locale);
};

}  // namespace backend
