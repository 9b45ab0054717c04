#pragma once

// The dialogs open over one screen, as a stack: only the top one shows; closing it brings back
// the one below. Views are fixed objects under the stack's root, driven by one request per open
// dialog; a request rewrites its view each time it becomes the top. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"

namespace platform {
class GameObject;
class Texture;
}  // namespace platform

namespace ui {

class IModalRequest {
 public:
  virtual ~IModalRequest() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // The back key on this dialog while it is the top.
  virtual void Cancel() = 0;
};

// An open dialog, known to its opener by `id`, which is never reused.
struct ModalEntry {
  uint64_t id = 0;
  bool visible = false;
  std::unique_ptr<IModalRequest> request;
  void SetVisible(bool flag);
};

using ModalId = uint64_t;

// The base of every dialog view: remembers the visibility asked for and applies it on start.
class ModalView : public platform::Component {
 public:
  virtual void SetVisible(bool visible);
  bool Visible() const { return _visible; }
  void Start() override;

 protected:
  // A fixed label whose laid-out text is its key, bound to its language text at start.
  void BindText(platform::GameObject& root, std::string_view path);
  void Localize();
  bool _visible = false;

 private:
  std::vector<platform::Handle<platform::ui::Label>> _localized;
};

class ModalMessage final : public ModalView {
 public:
  // "Caption", "Message" and "OK" (a button with a "Text" label).
  bool Bind(std::string& error);
  void SetCaption(const std::string& caption);
  void SetMessage(const std::string& message);
  void OnOK();
  platform::ui::Label* CaptionLabel() const { return _caption.Get(); }
  platform::ui::Label* MessageLabel() const { return _message.Get(); }

  std::function<void()> onOK;

 private:
  platform::Handle<platform::ui::Label> _message;
  platform::Handle<platform::ui::Label> _caption;
  platform::Handle<platform::ui::Label> _buttonText;
};

class ModalConfirm final : public ModalView {
 public:
  // "Caption", "Message", "Yes" and "No" (buttons with "Text" labels).
  bool Bind(std::string& error);
  void SetCaption(const std::string& caption);
  void SetMessage(const std::string& message);
  void OnOK();
  void OnCancel();
  platform::ui::Label* CaptionLabel() const { return _caption.Get(); }
  platform::ui::Label* MessageLabel() const { return _message.Get(); }

  std::function<void(bool)> onResult;

 private:
  platform::Handle<platform::ui::Label> _message;
  platform::Handle<platform::ui::Label> _caption;
  platform::Handle<platform::ui::Label> _confirmText;
  platform::Handle<platform::ui::Label> _cancelText;
};

class ModalAd final : public ModalView {
 public:
  // "Frame" (whose width the picture takes) with "Frame/Image" (a raw image), "OK" and "Close".
  bool Bind(std::string& error);
  void SetTexture(std::shared_ptr<platform::Texture> texture);
  void FitImage();
  void SetVisible(bool visible) override;
  void OnOK();
  void OnClose();
  platform::ui::RawImage* Image() const { return _image.Get(); }

  std::function<void(bool)> onResult;

 private:
  platform::Handle<platform::GameObject> _rect;
  platform::Handle<platform::ui::RawImage> _image;
  std::shared_ptr<platform::Texture> _texture;
};

class ModalChapterEnd final : public ModalView {
 public:
  // "Message" and, under "Buttons", "RestartFree", "RestartTicket", "Continue", "DramaList".
  bool Bind(std::string& error);
  void SetVisible(bool visible) override;
  void SetRestartFree(bool free);
  void OnRestart();
  void OnContinue();
  void OnDramaList();

  std::function<void()> onRestart;
  std::function<void()> onContinue;
  std::function<void()> onDramaList;

 private:
  platform::Handle<platform::GameObject> _restartFree;
  platform::Handle<platform::GameObject> _restartTicket;
  platform::Handle<platform::GameObject> _continue;
  platform::Handle<platform::GameObject> _dramaList;
};

class ModalGameEnd final : public ModalView {
 public:
  // "Message" and, under "Buttons", "RestartChapter", "RestartEpisode", "SelectSeason", "DramaList".
  bool Bind(std::string& error);
  void SetVisible(bool visible) override;
  void SetSelectSeason(std::function<void()> onSelect);
  void OnRestartChapter();
  void OnRestartEpisode();
  void OnSelectSeason();
  void OnDramaList();

  std::function<void()> onRestartChapter;
  std::function<void()> onRestartEpisode;
  std::function<void()> onDramaList;
  std::function<void()> onSelectSeason;

 private:
  platform::Handle<platform::GameObject> _restartChapter;
  platform::Handle<platform::GameObject> _restartEpisode;
  platform::Handle<platform::GameObject> _selectSeason;
  platform::Handle<platform::GameObject> _dramaList;
  platform::Handle<platform::ui::Label> _message;
};

class ModalMessageRequest final : public IModalRequest {
 public:
  ModalMessageRequest(platform::Handle<ModalMessage> view, std::string caption, std::string message,
                      std::function<void()> onOK);
  void Show() override;
  void Hide() override;
  void Cancel() override;

 private:
  platform::Handle<ModalMessage> _view;
  std::string _caption;
  std::string _message;
  std::function<void()> _onOK;
};

class ModalConfirmRequest final : public IModalRequest {
 public:
  ModalConfirmRequest(platform::Handle<ModalConfirm> view, std::string caption, std::string message,
                      std::function<void(bool)> onResult);
  void Show() override;
  void Hide() override;
  void Cancel() override;

 private:
  platform::Handle<ModalConfirm> _view;
  std::string _caption;
  std::string _message;
  std::function<void(bool)> _onResult;
};

class ModalAdRequest final : public IModalRequest {
 public:
  ModalAdRequest(platform::Handle<ModalAd> view, std::shared_ptr<platform::Texture> texture,
                 std::function<void(bool)> onResult);
  void Show() override;
  void Hide() override;
  void Cancel() override;

 private:
  platform::Handle<ModalAd> _view;
  std::shared_ptr<platform::Texture> _texture;
  std::function<void(bool)> _onResult;
};

class ModalChapterEndRequest final : public IModalRequest {
 public:
  ModalChapterEndRequest(platform::Handle<ModalChapterEnd> view, bool isFree, std::function<void()> onRestart,
                         std::function<void()> onContinue, std::function<void()> onDramaList);
  void Show() override;
  void Hide() override;
  void Cancel() override {}  // the back key leaves it open

 private:
  platform::Handle<ModalChapterEnd> _view;
  bool _isFree;
  std::function<void()> _onRestart;
  std::function<void()> _onContinue;
  std::function<void()> _onDramaList;
};

class ModalGameEndRequest final : public IModalRequest {
 public:
  ModalGameEndRequest(platform::Handle<ModalGameEnd> view, std::function<void()> onRestartChapter,
                      std::function<void()> onRestartEpisode, std::function<void()> onSelectSeason,
                      std::function<void()> onDramaList);
  void Show() override;
  void Hide() override;
  void Cancel() override {}

 private:
  platform::Handle<ModalGameEnd> _view;
  std::function<void()> _onRestartChapter;
  std::function<void()> _onRestartEpisode;
  std::function<void()> _onSelectSeason;
  std::function<void()> _onDramaList;
};

class ModalUI : public platform::Component {
 public:
  // "Message" below the root holds the message view.
  virtual bool Bind(std::string& error);

  ModalId Push(std::unique_ptr<IModalRequest> request);
  // Closes that dialog wherever it stands; an id no longer on the stack closes nothing.
  void CloseModal(ModalId id);
  virtual void ShowMessage(const std::string& caption, const std::string& text, std::function<void()> onOK);
  bool HasModals() const { return !_modals.empty(); }
  size_t Count() const { return _modals.size(); }
  void CloseTopmost() { TryCloseTopmost(); }
  // Whether the top dialog went away.
  bool TryCloseTopmost();
  // Closes everything, no callback runs.
  void CloseAll();
  ModalMessage* MessageView() const { return _messagePrefab.Get(); }
  int32_t LayoutRebuilds() const { return _rebuilds; }

 protected:
  // A result callback that closes its dialog, then runs `action` once.
  std::function<void()> CloseThen(std::shared_ptr<ModalId> id, std::function<void()> action);
  platform::Handle<ModalMessage> _messagePrefab;

 private:
  void UpdateVisible();
  void RebuildLayout();

  std::vector<ModalEntry> _modals;
  uint64_t _nextId = 1;
  int32_t _rebuilds = 0;
};

}  // namespace ui
