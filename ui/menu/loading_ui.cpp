/*
 * Shows the loading screen, the small HUD and the start-up dialogs through static calls that reach
 * the one current LoadingUI. The two visibility flags are static: they can be set while no
 * instance exists and survive its end, and UpdateVisible carries them over to the objects.
 * Progress, sizes, version and dialogs are not stored but passed straight on, so without an
 * instance those calls do nothing.
 */
#include "ui/menu/loading_ui.h"

#include <charconv>
#include <cmath>

#include "platform/application.h"
#include "platform/game_object.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "ui/menu/menu_modal_ui.h"
#include "ui/menu/view_parts.h"

namespace ui::menu {

platform::Handle<LoadingUI> LoadingUI::_instance;
bool LoadingUI::_screenShown = false;
bool LoadingUI::_hudShown = false;

void LoadingScreenUI::Awake() { Bind(); }

void LoadingScreenUI::Bind() {
  // The setters call this too, as they may be used before Awake has run. A part not found leaves
  // an empty handle, which the setters skip.
  if (_bound) return;
  _bound = true;
  _dataSize = FindPart<platform::ui::Label>(*Owner(), "DataSize");
  _progressBar = FindPart<platform::ui::Slider>(*Owner(), "Progress");
  _version = FindPart<platform::ui::Label>(*Owner(), "Version");
}

void LoadingScreenUI::SetVisible(bool visible) {
  Bind();
  // UpdateVisible repeats the call whenever the HUD changes. Returning here keeps a running
  // progress bar and size label, which are otherwise hidden until their next value arrives.
  if (visible && Owner()->ActiveSelf()) return;
  Owner()->SetActive(visible);
  if (auto* label = _dataSize.Get()) SetActive(label->Owner(), false);
  if (auto* bar = _progressBar.Get()) SetActive(bar->Owner(), false);
}

void LoadingScreenUI::SetProgress(float value) {
  Bind();
  if (auto* bar = _progressBar.Get()) {
    SetActive(bar->Owner(), true);
    bar->SetValue(value);
  }
}

void LoadingScreenUI::SetDataSize(int done, int total) {
  Bind();
  if (auto* label = _dataSize.Get()) {
    SetActive(label->Owner(), true);
    label->SetText(Size(done) + "MB / " + Size(total) + "MB");
  }
}

void LoadingScreenUI::SetVersion(const std::optional<std::string>& version) {
  Bind();
  auto* label = _version.Get();
  if (!label) return;
  const bool shown = version && !version->empty();
  SetActive(label->Owner(), shown);
  if (shown) label->SetText(*version);
}

std::string LoadingScreenUI::Size(int kibibytes) {
  // Through a 32-bit float first, as the sizes always went; large sizes lose their last digits.
  const double value = static_cast<double>(static_cast<float>(kibibytes)) * (1.0 / 1024.0);
  // The default rounding mode rounds halves to even.
  double hundredths = std::nearbyint(value * 100.0);
  if (hundredths == 0.0) hundredths = 0.0;  // no "-0"
  char buffer[64];
  // Without a precision the shortest digits are written: 2048 KiB gives "2" and 1536 gives "1.5".
  // The largest int is about two million MB, so the buffer is ample.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, hundredths / 100.0, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

void LoadingUI::Awake() {
  // The first one stays the instance while it lives.
  if (!_instance) _instance = this;
  _loadingScreen = FindPart<LoadingScreenUI>(*Owner(), "Screen");
  _modal = FindPartObject(*Owner(), "Modal");
  _loadingHUD = FindPartObject(*Owner(), "HUD");
  // Must be set before SetScreenVisible below, because UpdateVisible ignores an instance that has
  // not started.
  _started = true;
  // A further LoadingUI finds its parts but leaves the shared flags and the first one's screen
  // alone.
  if (_instance.Get() != this) return;
  SetVersion(platform::Application::Version());
  SetScreenVisible(true);
}

void LoadingUI::OnDestroy() {
  // Only the current instance clears the handle; the flags keep their values for the next one.
  if (_instance.Get() == this) _instance.Reset();
}

void LoadingUI::SetScreenVisible(bool visible) {
  _screenShown = visible;
  UpdateVisible();
}

void LoadingUI::SetHudVisible(bool visible) {
  _hudShown = visible;
  UpdateVisible();
}

void LoadingUI::UpdateVisible() {
  LoadingUI* self = _instance.Get();
  if (!self || !self->_started) return;
  if (LoadingScreenUI* screen = self->_loadingScreen.Get()) screen->SetVisible(_screenShown);
  // The HUD gives way to the full screen but keeps its flag: with both set it is hidden, and
  // SetScreenVisible(false) brings it out.
  SetActive(self->_loadingHUD.Get(), _hudShown && !_screenShown);
}

void LoadingUI::SetProgress(float value) {
  LoadingUI* self = _instance.Get();
  if (LoadingScreenUI* screen = self ? self->_loadingScreen.Get() : nullptr) screen->SetProgress(value);
}

void LoadingUI::SetDataSize(int done, int total) {
  LoadingUI* self = _instance.Get();
  if (LoadingScreenUI* screen = self ? self->_loadingScreen.Get() : nullptr) screen->SetDataSize(done, total);
}

void LoadingUI::SetVersion(const std::optional<std::string>& version) {
  LoadingUI* self = _instance.Get();
  if (LoadingScreenUI* screen = self ? self->_loadingScreen.Get() : nullptr) screen->SetVersion(version);
}

// Looked up on each call; null when the "Modal" object is absent or lacks the component.
LoadingModalUI* LoadingUI::Modal() const {
  platform::GameObject* modal = _modal.Get();
  return modal ? modal->GetComponent<LoadingModalUI>() : nullptr;
}

void LoadingUI::ShowList(const std::string& message, const std::vector<std::string>& items,
                         std::function<void(std::optional<std::string>)> action) {
  LoadingUI* self = _instance.Get();
  // `action` is handed over only when there is a modal to take it; otherwise it is dropped without
  // being run.
  if (LoadingModalUI* modal = self ? self->Modal() : nullptr) modal->ShowList(message, items, std::move(action));
}

void LoadingUI::ShowMessage(const std::string& title, const std::string& message, std::function<void()> action) {
  LoadingUI* self = _instance.Get();
  if (LoadingModalUI* modal = self ? self->Modal() : nullptr) modal->ShowMessage(title, message, std::move(action));
}

// Changes the flags alone. Objects already on screen keep their state until the next call that
// runs UpdateVisible.
void LoadingUI::ResetFlags() {
  _screenShown = false;
  _hudShown = false;
}

}  // namespace ui::menu
