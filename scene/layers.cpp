/*
 * Places the game objects of a layered scene. A layer root is scaled and shifted so that the
 * shared canvas size fills its camera's view, and the camera node keeps its own object under each
 * layer root it is asked for. Both node classes here let the base class write position and scale
 * first, then adjust the result per layer: the camera node by an influence factor, the object root
 * by an extra offset and scale.
 */
#include "scene/layers.h"

#include <algorithm>

#include "platform/world.h"

namespace scene {

using platform::GameObject;

// One instance for the whole program, written through the returned reference. A change does not
// refit existing layers; FitToCamera has to run again for that.
CanvasSize& Canvas() {
  static CanvasSize canvas;
  return canvas;
}

SceneLayer::SceneLayer(std::string name, platform::Camera* layerCamera, GameObject* parent)
    : Name(std::move(name)), camera(layerCamera) {
  GameObject* object = parent->GetWorld().CreateObject("layer<" + Name + ">", parent);
  object->SetLayer(parent->Layer());
  // Keep the world placement the new object had at the top of the world.
  const glm::mat4 toParent = parent->WorldToLocal();
  object->Local().position = glm::vec3(toParent * glm::vec4(0, 0, 0, 1));
  root = object;
  // Overwrites the x and y set above once a camera and a canvas height exist; z stays.
  FitToCamera();
}

void SceneLayer::FitToCamera() {
  platform::Camera* fitTo = camera.Get();
  GameObject* object = root.Get();
  const CanvasSize canvas = Canvas();
  if (!fitTo || !object || canvas.height == 0) return;
  // Canvas height maps onto the full view height. With orthographic size 5 and a 1920 x 1080
  // canvas, s is 10 / 1080, about 0.00926, and the root lands at about (-8.89, -5), which centres
  // the canvas on the parent's origin.
  const float s = 2.0f * fitTo->OrthographicSize() / static_cast<float>(canvas.height);
  object->Local().scale = {s, s, 1.0f};
  object->Local().position.x = -0.5f * s * static_cast<float>(canvas.width);
  object->Local().position.y = -0.5f * s * static_cast<float>(canvas.height);
}

void SceneLayer::SetZ(float z) {
  if (GameObject* object = root.Get()) object->Local().position.z = z;
}

void SceneLayer::Destroy() {
  if (GameObject* object = root.Get()) object->Destroy();
  root.Reset();
}

CameraNode::CameraNode(const std::vector<std::unique_ptr<SceneLayer>>* layers, platform::World* world)
    : TransformNodeRuntime("Camera", nullptr, world), _layers(layers) {}

const SceneLayer* CameraNode::FindLayer(std::string_view name) const {
  if (!_layers) return nullptr;
  for (const auto& layer : *_layers)
    if (layer && layer->Name == name) return layer.get();
  return nullptr;
}

// The layer is looked up before the base call, so an unknown layer or one without a root gets null
// and no object is made for it.
GameObject* CameraNode::GetOrAdd(std::string_view layer) {
  const SceneLayer* sceneLayer = FindLayer(layer);
  if (!sceneLayer) return nullptr;
  GameObject* layerRoot = sceneLayer->Root();
  if (!layerRoot) return nullptr;
  GameObject* object = TransformNodeRuntime::GetOrAdd(layer);
  if (!object) return nullptr;
  object->SetParent(layerRoot);
  object->SetLayer(layerRoot->Layer());
  object->SetName("camera");
  return object;
}

void CameraNode::SetInfluence(std::string_view layer, float influence) {
  if (!GetOrAdd(layer)) return;
  if (!_influences) _influences.emplace();
  auto found = std::find_if(_influences->begin(), _influences->end(),
                            [layer](const auto& entry) { return entry.first == layer; });
  if (found != _influences->end()) {
    found->second = influence;
  } else {
    _influences->emplace_back(std::string(layer), influence);
  }
  // Rebuilt for all layer objects, not just this one, so layers without a set influence get an
  // entry with 1. Nothing moves here; the factor shows at the next ApplyPosition or ApplyScale.
  _influenceEntries.clear();
  for (const auto& [name, handle] : LayerTransforms()) _influenceEntries.push_back({handle, GetInfluence(name)});
}

float CameraNode::GetInfluence(std::string_view layer) const {
  if (!_influences || layer.empty()) return 1.0f;
  for (const auto& [name, influence] : *_influences)
    if (name == layer) return influence;
  return 1.0f;
}

void CameraNode::ApplyPosition() {
  TransformNodeRuntime::ApplyPosition();
  for (const auto& entry : _influenceEntries) {
    if (GameObject* object = entry.transform.Get())
      object->Local().position = {entry.influence * _position.x, entry.influence * _position.y, _position.z};
  }
}

void CameraNode::ApplyScale() {
  TransformNodeRuntime::ApplyScale();
  for (const auto& entry : _influenceEntries) {
    // Clamped for scale only, position uses the raw factor. At scale 2, influence 0.5 gives 1.5
    // and influence 3 still gives 2.
    const float k = std::clamp(entry.influence, 0.0f, 1.0f);
    if (GameObject* object = entry.transform.Get())
      object->Local().scale = {1.0f + (_scale.x - 1.0f) * k, 1.0f + (_scale.y - 1.0f) * k, 1.0f};
  }
}

void CameraNode::ShakeLayers(const std::vector<std::string>& layers, float dx, float dy) {
  // Puts the layers back at their unshaken places first, so offsets of successive calls do not add
  // up.
  ApplyPosition();
  for (const auto& name : layers) {
    GameObject* object = FindLayerTransform(name);
    if (!object) continue;
    const float influence = GetInfluence(name);
    object->Local().position += glm::vec3(dx * influence, dy * influence, 0.0f);
  }
}

void CameraNode::Destroy() {
  TransformNodeRuntime::Destroy();
  _influenceEntries.clear();
}

void ObjectRootNode::ApplyPosition() {
  TransformNodeRuntime::ApplyPosition();
  for (const auto& [name, handle] : LayerTransforms())
    if (GameObject* object = handle.Get()) object->Local().position += _extraOffset;
}

void ObjectRootNode::ApplyScale() {
  TransformNodeRuntime::ApplyScale();
  for (const auto& [name, handle] : LayerTransforms())
    if (GameObject* object = handle.Get())
      object->Local().scale = {_scale.x * _extraScale.x, _scale.y * _extraScale.y, _scale.z};
}

void ObjectRootNode::SetExtraOffset(float x, float y) {
  _extraOffset = {x, y, 0.0f};
  ApplyPosition();
}

void ObjectRootNode::SetExtraScale(float x, float y) {
  _extraScale = {x, y};
  ApplyScale();
}

GameObject* ObjectRootNode::GetOrAdd(std::string_view layer) {
  // Must be read before the base call, which makes the object; adding the offset to an existing
  // one would count it twice.
  const bool fresh = !FindLayerTransform(layer);
  GameObject* object = TransformNodeRuntime::GetOrAdd(layer);
  // A layer object made while a transition runs shows the extras like the others.
  if (fresh && object) {
    object->Local().position += _extraOffset;
    object->Local().scale = {_scale.x * _extraScale.x, _scale.y * _extraScale.y, _scale.z};
  }
  return object;
}

void ObjectRootNode::ResetTransform() {
  TransformNodeRuntime::ResetTransform();
  _extraOffset = glm::vec3(0.0f);
  _extraScale = glm::vec2(1.0f);
  // Applied again because the base reset ran while the old extras were still set.
  ApplyPosition();
  ApplyScale();
}

SceneObject::SceneObject(std::string_view objectId, CameraNode& cameraNode)
    : root(MakeChild<ObjectRootNode>(cameraNode, "Object<" + std::string(objectId) + ">", &cameraNode)) {}

}  // namespace scene
