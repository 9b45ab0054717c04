#include "app/video_view.h"

#include "platform/application.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/renderer.h"
#include "platform/world.h"
#include "scene/video_node.h"

namespace app {

std::unique_ptr<VideoView> VideoView::Open(platform::Camera& camera, const std::string& file) {
  std::unique_ptr<VideoView> view(new VideoView());
  view->_camera = &camera;
  platform::GameObject* object = camera.GetWorld().CreateObject("Video");
  view->_object = object;
  view->_material = std::make_shared<platform::Material>(scene::VideoShader());
  view->_file = file;
  VideoView* raw = view.get();
  platform::Handle<platform::GameObject> alive(object);
  // The player lives as long as the view, and the view's object tells whether it is still there.
  view->_opening = true;
  if (!view->_player->Load(file, true, [raw, alive] {
        if (alive) raw->OnLoaded();
      })) {
    platform::Log::Error("app", "cannot play the video " + file);
    return nullptr;
  }
  view->_opening = false;
  view->_player->Play();
  return view;
}

VideoView::~VideoView() {
  _closing = true;
  _player.reset();  // calls a pending loaded callback, which then does nothing
  if (platform::GameObject* object = _object.Get()) object->Destroy();
  _object.Reset();
}

void VideoView::OnLoaded() {
  if (_closing || _opening) return;  // a refused load says so itself
  platform::Camera* camera = _camera.Get();
  platform::GameObject* object = _object.Get();
  const int width = _player->Width();
  const int height = _player->Height();
  if (!camera || !object || width == 0 || height == 0) {
    // The player has logged why; the run ends with it.
    platform::Log::Error("app", "cannot play the video " + _file + ": it shows no picture");
    _failed = true;
    platform::Application::Quit();
    return;
  }
  const float h = camera->OrthographicSize() * 2.0f;
  const float w = h * static_cast<float>(width) / static_cast<float>(height);
  _material->SetMainTexture(_player->Texture());
  object->AddComponent<platform::MeshFilter>()->SetSharedMesh(
      scene::QuadMeshFactory::CreateQuadMesh(w, h, {0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}));
  object->AddComponent<platform::MeshRenderer>()->SetSharedMaterial(_material);
  const glm::vec3 eye = camera->Owner()->Local().position;
  object->Local().position = {eye.x, eye.y, 0.0f};
}

}  // namespace app
