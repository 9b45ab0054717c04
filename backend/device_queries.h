#pragma once

#include <optional>
#include <string>

namespace backend {

// What the client asks of the device for its headers. The platform wrappers answer through the
// native bridge; services' HostDeviceQueries answers on a desktop.
class IDeviceQueries {
 public:
  virtual ~IDeviceQueries() = default;
  virtual std::string AppVersion() = 0;
  // None when the device does not tell.
  virtual std::optional<std::string> DeviceName() = 0;
  virtual std::optional<std::string> CountryCode() = 0;
};

}  // namespace backend
