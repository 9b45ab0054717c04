/*
 * Passes the content module's calls on to the text box, questions, dialogs and backlog of the
 * GameUIView, and tells an optional listener when text, choices or backlog show or hide. A picked
 * choice comes back through ProcessQuestion, which runs it at once when free and otherwise waits
 * for the listener's purchase to succeed. Callbacks hold a weak pointer to _alive, so they leave
 * the controller alone once it is destroyed. The view is held by raw pointer and must outlive the
 * calls made here.
 */
#include "ui/game_ui_controller.h"

#include "platform/log.h"
#include "platform/texture.h"
#include "ui/game_modal_ui.h"
#include "ui/game_text_ui.h"
#include "ui/game_ui_listener.h"
#include "ui/game_ui_view.h"
#include "ui/question_ui.h"
#include "ui/text_util.h"

namespace ui {

GameUIController::GameUIController() : _view(GameUIView::Instance()), _alive(std::make_shared<GameUIController*>(this)) {
  // Thrown before anything is registered, so a failed construction leaves the content module's
  // view as it was.
  if (!_view) throw std::logic_error("the story screen needs a GameUIView first");
  std::weak_ptr<GameUIController*> alive = _alive;
  _view->onBacklogVisible = [alive](bool visible) {
    if (auto self = alive.lock()) (*self)->OnBacklogVisible(visible);
  };
  commands::Content::SetView(this);
  // No listener can be set yet, so the box is hidden without a report.
  SetTextVisible(false);
  ShowReadyIcon(false);
}

GameUIController::~GameUIController() {
  // Another controller may have become the content view since; its registration is left in place.
  if (commands::Content::View() == this) commands::Content::SetView(nullptr);
  // The stored pointer is followed only if it is still the current instance, as an older view may
  // already be gone.
  if (GameUIView::Instance() == _view) _view->onBacklogVisible = nullptr;
}

void GameUIController::SetTextVisible(bool visible) {
  _view->TextBox().SetVisible(visible);
  if (_listener) _listener->OnTextBoxVisible(visible);
}

void GameUIController::SetText(const std::string& speaker, const std::string& text) {
  _view->TextBox().SetSpeaker(speaker);
  _view->TextBox().SetText(text);
}

void GameUIController::SetTextBackgroundAlpha(float alpha) { _view->TextBox().SetBackgroundAlpha(alpha); }
void GameUIController::CompleteTyping() { _view->TextBox().CompleteText(); }
bool GameUIController::IsTypingComplete() { return !_view->TextBox().IsTyping(); }
void GameUIController::ShowAutoMode(bool on) { _view->TextBox().SetAutoButtons(on); }
void GameUIController::ShowReadyIcon(bool visible) { _view->TextBox().SetReadyIcon(visible); }

void GameUIController::ClearChoices() {
  _view->Questions().Clear();
  _view->Questions().SetVisible(false);
  // Lets choices be picked again. A purchase that succeeds while this flag is down does not run
  // its choice.
  _purchasing = false;
  if (_listener) _listener->OnChoicesVisible(false);
}

void GameUIController::AddQuestion(const std::string& text, const std::string& purchaseID,
                                   std::function<void()> onChoice) {
  _view->Questions().SetVisible(true);
  if (_listener) _listener->OnChoicesVisible(true);
  // This price is only for display; ProcessQuestion asks again when the choice is picked. Without
  // a listener or purchase id it is 0.
  const int32_t price = _listener && !purchaseID.empty() ? _listener->GetChoicePrice(purchaseID) : 0;
  std::weak_ptr<GameUIController*> alive = _alive;
  // Shared, so copies of the click callback refer to one stored action.
  auto action = std::make_shared<std::function<void()>>(std::move(onChoice));
  _view->Questions().AddChoice(text, price, [alive, purchaseID, action] {
    if (auto self = alive.lock()) (*self)->ProcessQuestion(purchaseID, *action);
  });
}

void GameUIController::ProcessQuestion(const std::string& purchaseId, std::function<void()> onDone) {
  if (_purchasing) return;  // one purchase per click
  if (purchaseId.empty()) {
    if (onDone) onDone();
    return;
  }
  if (!_listener) {
    // Nobody could charge for it: the priced choice is not given away.
    platform::Log::ErrorOnce("ui", "a priced choice was picked with no one to charge it");
    return;
  }
  // A price below 1 means free even with a purchase id, so the choice runs without a purchase.
  if (_listener->GetChoicePrice(purchaseId) < 1) {
    if (onDone) onDone();
    return;
  }
  // Set before the call, since the listener may answer before PurchaseChoice returns; set
  // afterwards, the flag would stay up and block later picks.
  _purchasing = true;
  std::weak_ptr<GameUIController*> alive = _alive;
  // Shared by both callbacks so that the first outcome counts: a success reported after a failure,
  // or a second success, does nothing.
  auto settled = std::make_shared<bool>(false);
  auto done = std::make_shared<std::function<void()>>(std::move(onDone));
  _listener->PurchaseChoice(
      purchaseId,
      [alive, settled, done] {
        if (*settled) return;
        *settled = true;
        auto self = alive.lock();
        if (!self || !(*self)->_purchasing) return;  // the choices went meanwhile
        (*self)->_purchasing = false;
        // Bought: the choice runs now, whatever the product list says yet.
        if (*done) (*done)();
      },
      [alive, settled] {
        if (*settled) return;
        *settled = true;
        // A failed purchase only lifts the block; the choices stay up and can be picked again.
        if (auto self = alive.lock()) (*self)->_purchasing = false;
      });
}

void GameUIController::CloseAllModals() { _view->Modal().CloseAll(); }

void GameUIController::ShowMessageModal(const std::string& title, const std::string& text, std::function<void()> onOK) {
  _view->Modal().ShowMessage(title, text, std::move(onOK));
}

void GameUIController::ShowYesNoModal(const std::string& title, const std::string& text, std::function<void()> onYes,
                                      std::function<void()> onNo) {
  _view->Modal().ShowYesNoModal(title, text, std::move(onYes), std::move(onNo));
}

void GameUIController::ShowBannerModal(std::shared_ptr<platform::Texture2D> image, std::function<void()> onOK,
                                       std::function<void()> onCancel) {
  _view->Modal().ShowBannerModal(std::move(image), std::move(onOK), std::move(onCancel));
}

int32_t GameUIController::GetDepth() { return _view->GetDepth(); }
void GameUIController::RenderTo(platform::RenderTexture* texture) { _view->RenderTo(texture); }
void GameUIController::SetVisible(bool visible) { _view->SetVisible(visible); }

bool GameUIController::IsJapaneseText() const { return _view->TextBox().IsJapanese(); }
void GameUIController::SetJapanese(bool japanese) { _view->SetJapanese(japanese); }

void GameUIController::ShowChapterEnd(bool isFree, std::function<void()> onRestart, std::function<void()> onContinue,
                                      std::function<void()> onDramaList) {
  _view->Modal().ShowChapterEnd(isFree, std::move(onRestart), std::move(onContinue), std::move(onDramaList));
}

void GameUIController::ShowGameEnd(std::function<void()> onRestartChapter, std::function<void()> onRestartEpisode,
                                   std::function<void()> onSelectSeason, std::function<void()> onDramaList) {
  _view->Modal().ShowGameEnd(std::move(onRestartChapter), std::move(onRestartEpisode), std::move(onSelectSeason),
                             std::move(onDramaList));
}

void GameUIController::HideBacklog() { _view->HideBacklog(); }
bool GameUIController::CloseTopmostModal() { return _view->Modal().TryCloseTopmost(); }

// Answers the view's backlog reports. Hiding is passed straight on; showing first fetches the text
// from the listener, and without a listener nothing happens.
void GameUIController::OnBacklogVisible(bool visible) {
  if (!_listener) return;
  if (!visible) {
    _listener->OnBacklogVisible(false);
    return;
  }
  const std::string text = _listener->GetBacklogText();
  const bool blank = TextUtil::IsBlank(text);
  if (!blank) _view->ShowBacklog(text);
  // With blank text the backlog is not filled, and the listener is told false although showing was
  // asked for.
  _listener->OnBacklogVisible(!blank);
}

}  // namespace ui
