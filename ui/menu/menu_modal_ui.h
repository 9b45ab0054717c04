/*
 * Declares the dialogs of the menu and of the loading screen in three layers. Views hold the parts
 * of one dialog and carry an _onResult callback whose type fits the question: optional text, yes
 * or no, a number, or nothing. Requests wrap a view together with the data and callback of a
 * single question behind IModalRequest's Show, Hide and Cancel. The two stacks bind the views and
 * offer a Show method for each kind of question. MenuModalUI is also a MenuDialogs, which is how
 * MenuUI reaches it for the back key and the exit question.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "ui/menu/menu_ui.h"
#include "ui/modal_ui.h"

namespace platform {
// A declaration is enough here, because ShowAd only names a std::shared_ptr to the texture; code
// that creates or uses the picture needs the full type.
class Texture;
}

namespace ui::menu {

// The name dialog's rule for every character that reaches the field (typed, pasted, committed
// by an input method): a Unicode letter or decimal digit.
char32_t LetterOrDecimalDigit(const std::u32string& text, size_t position, char32_t c);

// The text of a language-table key, looked up now; a missing key shows as itself.
std::string LocalText(const std::string& key);

// The name dialog: "Input" (text field), "Message", "OK" (with "Text"), "CloseBtn", "BackBtn".
class ModalInput final : public ModalView {
 public:
  // The handles below start out empty, and Input() gives null for as long as _inputField is unset,
  // so this has to come before the methods that work on the parts.
  bool Bind(std::string& error);
  void SetMessage(const std::optional<std::string>& message);
  void SetClosable(bool closable);
  void OnOK();
  void OnClose();
  // Gives null once the field is gone. Fetch it again for each use and check it, rather than
  // keeping the raw pointer.
  platform::ui::TextInput* Input() const { return _inputField.Get(); }

  // The optional keeps "no text" apart from an empty text, so a receiver has to test has_value()
  // before reading the string.
  std::function<void(std::optional<std::string>)> _onResult;

 private:
  platform::Handle<platform::ui::TextInput> _inputField;
  platform::Handle<platform::ui::Label> _message;
  platform::Handle<platform::ui::Label> _buttonText;
  platform::Handle<platform::GameObject> _closeBtn;
  platform::Handle<platform::GameObject> _backBtn;
  // Starts true, so a dialog counts as closable until SetClosable(false) says otherwise.
  bool _closable = true;
};

// A choice from a list: "Dropdown", "Message", "OK" (with "Text"), "CloseBtn", "BackBtn".
class ModalList final : public ModalView {
 public:
  bool Bind(std::string& error);
  void SetMessage(const std::optional<std::string>& message);
  void SetItems(const std::vector<std::string>& items);
  void SetClosable(bool closable);
  void OnOK();
  void OnClose();
  platform::ui::Dropdown* DropDown() const { return _dropDown.Get(); }

  std::function<void(std::optional<std::string>)> _onResult;

 private:
  platform::Handle<platform::ui::Dropdown> _dropDown;
  platform::Handle<platform::ui::Label> _message;
  platform::Handle<platform::ui::Label> _buttonText;
  platform::Handle<platform::GameObject> _closeBtn;
  platform::Handle<platform::GameObject> _backBtn;
  bool _closable = true;
  // The optional separates "no list stored yet" from a stored list with no entries; the two are
  // different states.
  std::optional<std::vector<std::string>> _items;
};

// Not enough rubies (or tickets): "Message", "OK" (with "Text").
class ModalNotEnoughRuby : public ModalView {
 public:
  bool Bind(std::string& error);
  void SetMessage(const std::optional<std::string>& message);
  void OnOK();
  platform::ui::Label* Message() const { return _message.Get(); }

  // Carries a bare yes or no, unlike the text dialogs, so there is no third value for a dialog
  // that was dismissed.
  std::function<void(bool)> _onResult;

 private:
  platform::Handle<platform::ui::Label> _message;
  platform::Handle<platform::ui::Label> _buttonText;
};

// Adds nothing but a type of its own, so that handles and lookups by type can tell the two dialogs
// apart. Being derived, it also fits where a ModalNotEnoughRuby is expected, and a change to the
// base changes both dialogs.
class ModalNotEnoughTicket final : public ModalNotEnoughRuby {};

// A prize: "Caption", "Message", "OK" (with "Text").
class ModalPrize final : public ModalView {
 public:
  bool Bind(std::string& error);
  void SetCaption(const std::optional<std::string>& caption);
  void SetMessage(const std::optional<std::string>& message);
  void OnOK();
  platform::ui::Label* Caption() const { return _caption.Get(); }
  platform::ui::Label* Message() const { return _message.Get(); }

  // Takes no argument: the view has an OK handler but no close handler, so there is no choice to
  // report.
  std::function<void()> _onResult;

 private:
  platform::Handle<platform::ui::Label> _message;
  platform::Handle<platform::ui::Label> _caption;
  platform::Handle<platform::ui::Label> _buttonText;
};

// Stars for the app: "Caption", "Message", "OK" and "Close" (with "Text"), the toggles under
// "Stars". Stars always form a prefix: tapping star j leaves stars 0 to j on.
class ModalReview final : public ModalView {
 public:
  bool Bind(std::string& error);
  void Start() override;
  void SetVisible(bool visible) override;
  // The index starts at 0, so k = 2 leaves stars 0, 1 and 2 on, which makes three.
  void OnStar(int k);
  void OnOK();
  void OnClose();
  // Because the lit stars form a prefix, this one count describes the whole row: 3 can only mean
  // stars 0, 1 and 2.
  int StarsOn() const;
  const std::vector<platform::Handle<platform::ui::Toggle>>& Stars() const { return _stars; }

  std::function<void(int)> _onResult;

 private:
  platform::Handle<platform::ui::Label> _caption;
  platform::Handle<platform::ui::Label> _message;
  platform::Handle<platform::ui::Label> _submitText;
  platform::Handle<platform::ui::Label> _cancelText;
  std::vector<platform::Handle<platform::ui::Toggle>> _stars;
};

// Holds its strings and callback by value, so nothing the caller passed has to outlive the call
// that made the request. The view is held by handle and is not owned: it belongs to the layout and
// can go away before the request does.
class InputModalRequest final : public IModalRequest {
 public:
  InputModalRequest(platform::Handle<ModalInput> view, std::string message, std::string initialText, int32_t limit,
                    bool closable, std::function<void(std::optional<std::string>)> onResult);
  void Show() override;
  void Hide() override;
  void Cancel() override;

 private:
  platform::Handle<ModalInput> _view;
  std::string _message;
  std::string _initialText;
  int32_t _limit;
  bool _closable;
  std::function<void(std::optional<std::string>)> _onResult;
};

class ListModalRequest final : public IModalRequest {
 public:
  // Here closable comes before the message, while InputModalRequest takes it after the text and
  // the limit; mind the order when adding a caller.
  ListModalRequest(platform::Handle<ModalList> view, bool closable, std::string message,
                   std::vector<std::string> items, std::function<void(std::optional<std::string>)> onResult);
  void Show() override;
  void Hide() override;
  void Cancel() override;

 private:
  platform::Handle<ModalList> _view;
  bool _closable;
  std::string _message;
  std::vector<std::string> _items;
  std::function<void(std::optional<std::string>)> _onResult;
};

// Takes a handle to the base view, so the same request class can serve the ruby and the ticket
// dialog; the view and message passed in make the difference.
class NotEnoughCurrencyModalRequest final : public IModalRequest {
 public:
  NotEnoughCurrencyModalRequest(platform::Handle<ModalNotEnoughRuby> view, std::string message,
                                std::function<void(bool)> onResult);
  void Show() override;
  void Hide() override;
  void Cancel() override;

 private:
  platform::Handle<ModalNotEnoughRuby> _view;
  std::string _message;
  std::function<void(bool)> _onResult;
};

class PrizeModalRequest final : public IModalRequest {
 public:
  PrizeModalRequest(platform::Handle<ModalPrize> view, std::string caption, std::string message,
                    std::function<void()> onOK);
  void Show() override;
  void Hide() override;
  void Cancel() override;

 private:
  platform::Handle<ModalPrize> _view;
  std::string _caption;
  std::string _message;
  std::function<void()> _onOK;
};

// Carries no texts, only the view and the callback, so the wording of this dialog cannot be chosen
// per request.
class ReviewModalRequest final : public IModalRequest {
 public:
  ReviewModalRequest(platform::Handle<ModalReview> view, std::function<void(int)> onResult);
  void Show() override;
  void Hide() override;
  void Cancel() override;

 private:
  platform::Handle<ModalReview> _view;
  std::function<void(int)> _onResult;
};

// The menu's dialog stack: "Message", "List", "Input", "PrizeRuby", "NotEnoughRuby",
// "NotEnoughTicket", "Review", "Confirm", "Ad". An answer closes the dialog first, then runs the
// caller's callback once.
class MenuModalUI final : public ModalUI, public MenuDialogs {
 public:
  bool Bind(std::string& error) override;

  // ModalUI and MenuDialogs are unrelated bases, so a method inherited from the first does not
  // implement the pure virtual one of the second. Without these two forwards the class would stay
  // abstract. The ModalUI:: prefix is needed too, as a plain call would call itself.
  bool HasModals() const override { return ModalUI::HasModals(); }
  bool TryCloseTopmost() override { return ModalUI::TryCloseTopmost(); }
  void ShowConfirm(const std::optional<std::string>& title, const std::string& message,
                   std::function<void(bool)> action) override;
  void ShowList(const std::string& message, const std::vector<std::string>& items,
                std::function<void(std::optional<std::string>)> action);
  void ShowNameInput(const std::string& message, const std::string& initialText, int32_t limit, bool closable,
                     std::function<void(std::optional<std::string>)> action);
  void ShowLoginBonus(int rubies, std::function<void()> action);
  void ShowEpisodeBonus(int rubies, std::function<void()> action);
  void ShowNotEnoughRuby(const std::optional<std::string>& message, std::function<void(bool)> action);
  void ShowNotEnoughTicket(const std::optional<std::string>& message, std::function<void(bool)> action);
  void ShowReview(std::function<void(int)> action);
  // The dialog owns the picture from here on, however it leaves the stack.
  void ShowAd(std::shared_ptr<platform::Texture> picture, std::function<void(bool)> action);

  ModalList* List() const { return _list.Get(); }
  ModalInput* InputView() const { return _input.Get(); }
  ModalPrize* Prize() const { return _prizeRuby.Get(); }
  ModalNotEnoughRuby* NotEnoughRuby() const { return _notEnoughRuby.Get(); }
  ModalNotEnoughTicket* NotEnoughTicket() const { return _notEnoughTicket.Get(); }
  ModalReview* Review() const { return _review.Get(); }
  ModalConfirm* Confirm() const { return _confirm.Get(); }
  ModalAd* Ad() const { return _ad.Get(); }

 private:
  // The shared path for the login and episode bonuses, which have the same signature and differ in
  // their wording. The three texts are bare pointers and must stay valid for the length of the
  // call.
  void ShowBonus(int rubies, const char* title, const char* one, const char* many, std::function<void()> action);

  platform::Handle<ModalList> _list;
  platform::Handle<ModalInput> _input;
  platform::Handle<ModalPrize> _prizeRuby;
  platform::Handle<ModalNotEnoughRuby> _notEnoughRuby;
  platform::Handle<ModalNotEnoughTicket> _notEnoughTicket;
  platform::Handle<ModalReview> _review;
  platform::Handle<ModalConfirm> _confirm;
  platform::Handle<ModalAd> _ad;
};

// The loading screen's dialog stack: "Message" and "List". It never gets the back key.
class LoadingModalUI final : public ModalUI {
 public:
  // This stack is not a MenuDialogs, so it cannot be handed to MenuUI::SetDialogs, the route by
  // which the back key would reach it.
  bool Bind(std::string& error) override;
  // Has the same signature as MenuModalUI::ShowList but shares no virtual method with it, so a
  // change to one signature has to be made in the other by hand.
  void ShowList(const std::string& message, const std::vector<std::string>& items,
                std::function<void(std::optional<std::string>)> action);
  ModalList* List() const { return _list.Get(); }

 private:
  platform::Handle<ModalList> _list;
};

}  // namespace ui::menu
