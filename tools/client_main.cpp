// narrio-client: the backend facade as a program, against the backend that backend.json names
// (by default the loopback on its default port).
//   narrio-client [--data-dir DIR] [--package NAME] languages
//   narrio-client [--data-dir DIR] [--package NAME] login --language TITLE [--account ID]
// `languages` prints the languages offered; `login` chooses the language, fetches its texts, logs
// in and prints the drama's episodes, the constants and the user status, and whether the drama
// came from the device or was downloaded.

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "backend/backend_config.h"
#include "backend/client/backend_service.h"
#include "services/device_bridge.h"
#include "services/obscured_constants.h"
#include "backend/device_identity_store.h"
#include "backend/device_queries.h"
#include "platform/application.h"
#include "platform/log.h"
#include "platform/web_request.h"
#include "platform/world.h"
#include "storage/binary_serializer.h"
#include "storage/user_data_store.h"

namespace {

using backend::client::BackendService;

int Usage() {
  std::fprintf(stderr,
               "usage: narrio-client [--data-dir DIR] [--package NAME] languages\n"
               "       narrio-client [--data-dir DIR] [--package NAME] login --language TITLE [--account ID]\n");
  return 2;
}

// Steps the world until `done`, or gives up after a minute.
bool Run(platform::World& world, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    world.Step(1.0 / 60.0);
    if (platform::WebRequest::RunningCount() > 0) {
      platform::WebRequest::WaitForActivity(5);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

std::optional<std::string> StoredDramaHash() {
  const auto bytes = storage::UserDataStore::Read(BackendService::DramaFileName);
  if (!bytes) return std::nullopt;
  try {
    const auto stored = storage::BinarySerializer::Deserialize<backend::data::DramaData>(*bytes);
    return stored ? stored->hash : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataDir, package = "com.narrio.test", command, language, account;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--data-dir" || arg == "--package" || arg == "--language" || arg == "--account") {
      const auto text = value();
      if (!text) return Usage();
      (arg == "--data-dir" ? dataDir : arg == "--package" ? package : arg == "--language" ? language : account) = *text;
    } else if (command.empty() && (arg == "languages" || arg == "login")) {
      command = arg;
    } else {
      return Usage();
    }
  }
  if (command.empty() || (command == "login" && language.empty())) return Usage();

  platform::Application::Configure({dataDir, {}});
  services::ObscuredConstants constants = services::ObscuredConstants::Load(platform::Application::PersistentDataPath());
  services::HostDeviceQueries device;
  const auto settings = backend::client::BackendServiceSettings::From(constants.Backend());
  platform::World world;
  BackendService service(package, backend::DeviceIdentityStore::GetOrCreateUUID(),
                         backend::DeviceIdentityStore::GetOrCreateGUID(), nullptr, constants, device, nullptr,
                         settings);
  bool finished = false;
  std::string error;
  const auto fail = [&](const std::string& text) {
    error = text;
    finished = true;
  };
  service.SetOnMaintenance([&](int32_t till, std::optional<std::string>, std::optional<std::string>) {
    fail("the backend is under maintenance until " + std::to_string(till));
  });
  service.SetOnUpdateRequired([&] { fail("the backend asks for a newer app"); });

  const std::optional<std::string> storedBefore = command == "login" ? StoredDramaHash() : std::nullopt;
  if (command == "languages") {
    service.DownloadLanguageList(
        [&](const std::vector<std::string>& titles) {
          for (const std::string& title : titles) std::printf("%s\n", title.c_str());
          finished = true;
        },
        fail);
  } else {
    service.DownloadLanguageList(
        [&](const std::vector<std::string>&) {
          service.SetLanguage(
              language,
              [&] {
                service.DownloadI18N(
                    [&](const std::map<std::string, std::string>& texts) {
                      std::printf("language: %s (%zu texts)\n", language.c_str(), texts.size());
                      service.Login(
                          account.empty() ? std::nullopt : std::optional<std::string>(account), package, std::nullopt,
                          [&](std::shared_ptr<engine::DramaData> drama, const backend::client::AppConstants& values,
                              const backend::client::LoginData& login, const backend::client::UserStatusInfo& status) {
                            const auto& stored = service.StoredDrama();
                            const bool cached = storedBefore && stored && stored->hash == storedBefore;
                            std::printf("drama %d: %s\n", service.DramaId(),
                                        cached ? "from the device, nothing downloaded" : "downloaded");
                            if (drama) {
                              std::printf("player name: %s\n", drama->defaultPlayerName.c_str());
                              size_t number = 0;
                              for (const auto& episode : drama->episodes) {
                                ++number;
                                if (!episode) continue;
                                std::printf("episode %zu: %s (%zu chapters)\n", number, episode->name.c_str(),
                                            episode->chapters.size());
                              }
                            }
                            std::printf("constants: app_open_timeout %g, max_name_size %d, download_limit %d\n",
                                        static_cast<double>(values.appOpenTimeout), values.maxNameSize,
                                        values.downloadLimit);
                            std::printf("status: %d rubies, %d tickets, %d points, language %s%s\n", status.ruby,
                                        status.ticket, status.point, status.languageTitle.value_or("-").c_str(),
                                        login.isNewUser ? ", new user" : "");
                            finished = true;
                          },
                          fail);
                    },
                    fail);
              },
              fail);
        },
        fail);
  }
  if (!Run(world, [&] { return finished; })) error = "no answer within a minute";
  if (!error.empty()) {
    std::fprintf(stderr, "narrio-client: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
