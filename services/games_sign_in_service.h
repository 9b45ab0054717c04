#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/stored_settings.h"
#include "services/games_service.h"

namespace services {

class ObscuredConstants;

// Holds the installation's two identifiers ("uuid" and "guid" of the stored settings), keeps a
// backup of them in the user-data file "ug" (owner only: "guid" is the account's password) and
// restores them from it when the settings lost them, and signs the player in to the games service
// when its switch is set. Main thread only.
class GamesSignInService {
 public:
  static constexpr const char* BackupFileName = "ug";

  // The games service may be null (the desktop has none); it must outlive the sign-in.
  GamesSignInService(const ObscuredConstants& constants, IGamesService* games,
                     platform::StoredSettings& settings = platform::StoredSettings::Default());
  ~GamesSignInService();
  GamesSignInService(const GamesSignInService&) = delete;
  GamesSignInService& operator=(const GamesSignInService&) = delete;

  const std::string& Uuid() const { return _uuid; }
  const std::string& Guid() const { return _guid; }

  // Calls `onFinished` exactly once with the player's games-service id, or none: during the call
  // when the answer is known at once, else when the games service has authenticated.
  void SignIn(std::function<void(std::optional<std::string> playerId)> onFinished);

  // Restores missing identifiers from "ug"; writes "ug" when it cannot be read. A readable "ug" is
  // never rewritten, also when it does not decode.
  static void BackupUUID(platform::StoredSettings& settings = platform::StoredSettings::Default());
  // The first `length` UTF-16 units of the text (a surrogate pair is not split); none stays none.
  static std::optional<std::string> ClampStr(const std::optional<std::string>& text, size_t length);

 private:
  bool _gamesServiceOn = false;
  IGamesService* _games = nullptr;
  std::string _uuid;
  std::string _guid;
  std::shared_ptr<GamesSignInService*> _self;
};

}  // namespace services
