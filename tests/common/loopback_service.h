/*
 * Connects a backend service to a server on the same machine so that tests can log in through real
 * requests. The two stubs supply addresses and device data to the factory, and the login helper
 * then drives the service it returns. That helper chains three calls, each started from the
 * success callback of the one before, with a shared handler for failures.
 */
#pragma once

// The backend service of tests against a loopback backend: its addresses, a fixed device and a
// login in English that steps the world until it is answered.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/client/backend_service.h"
#include "platform/world.h"
#include "tests/common/pump_world.h"
#include "tools/loopback_backend.h"

namespace testing_support {

class LoopbackConstants : public backend::IObscuredConstants {
 public:
  explicit LoopbackConstants(const tools::LoopbackBackend& server) : _server(server) {}
  std::string BackendRequestAddress() override { return _server.ApiUrl(); }
  std::string BackendTokenAddress() override { return _server.TokenUrl(); }
  std::string BackendClientSecret() override { return "narrio-loopback-secret"; }

 private:
  // Held by reference, so the server must outlive this object.
  const tools::LoopbackBackend& _server;
};

class FixedDevice : public backend::IDeviceQueries {
 public:
  std::string AppVersion() override { return "1.2.3"; }
  std::optional<std::string> DeviceName() override { return "desk"; }
  std::optional<std::string> CountryCode() override { return "DE"; }
};

// The caller keeps `constants` and `device` alive for as long as the service is in use.
inline std::unique_ptr<backend::client::BackendService> MakeLoopbackService(backend::IObscuredConstants& constants,
                                                                            backend::IDeviceQueries& device,
                                                                            const std::string& user,
                                                                            const std::string& password) {
  backend::client::BackendServiceSettings settings;
  // Each limit is half the ten seconds PumpWorld waits by default, so a stalled connection can
  // report its error before the pump gives up.
  settings.web.connectTimeoutSeconds = 5.0;
  settings.web.transferTimeoutSeconds = 5.0;
  return std::make_unique<backend::client::BackendService>("com.narrio.test", user, password, nullptr, constants,
                                                           device, nullptr, settings);
}

// `answered` still false means time ran out; answered with a status is a login, answered without
// one a failure described by `error`.
struct LoginOutcome {
  bool answered = false;
  std::string error;
  std::optional<backend::client::UserStatusInfo> status;
};

// The language list, "English", then the login.
inline LoginOutcome LoginOnLoopback(backend::client::BackendService& service, platform::World& world) {
  using namespace backend::client;
  LoginOutcome outcome;
  const auto fail = [&](const std::string& text) {
    outcome.error = text;
    outcome.answered = true;
  };
  service.DownloadLanguageList(
      [&](const std::vector<std::string>&) {
        service.SetLanguage(
            "English",
            [&] {
              service.Login(std::nullopt, "com.narrio.test", std::nullopt,
                            [&](std::shared_ptr<engine::DramaData>, const AppConstants&, const LoginData&,
                                const UserStatusInfo& status) {
                              outcome.status = status;
                              outcome.answered = true;
                            },
                            fail);
            },
            fail);
      },
      fail);
  // The pump's own result is not needed, since a timeout leaves `answered` false. The callbacks
  // write to locals by reference, which is why the waiting happens before the return.
  testing_support::PumpWorld(world, [&] { return outcome.answered; });
  return outcome;
}

}  // namespace testing_support
