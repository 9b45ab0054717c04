// narrio-client: the backend facade as a program, against the backend that backend.json names
// (by default the loopback on its default port).
//   narrio-client [--data-dir DIR] [--package NAME] languages
//   narrio-client [--data-dir DIR] [--package NAME] login --language TITLE [--account ID]
//   narrio-client [--data-dir DIR] [--package NAME] [--language TITLE] load EPISODE
//   narrio-client [...] save|end|next|restart|reset FILE
//   narrio-client [...] jump CHAPTER FILE
// `languages` prints the languages offered; `login` chooses the language, fetches its texts, logs
// in and prints the drama's episodes, the constants and the user status, and whether the drama
// came from the device or was downloaded. The progress verbs log in (in the first language
// offered unless --language names one), then: `load` prints the stored SaveData of an episode (by
// id or 1-based number); the others read a SaveData JSON file, load its episode's progress
// first so the upload count continues, and print the SaveData they end with (`end`: the bonus).

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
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
               "       narrio-client [--data-dir DIR] [--package NAME] login --language TITLE [--account ID]\n"
               "       narrio-client [--data-dir DIR] [--package NAME] [--language TITLE] load EPISODE\n"
               "       narrio-client [--data-dir DIR] [--package NAME] [--language TITLE] save|end|next|restart|reset FILE\n"
               "       narrio-client [--data-dir DIR] [--package NAME] [--language TITLE] jump CHAPTER FILE\n");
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

bool IsProgressVerb(std::string_view verb) {
  return verb == "load" || verb == "save" || verb == "end" || verb == "next" || verb == "jump" || verb == "restart" ||
         verb == "reset";
}

std::optional<storage::SaveData> ReadSaveFile(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::optional<storage::SaveData> save = BackendService::SaveDataFromJson(text.str());
  if (!save) error = path + " holds no SaveData object";
  return save;
}

void PrintSave(const storage::SaveData& save) { std::printf("%s\n", BackendService::SaveDataToJson(save).c_str()); }

}  // namespace

int main(int argc, char** argv) {
  std::string dataDir, package = "com.narrio.test", command, language, account;
  std::vector<std::string> operands;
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
    } else if (command.empty() && (arg == "languages" || arg == "login" || IsProgressVerb(arg))) {
      command = arg;
    } else if (IsProgressVerb(command)) {
      operands.emplace_back(arg);
    } else {
      return Usage();
    }
  }
  if (command.empty() || (command == "login" && language.empty())) return Usage();
  if (IsProgressVerb(command) && operands.size() != (command == "jump" ? 2u : 1u)) return Usage();
  std::optional<storage::SaveData> saveFile;
  if (IsProgressVerb(command) && command != "load") {
    std::string error;
    saveFile = ReadSaveFile(operands.back(), error);
    if (!saveFile) {
      std::fprintf(stderr, "narrio-client: %s\n", error.c_str());
      return 1;
    }
  }

  platform::Application::Configure({dataDir, {}});
  services::ObscuredConstants constants = services::ObscuredConstants::Load(platform::Application::PersistentDataPath());
  services::HostDeviceQueries device;
  backend::client::BackendServiceSettings settings;
  settings.clientId = constants.Backend().clientId;
  settings.web = constants.Backend().web;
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

  // The progress verbs, run once logged in.
  const auto statusLine = [](const std::optional<backend::client::UserStatusInfo>& status) {
    if (status) std::printf("status: %d rubies, %d tickets, %d points\n", status->ruby, status->ticket, status->point);
  };
  const auto printSave = [&](const storage::SaveData& save) {
    PrintSave(save);
    finished = true;
  };
  const auto printSaveStatus = [&](const storage::SaveData& save,
                                   const std::optional<backend::client::UserStatusInfo>& status) {
    PrintSave(save);
    statusLine(status);
    finished = true;
  };
  const std::function<void()> verb = [&] {
    const storage::SaveData& save = *saveFile;
    if (command == "save") return service.SaveGameProgress(save, printSave, fail);
    if (command == "end") {
      return service.EndChapter(
          save,
          [&](const backend::client::ChapterBonus& bonus, const std::optional<backend::client::UserStatusInfo>& status) {
            std::printf("bonus: %d tickets, %d rubies\n", bonus.ticket, bonus.ruby);
            statusLine(status);
            finished = true;
          },
          fail);
    }
    if (command == "next") return service.NextChapter(save, printSaveStatus, fail);
    if (command == "jump") return service.JumpToChapter(operands.front(), save, printSaveStatus, fail);
    if (command == "restart") return service.RestartChapter(save, printSaveStatus, fail);
    service.ResetGameProgress(save, printSave, fail);
  };
  const BackendService::LoginCallback afterLogin = [&](std::shared_ptr<engine::DramaData> drama,
                                                       const backend::client::AppConstants&,
                                                       const backend::client::LoginData&,
                                                       const backend::client::UserStatusInfo&) {
    if (command == "load") {
      // An episode by its id, or by its number counted from 1.
      std::string episode = operands.front();
      if (drama && !episode.empty() && episode.size() < 6 && episode.find_first_not_of("0123456789") == std::string::npos) {
        const size_t number = std::stoul(episode);
        if (number >= 1 && number <= drama->episodes.size() && drama->episodes[number - 1])
          episode = drama->episodes[number - 1]->id;
      }
      return service.LoadGameProgress(episode, printSave, fail);
    }
    // The episode's stored progress first, so that this upload's number follows the last one.
    service.LoadGameProgress(saveFile->episodeId.value_or(std::string()), [&](const storage::SaveData&) { verb(); },
                             fail);
  };

  const std::optional<std::string> storedBefore = command == "login" ? StoredDramaHash() : std::nullopt;
  if (command == "languages") {
    service.DownloadLanguageList(
        [&](const std::vector<std::string>& titles) {
          for (const std::string& title : titles) std::printf("%s\n", title.c_str());
          finished = true;
        },
        fail);
  } else if (IsProgressVerb(command)) {
    service.DownloadLanguageList(
        [&](const std::vector<std::string>& titles) {
          if (language.empty() && !titles.empty()) language = titles.front();
          service.SetLanguage(
              language,
              [&] {
                service.Login(account.empty() ? std::nullopt : std::optional<std::string>(account), package,
                              std::nullopt, afterLogin, fail);
              },
              fail);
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
