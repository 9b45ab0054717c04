#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/main_menu_controller.h"
#include "backend/client/backend_service.h"
#include "platform/routine.h"
#include "services/ads_service.h"

namespace app {

// The menu's minigame for one start sequence: its availability and its timer, the play request,
// and the advert that multiplies a play's points. Each start sequence installs its own, so one
// run's play state never leaks into the next.
class MinigameWiring {
 public:
  struct Host {
    backend::client::BackendService* backend = nullptr;
    MainMenuController* menu = nullptr;
    services::AdsService* ads = nullptr;
    std::function<void(const std::optional<backend::client::UserStatusInfo>&)> updateStatus;
    // The story's per-frame work and its pause; none while no story plays.
    std::function<void(bool)> setEngineActive;
    std::function<void(bool)> setEnginePaused;
  };

  // Binds the Minigame button when the login names a registered game; otherwise nothing.
  static std::shared_ptr<MinigameWiring> Install(Host host, const backend::client::LoginData& login);
  ~MinigameWiring();

  // Availability on at `nextTime` (Unix seconds), at once when it has passed; 0 leaves it off.
  void StartAvailableTimer(int64_t nextTime);
  void Open();
  // The advert bonus multiplies by the answer's "ad" plus one, in 64 bits and capped.
  int32_t AdBonusMultiplier() const { return _adBonusMultiplier; }

 private:
  explicit MinigameWiring(Host host, std::string name) : _host(std::move(host)), _name(std::move(name)) {}
  void RequestStart(std::function<void(int32_t, const std::string&)> answer, std::function<void()> failed);
  void OnResult();
  void OnExit();
  void Finish(const std::optional<backend::client::UserStatusInfo>& status);
  void SetEngine(bool active, std::optional<bool> paused);

  Host _host;
  std::string _name;
  platform::RoutineHandle _waitForAvailable;
  std::optional<backend::client::UserStatusInfo> _newStatus;
  bool _setUnavailable = false;
  int64_t _nextTimeAvailable = 0;
  int32_t _adBonusMultiplier = 0;
  std::weak_ptr<MinigameWiring> _self;
};

}  // namespace app
