/*
 * Builds the story screen from a layout file and fits its canvas to the size it is drawn at. Open
 * makes the root object and the camera, instantiates the layout under them and passes the result
 * to Bind, which attaches the text box, choices, dialogs and backlog to their named nodes and
 * keeps handles to them. The other methods reach those parts through accessors that dereference
 * the handles unchecked, so they need a Bind that succeeded and parts that still exist. Requests
 * to show or hide the backlog leave through `onBacklogVisible`, which may be unset.
 */
#include "ui/game_ui_view.h"

#include <cmath>

#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/render_texture.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"
#include "platform/ui/layout_file.h"
#include "platform/ui/rect_transform.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"
#include "ui/game_modal_ui.h"
#include "ui/game_text_ui.h"
#include "ui/layout_sprites.h"
#include "ui/question_ui.h"
#include "ui/view_fields.h"

namespace ui {
namespace {

// Walks the whole subtree, because canvases may be nested below objects that have none; each
// canvas found gets the same camera.
void SetCameras(platform::GameObject& object, platform::Camera& camera) {
  if (auto* canvas = object.GetComponent<platform::ui::Canvas>()) canvas->SetCamera(&camera);
  for (platform::GameObject* child : object.Children()) SetCameras(*child, camera);
}

}  // namespace

GameUIView::~GameUIView() = default;

void GameUIView::Awake() { _instance = this; }

void GameUIView::OnDestroy() {
  // A newer view has already put itself here in Awake, so an older one that goes later must not
  // clear it.
  if (_instance.Get() == this) _instance = nullptr;
}

GameUIView* GameUIView::Open(platform::World& world, const std::filesystem::path& layout, std::string& error,
                             float depth) {
  // Comes before loading and instantiating, so that the layout's own kinds, such as
  // "dynamicImage", are known when its nodes are built.
  RegisterLayoutKinds();
  std::unique_ptr<platform::ui::LayoutFile> file = platform::ui::LayoutFile::Load(layout, error);
  if (!file) return nullptr;
  platform::GameObject* root = world.CreateObject("Game UI");
  platform::GameObject* eye = world.CreateObject("UI Camera", root);
  eye->Local().position = {0.0f, 0.0f, -10.0f};
  auto* camera = eye->AddComponent<platform::Camera>();
  camera->SetDepth(depth);
  // Clears depth only: the colours drawn by cameras of lower depth stay visible behind the screen.
  camera->SetClearFlags(platform::CameraClearFlags::Depth);
  auto* view = root->AddComponent<GameUIView>();
  view->_camera = camera;
  view->_layout = std::move(file);
  // The view owns the sprites because their source refers back to this object, and choice rows are
  // still built from it long after Open has returned. A bare file name has no parent path, so the
  // current folder stands in.
  view->_sprites = std::make_unique<LayoutSprites>(
      std::make_shared<BuiltInResourceProvider>(layout.has_parent_path() ? layout.parent_path() : "."));
  platform::GameObject* screen = view->_layout->Instantiate(world, root, view->_sprites->Source(), error);
  // Bind runs only when there is a screen. On either failure the error gets the file name in
  // front, and the tree is destroyed from its root, under which the camera was made too.
  if (!screen || !view->Bind(*screen, error)) {
    error = layout.filename().string() + ": " + error;
    root->Destroy();
    return nullptr;
  }
  SetCameras(*screen, *camera);
  return view;
}

// Looks up all the nodes first and judges them together by `error`, so no component is added while
// a part is missing. `error` must be empty on entry, since any text in it counts as a failed
// lookup.
bool GameUIView::Bind(platform::GameObject& root, std::string& error) {
  platform::GameObject* screen = &root;
  _screen = screen;
  _canvas = screen->GetComponent<platform::ui::Canvas>();
  if (!_canvas.Get()) {
    error = screen->Name() + ": not a canvas";
    return false;
  }
  platform::GameObject* box = FieldObject(*screen, "TextBox", error);
  platform::GameObject* questions = FieldObject(*screen, "Questions", error);
  platform::GameObject* modal = FieldObject(*screen, "Modal", error);
  platform::GameObject* backlog = FieldObject(*screen, "Backlog", error);
  auto* backlogButton = Field<platform::ui::Button>(*screen, "TextBox/BacklogBtn", "button", error);
  const std::string templates = screen->Name() + "/Templates/";
  for (const char* name : {"Choice", "PremiumChoice"}) {
    // The rows are built only when choices appear, but a missing template is reported now. The
    // first error found is kept.
    if (!_layout->FindNode(templates + name) && error.empty()) error = templates + name + ": no such node";
  }
  if (!error.empty()) return false;

  auto* text = box->AddComponent<GameTextUI>();
  if (!text->Bind(*box, error)) return false;
  _textBox = text;

  auto* list = questions->AddComponent<QuestionUI>();
  platform::Handle<GameUIView> self(this);
  // Holds a handle instead of `this`, because the list may call it after the view is gone; it then
  // gets no row.
  auto factory = [self, templates](bool premium, platform::GameObject& parent,
                                   std::string& why) -> platform::GameObject* {
    GameUIView* view = self.Get();
    if (!view) return nullptr;
    return view->_layout->InstantiateNode(templates + (premium ? "PremiumChoice" : "Choice"), view->GetWorld(),
                                          &parent, view->_sprites->Source(), why);
  };
  if (!list->Bind(*questions, factory, error)) return false;
  _questions = list;

  auto* dialogs = modal->AddComponent<GameModalUI>();
  if (!dialogs->Bind(error)) return false;
  _modal = dialogs;

  auto* panel = backlog->AddComponent<BacklogUI>();
  if (!panel->Bind(error)) return false;
  _backlog = panel;

  backlogButton->onClick.AddListener([self] {
    if (GameUIView* view = self.Get()) view->OnBacklogBtn();
  });
  // New rows are instantiated from the layout file, not copied from these objects, so hiding them
  // does not affect the choices.
  if (platform::GameObject* stash = platform::ui::FindByPath(screen, "Templates")) stash->SetActive(false);
  return true;
}

// Only reports the wish to see the backlog; the panel opens when ShowBacklog is called with the
// text.
void GameUIView::OnBacklogBtn() {
  if (onBacklogVisible) onBacklogVisible(true);
}

void GameUIView::ShowBacklog(const std::string& text) {
  Backlog().SetVisible(true);
  Backlog().UpdateContent(text);
  platform::Handle<GameUIView> self(this);
  // Assigned anew on each call, so repeated openings still give one report per close.
  Backlog().onClosed = [self] {
    GameUIView* view = self.Get();
    if (view && view->onBacklogVisible) view->onBacklogVisible(false);
  };
}

void GameUIView::HideBacklog() {
  Backlog().SetVisible(false);
  if (onBacklogVisible) onBacklogVisible(false);
}

void GameUIView::SetJapanese(bool japanese) {
  TextBox().SetJapanese(japanese);
  Questions().SetJapanese(japanese);
}

void GameUIView::SetVisible(bool visible) {
  if (platform::GameObject* screen = _screen.Get()) screen->SetActive(visible);
}

int32_t GameUIView::GetDepth() const {
  platform::Camera* camera = _camera.Get();
  // Cuts towards zero: a depth of 10.7 gives 10 and -0.5 gives 0. A camera that is gone also gives
  // 0.
  return camera ? static_cast<int32_t>(std::trunc(camera->Depth())) : 0;
}

void GameUIView::RenderTo(platform::RenderTexture* texture) {
  platform::Camera* camera = _camera.Get();
  if (!texture || !camera) return;
  TextBox().CompleteText();
  // The order matters: the canvas is fitted to the texture, the forced update applies the new
  // rects, and only then does the camera draw. Clearing the target lets later frames go to the
  // screen again.
  camera->SetTargetTexture(texture);
  FitCanvas(texture->Width(), texture->Height());
  platform::ui::Canvas::ForceUpdateCanvases();
  camera->Render();
  camera->SetTargetTexture(nullptr);
}

void GameUIView::FitCanvas(int32_t width, int32_t height) {
  platform::ui::Canvas* canvas = _canvas.Get();
  platform::Camera* camera = _camera.Get();
  if (!canvas || !camera) return;
  auto* rect = canvas->Owner()->GetComponent<platform::ui::RectTransform>();
  if (!rect) return;
  if (height < 1 || width < 1) {
    // A zero height would divide by zero: the canvas keeps its fit.
    if (!_fitLogged) platform::Log::Error("ui", "canvas fit to an empty size ignored");
    _fitLogged = true;
    return;
  }
  platform::Transform& local = canvas->Owner()->Local();
  switch (canvas->ScaleMode()) {
    case platform::ui::CanvasScaleMode::ScaleWithScreenSize: {
      const float refH = canvas->ReferenceResolution().y;
      const platform::Rect current = rect->GetRect();
      // Keeps the reference height and takes the width from the aspect ratio. With a reference
      // height of 720, a 1920x1080 target gives a width of 1280.
      const float targetW = static_cast<float>(width) / static_cast<float>(height) * refH;
      const float dw = targetW - current.width;
      const float dh = refH - current.height;
      const glm::vec2 pivot = rect->Pivot();
      // Spreads the change in size around the pivot, which stays in place. Growing from 1000 to
      // 1280 with a pivot of 0.5 moves the left edge by -140 and the right edge by +140.
      rect->SetOffsetMin(rect->OffsetMin() + glm::vec2(-dw * pivot.x, -dh * pivot.y));
      rect->SetOffsetMax(rect->OffsetMax() + glm::vec2(dw * (1.0f - pivot.x), dh * (1.0f - pivot.y)));
      const float newH = rect->GetRect().height;
      if (newH <= 0.0f) return;
      // An orthographic camera sees twice its size in height, so this scale makes the canvas fill
      // the view: size 5 and height 720 give 10 / 720, about 0.0139.
      const float s = 2.0f * camera->OrthographicSize() / newH;
      local.scale = {s, s, s};
      return;
    }
    case platform::ui::CanvasScaleMode::ConstantPixelSize: {
      const float factor = canvas->ScaleFactor();
      // A factor that is not positive counts as 1. With factor 2, `k` is 0.5 and a 1920x1080
      // target gets offsets of ±480 and ±270; the scale 10 / 540 then makes those 540 units 10
      // world units high.
      const float k = factor > 0.0f ? 1.0f / factor : 1.0f;
      rect->SetOffsetMin({-width / 2.0f * k, -height / 2.0f * k});
      rect->SetOffsetMax({width / 2.0f * k, height / 2.0f * k});
      const float s = 10.0f / (k * static_cast<float>(height));
      local.scale = {s, s, 0.0f};
      return;
    }
    default:
      platform::Log::Error("ui", "Canvas Scaler mode not supported.");
      return;
  }
}

}  // namespace ui
