/*
 * Fills and drives the settings panels: sliders and a text-animation switch in one, the user's id
 * and named buttons in the other, plus a page that extends the second with a game-settings panel.
 * Parts are looked up by object name once, in Bind, which the value setters call first so that
 * they also work before Awake. Awake binds the captions and attaches the taps, while the caller's
 * callbacks arrive through the setters and replace earlier ones. A tap on the id copies it and
 * starts a countdown that Update turns into a fading notice.
 */
#include "ui/menu/settings_ui.h"

#include <algorithm>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "platform/world.h"
#include "ui/i18n_text.h"
#include "ui/menu/view_parts.h"

namespace ui::menu {
namespace {

// Depth-first search that tries the root itself before its children, so a component on the root
// wins over one nested below it. Null when the whole subtree has none.
template <class T>
T* FirstInChildren(platform::GameObject& root) {
  if (T* found = root.GetComponent<T>()) return found;
  for (platform::GameObject* child : root.Children()) {
    if (T* found = FirstInChildren<T>(*child)) return found;
  }
  return nullptr;
}

// The page title and the caption of every row are keys in the layout.
void BindCaptions(platform::ui::Label* title, platform::GameObject* content) {
  I18nText::Bind(title);
  if (!content) return;
  for (platform::GameObject* row : content->Children()) {
    if (platform::GameObject* caption = row->FindChild("Label")) I18nText::Bind(caption->GetComponent<platform::ui::Label>());
  }
}

}  // namespace

const char* NameOf(SliderID id) {
  switch (id) {
    case SliderID::MainVolume: return "MainVolume";
    case SliderID::TextBackgroundAlpha: return "TextBackgroundAlpha";
    case SliderID::AutoModeSpeed: return "AutoModeSpeed";
  }
  return "";
}

const char* UserSettingsUI::NameOf(ButtonID id) {
  switch (id) {
    case ButtonID::ChangeName: return "ChangeName";
    case ButtonID::Language: return "Language";
  }
  return "";
}

void GameSettingsUI::Awake() {
  Bind();
  BindCaptions(_title.Get(), _content.Get());
  if (auto* toggle = _textAnimation.Get()) {
    // The listener keeps a handle and checks it on each call, so a toggle that outlives the panel
    // does not call into a dead object.
    platform::Handle<GameSettingsUI> self(this);
    toggle->onValueChanged.AddListener([self](bool value) {
      if (GameSettingsUI* panel = self.Get()) panel->OnAnimationToggle(value);
    });
  }
}

void GameSettingsUI::Bind() {
  if (_bound) return;
  _bound = true;
  _title = FindPart<platform::ui::Label>(*Owner(), "Title");
  _content = FindPartObject(*Owner(), "Content");
  if (platform::GameObject* toggle = platform::ui::FindByName(Owner(), "TextAnimation")) {
    _textAnimation = toggle->GetComponent<platform::ui::Toggle>();
  }
}

void GameSettingsUI::SetSlider(SliderID id, float value, std::function<void(float)> callback) {
  Bind();
  platform::GameObject* content = _content.Get();
  if (!content) return;
  // The enum name is part of the object name: MainVolume looks for "SliderMainVolume". Renaming
  // either side breaks the match, and the slider is then skipped without a log line.
  const std::string name = std::string("Slider") + NameOf(id);
  for (platform::GameObject* row : content->Children()) {
    platform::GameObject* child = row->FindChild(name);
    auto* slider = child ? child->GetComponent<platform::ui::Slider>() : nullptr;
    // Rows without this slider are passed over. There is no break after a match, so a second row
    // with the same name would get the value and callback too.
    if (!slider) continue;
    // The old listener hears the change before the new one takes its place.
    slider->SetValue(value);
    slider->onValueChanged.RemoveAllListeners();
    platform::Handle<platform::ui::Slider> handle(slider);
    slider->onValueChanged.AddListener([callback, handle](float) {
      if (callback && handle.Get()) callback(handle->Value());
    });
  }
}

void GameSettingsUI::SetTextAnimation(bool on, std::function<void(bool)> callback) {
  Bind();
  // Cleared before the switch is set, so a change event raised by SetIsOn finds no callback in
  // OnAnimationToggle. The caller hears later changes, not the value it just passed in.
  _onTextAnimation = nullptr;
  if (auto* toggle = _textAnimation.Get()) toggle->SetIsOn(on);
  _onTextAnimation = std::move(callback);
}

void GameSettingsUI::OnAnimationToggle(bool value) {
  // Changes that reach the switch while the panel is hidden, itself or through a parent, are not
  // reported.
  if (Owner()->ActiveInHierarchy() && _onTextAnimation) _onTextAnimation(value);
}

void GameSettingsUI::SetVisible(bool visible) { Owner()->SetActive(visible); }

void UserSettingsUI::Awake() {
  Bind();
  BindCaptions(_title.Get(), _content.Get());
  if (auto* label = _userID.Get()) {
    if (auto* button = label->Owner()->GetComponent<platform::ui::Button>()) {
      platform::Handle<UserSettingsUI> self(this);
      button->onClick.AddListener([self] {
        if (UserSettingsUI* panel = self.Get()) panel->OnProfile();
      });
    }
  }
}

void UserSettingsUI::Bind() {
  if (_bound) return;
  _bound = true;
  _title = FindPart<platform::ui::Label>(*Owner(), "Title");
  _userID = FindPart<platform::ui::Label>(*Owner(), "UserID");
  _content = FindPartObject(*Owner(), "Content");
  _popup = FindPartObject(*Owner(), "Popup");
}

void UserSettingsUI::SetUserId(const std::string& id) {
  Bind();
  // The bare id is kept apart from the label text, so OnProfile copies it without the "UserID: "
  // prefix.
  _userId = id;
  if (auto* label = _userID.Get()) label->SetText("UserID: " + id);
}

// An empty callback hides the button; a real one shows it and replaces its listeners, so repeated
// calls do not stack up taps. The first child with the name ends the search, and the warning is
// reached only when there is no such child or no "Content".
void UserSettingsUI::SetButton(ButtonID id, std::function<void()> callback) {
  Bind();
  const std::string name = std::string("Btn") + NameOf(id);
  if (platform::GameObject* content = _content.Get()) {
    for (platform::GameObject* child : content->Children()) {
      if (child->Name() != name) continue;
      if (callback) {
        SetActive(child, true);
        if (auto* button = child->GetComponent<platform::ui::Button>()) {
          button->onClick.RemoveAllListeners();
          button->onClick.AddListener(callback);
        }
      } else {
        SetActive(child, false);
      }
      return;
    }
  }
  platform::Log::Warning("ui", "Button " + name + " not found");
}

void UserSettingsUI::OnProfile() {
  // Only on the user's tap, and never logged.
  platform::ui::Clipboard::Set(_userId);
  // Starts the notice's countdown in seconds; another tap while it shows starts it afresh.
  _popupTime = 1.5f;
  SetActive(_popup.Get(), true);
}

void UserSettingsUI::Update() {
  platform::GameObject* popup = _popup.Get();
  if (_popupTime > 0.0f) {
    _popupTime -= static_cast<float>(GetWorld().Clock().DeltaTime());
    if (_popupTime <= 0.0f) SetActive(popup, false);
  }
  if (!popup) return;
  // The seconds left serve as the opacity. From 1.5 the notice stays opaque for half a second,
  // then fades over the last one: 0.4 s left gives alpha 0.4. The clamp also turns the slightly
  // negative remainder of the last step into 0.
  const float alpha = std::clamp(_popupTime, 0.0f, 1.0f);
  if (auto* image = popup->GetComponent<platform::ui::Image>()) {
    platform::Color c = image->GetColor();
    // Written only on a change, so an idle notice does not set its colour every frame.
    if (c.a != alpha) {
      c.a = alpha;
      image->SetColor(c);
    }
  }
  if (auto* text = FirstInChildren<platform::ui::Label>(*popup)) {
    platform::Color c = text->GetColor();
    if (c.a != alpha) {
      c.a = alpha;
      text->SetColor(c);
    }
  }
}

void UserSettingsUI::SetVisible(bool visible) { Owner()->SetActive(visible); }

void GeneralSettingsUI::Bind() {
  // The flag must be read before the base Bind, which sets it. With the base call first, this
  // check would always return and _gameSettings would stay empty.
  if (_bound) return;
  UserSettingsUI::Bind();
  _gameSettings = FindPart<GameSettingsUI>(*Owner(), "GameSettings");
}

GameSettingsUI* GeneralSettingsUI::GameSettings() {
  Bind();
  return _gameSettings.Get();
}

}  // namespace ui::menu
