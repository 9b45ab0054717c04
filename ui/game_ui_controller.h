#pragma once

// The presenter of the story screen: what the content module asks of its view, passed on to the
// parts of the GameUIView, with the priced-choice purchase and the visibility reports.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "commands/content.h"
#include "engine/module.h"

namespace ui {

class GameUIListener;
class GameUIView;

class GameUIController final : public commands::IContentView, public engine::IRenderable {
 public:
  // Takes GameUIView::Instance(), which must exist, and becomes the content module's view.
  GameUIController();
  ~GameUIController() override;
  GameUIController(const GameUIController&) = delete;
  GameUIController& operator=(const GameUIController&) = delete;

  void SetListener(GameUIListener* listener) { _listener = listener; }
  GameUIView& View() const { return *_view; }

  // commands::IContentView
  void SetTextVisible(bool visible) override;
  void SetText(const std::string& speaker, const std::string& text) override;
  void SetTextBackgroundAlpha(float alpha) override;
  void CompleteTyping() override;
  bool IsTypingComplete() override;
  void ShowAutoMode(bool on) override;
  void ShowReadyIcon(bool visible) override;
  void ClearChoices() override;
  void AddQuestion(const std::string& text, const std::string& purchaseID, std::function<void()> onChoice) override;
  void CloseAllModals() override;
  void ShowMessageModal(const std::string& title, const std::string& text, std::function<void()> onOK) override;
  void ShowYesNoModal(const std::string& title, const std::string& text, std::function<void()> onYes,
                      std::function<void()> onNo) override;
  void ShowBannerModal(std::shared_ptr<platform::Texture2D> image, std::function<void()> onOK,
                       std::function<void()> onCancel) override;

  // engine::IRenderable
  int32_t GetDepth() override;
  void RenderTo(platform::RenderTexture* texture) override;
  void SetVisible(bool visible) override;

  bool IsJapaneseText() const;
  void SetJapanese(bool japanese);
  void ShowChapterEnd(bool isFree, std::function<void()> onRestart, std::function<void()> onContinue,
                      std::function<void()> onDramaList);
  void ShowGameEnd(std::function<void()> onRestartChapter, std::function<void()> onRestartEpisode,
                   std::function<void()> onSelectSeason, std::function<void()> onDramaList);
  void HideBacklog();
  bool CloseTopmostModal();
  // Runs `onDone` once the choice is paid for (at once when it is free); one purchase at a time.
  void ProcessQuestion(const std::string& purchaseId, std::function<void()> onDone);
  void OnBacklogVisible(bool visible);
  bool Purchasing() const { return _purchasing; }

 private:
  GameUIView* _view;
  GameUIListener* _listener = nullptr;
  bool _purchasing = false;
  // Set while this controller lives: a purchase that ends after it is gone does nothing.
  std::shared_ptr<GameUIController*> _alive;
};

}  // namespace ui
