// Scene input: object clicks, dragging and the screen conversions they use.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "platform/input.h"
#include "scene/scene_2d.h"
#include "platform/out_of_memory.h"

namespace scene {

// Returns true only when a click target was hit and used. The last two parameters are ignored.
bool Scene2D::OnInput(int32_t x, int32_t y, int32_t, int32_t) {
  if (!_objects) return false;
  SceneObject* hit = nullptr;
  for (auto& [id, object] : *_objects) {
    if (!object->IsActive() || !object->clickTarget) continue;
    try {
      const glm::vec2 w = ScreenToWorld(static_cast<float>(x), static_cast<float>(y));
      if (object->root->HitTest(w)) {
        hit = object.get();
        break;
      }
    } catch (...) {
      // Any failure other than running out of memory skips this object, and the search goes on
      // with the next.
      platform::RethrowOutOfMemory();
    }
  }
  if (!hit) return false;
  // Copied first because the reset destroys the stored string. Clearing it before the jump makes
  // the target work once.
  const std::string target = *hit->clickTarget;
  hit->clickTarget.reset();
  engine::Engine::Jump(target, true, nullptr);
  return true;
}

void Scene2D::StartObjectDragging(DragCallback callback) {
  Scene2D* scene = Instance();
  if (!scene) return;
  scene->_dragCallback = std::move(callback);
  scene->_dragEnabled = true;
  // Forgets any object still held from an earlier drag session.
  scene->_draggedObjectID.reset();
}

void Scene2D::StopObjectDragging() {
  Scene2D* scene = Instance();
  if (!scene) return;
  scene->_dragEnabled = false;
  scene->_dragCallback = nullptr;
  scene->_draggedObjectID.reset();
}

glm::vec2 Scene2D::ScreenToCanvas(glm::vec2 s) const {
  // The first layer with a live camera decides the conversion; without one the point comes back
  // unchanged.
  for (const auto& layer : _layers) {
    const platform::Camera* camera = layer->camera.Get();
    if (!camera) continue;
    const CanvasSize canvas = Canvas();
    // World units per canvas pixel: size 5 on a canvas 1080 high gives 10 / 1080, about 0.0093.
    const float k = 2.0f * camera->OrthographicSize() / static_cast<float>(canvas.height);
    // Written as a negated comparison so that NaN is caught along with zero, before the divisions
    // below.
    if (!(std::abs(k) > 0.0f) || !std::isfinite(k)) return s;
    const glm::vec3 w = camera->ScreenToWorldPoint({s.x, s.y, 0.0f});
    // World zero maps to the canvas centre, for example 960 on a width of 1920.
    return {w.x / k + static_cast<float>(canvas.width) * 0.5f, w.y / k + static_cast<float>(canvas.height) * 0.5f};
  }
  return s;
}

void Scene2D::DragStep() {
  if (!_dragEnabled) return;
  const glm::vec2 pointer = platform::Input::PointerPosition();
  if (platform::Input::PointerUp()) {
    _draggedObjectID.reset();
  } else if (_draggedObjectID) {
    SceneObject* object = FindObject(*_draggedObjectID);
    if (!object) {
      _draggedObjectID.reset();
    } else {
      // Subtracting the offset from the grab keeps the same spot of the object under the pointer.
      const glm::vec2 p = ScreenToCanvas(pointer) - _dragOffset;
      object->root->SetPosition(p.x, p.y);
      // The callback may stop dragging or end the scene: keep what it needs first.
      if (_dragCallback) {
        const std::string id = *_draggedObjectID;
        DragCallback callback = _dragCallback;
        callback(id, object->root->GetPosition());
      }
    }
  }
  // Tested again because the callback may have stopped dragging or emptied the scene.
  if (!_dragEnabled || !_objects || !platform::Input::PointerDown()) return;
  // Without a camera both sizes are 0, and no pointer position passes the test below.
  const int32_t width = _mainCamera ? _mainCamera->PixelWidth() : 0;
  const int32_t height = _mainCamera ? _mainCamera->PixelHeight() : 0;
  if (!(pointer.x >= 0.0f && pointer.x < static_cast<float>(width) && pointer.y >= 0.0f &&
        pointer.y < static_cast<float>(height)))
    return;
  try {
    const glm::vec2 w = ScreenToWorld(pointer.x, pointer.y);
    std::vector<SceneObject*> order;
    order.reserve(_objects->size());
    for (auto& [id, object] : *_objects) order.push_back(object.get());
    // Frontmost first; objects of equal order keep their map order.
    std::stable_sort(order.begin(), order.end(),
                     [](const SceneObject* a, const SceneObject* b) { return a->drawOrder > b->drawOrder; });
    for (SceneObject* object : order) {
      if (!object->root->HitTest(w)) continue;
      // The sorted list holds only pointers, so the id is searched for in the map.
      for (auto& [id, candidate] : *_objects) {
        if (candidate.get() != object) continue;
        _draggedObjectID = id;
        _dragOffset = ScreenToCanvas(pointer) - object->root->GetPosition();
        return;
      }
    }
  } catch (...) {
    platform::RethrowOutOfMemory();
  }
}

std::shared_ptr<platform::Material> Scene2D::CreateMaterial(std::string_view shaderName) {
  auto found = _shaderCache.find(shaderName);
  // A failed search is cached as null too, so each name is looked up once.
  if (found == _shaderCache.end())
    found = _shaderCache.emplace(std::string(shaderName), platform::Shader::Find(shaderName)).first;
  if (!found->second) return nullptr;
  auto material = std::make_shared<platform::Material>(found->second);
  material->SetName(std::string(shaderName));
  return material;
}

float Scene2D::ShakeOffset(float amount) {
  // Capped so that the span 2a stays finite.
  const float a = std::isfinite(amount) ? std::min(std::abs(amount), std::numeric_limits<float>::max() / 4) : 0.0f;
  // The distribution is half-open: widen it by one step so that +a can come out too.
  std::uniform_real_distribution<float> jitter(-a, std::nextafter(a, std::numeric_limits<float>::infinity()));
  // Cuts the widened step back to a, so an amount of 3 gives values from -3 to 3.
  return std::min(jitter(_shakeRandom), a);
}

}  // namespace scene
