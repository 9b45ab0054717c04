/*
 * Builds dialog requests and pushes them on the ModalUI stack, using the views that Bind adds
 * below the root. Yes/no and banner dialogs get their result through Answer, which closes the
 * dialog by its id and then runs at most one handler, once. The two end menus hand their handlers
 * to the request directly. Messages go to the base class, after Japanese text has been broken into
 * lines.
 */
#include "ui/game_modal_ui.h"

#include "commands/markup_text.h"
#include "commands/text_formatter.h"
#include "platform/game_object.h"
#include "ui/text_util.h"
#include "ui/view_fields.h"

namespace ui {
namespace {

template <class View>
View* AddView(platform::GameObject& root, std::string_view path, std::string& error) {
  platform::GameObject* object = FieldObject(root, path, error);
  if (!object) return nullptr;
  View* view = object->AddComponent<View>();
  if (!view->Bind(error)) return nullptr;
  return view;
}

}  // namespace

bool GameModalUI::Bind(std::string& error) {
  if (!ModalUI::Bind(error)) return false;
  platform::GameObject& root = (*Owner());
  _confirm = AddView<ModalConfirm>(root, "Confirm", error);
  _banner = AddView<ModalAd>(root, "Banner", error);
  _chapterEnd = AddView<ModalChapterEnd>(root, "ChapterEnd", error);
  _gameEnd = AddView<ModalGameEnd>(root, "GameEnd", error);
  // The four views are all attempted even when one fails. `error` must be empty on entry, since it
  // alone decides the result.
  return error.empty();
}

void GameModalUI::ShowMessage(const std::string& caption, const std::string& text, std::function<void()> onOK) {
  std::string shown = text;
  // A jpCharsPerLine below 1 turns the re-breaking off. Breaking works on the plain text, so a
  // re-broken message loses its markup.
  if (jpCharsPerLine >= 1 && commands::TextFormatter::IsJapaneseText(text)) {
    commands::MarkupText markup(text);
    shown = TextUtil::NoBreakSpaces(commands::TextFormatter::BreakLines(markup.GetPlainText(), jpCharsPerLine));
  }
  ModalUI::ShowMessage(caption, shown, std::move(onOK));
}

std::function<void(bool)> GameModalUI::Answer(std::shared_ptr<ModalId> id, std::function<void()> onTrue,
                                              std::function<void()> onFalse) {
  platform::Handle<ModalUI> self(this);
  struct Pending {
    std::function<void()> onTrue;
    std::function<void()> onFalse;
  };
  auto pending = std::make_shared<Pending>(Pending{std::move(onTrue), std::move(onFalse)});
  return [self, id, pending](bool result) {
    // Closed before the handler runs, so a dialog the handler opens goes on a stack this one has
    // left.
    if (ModalUI* stack = self.Get()) stack->CloseModal(*id);
    std::function<void()> run = result ? std::move(pending->onTrue) : std::move(pending->onFalse);
    // A moved-from std::function has an unspecified state, so both are nulled by hand; a second
    // answer then finds nothing to run.
    pending->onTrue = nullptr;
    pending->onFalse = nullptr;
    if (run) run();
  };
}

void GameModalUI::ShowYesNoModal(const std::string& caption, const std::string& text, std::function<void()> onYes,
                                 std::function<void()> onNo) {
  // The callback is needed before Push can return the id, so both share this cell: 0 at first,
  // filled in once the dialog is pushed.
  auto id = std::make_shared<ModalId>(0);
  auto answer = Answer(id, std::move(onYes), std::move(onNo));
  *id = Push(std::make_unique<ModalConfirmRequest>(_confirm, caption, text, std::move(answer)));
}

void GameModalUI::ShowBannerModal(std::shared_ptr<platform::Texture> texture, std::function<void()> onOK,
                                  std::function<void()> onCancel) {
  if (!texture) {
    if (onCancel) onCancel();
    return;
  }
  auto id = std::make_shared<ModalId>(0);
  auto answer = Answer(id, std::move(onOK), std::move(onCancel));
  *id = Push(std::make_unique<ModalAdRequest>(_banner, std::move(texture), std::move(answer)));
}

void GameModalUI::ShowChapterEnd(bool isFree, std::function<void()> onRestart, std::function<void()> onContinue,
                                 std::function<void()> onDramaList) {
  Push(std::make_unique<ModalChapterEndRequest>(_chapterEnd, isFree, std::move(onRestart), std::move(onContinue),
                                                std::move(onDramaList)));
}

void GameModalUI::ShowGameEnd(std::function<void()> onRestartChapter, std::function<void()> onRestartEpisode,
                              std::function<void()> onSelectSeason, std::function<void()> onDramaList) {
  Push(std::make_unique<ModalGameEndRequest>(_gameEnd, std::move(onRestartChapter), std::move(onRestartEpisode),
                                             std::move(onSelectSeason), std::move(onDramaList)));
}

}  // namespace ui
