#pragma once

// The story screen over the scene: its own camera and canvas with the text box, the choice list,
// the dialog stack and the backlog, built from a layout file whose parts are found by name.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/render_texture.h"
#include "platform/ui/canvas.h"
#include "platform/ui/layout_file.h"
#include "platform/world.h"
#include "ui/backlog_ui.h"
#include "ui/game_modal_ui.h"
#include "ui/game_text_ui.h"
#include "ui/question_ui.h"


namespace ui {

class LayoutSprites;

class GameUIView final : public platform::Component {
 public:
  // The camera draws over cameras of lower depth (the scene's).
  static constexpr float DefaultDepth = 10.0f;

  // Builds the screen from `layout` (its sprites from the layout's folder); none, with the node
  // path or the file's error in `error`.
  static GameUIView* Open(platform::World& world, const std::filesystem::path& layout, std::string& error,
                          float depth = DefaultDepth);
  // The view made last; none once it is gone.
  static GameUIView* Instance() { return _instance.Get(); }

  ~GameUIView() override;
  void Awake() override;
  void OnDestroy() override;

  GameTextUI& TextBox() const { return *_textBox.Get(); }
  QuestionUI& Questions() const { return *_questions.Get(); }
  GameModalUI& Modal() const { return *_modal.Get(); }
  BacklogUI& Backlog() const { return *_backlog.Get(); }
  platform::Camera& UiCamera() const { return *_camera.Get(); }
  platform::GameObject* Screen() const { return _screen.Get(); }

  void OnBacklogBtn();
  void ShowBacklog(const std::string& text);
  void HideBacklog();
  void SetJapanese(bool japanese);
  void SetVisible(bool visible);
  int32_t GetDepth() const;
  void RenderTo(platform::RenderTexture* texture);
  void FitCanvas(int32_t width, int32_t height);

  std::function<void(bool)> onBacklogVisible;

 private:
  bool Bind(platform::GameObject& screen, std::string& error);

  static inline platform::Handle<GameUIView> _instance;
  std::unique_ptr<platform::ui::LayoutFile> _layout;
  std::unique_ptr<LayoutSprites> _sprites;
  platform::Handle<platform::Camera> _camera;
  platform::Handle<platform::GameObject> _screen;
  platform::Handle<platform::ui::Canvas> _canvas;
  platform::Handle<GameTextUI> _textBox;
  platform::Handle<QuestionUI> _questions;
  platform::Handle<GameModalUI> _modal;
  platform::Handle<BacklogUI> _backlog;
  bool _fitLogged = false;
};

}  // namespace ui
