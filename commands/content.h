#pragma once

// The module of the story's text box and dialogs: texts with their speaker, waits for a tap,
// choices, popups, banners, chapter and episode ends and the AI chat hand-off. It draws nothing:
// it drives one IContentView (the in-game UI) and reports answers and ends to one
// IContentListener (the session controller). A command that waits adds its event and begins a
// new timeline segment, so play halts there until the answer jumps on. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/module.h"
#include "engine/ui_commands.h"
#include "platform/component.h"

namespace platform {
class Texture2D;
}  // namespace platform

namespace commands {

class IContentView {
 public:
  virtual ~IContentView() = default;
  virtual void SetTextVisible(bool visible) = 0;
  // The view types the text out when it types texts.
  virtual void SetText(const std::string& speaker, const std::string& text) = 0;
  virtual void SetTextBackgroundAlpha(float alpha) = 0;
  virtual void CompleteTyping() = 0;
  virtual bool IsTypingComplete() = 0;
  virtual void ShowAutoMode(bool on) = 0;
  virtual void ShowReadyIcon(bool visible) = 0;
  virtual void ClearChoices() = 0;
  // `onChoice` runs once the reader picked it (for a priced choice, once the purchase is settled).
  virtual void AddQuestion(const std::string& text, const std::string& purchaseID, std::function<void()> onChoice) = 0;
  // The module has already forgotten the dialogs and expects no callback from them.
  virtual void CloseAllModals() = 0;
  virtual void ShowMessageModal(const std::string& title, const std::string& text, std::function<void()> onOK) = 0;
  virtual void ShowYesNoModal(const std::string& title, const std::string& text, std::function<void()> onYes,
                              std::function<void()> onNo) = 0;
  // The view keeps the texture for as long as it shows it; the chapter's resources may be
  // released meanwhile.
  virtual void ShowBannerModal(std::shared_ptr<platform::Texture2D> image, std::function<void()> onOK,
                               std::function<void()> onCancel) = 0;
};

class IContentListener {
 public:
  virtual ~IContentListener() = default;
  virtual void OnInput(const std::string& nextCommandId) = 0;
  // False drops the pick.
  virtual bool OnChoice(const std::string& commandId, const std::string& nextCommandId,
                        const std::string& purchaseId) = 0;
  virtual void OnChapterEnd(const std::string& commandId) = 0;
  virtual void OnJumpToChapter(const std::string& commandId, const std::string& nextChapterId) = 0;
  virtual void OnEpisodeEnd(const std::string& commandId) = 0;
  virtual void OnPaused(bool paused) = 0;
  // `onDone` is to be called once the chat is over.
  virtual void OnAIChat(const std::string& commandID, const std::string& profile, int32_t type, int32_t affection,
                        std::function<void()> onDone) = 0;
};

class Content final : public platform::Component,
                      public engine::IModule,
                      public engine::IVariablesListener,
                      public engine::IInputHandler,
                      public engine::ISettingsListener,
                      public engine::IAutoModeModule,
                      public engine::IRenderable {
 public:
  using UrlOpener = std::function<void(const std::string& url)>;

  // Both are loans that must outlive their use; the view must not be null.
  static void SetView(IContentView* view);
  static void SetListener(IContentListener* listener);
  static IContentView* View() { return _view; }
  static IContentListener* Listener() { return _listener; }
  // Opens a banner's web address outside the app; none drops it.
  static void SetUrlOpener(UrlOpener opener);
  // Hosts a banner may open; empty allows any host of an http or https address.
  static void SetBannerHosts(std::vector<std::string> hosts);
  // True for an http or https address whose host the banner hosts allow.
  static bool IsAllowedBannerUrl(std::string_view url);

  // The text box's close button.
  void Pause();
  void SetAuto(bool on);
  void SetPaused(bool paused);

  bool AutoMode() const { return _autoMode; }
  bool Paused() const { return _paused; }
  float AutoTimeLeft() const { return _autoTimeLeft; }
  int32_t OpenDialogs() const { return _openDialogs; }
  bool ChoicesOpen() const { return _choicesOpen; }

  // platform::Component
  void OnEnable() override;
  void OnDisable() override;

  // engine::IModule
  void SetActive(bool active) override;
  void Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) override;
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider& assets) override;
  void Begin(engine::Timeline& timeline, const engine::CommandList& commands, resources::IAssetProvider& assets) override;
  void UpdateModule(engine::Timeline& timeline, float dt) override;

  void OnVariablesChanged(engine::VariableMap& variables) override;
  bool IsBusy() override;
  bool OnInput(int32_t x, int32_t y, int32_t screenWidth, int32_t screenHeight) override;
  void ApplySettings(const engine::GameSettings& settings) override;
  void SetAutoMode(bool enabled, bool tapStopsAuto, bool choiceStopsAuto) override;

  // engine::IRenderable: passed on to the view when it draws with its own camera; depth 0 else.
  int32_t GetDepth() override;
  void RenderTo(platform::RenderTexture* texture) override;
  void SetVisible(bool visible) override;

  bool tapStopsAuto = true;
  bool choiceStopsAuto = true;
  float autoMinTime = 2.0f;
  float autoTimePerChar = 0.03f;

 private:
  bool TryAdvance();
  void SelectChoice(const std::string& commandId, const std::string& nextId, const std::string& purchaseID);
  void ResumeAutoAfterDialog();
  void AutoStopForDialog();
  // The callback, run only while this module still exists.
  std::function<void()> Guard(std::function<void()> callback);
  // The answer of a dialog: jumps now, or once the engine plays again when it is paused.
  void JumpAfterDialog(const std::string& target);
  // A do-nothing event at the start of the segment just begun, for a dialog's answer to jump to.
  static void AddMarker(engine::Timeline& timeline, const std::string& marker, float startTime);

  void ShowText(const std::shared_ptr<const engine::Text>& record);
  void ShowChoice(const engine::Choice& choice);
  void ShowPopup(const engine::Popup& popup, const std::string& marker);
  void ShowYesNo(const engine::PopupYesNo& popup);
  void ShowBanner(const engine::Banner& banner, std::shared_ptr<platform::Texture2D> image, const std::string& marker);
  void ShowAIChat(const engine::AIChat& chat, const std::string& marker);

  static inline IContentView* _view = nullptr;
  static inline IContentListener* _listener = nullptr;

  float _autoTimeLeft = 0.0f;
  bool _typingEnabled = true;
  bool _resumeAutoAfterDialog = false;
  bool _paused = false;
  bool _textShown = false;
  bool _textVisibleSent = false;
  bool _choicesOpen = false;
  int32_t _openDialogs = 0;
  std::optional<std::string> _waitNextId;
  std::optional<std::string> _deferredJump;
  bool _readyIconShown = false;
  std::shared_ptr<const engine::Text> _currentText;
  std::optional<std::string> _shownSpeaker;
  std::optional<std::string> _shownText;
  bool _autoMode = false;
  std::unordered_set<const engine::Command*> _shownAIChats;
};

}  // namespace commands
