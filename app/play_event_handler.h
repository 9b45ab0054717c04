/*
 * Joins two listener interfaces in one object and forwards their operations to functions supplied
 * at construction. The content module and the story screen thus need to know nothing of who runs
 * the play. The handler adds no state or decisions of its own: arguments go through unchanged, and
 * results come back as the callback gave them. Each operation tests its callback before the call,
 * since calling an empty std::function throws.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "commands/content.h"
#include "ui/game_ui_listener.h"

namespace app {

// The host of the content module and of the story screen during one play: thirteen callbacks,
// each operation only runs its own (none: nothing, false, 0 or empty).
class PlayEventHandler final : public commands::IContentListener, public ui::GameUIListener {
 public:
  // Any member may be left empty. The ones that return a value are asked while the caller waits,
  // so they must answer at once; purchaseChoice and onAIChat take continuations instead and can
  // answer later.
  struct Callbacks {
    std::function<void(const std::string& next)> onInput;
    std::function<bool(const std::string& commandId, const std::string& next, const std::string& purchaseId)> onChoice;
    std::function<void(const std::string& commandId)> onChapterEnd;
    std::function<void(const std::string& commandId, const std::string& chapterId)> onJumpToChapter;
    std::function<void(const std::string& commandId)> onEpisodeEnd;
    std::function<void(bool paused)> onPause;
    std::function<void(const std::string& commandId, const std::string& profile, int32_t type, int32_t affection,
                       std::function<void()> onDone)>
        onAIChat;
    std::function<int32_t(const std::string& purchaseId)> getChoicePrice;
    std::function<void(const std::string& purchaseId, std::function<void()> onSuccess, std::function<void()> onFailure)>
        purchaseChoice;
    std::function<std::string()> getBacklogText;
    std::function<void(bool)> onTextBoxVisible;
    std::function<void(bool)> onChoicesVisible;
    std::function<void(bool)> onBacklogVisible;
  };

  // The callbacks are fixed here for the handler's life, as nothing replaces them afterwards.
  explicit PlayEventHandler(Callbacks callbacks) : _callbacks(std::move(callbacks)) {}

  void OnInput(const std::string& next) override {
    if (_callbacks.onInput) _callbacks.onInput(next);
  }
  bool OnChoice(const std::string& commandId, const std::string& next, const std::string& purchaseId) override {
    // Without a callback the test ends the expression, so the answer is false.
    return _callbacks.onChoice && _callbacks.onChoice(commandId, next, purchaseId);
  }
  void OnChapterEnd(const std::string& commandId) override {
    if (_callbacks.onChapterEnd) _callbacks.onChapterEnd(commandId);
  }
  void OnJumpToChapter(const std::string& commandId, const std::string& chapterId) override {
    if (_callbacks.onJumpToChapter) _callbacks.onJumpToChapter(commandId, chapterId);
  }
  void OnEpisodeEnd(const std::string& commandId) override {
    if (_callbacks.onEpisodeEnd) _callbacks.onEpisodeEnd(commandId);
  }
  void OnPaused(bool paused) override {
    if (_callbacks.onPause) _callbacks.onPause(paused);
  }
  void OnAIChat(const std::string& commandId, const std::string& profile, int32_t type, int32_t affection,
                std::function<void()> onDone) override {
    // The continuation is handed over with the call; without a callback it is dropped and does not
    // run.
    if (_callbacks.onAIChat) _callbacks.onAIChat(commandId, profile, type, affection, std::move(onDone));
  }
  int32_t GetChoicePrice(const std::string& purchaseId) override {
    // A price of 0 can mean either that the callback said so or that there is none.
    return _callbacks.getChoicePrice ? _callbacks.getChoicePrice(purchaseId) : 0;
  }
  void PurchaseChoice(const std::string& purchaseId, std::function<void()> onSuccess,
                      std::function<void()> onFailure) override {
    // Which of the two continuations runs, and when, is up to the callback; this class calls
    // neither.
    if (_callbacks.purchaseChoice) _callbacks.purchaseChoice(purchaseId, std::move(onSuccess), std::move(onFailure));
  }
  std::string GetBacklogText() override { return _callbacks.getBacklogText ? _callbacks.getBacklogText() : std::string(); }
  void OnTextBoxVisible(bool visible) override {
    if (_callbacks.onTextBoxVisible) _callbacks.onTextBoxVisible(visible);
  }
  void OnChoicesVisible(bool visible) override {
    if (_callbacks.onChoicesVisible) _callbacks.onChoicesVisible(visible);
  }
  void OnBacklogVisible(bool visible) override {
    if (_callbacks.onBacklogVisible) _callbacks.onBacklogVisible(visible);
  }

 private:
  // Whatever the callbacks capture is held for as long as this object lives.
  Callbacks _callbacks;
};

}  // namespace app
