/*
 * Runs the menu's modal dialogs: views bound to layout objects, requests that fill a view, and
 * stacks that the requests are pushed on. A Show call on a stack goes through PushWith, which
 * wraps the caller's callback in an Answer and gives its handler to a new request. The request's
 * own Show copies its data and the handler into a view that later requests use again, and a button
 * or Cancel calls the handler. The handler closes the entry first and then runs the callback, at
 * most once. Bind comes before these calls and reports missing parts through one shared error
 * string.
 */
#include "ui/menu/menu_modal_ui.h"

#include <unicode/uchar.h>

#include "platform/game_object.h"
#include "platform/texture.h"
#include "ui/i18n_text.h"
#include "ui/placeholder_format.h"
#include "ui/menu/view_parts.h"
#include "ui/view_fields.h"

namespace ui::menu {
namespace {

// Wires a button to a member function of the view. The listener holds a handle and not the raw
// pointer, so a click after the view is gone does nothing. When the lookup finds no button,
// nothing is wired.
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

// Adds the view component to the object at path and binds it at once. The views shown here return
// error.empty() from Bind, so text left in error by an earlier view makes this one come back null
// too, even if its own parts were found.
template <class View>
View* AddView(platform::GameObject& root, std::string_view path, std::string& error) {
  platform::GameObject* object = FieldObject(root, path, error);
  if (!object) return nullptr;
  View* view = object->AddComponent<View>();
  if (!view->Bind(error)) return nullptr;
  return view;
}

// A missing text clears the label, so words from the dialog shown before do not stay in a reused
// view.
void SetText(const platform::Handle<platform::ui::Label>& label, const std::optional<std::string>& text) {
  if (platform::ui::Label* l = label.Get()) l->SetText(text.value_or(std::string()));
}

// The answer of one pushed dialog: closes it, then runs the caller's callback once.
template <class... Args>
struct Answer {
  platform::Handle<ModalUI> stack;
  // Shared because the handler has to exist before Push can return the id: PushWith fills the
  // value in afterwards, and the handler's copies see it.
  std::shared_ptr<ModalId> id = std::make_shared<ModalId>(0);
  // Shared by the copies of the handler in the request and in the view, so an answer through one
  // of them uses up the callback for both.
  std::shared_ptr<std::function<void(Args...)>> pending;

  Answer(ModalUI* s, std::function<void(Args...)> callback)
      : stack(s), pending(std::make_shared<std::function<void(Args...)>>(std::move(callback))) {}

  // Captures copies of the three members, so the handler does not depend on the Answer object,
  // which is a local of PushWith.
  std::function<void(Args...)> Handler() const {
    return [stack = stack, id = id, pending = pending](Args... args) {
      // Closing drops the request that holds this handler: nothing of the closure is used after.
      std::shared_ptr<std::function<void(Args...)>> callback = pending;
      // Read before CloseModal, since the closure that owns id may be destroyed by that call.
      const ModalId entry = *id;
      if (ModalUI* s = stack.Get()) s->CloseModal(entry);
      // Taken out before it runs, so a repeated or nested answer finds an empty function. A
      // moved-from std::function has an unspecified state, which is why it is also set to null
      // explicitly.
      std::function<void(Args...)> run = std::move(*callback);
      *callback = nullptr;
      // Runs after the close, so the callback can push a new dialog without the old entry in the
      // way. An empty callback is allowed: the dialog still closes.
      if (run) run(args...);
    };
  }
};

// Builds a Request from rest with the handler as its last argument, so a request type used here
// needs its callback last in the constructor. Args is deduced from the std::function type, so a
// bare lambda has to be converted by the caller first.
template <class Request, class... Args, class... Rest>
void PushWith(ModalUI& stack, std::function<void(Args...)> callback, Rest&&... rest) {
  Answer<Args...> answer(&stack, std::move(callback));
  *answer.id = stack.Push(std::make_unique<Request>(std::forward<Rest>(rest)..., answer.Handler()));
}

}  // namespace

// Returns the character to keep it or 0 to refuse it, going by Unicode and not ASCII: "é" as one
// code point (U+00E9) passes, while a space, "_" and a combining accent (U+0301) give 0.
char32_t LetterOrDecimalDigit(const std::u32string&, size_t, char32_t c) {
  const UChar32 point = static_cast<UChar32>(c);
  return u_isalpha(point) || u_isdigit(point) ? c : 0;
}

std::string LocalText(const std::string& key) { return I18nText(key).Resolve(); }

// ---- views

bool ModalInput::Bind(std::string& error) {
  // A failed lookup does not stop the binding; the later lines still run, and the result is read
  // from error at the end. The caller therefore has to pass an empty string to learn about this
  // view alone.
  platform::GameObject& root = *Owner();
  _inputField = Field<platform::ui::TextInput>(root, "Input", "text input", error);
  _message = Field<platform::ui::Label>(root, "Message", "label", error);
  _buttonText = Field<platform::ui::Label>(root, "OK/Text", "label", error);
  BindText(root, "OK/Text");
  _closeBtn = FieldObject(root, "CloseBtn", error);
  _backBtn = FieldObject(root, "BackBtn", error);
  OnClick(root, "OK", this, &ModalInput::OnOK, error);
  OnClick(root, "CloseBtn", this, &ModalInput::OnClose, error);
  OnClick(root, "BackBtn", this, &ModalInput::OnClose, error);
  // Typing, pasting and input-method text all go through the validator, one code point at a time.
  if (platform::ui::TextInput* input = _inputField.Get()) input->validator = LetterOrDecimalDigit;
  return error.empty();
}

void ModalInput::SetMessage(const std::optional<std::string>& message) { SetText(_message, message); }

// Sets the flag as well as the two buttons: OnClose tests the flag itself, so the rule holds even
// if it is reached without a visible button.
void ModalInput::SetClosable(bool closable) {
  _closable = closable;
  SetActive(_closeBtn.Get(), closable);
  SetActive(_backBtn.Get(), closable);
}

void ModalInput::OnOK() {
  auto callback = _onResult;  // the answer may show the dialog below, which sets a new one
  platform::ui::TextInput* input = _inputField.Get();
  // A missing field answers with an empty string and not with nullopt, which is kept for closing
  // without an answer.
  if (callback) callback(input ? input->Text() : std::string());
}

void ModalInput::OnClose() {
  auto callback = _onResult;
  // A dialog that is not closable stays open and unanswered here.
  if (_closable && callback) callback(std::nullopt);
}

bool ModalList::Bind(std::string& error) {
  platform::GameObject& root = *Owner();
  _dropDown = Field<platform::ui::Dropdown>(root, "Dropdown", "dropdown", error);
  _message = Field<platform::ui::Label>(root, "Message", "label", error);
  _buttonText = Field<platform::ui::Label>(root, "OK/Text", "label", error);
  BindText(root, "OK/Text");
  _closeBtn = FieldObject(root, "CloseBtn", error);
  _backBtn = FieldObject(root, "BackBtn", error);
  OnClick(root, "OK", this, &ModalList::OnOK, error);
  OnClick(root, "CloseBtn", this, &ModalList::OnClose, error);
  OnClick(root, "BackBtn", this, &ModalList::OnClose, error);
  return error.empty();
}

void ModalList::SetMessage(const std::optional<std::string>& message) { SetText(_message, message); }

void ModalList::SetItems(const std::vector<std::string>& items) {
  // Kept next to the dropdown's options because OnOK turns the chosen index back into text through
  // this copy; both have to be set from the same list.
  _items = items;
  if (platform::ui::Dropdown* dropdown = _dropDown.Get()) {
    // Options of the previous request would otherwise stay in front and shift the indices against
    // _items.
    dropdown->ClearOptions();
    dropdown->AddOptions(items);
  }
}

void ModalList::SetClosable(bool closable) {
  _closable = closable;
  SetActive(_closeBtn.Get(), closable);
  SetActive(_backBtn.Get(), closable);
}

void ModalList::OnOK() {
  auto callback = _onResult;
  if (!callback) return;
  platform::ui::Dropdown* dropdown = _dropDown.Get();
  const int index = dropdown ? dropdown->Value() : -1;
  // The index is checked against the list, so an empty list or a missing dropdown answers nullopt.
  // With items "A" and "B", value 1 gives "B", while -1 and 2 give nullopt. This branch does not
  // look at _closable, so nullopt can also come from a list that cannot be closed.
  if (index >= 0 && _items && index < static_cast<int>(_items->size())) {
    callback((*_items)[static_cast<size_t>(index)]);
  } else {
    callback(std::nullopt);
  }
}

void ModalList::OnClose() {
  auto callback = _onResult;
  if (_closable && callback) callback(std::nullopt);
}

bool ModalNotEnoughRuby::Bind(std::string& error) {
  platform::GameObject& root = *Owner();
  _message = Field<platform::ui::Label>(root, "Message", "label", error);
  _buttonText = Field<platform::ui::Label>(root, "OK/Text", "label", error);
  BindText(root, "OK/Text");
  // A laid-out message is bound only when the table knows it as a key.
  if (platform::ui::Label* message = _message.Get(); message && I18nText::Has(message->Text())) {
    BindText(root, "Message");
  }
  OnClick(root, "OK", this, &ModalNotEnoughRuby::OnOK, error);
  return error.empty();
}

void ModalNotEnoughRuby::SetMessage(const std::optional<std::string>& message) { SetText(_message, message); }

void ModalNotEnoughRuby::OnOK() {
  auto callback = _onResult;
  // OK means true; the false answer comes from the request's Cancel, as this Bind wires no closing
  // button.
  if (callback) callback(true);
}

bool ModalPrize::Bind(std::string& error) {
  platform::GameObject& root = *Owner();
  _caption = Field<platform::ui::Label>(root, "Caption", "label", error);
  _message = Field<platform::ui::Label>(root, "Message", "label", error);
  _buttonText = Field<platform::ui::Label>(root, "OK/Text", "label", error);
  BindText(root, "OK/Text");
  OnClick(root, "OK", this, &ModalPrize::OnOK, error);
  return error.empty();
}

// A null or empty caption also hides the label's object, and a later caption with text shows it
// again, so a reused view does not keep the earlier state.
void ModalPrize::SetCaption(const std::optional<std::string>& caption) {
  SetText(_caption, caption);
  if (platform::ui::Label* label = _caption.Get()) SetActive(label->Owner(), caption && !caption->empty());
}

void ModalPrize::SetMessage(const std::optional<std::string>& message) { SetText(_message, message); }

void ModalPrize::OnOK() {
  auto callback = _onResult;
  if (callback) callback();
}

bool ModalReview::Bind(std::string& error) {
  platform::GameObject& root = *Owner();
  _caption = Field<platform::ui::Label>(root, "Caption", "label", error);
  _message = Field<platform::ui::Label>(root, "Message", "label", error);
  _submitText = Field<platform::ui::Label>(root, "OK/Text", "label", error);
  _cancelText = Field<platform::ui::Label>(root, "Close/Text", "label", error);
  for (const char* path : {"Caption", "Message", "OK/Text", "Close/Text"}) BindText(root, path);
  OnClick(root, "OK", this, &ModalReview::OnOK, error);
  OnClick(root, "Close", this, &ModalReview::OnClose, error);
  if (platform::GameObject* stars = FieldObject(root, "Stars", error)) {
    // The order of the children gives the stars their numbers, from 0. A child without a Toggle is
    // skipped and takes no number, so decoration between the stars does no harm.
    for (platform::GameObject* child : stars->Children()) {
      if (auto* toggle = child->GetComponent<platform::ui::Toggle>()) _stars.emplace_back(toggle);
    }
  }
  // Besides clearing the stars, this call installs their listeners; OnStar is the one place here
  // that does so.
  OnStar(-1);
  return error.empty();
}

void ModalReview::Start() {
  OnStar(-1);
  ModalView::Start();
}

void ModalReview::SetVisible(bool visible) {
  // Clears the rating on hiding, so the next review starts with no star lit. OnOK has to count the
  // stars before the dialog closes for this reason.
  if (!visible) OnStar(-1);
  ModalView::SetVisible(visible);
}

// Lights the stars up to and including index k and clears the rest; -1 clears them all. With five
// stars and a click on the third, k is 2: stars 0, 1 and 2 go on, 3 and 4 go off, and StarsOn
// gives 3.
void ModalReview::OnStar(int k) {
  // Without this the listeners would hear their own setting and call back in here.
  for (const auto& star : _stars) {
    if (platform::ui::Toggle* toggle = star.Get()) toggle->onValueChanged.RemoveAllListeners();
  }
  for (size_t i = 0; i < _stars.size(); ++i) {
    if (platform::ui::Toggle* toggle = _stars[i].Get()) toggle->SetIsOn(static_cast<int>(i) <= k);
  }
  platform::Handle<ModalReview> self(this);
  for (size_t i = 0; i < _stars.size(); ++i) {
    if (platform::ui::Toggle* toggle = _stars[i].Get()) {
      const int index = static_cast<int>(i);
      // The toggle's new value is ignored and the index alone decides: clicking a lit star 2 does
      // not switch it off but leaves 0 to 2 lit and clears those above.
      toggle->onValueChanged.AddListener([self, index](bool) {
        if (ModalReview* view = self.Get()) view->OnStar(index);
      });
    }
  }
}

// Counts the toggles themselves instead of keeping a separate rating that could drift from what is
// displayed.
int ModalReview::StarsOn() const {
  int on = 0;
  for (const auto& star : _stars) {
    if (platform::ui::Toggle* toggle = star.Get(); toggle && toggle->IsOn()) ++on;
  }
  return on;
}

void ModalReview::OnOK() {
  auto callback = _onResult;
  // The count is an argument and so is taken before the handler runs, which closes the dialog and
  // with it clears the stars.
  if (callback) callback(StarsOn());
}

void ModalReview::OnClose() {
  auto callback = _onResult;
  // Zero stands for no rating, the same answer OK gives when no star is lit.
  if (callback) callback(0);
}

// ---- requests

InputModalRequest::InputModalRequest(platform::Handle<ModalInput> view, std::string message, std::string initialText,
                                     int32_t limit, bool closable,
                                     std::function<void(std::optional<std::string>)> onResult)
    : _view(view),
      _message(std::move(message)),
      _initialText(std::move(initialText)),
      _limit(limit),
      _closable(closable),
      _onResult(std::move(onResult)) {}

// Sets each part of the view anew, since the view may still hold the text, limit and handler of
// another request. It becomes visible last, when the handler is in place. A view that is gone
// leaves nothing to show.
void InputModalRequest::Show() {
  ModalInput* view = _view.Get();
  if (!view) return;
  view->SetMessage(_message);
  if (platform::ui::TextInput* input = view->Input()) {
    // The field counts code points, so the limit never keeps half of a pair.
    input->characterLimit = std::max(0, _limit);
    // Follows the limit, so the text meets this request's limit and not one left from an earlier
    // dialog. A negative limit was turned into 0 above.
    input->SetText(_initialText);
  }
  view->SetClosable(_closable);
  view->_onResult = _onResult;
  view->SetVisible(true);
}

// The view keeps its copy of the handler after hiding; a stale call cannot run the callback twice,
// because the copies share one pending function.
void InputModalRequest::Hide() {
  if (ModalInput* view = _view.Get()) view->SetVisible(false);
}

void InputModalRequest::Cancel() {
  auto run = _onResult;  // the answer removes this request
  // A request that is not closable ignores the cancel and keeps waiting for OK.
  if (_closable && run) run(std::nullopt);
}

ListModalRequest::ListModalRequest(platform::Handle<ModalList> view, bool closable, std::string message,
                                   std::vector<std::string> items,
                                   std::function<void(std::optional<std::string>)> onResult)
    : _view(view),
      _closable(closable),
      _message(std::move(message)),
      _items(std::move(items)),
      _onResult(std::move(onResult)) {}

void ListModalRequest::Show() {
  ModalList* view = _view.Get();
  if (!view) return;
  view->SetMessage(_message);
  // The request holds its own copy of the items, so it can fill the view again if it is shown a
  // second time after another dialog used the list.
  view->SetItems(_items);
  view->SetClosable(_closable);
  view->_onResult = _onResult;
  view->SetVisible(true);
}

void ListModalRequest::Hide() {
  if (ModalList* view = _view.Get()) view->SetVisible(false);
}

void ListModalRequest::Cancel() {
  // Copied to a local because running the handler closes the entry and may destroy this request
  // together with its _onResult.
  auto run = _onResult;
  if (_closable && run) run(std::nullopt);
}

NotEnoughCurrencyModalRequest::NotEnoughCurrencyModalRequest(platform::Handle<ModalNotEnoughRuby> view,
                                                             std::string message, std::function<void(bool)> onResult)
    : _view(view), _message(std::move(message)), _onResult(std::move(onResult)) {}

void NotEnoughCurrencyModalRequest::Show() {
  ModalNotEnoughRuby* view = _view.Get();
  if (!view) return;
  view->SetMessage(_message);
  view->_onResult = _onResult;
  view->SetVisible(true);
}

void NotEnoughCurrencyModalRequest::Hide() {
  if (ModalNotEnoughRuby* view = _view.Get()) view->SetVisible(false);
}

// Declining has no closable flag here: a cancel ends the dialog with false.
void NotEnoughCurrencyModalRequest::Cancel() {
  auto run = _onResult;
  if (run) run(false);
}

PrizeModalRequest::PrizeModalRequest(platform::Handle<ModalPrize> view, std::string caption, std::string message,
                                     std::function<void()> onOK)
    : _view(view), _caption(std::move(caption)), _message(std::move(message)), _onOK(std::move(onOK)) {}

void PrizeModalRequest::Show() {
  ModalPrize* view = _view.Get();
  if (!view) return;
  view->SetCaption(_caption);
  view->SetMessage(_message);
  view->_onResult = _onOK;
  view->SetVisible(true);
}

void PrizeModalRequest::Hide() {
  if (ModalPrize* view = _view.Get()) view->SetVisible(false);
}

// A cancel runs the same callback as OK, so the caller's follow-up to a prize is not lost when the
// dialog is dismissed another way.
void PrizeModalRequest::Cancel() {
  auto run = _onOK;
  if (run) run();
}

ReviewModalRequest::ReviewModalRequest(platform::Handle<ModalReview> view, std::function<void(int)> onResult)
    : _view(view), _onResult(std::move(onResult)) {}

void ReviewModalRequest::Show() {
  ModalReview* view = _view.Get();
  if (!view) return;
  // There is no text to fill in: the labels were bound in Bind, and the stars are cleared when the
  // view hides.
  view->_onResult = _onResult;
  view->SetVisible(true);
}

void ReviewModalRequest::Hide() {
  if (ModalReview* view = _view.Get()) view->SetVisible(false);
}

void ReviewModalRequest::Cancel() {
  auto run = _onResult;
  if (run) run(0);
}

// ---- stacks

bool MenuModalUI::Bind(std::string& error) {
  // The base stack has to bind first; if it fails, no view is added.
  if (!ModalUI::Bind(error)) return false;
  platform::GameObject& root = *Owner();
  _list = AddView<ModalList>(root, "List", error);
  _input = AddView<ModalInput>(root, "Input", error);
  _prizeRuby = AddView<ModalPrize>(root, "PrizeRuby", error);
  _notEnoughRuby = AddView<ModalNotEnoughRuby>(root, "NotEnoughRuby", error);
  _notEnoughTicket = AddView<ModalNotEnoughTicket>(root, "NotEnoughTicket", error);
  _review = AddView<ModalReview>(root, "Review", error);
  _confirm = AddView<ModalConfirm>(root, "Confirm", error);
  _ad = AddView<ModalAd>(root, "Ad", error);
  return error.empty();
}

// A missing title becomes an empty string, as the request is given plain text.
void MenuModalUI::ShowConfirm(const std::optional<std::string>& title, const std::string& message,
                              std::function<void(bool)> action) {
  PushWith<ModalConfirmRequest>(*this, std::move(action), platform::Handle<ModalConfirm>(_confirm),
                                title.value_or(std::string()), message);
}

void MenuModalUI::ShowList(const std::string& message, const std::vector<std::string>& items,
                           std::function<void(std::optional<std::string>)> action) {
  // true makes this list closable, so the action can receive nullopt from the close buttons or a
  // cancel.
  PushWith<ListModalRequest>(*this, std::move(action), _list, true, message, items);
}

void MenuModalUI::ShowNameInput(const std::string& message, const std::string& initialText, int32_t limit,
                                bool closable, std::function<void(std::optional<std::string>)> action) {
  PushWith<InputModalRequest>(*this, std::move(action), _input, message, initialText, limit, closable);
}

// Picks the text by number: 1 uses the text under the key one as it stands, and other counts, 0
// included, put the number into the text under many. For 5 rubies, "5" is passed as the first
// placeholder value.
void MenuModalUI::ShowBonus(int rubies, const char* title, const char* one, const char* many,
                            std::function<void()> action) {
  const std::string message =
      rubies == 1 ? LocalText(one) : FormatPlaceholders(LocalText(many), {std::to_string(rubies)});
  PushWith<PrizeModalRequest>(*this, std::move(action), _prizeRuby, LocalText(title), message);
}

void MenuModalUI::ShowLoginBonus(int rubies, std::function<void()> action) {
  ShowBonus(rubies, "LOGIN_BONUS_TITLE", "LOGIN_BONUS_RUBY_MESSAGE", "LOGIN_BONUS_RUBIES_MESSAGE", std::move(action));
}

void MenuModalUI::ShowEpisodeBonus(int rubies, std::function<void()> action) {
  ShowBonus(rubies, "CHAPTER_COMPLETE_BONUS_TITLE", "CHAPTER_COMPLETE_BONUS_RUBY_MESSAGE",
            "CHAPTER_COMPLETE_BONUS_RUBIES_MESSAGE", std::move(action));
}

// The default text is used when message is nullopt; an empty string counts as a given message and
// is shown as such.
void MenuModalUI::ShowNotEnoughRuby(const std::optional<std::string>& message, std::function<void(bool)> action) {
  PushWith<NotEnoughCurrencyModalRequest>(*this, std::move(action),
                                          platform::Handle<ModalNotEnoughRuby>(_notEnoughRuby.Get()),
                                          message ? *message : LocalText("MS_NOT_ENOUGH_RUBY"));
}

// Uses the same request type as the ruby dialog, with the ticket view passed as a
// ModalNotEnoughRuby handle, so changes to that request affect both dialogs.
void MenuModalUI::ShowNotEnoughTicket(const std::optional<std::string>& message, std::function<void(bool)> action) {
  PushWith<NotEnoughCurrencyModalRequest>(*this, std::move(action),
                                          platform::Handle<ModalNotEnoughRuby>(_notEnoughTicket.Get()),
                                          message ? *message : LocalText("GET_TICKET_NOW"));
}

void MenuModalUI::ShowReview(std::function<void(int)> action) {
  PushWith<ReviewModalRequest>(*this, std::move(action), _review);
}

void MenuModalUI::ShowAd(std::shared_ptr<platform::Texture> picture, std::function<void(bool)> action) {
  // Without a picture nothing is pushed, and the action gets false before ShowAd returns, so
  // callers have to cope with an answer that comes during the call itself.
  if (!picture) {
    if (action) action(false);
    return;
  }
  // The request holds the picture: it goes with the request, by an answer or by CloseAll.
  PushWith<ModalAdRequest>(*this, std::move(action), _ad, std::move(picture));
}

bool LoadingModalUI::Bind(std::string& error) {
  if (!ModalUI::Bind(error)) return false;
  _list = AddView<ModalList>(*Owner(), "List", error);
  return error.empty();
}

void LoadingModalUI::ShowList(const std::string& message, const std::vector<std::string>& items,
                              std::function<void(std::optional<std::string>)> action) {
  // false makes the list not closable: the close buttons are hidden and a cancel is ignored, which
  // leaves OK as the way to answer.
  PushWith<ListModalRequest>(*this, std::move(action), _list, false, message, items);
}

}  // namespace ui::menu
