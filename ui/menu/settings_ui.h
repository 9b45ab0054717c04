#pragma once

#include <functional>
#include <string>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui/controls.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/label.h"

namespace platform {
class GameObject;
namespace ui {
class Label;
class Toggle;
}  // namespace ui
}  // namespace platform

namespace ui::menu {

enum class SliderID : int { MainVolume = 0, TextBackgroundAlpha = 1, AutoModeSpeed = 2 };
const char* NameOf(SliderID id);

// Sliders for the volume, the text box opacity and the auto-mode speed, found by name in the
// rows of "Content" ("Slider" + id), and the text-animation switch ("TextAnimation").
class GameSettingsUI final : public platform::Component {
 public:
  void Awake() override;
  void SetSlider(SliderID id, float value, std::function<void(float)> callback);
  void SetTextAnimation(bool on, std::function<void(bool)> callback);
  void OnAnimationToggle(bool value);
  void SetVisible(bool visible);
  platform::ui::Toggle* TextAnimation() const { return _textAnimation.Get(); }

 private:
  void Bind();
  bool _bound = false;
  platform::Handle<platform::ui::Label> _title;
  platform::Handle<platform::GameObject> _content;
  platform::Handle<platform::ui::Toggle> _textAnimation;
  std::function<void(bool)> _onTextAnimation;
};

// The user's id (copied on a tap, with a notice that fades), and the name and language buttons
// found by name in "Content" ("Btn" + id).
class UserSettingsUI : public platform::Component {
 public:
  enum class ButtonID : int { ChangeName = 0, Language = 1 };
  static const char* NameOf(ButtonID id);

  // "Title", "UserID" (label; its button copies), "Content", "Popup".
  void Awake() override;
  void Update() override;
  void SetUserId(const std::string& id);
  void SetButton(ButtonID id, std::function<void()> callback);
  void OnProfile();
  void SetVisible(bool visible);
  float PopupTime() const { return _popupTime; }
  platform::GameObject* Popup() const { return _popup.Get(); }

 protected:
  virtual void Bind();
  bool _bound = false;

 private:
  platform::Handle<platform::ui::Label> _title;
  platform::Handle<platform::ui::Label> _userID;
  platform::Handle<platform::GameObject> _content;
  platform::Handle<platform::GameObject> _popup;
  std::string _userId;
  float _popupTime = 0.0f;
};

// The user settings page with a game-settings panel of its own ("GameSettings").
class GeneralSettingsUI final : public UserSettingsUI {
 public:
  GameSettingsUI* GameSettings();

 protected:
  void Bind() override;

 private:
  platform::Handle<GameSettingsUI> _gameSettings;
};

}  // namespace ui::menu
