#pragma once

// The story screen's dialog stack: popups (Japanese texts re-broken into fixed lines), yes/no
// questions, banners and the chapter-end and game-end menus.

#include <functional>
#include <memory>
#include <string>

#include "ui/modal_ui.h"

namespace ui {

class GameModalUI final : public ModalUI {
 public:
  // "Message", "Confirm", "Banner", "ChapterEnd" and "GameEnd" below the root.
  bool Bind(std::string& error) override;

  void ShowMessage(const std::string& caption, const std::string& text, std::function<void()> onOK) override;
  void ShowYesNoModal(const std::string& caption, const std::string& text, std::function<void()> onYes,
                      std::function<void()> onNo);
  // No texture reports `onCancel` at once.
  void ShowBannerModal(std::shared_ptr<platform::Texture> texture, std::function<void()> onOK,
                       std::function<void()> onCancel);
  void ShowChapterEnd(bool isFree, std::function<void()> onRestart, std::function<void()> onContinue,
                      std::function<void()> onDramaList);
  void ShowGameEnd(std::function<void()> onRestartChapter, std::function<void()> onRestartEpisode,
                   std::function<void()> onSelectSeason, std::function<void()> onDramaList);

  ModalConfirm* ConfirmView() const { return _confirm.Get(); }
  ModalAd* BannerView() const { return _banner.Get(); }
  ModalChapterEnd* ChapterEndView() const { return _chapterEnd.Get(); }
  ModalGameEnd* GameEndView() const { return _gameEnd.Get(); }

  int32_t jpCharsPerLine = 16;

 private:
  // A result callback that closes its dialog, then runs `onTrue` or `onFalse` once.
  std::function<void(bool)> Answer(std::shared_ptr<ModalId> id, std::function<void()> onTrue,
                                   std::function<void()> onFalse);

  platform::Handle<ModalConfirm> _confirm;
  platform::Handle<ModalChapterEnd> _chapterEnd;
  platform::Handle<ModalGameEnd> _gameEnd;
  platform::Handle<ModalAd> _banner;
};

}  // namespace ui
