#pragma once

#include <memory>
#include <optional>
#include <string>

#include "backend/analytics_service.h"
#include "backend/device_queries.h"
#include "platform/crash_report_metadata.h"

namespace services {

// The desktop's answers: the application's version; the system and machine kind as the device
// name ("Linux x86_64", never the host name); the territory of the user's locale ("en_US.UTF-8"
// gives "US"), or "ZZ", the code of an unknown region, for a locale without one ("C.UTF-8"), since
// the backend requires the country header at login.
class HostDeviceQueries : public backend::IDeviceQueries {
 public:
  std::string AppVersion() override;
  std::optional<std::string> DeviceName() override;
  std::optional<std::string> CountryCode() override;

  static constexpr const char* UnknownCountry = "ZZ";
  // The territory of a POSIX locale name, or none.
  static std::optional<std::string> TerritoryOf(const std::string& locale);
};

// The device facts the backend client puts into its login and headers, from the platform's
// queries. A platform failure is logged and gives none (the empty text for the version), so that
// it never reaches the login.
class DeviceBridge : public backend::IDeviceQueries {
 public:
  explicit DeviceBridge(std::unique_ptr<backend::IDeviceQueries> platform = std::make_unique<HostDeviceQueries>())
      : _platform(std::move(platform)) {}

  std::string AppVersion() override { return GetAppVersionName(); }
  std::optional<std::string> DeviceName() override { return GetDeviceName(); }
  std::optional<std::string> CountryCode() override { return GetCountryCode(); }

  std::optional<std::string> GetDeviceName();
  std::optional<std::string> GetCountryCode();
  std::string GetAppVersionName();

 private:
  std::unique_ptr<backend::IDeviceQueries> _platform;
};

// The crash reporter's metadata as the backend facade sets it.
class CrashReportMetadata : public backend::ICrashMetadata {
 public:
  void SetUserId(const std::optional<std::string>& userId) override { platform::CrashReportMetadata::SetUserId(userId); }
};

}  // namespace services
