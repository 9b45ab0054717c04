#include "services/games_sign_in_service.h"

#include <exception>

#include "backend/device_identity_store.h"
#include "backend/records/saved_records.h"
#include "platform/crash_report_metadata.h"
#include "platform/log.h"
#include "services/obscured_constants.h"
#include "storage/binary_serializer.h"
#include "storage/user_data_store.h"
#include "platform/out_of_memory.h"

namespace services {
namespace {

using backend::DeviceIdentityStore;
using backend::data::UG;
using platform::CrashReportMetadata;
constexpr const char* Tag = "services";

}  // namespace

GamesSignInService::GamesSignInService(const ObscuredConstants& constants, IGamesService* games,
                                       platform::StoredSettings& settings)
    : _gamesServiceOn(!constants.GamesServiceSwitch().empty() && games != nullptr),
      _games(games),
      _self(std::make_shared<GamesSignInService*>(this)) {
  BackupUUID(settings);
  _uuid = DeviceIdentityStore::GetOrCreateUUID(settings);
  _guid = DeviceIdentityStore::GetOrCreateGUID(settings);
  if (!_gamesServiceOn) return;
  CrashReportMetadata::SetGamesService("in");
  try {
    _games->Activate();
    CrashReportMetadata::SetGamesService("pr");
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::Error(Tag, std::string("Games service: activation failed: ") + error.what());
  }
}

GamesSignInService::~GamesSignInService() { _self.reset(); }

std::optional<std::string> GamesSignInService::ClampStr(const std::optional<std::string>& text, size_t length) {
  if (!text) return std::nullopt;
  return CrashReportMetadata::CutToUtf16Units(*text, length);
}

void GamesSignInService::BackupUUID(platform::StoredSettings& settings) {
  if (DeviceIdentityStore::GetUUID(settings).empty() || DeviceIdentityStore::GetGUID(settings).empty()) {
    try {
      if (const auto bytes = storage::UserDataStore::Read(BackupFileName)) {
        storage::DeserializeOptions options;
        // Whatever type name the file gives, it is read as the backup.
        options.typeFactory = [](std::string_view) { return storage::AnyRecord::Make<UG>(); };
        const std::optional<UG> backup = storage::BinarySerializer::Deserialize<UG>(*bytes, &options);
        if (backup && backup->u && !backup->u->empty() && backup->g && !backup->g->empty()) {
          settings.SetString("uuid", *backup->u);
          settings.SetString("guid", *backup->g);
          if (!settings.Save()) platform::Log::Error(Tag, "Identifier backup: the restored identifiers could not be saved");
          platform::Log::Info(Tag, "Identifier backup: restored the installation's identifiers");
        }
      }
    } catch (const std::exception&) {
      platform::RethrowOutOfMemory();
      // A backup that cannot be used leaves the identity store to make new identifiers.
    }
  }
  if (storage::UserDataStore::Read(BackupFileName)) return;
  UG backup;
  backup.u = DeviceIdentityStore::GetOrCreateUUID(settings);
  backup.g = DeviceIdentityStore::GetOrCreateGUID(settings);
  storage::SerializeOptions options;
  options.compression = storage::Compression::Deflate;
  std::optional<std::vector<std::byte>> bytes;
  try {
    bytes = storage::BinarySerializer::Serialize(backup, &options);
  } catch (const std::exception&) {
    platform::RethrowOutOfMemory();
    bytes.reset();
  }
  if (!bytes || !storage::UserDataStore::WriteOwnerOnly(BackupFileName, *bytes)) {
    platform::Log::Error(Tag, "Identifier backup: could not write it");
  }
}

void GamesSignInService::SignIn(std::function<void(std::optional<std::string> playerId)> onFinished) {
  const auto finish = [&onFinished](std::string id) {
    if (!onFinished) return;
    if (id.empty()) {
      onFinished(std::nullopt);
    } else {
      onFinished(std::optional<std::string>(std::move(id)));
    }
  };
  if (!_gamesServiceOn) {
    finish({});
    return;
  }
  CrashReportMetadata::SetGamesService("au");
  try {
    if (!_games->HasLocalPlayer()) {
      CrashReportMetadata::SetGamesService("ln");
      finish({});
      return;
    }
    if (_games->IsAuthenticated()) {
      std::string id = _games->PlayerId().value_or(std::string());
      if (!id.empty()) {
        CrashReportMetadata::SetGamesService(CrashReportMetadata::CutToUtf16Units(id, 4));
        finish(std::move(id));
        return;
      }
    }
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::Error(Tag, std::string("Games service: ") + error.what());
    CrashReportMetadata::SetGamesService("ex");
    finish({});
    return;
  }
  // Exactly one answer, whether the request throws, answers at once or answers later.
  auto callback = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(onFinished));
  std::weak_ptr<GamesSignInService*> self = _self;
  try {
    _games->Authenticate([self, callback](bool success) {
      if (!*callback) return;
      auto pending = std::exchange(*callback, nullptr);
      auto alive = self.lock();
      std::string id;
      if (alive && success) {
        try {
          id = (*alive)->_games->PlayerId().value_or(std::string());
        } catch (const std::exception&) {
          platform::RethrowOutOfMemory();
          id.clear();
        }
      }
      if (id.empty()) {
        CrashReportMetadata::SetGamesService("an");
        pending(std::nullopt);
        return;
      }
      CrashReportMetadata::SetGamesService(CrashReportMetadata::CutToUtf16Units(id, 4));
      pending(std::move(id));
    });
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::Error(Tag, std::string("Games service: authentication failed: ") + error.what());
    CrashReportMetadata::SetGamesService("ex");
    if (*callback) std::exchange(*callback, nullptr)(std::nullopt);
  }
}

}  // namespace services
