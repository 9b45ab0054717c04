#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui/controls.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/label.h"

namespace platform {
class GameObject;
namespace ui {
class Label;
class Slider;
}  // namespace ui
}  // namespace platform

namespace ui::menu {

class LoadingModalUI;

// The full-screen loading view: progress bar, downloaded size and version.
class LoadingScreenUI final : public platform::Component {
 public:
  // "DataSize" (label), "Progress" (slider), "Version" (label).
  void Awake() override;
  void SetVisible(bool visible);
  void SetProgress(float value);
  void SetDataSize(int done, int total);
  void SetVersion(const std::optional<std::string>& version);

  // Kibibytes as mebibytes at two places, halves to even, shortest form with "." in any locale.
  static std::string Size(int kibibytes);

  platform::ui::Label* DataSize() const { return _dataSize.Get(); }
  platform::ui::Slider* ProgressBar() const { return _progressBar.Get(); }
  platform::ui::Label* VersionLabel() const { return _version.Get(); }

 private:
  void Bind();
  bool _bound = false;
  platform::Handle<platform::ui::Label> _dataSize;
  platform::Handle<platform::ui::Slider> _progressBar;
  platform::Handle<platform::ui::Label> _version;
};

// The loading screen, the busy indicator over the app and the loading dialogs, reachable from
// anywhere through static calls on the first instance that still lives. Flags set before it
// starts are applied when it starts, and starting shows the screen.
class LoadingUI final : public platform::Component {
 public:
  // "Screen" (LoadingScreenUI), "Modal" (the dialog stack), "HUD" (the busy indicator).
  void Awake() override;
  void OnDestroy() override;

  static LoadingUI* Instance() { return _instance.Get(); }
  static void SetScreenVisible(bool visible);
  static void SetHudVisible(bool visible);
  static void SetProgress(float value);
  static void SetDataSize(int done, int total);
  static void SetVersion(const std::optional<std::string>& version);
  // Dialogs before the menu exists: a list that only its OK answers, and a message.
  static void ShowList(const std::string& message, const std::vector<std::string>& items,
                       std::function<void(std::optional<std::string>)> action);
  static void ShowMessage(const std::string& title, const std::string& message, std::function<void()> action);
  static bool ScreenShown() { return _screenShown; }
  static bool HudShown() { return _hudShown; }
  // Forgets the flags (tests).
  static void ResetFlags();

  bool Started() const { return _started; }
  LoadingScreenUI* Screen() const { return _loadingScreen.Get(); }
  platform::GameObject* Hud() const { return _loadingHUD.Get(); }
  LoadingModalUI* Modal() const;

 private:
  static void UpdateVisible();

  static platform::Handle<LoadingUI> _instance;
  static bool _screenShown;
  static bool _hudShown;
  platform::Handle<LoadingScreenUI> _loadingScreen;
  platform::Handle<platform::GameObject> _modal;
  platform::Handle<platform::GameObject> _loadingHUD;
  bool _started = false;
};

}  // namespace ui::menu
