/*
 * Runs a stack of dialogs over a screen: ModalUI decides which entry shows, a request fills a
 * view, and the view passes clicks back. Push adds an entry, then UpdateVisible hides the one
 * showing and shows the new top through its request, which copies texts and callbacks into a view
 * held by handle. A click goes from the button to the view's handler and on to the callback the
 * request left there. Views must be bound before use. A callback made by CloseThen closes its own
 * entry; any other callback leaves the dialog open unless it closes it itself.
 */
#include "ui/modal_ui.h"

#include <exception>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/texture.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/rect_transform.h"
#include "ui/i18n_text.h"
#include "ui/view_fields.h"
#include "platform/out_of_memory.h"

namespace ui {
namespace {

// The listener holds a handle instead of the bare view pointer, so a click that arrives after the
// view is gone does nothing. A missing button gets no listener, and the failure travels in
// `error`, which the Bind methods test at their end.
template <class View>
void OnClick(platform::GameObject& root, std::string_view path, View* view, void (View::*handler)(),
             std::string& error) {
  auto* button = Field<platform::ui::Button>(root, path, "button", error);
  if (!button) return;
  platform::Handle<View> self(view);
  button->onClick.AddListener([self, handler] {
    if (View* v = self.Get()) (v->*handler)();
  });
}

// An empty caption switches the label's whole object off, and a later text switches it on again.
// This matters because one view serves many requests, some with a caption and some without.
void ShowCaption(platform::ui::Label* label, const std::string& text) {
  if (!label) return;
  label->SetText(text);
  label->Owner()->SetActive(!text.empty());
}

// By value: the callback may replace the one it was copied from (the dialog below is shown again).
template <class F, class... Args>
void Run(F callback, Args... args) {
  // An empty std::function throws when called, so a dialog opened without a callback relies on
  // this test.
  if (callback) callback(args...);
}

}  // namespace

// The flag changes before the request is called. If Hide throws, UpdateVisible goes on to show the
// new top, and this entry must not still count as the visible one.
void ModalEntry::SetVisible(bool flag) {
  visible = flag;
  if (flag) {
    request->Show();
  } else {
    request->Hide();
  }
}

// Records the wish even when the object already has that state, because Start applies `_visible`
// again.
void ModalView::SetVisible(bool visible) {
  _visible = visible;
  // Its texts before the first frame that shows it, not a frame later at its start.
  if (visible) Localize();
  if (Owner()->ActiveSelf() != visible) Owner()->SetActive(visible);
}

// SetVisible is virtual, so a derived view's extra steps run here again as well. A view nobody has
// asked for starts with `_visible` false and switches itself off.
void ModalView::Start() {
  Localize();
  SetVisible(_visible);
}

// A missing object or label is skipped without an error. A Bind that insists on the label has to
// ask for it through Field as well.
void ModalView::BindText(platform::GameObject& root, std::string_view path) {
  if (platform::GameObject* object = platform::ui::FindByPath(&root, path)) {
    if (auto* label = object->GetComponent<platform::ui::Label>()) _localized.push_back(label);
  }
}

// Both SetVisible and Start come here, whichever is first. Clearing the list makes the binding a
// one-time step, so the later call finds nothing to do.
void ModalView::Localize() {
  for (const auto& label : _localized) I18nText::Bind(label.Get());
  _localized.clear();
}

// Success is judged by `error` being empty at the end, so the caller must pass it in empty. The
// same holds for the other views' Bind.
bool ModalMessage::Bind(std::string& error) {
  platform::GameObject& root = *Owner();
  _caption = Field<platform::ui::Label>(root, "Caption", "label", error);
  _message = Field<platform::ui::Label>(root, "Message", "label", error);
  _buttonText = Field<platform::ui::Label>(root, "OK/Text", "label", error);
  BindText(root, "OK/Text");
  OnClick(root, "OK", this, &ModalMessage::OnOK, error);
  return error.empty();
}

void ModalMessage::SetCaption(const std::string& caption) { ShowCaption(_caption.Get(), caption); }
void ModalMessage::SetMessage(const std::string& message) {
  if (platform::ui::Label* label = _message.Get()) label->SetText(message);
}
void ModalMessage::OnOK() { Run(onOK); }

// Both buttons end in the one `onResult`: "Yes" passes true, "No" passes false.
bool ModalConfirm::Bind(std::string& error) {
  platform::GameObject& root = *Owner();
  _caption = Field<platform::ui::Label>(root, "Caption", "label", error);
  _message = Field<platform::ui::Label>(root, "Message", "label", error);
  _confirmText = Field<platform::ui::Label>(root, "Yes/Text", "label", error);
  _cancelText = Field<platform::ui::Label>(root, "No/Text", "label", error);
  BindText(root, "Yes/Text");
  BindText(root, "No/Text");
  OnClick(root, "Yes", this, &ModalConfirm::OnOK, error);
  OnClick(root, "No", this, &ModalConfirm::OnCancel, error);
  return error.empty();
}

void ModalConfirm::SetCaption(const std::string& caption) { ShowCaption(_caption.Get(), caption); }
void ModalConfirm::SetMessage(const std::string& message) {
  if (platform::ui::Label* label = _message.Get()) label->SetText(message);
}
void ModalConfirm::OnOK() { Run(onResult, true); }
void ModalConfirm::OnCancel() { Run(onResult, false); }

bool ModalAd::Bind(std::string& error) {
  platform::GameObject& root = *Owner();
  _rect = FieldObject(root, "Frame", error);
  _image = Field<platform::ui::RawImage>(root, "Frame/Image", "raw image", error);
  OnClick(root, "OK", this, &ModalAd::OnOK, error);
  OnClick(root, "Close", this, &ModalAd::OnClose, error);
  return error.empty();
}

// The image gets a bare pointer, so `_texture` keeps a share of the picture for as long as it is
// on display. Null puts the black texture in its place, and FitImage then leaves the size alone.
void ModalAd::SetTexture(std::shared_ptr<platform::Texture> texture) {
  _texture = std::move(texture);
  if (platform::ui::RawImage* image = _image.Get()) {
    image->SetTexture(_texture ? _texture.get() : platform::Texture2D::BlackTexture());
  }
  FitImage();
}

// Keeps the picture's proportions at the full width of the frame: a frame 600 wide and a 1200 x
// 800 texture give 600 * 800 / 1200 = 400 for the height. A width of zero or less is turned away
// before the division.
void ModalAd::FitImage() {
  platform::ui::RawImage* image = _image.Get();
  platform::GameObject* frame = _rect.Get();
  if (!image || !frame || !_texture || _texture->Width() <= 0) return;
  auto* frameRect = frame->GetComponent<platform::ui::RectTransform>();
  auto* imageRect = image->Owner()->GetComponent<platform::ui::RectTransform>();
  if (!frameRect || !imageRect) return;
  const double w = frameRect->GetRect().width;
  imageRect->SetSizeDelta(
      {static_cast<float>(w), static_cast<float>(w * _texture->Height() / static_cast<double>(_texture->Width()))});
}

// SetTexture has already fitted the picture, but before the view was switched on. Fitting again
// uses the frame's width as it stands after the switch.
void ModalAd::SetVisible(bool visible) {
  ModalView::SetVisible(visible);
  FitImage();
}
void ModalAd::OnOK() { Run(onResult, true); }
void ModalAd::OnClose() { Run(onResult, false); }

bool ModalChapterEnd::Bind(std::string& error) {
  platform::GameObject& root = *Owner();
  // The result is dropped on purpose: the call is there to report a missing label, which BindText
  // alone would pass over in silence.
  Field<platform::ui::Label>(root, "Message", "label", error);
  BindText(root, "Message");
  BindText(root, "Buttons/RestartFree/Text");
  BindText(root, "Buttons/RestartTicket/Text");
  BindText(root, "Buttons/Continue/Text");
  BindText(root, "Buttons/DramaList/Text");
  _restartFree = FieldObject(root, "Buttons/RestartFree", error);
  _restartTicket = FieldObject(root, "Buttons/RestartTicket", error);
  _continue = FieldObject(root, "Buttons/Continue", error);
  _dramaList = FieldObject(root, "Buttons/DramaList", error);
  // Both restart buttons share one handler, since SetRestartFree leaves just one of them active
  // and `onRestart` need not know which.
  OnClick(root, "Buttons/RestartFree", this, &ModalChapterEnd::OnRestart, error);
  OnClick(root, "Buttons/RestartTicket", this, &ModalChapterEnd::OnRestart, error);
  OnClick(root, "Buttons/Continue", this, &ModalChapterEnd::OnContinue, error);
  OnClick(root, "Buttons/DramaList", this, &ModalChapterEnd::OnDramaList, error);
  return error.empty();
}

// The drama list button shows only when there is a callback for it, so `onDramaList` must be set
// before this call, as the request's Show does.
void ModalChapterEnd::SetVisible(bool visible) {
  ModalView::SetVisible(visible);
  if (platform::GameObject* list = _dramaList.Get()) list->SetActive(static_cast<bool>(onDramaList));
}

void ModalChapterEnd::SetRestartFree(bool free) {
  if (platform::GameObject* b = _restartFree.Get()) b->SetActive(free);
  if (platform::GameObject* b = _restartTicket.Get()) b->SetActive(!free);
}
void ModalChapterEnd::OnRestart() { Run(onRestart); }
void ModalChapterEnd::OnContinue() { Run(onContinue); }
void ModalChapterEnd::OnDramaList() { Run(onDramaList); }

bool ModalGameEnd::Bind(std::string& error) {
  platform::GameObject& root = *Owner();
  // The message is kept as a handle and not given to BindText, because SetSelectSeason picks its
  // text anew for each request.
  _message = Field<platform::ui::Label>(root, "Message", "label", error);
  BindText(root, "Buttons/RestartChapter/Text");
  BindText(root, "Buttons/RestartEpisode/Text");
  BindText(root, "Buttons/SelectSeason/Text");
  BindText(root, "Buttons/DramaList/Text");
  _restartChapter = FieldObject(root, "Buttons/RestartChapter", error);
  _restartEpisode = FieldObject(root, "Buttons/RestartEpisode", error);
  _selectSeason = FieldObject(root, "Buttons/SelectSeason", error);
  _dramaList = FieldObject(root, "Buttons/DramaList", error);
  OnClick(root, "Buttons/RestartChapter", this, &ModalGameEnd::OnRestartChapter, error);
  OnClick(root, "Buttons/RestartEpisode", this, &ModalGameEnd::OnRestartEpisode, error);
  OnClick(root, "Buttons/SelectSeason", this, &ModalGameEnd::OnSelectSeason, error);
  OnClick(root, "Buttons/DramaList", this, &ModalGameEnd::OnDramaList, error);
  return error.empty();
}

void ModalGameEnd::SetVisible(bool visible) {
  ModalView::SetVisible(visible);
  if (platform::GameObject* list = _dramaList.Get()) list->SetActive(static_cast<bool>(onDramaList));
}

// Sets the callback, the button and the message together so that they agree. With a callback the
// button shows and the text is EPISODE_END_MESSAGE; with an empty one the button goes and the text
// is GAME_END_MESSAGE.
void ModalGameEnd::SetSelectSeason(std::function<void()> onSelect) {
  onSelectSeason = std::move(onSelect);
  if (platform::GameObject* b = _selectSeason.Get()) b->SetActive(static_cast<bool>(onSelectSeason));
  // Only an episode that another follows offers the seasons: its end is not the story's.
  if (platform::ui::Label* message = _message.Get()) {
    message->SetText(I18nText::ResolveOrBuiltIn(onSelectSeason ? "EPISODE_END_MESSAGE" : "GAME_END_MESSAGE"));
  }
}
void ModalGameEnd::OnRestartChapter() { Run(onRestartChapter); }
void ModalGameEnd::OnRestartEpisode() { Run(onRestartEpisode); }
void ModalGameEnd::OnSelectSeason() { Run(onSelectSeason); }
void ModalGameEnd::OnDramaList() { Run(onDramaList); }

ModalMessageRequest::ModalMessageRequest(platform::Handle<ModalMessage> view, std::string caption, std::string message,
                                         std::function<void()> onOK)
    : _view(view), _caption(std::move(caption)), _message(std::move(message)), _onOK(std::move(onOK)) {}
// The callback is copied, not moved: a dialog covered by another and later uncovered goes through
// Show again and needs it still. The view is made visible last, when its content is complete.
void ModalMessageRequest::Show() {
  ModalMessage* view = _view.Get();
  if (!view) return;
  view->SetCaption(_caption);
  view->SetMessage(_message);
  view->onOK = _onOK;
  view->SetVisible(true);
}
void ModalMessageRequest::Hide() {
  if (ModalMessage* view = _view.Get()) view->SetVisible(false);
}
// The back key counts as OK here, as a message has no other answer.
void ModalMessageRequest::Cancel() {
  std::function<void()> action = _onOK;  // the callback may end this request
  Run(action);
}

ModalConfirmRequest::ModalConfirmRequest(platform::Handle<ModalConfirm> view, std::string caption, std::string message,
                                         std::function<void(bool)> onResult)
    : _view(view), _caption(std::move(caption)), _message(std::move(message)), _onResult(std::move(onResult)) {}
void ModalConfirmRequest::Show() {
  ModalConfirm* view = _view.Get();
  if (!view) return;
  view->SetCaption(_caption);
  view->SetMessage(_message);
  view->onResult = _onResult;
  view->SetVisible(true);
}
void ModalConfirmRequest::Hide() {
  if (ModalConfirm* view = _view.Get()) view->SetVisible(false);
}
// Gives the same answer as the "No" button. The local copy keeps the callback alive if it closes
// this dialog and so destroys the request.
void ModalConfirmRequest::Cancel() {
  std::function<void(bool)> action = _onResult;
  Run(action, false);
}

ModalAdRequest::ModalAdRequest(platform::Handle<ModalAd> view, std::shared_ptr<platform::Texture> texture,
                               std::function<void(bool)> onResult)
    : _view(view), _texture(std::move(texture)), _onResult(std::move(onResult)) {}
void ModalAdRequest::Show() {
  ModalAd* view = _view.Get();
  if (!view) return;
  view->SetTexture(_texture);
  view->onResult = _onResult;
  view->SetVisible(true);
}
void ModalAdRequest::Hide() {
  ModalAd* view = _view.Get();
  if (!view) return;
  view->SetTexture(nullptr);  // the black texture: the hidden view holds no picture
  view->SetVisible(false);
}
// Same outcome as the "Close" button: the callback gets false.
void ModalAdRequest::Cancel() {
  std::function<void(bool)> action = _onResult;
  Run(action, false);
}

ModalChapterEndRequest::ModalChapterEndRequest(platform::Handle<ModalChapterEnd> view, bool isFree,
                                               std::function<void()> onRestart, std::function<void()> onContinue,
                                               std::function<void()> onDramaList)
    : _view(view),
      _isFree(isFree),
      _onRestart(std::move(onRestart)),
      _onContinue(std::move(onContinue)),
      _onDramaList(std::move(onDramaList)) {}
// `onDramaList` has to be in place before SetVisible, which reads it to decide on the button.
void ModalChapterEndRequest::Show() {
  ModalChapterEnd* view = _view.Get();
  if (!view) return;
  view->SetRestartFree(_isFree);
  view->onRestart = _onRestart;
  view->onContinue = _onContinue;
  view->onDramaList = _onDramaList;
  view->SetVisible(true);
}
void ModalChapterEndRequest::Hide() {
  if (ModalChapterEnd* view = _view.Get()) view->SetVisible(false);
}

ModalGameEndRequest::ModalGameEndRequest(platform::Handle<ModalGameEnd> view, std::function<void()> onRestartChapter,
                                         std::function<void()> onRestartEpisode, std::function<void()> onSelectSeason,
                                         std::function<void()> onDramaList)
    : _view(view),
      _onRestartChapter(std::move(onRestartChapter)),
      _onRestartEpisode(std::move(onRestartEpisode)),
      _onSelectSeason(std::move(onSelectSeason)),
      _onDramaList(std::move(onDramaList)) {}
void ModalGameEndRequest::Show() {
  ModalGameEnd* view = _view.Get();
  if (!view) return;
  view->onRestartChapter = _onRestartChapter;
  view->onRestartEpisode = _onRestartEpisode;
  view->SetSelectSeason(_onSelectSeason);
  view->onDramaList = _onDramaList;
  view->SetVisible(true);
}
void ModalGameEndRequest::Hide() {
  if (ModalGameEnd* view = _view.Get()) view->SetVisible(false);
}

// When the message view fails to bind, this returns before `_messagePrefab` is set, so the handle
// never refers to a half-bound view.
bool ModalUI::Bind(std::string& error) {
  ModalMessage* message = nullptr;
  if (platform::GameObject* object = FieldObject(*Owner(), "Message", error)) {
    message = object->AddComponent<ModalMessage>();
    if (!message->Bind(error)) return false;
  }
  _messagePrefab = message;
  return error.empty();
}

ModalId ModalUI::Push(std::unique_ptr<IModalRequest> request) {
  ModalEntry entry;
  entry.id = _nextId++;
  entry.request = std::move(request);
  _modals.push_back(std::move(entry));
  // Taken before anything is shown, so the returned id does not depend on what the stack looks
  // like afterwards.
  const ModalId id = _modals.back().id;
  UpdateVisible();
  return id;
}

// Brings the screen in line with the stack after a change. With ids 1, 2, 3 and 3 showing, closing
// 2 changes nothing here; closing 3 leaves no visible entry, so 2 is shown and the layout rebuilt.
void ModalUI::UpdateVisible() {
  Owner()->SetActive(!_modals.empty());
  if (_modals.empty()) return;
  ModalEntry* shown = nullptr;
  for (ModalEntry& entry : _modals) {
    if (entry.visible) {
      shown = &entry;
      break;
    }
  }
  if (shown == &_modals.back()) return;
  // Hiding comes before showing because both entries may drive the same view, as two messages do.
  // The other way round, the old entry's Hide would switch off the dialog just shown.
  if (shown) {
    try {
      shown->SetVisible(false);
    } catch (const std::exception&) {
      // std::bad_alloc is a std::exception too and lands in this handler, so it is dealt with
      // before the failure is dropped.
      platform::RethrowOutOfMemory();
      // the new top is shown all the same
    }
  }
  _modals.back().SetVisible(true);
  RebuildLayout();
}

void ModalUI::CloseModal(ModalId id) {
  for (auto it = _modals.begin(); it != _modals.end(); ++it) {
    if (it->id != id) continue;
    it->SetVisible(false);
    // Hiding may not reach back into the stack, so the iterator still holds.
    _modals.erase(it);
    // The erase has made `it` invalid, so the method must return without going round the loop
    // again.
    UpdateVisible();
    return;
  }
}

// Cancel only runs the request's reaction; whether the dialog closes is up to its callback.
// Comparing ids tells the outcome: a request with an empty Cancel leaves the same id on top, which
// gives false.
bool ModalUI::TryCloseTopmost() {
  if (_modals.empty()) return false;
  const ModalId top = _modals.back().id;
  _modals.back().request->Cancel();
  return _modals.empty() || _modals.back().id != top;
}

void ModalUI::CloseAll() {
  if (_modals.empty()) return;
  while (!_modals.empty()) {
    // The entry leaves the stack before it is hidden, so the loop moves on even while Hide runs,
    // and the entries below are never shown in between.
    ModalEntry entry = std::move(_modals.back());
    _modals.pop_back();
    entry.SetVisible(false);
  }
  Owner()->SetActive(false);
  RebuildLayout();
}

// `_rebuilds` counts attempts, including those that fail or find no rect. A layout failure is
// logged and goes no further, so the dialog stays open.
void ModalUI::RebuildLayout() {
  ++_rebuilds;
  try {
    if (auto* rect = Owner()->GetComponent<platform::ui::RectTransform>()) platform::ui::RebuildLayout(*rect);
  } catch (const std::exception& failure) {
    platform::RethrowOutOfMemory();
    platform::Log::Error("ui", failure.what());
  }
}

// The callback gets copied into the request, the view and Run, so the action sits behind a shared
// pointer: whichever copy runs first uses it up for all of them. `id` is shared because the
// callback must exist before Push can give out the number.
std::function<void()> ModalUI::CloseThen(std::shared_ptr<ModalId> id, std::function<void()> action) {
  platform::Handle<ModalUI> self(this);
  auto pending = std::make_shared<std::function<void()>>(std::move(action));
  return [self, id, pending] {
    if (ModalUI* stack = self.Get()) stack->CloseModal(*id);
    // Taken out and cleared before the call, so a second click or a call from within the action
    // finds nothing to run. The action runs even if the stack is gone, and after the close, so a
    // dialog it opens lands on a stack without this one.
    std::function<void()> run = std::move(*pending);
    *pending = nullptr;
    if (run) run();
  };
}

void ModalUI::ShowMessage(const std::string& caption, const std::string& text, std::function<void()> onOK) {
  // Zero stands for "not pushed yet": ids start at 1, so closing 0 would match no entry.
  auto id = std::make_shared<ModalId>(0);
  auto done = CloseThen(id, std::move(onOK));
  *id = Push(std::make_unique<ModalMessageRequest>(_messagePrefab, caption, text, done));
}

}  // namespace ui
