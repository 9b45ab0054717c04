/*
 * Keeps a layered scene of objects in step with a chapter's command list, and turns placements
 * into camera and node transforms. Layers and descriptions arrive first through static setters
 * that act on the held scene; until both are there Begin leaves the scene as it is. Preload walks
 * a command list to request assets, and Begin walks its list to drop, keep or create objects, all
 * hidden. AddObjectNow later fills and shows one of them. A vector owns the objects, while an
 * index of raw pointers and a generation counter must change along with it, because cached lookups
 * rely on both.
 */
#include "scene/scene_2d.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "platform/game_object.h"
#include "resources/resource_key.h"
#include "scene/anchor_node.h"
#include "scene/particles_command.h"
#include "platform/out_of_memory.h"

namespace scene {

using platform::GameObject;

namespace {

// Returns a reference so the constructor and destructor can assign the pointer through it.
Scene2D*& HeldInstance() {
  static Scene2D* instance = nullptr;
  return instance;
}

// Shared by all scenes and null until set, so a loader can be registered before any scene exists.
resources::IPreloadQueue::LoaderFactory& ParticlesLoader() {
  static resources::IPreloadQueue::LoaderFactory factory = nullptr;
  return factory;
}

resources::IPreloadQueue::LoaderFactory& VideoLoader() {
  static resources::IPreloadQueue::LoaderFactory factory = nullptr;
  return factory;
}

// The anchor a move to (target, anchor) resolves onto, with the camera node's object for its
// layer; null when the node is no anchor or the scene has no object for its layer.
std::pair<const AnchorNodeRuntime*, const GameObject*> FindAnchor(SceneObject& target, std::string_view anchorId) {
  if (anchorId.empty()) return {nullptr, nullptr};
  // The cast gives null both for a missing node and for a node of another type, so one test covers
  // both.
  const auto* anchor = dynamic_cast<const AnchorNodeRuntime*>(target.root->FindNode(anchorId));
  if (!anchor || !target.root->Parent()) return {nullptr, nullptr};
  const GameObject* layer = target.root->Parent()->FindLayerTransform(anchor->GetAnchorLayer());
  if (!layer) return {nullptr, nullptr};
  return {anchor, layer};
}

}  // namespace

// The first scene takes the slot. One made while it lives does not replace it, and is not promoted
// when the first goes.
Scene2D::Scene2D() {
  if (!HeldInstance()) HeldInstance() = this;
}

Scene2D::~Scene2D() {
  DestroyObjects();
  for (auto& layer : _layers) layer->Destroy();
  if (_cameraNode) _cameraNode->Destroy();
  if (HeldInstance() == this) HeldInstance() = nullptr;
}

Scene2D* Scene2D::Instance() { return HeldInstance(); }

void Scene2D::SetCameras(platform::Camera* main, platform::Camera* imposterRender, platform::Camera* sceneRender) {
  _mainCamera = main;
  _imposterRenderCamera = imposterRender;
  _sceneRenderCamera = sceneRender;
}

// The size is stored even without a scene, so layers built later are fitted to it.
void Scene2D::SetCanvasSize(int32_t width, int32_t height) {
  Canvas() = {width, height};
  if (Scene2D* scene = Instance()) scene->UpdateLayerProjections();
}

void Scene2D::SetLayers(const std::vector<LayerDescription>* layers) {
  if (Scene2D* scene = Instance()) scene->BuildLayers(layers);
}

// Null and an empty list differ: null clears the layer descriptions, which makes Begin do nothing,
// while an empty list counts as a description with no layers.
void Scene2D::SetLayers(const std::vector<std::shared_ptr<LayerDescription>>* layers) {
  if (!layers) {
    SetLayers(static_cast<const std::vector<LayerDescription>*>(nullptr));
    return;
  }
  std::vector<LayerDescription> copies;
  copies.reserve(layers->size());
  for (const auto& layer : *layers)
    if (layer) copies.push_back(*layer);
  SetLayers(&copies);
}

void Scene2D::SetDescriptions(const std::vector<DescriptionPtr>* descriptions, std::function<void()> onDone) {
  if (Scene2D* scene = Instance()) {
    scene->ReplaceDescriptions(descriptions, std::move(onDone));
  } else if (onDone) {
    // Without a scene the callback still runs, so a caller waiting for it is not left hanging.
    onDone();
  }
}

void Scene2D::SetParticlesLoader(resources::IPreloadQueue::LoaderFactory factory) { ParticlesLoader() = factory; }
void Scene2D::SetVideoLoader(resources::IPreloadQueue::LoaderFactory factory) { VideoLoader() = factory; }

// Empties the list but leaves it engaged. The try sits inside the loop so that, when
// RethrowOutOfMemory returns, the remaining objects are still destroyed. The index goes too, as it
// points at the freed objects, and the new generation makes every ObjectLookup search again.
void Scene2D::DestroyObjects() {
  if (!_objects) return;
  for (auto& [id, object] : *_objects) {
    try {
      object->DestroyContent();
    } catch (...) {
      platform::RethrowOutOfMemory();
    }
  }
  _objects->clear();
  _objectIndex.clear();
  ++_objectsGeneration;
}

// The raw pointers stay good when the vector grows, since each object lives behind its own
// unique_ptr. Erasing an object does invalidate its entry, hence the full rebuild.
void Scene2D::IndexObjects() {
  ++_objectsGeneration;
  _objectIndex.clear();
  if (!_objects) return;
  for (auto& [id, object] : *_objects) _objectIndex.emplace(id, object.get());
}

// Tears down from the objects up to the layers, then builds anew. All objects are lost; the next
// Begin makes them again.
void Scene2D::BuildLayers(const std::vector<LayerDescription>* layers) {
  DestroyObjects();
  for (auto& layer : _layers) {
    try {
      layer->Destroy();
    } catch (...) {
      platform::RethrowOutOfMemory();
    }
  }
  // The camera node's objects hang under the old layer roots: let it go before the list does.
  if (_cameraNode) _cameraNode->Destroy();
  _layers.clear();
  if (layers) {
    _layerDescriptions = *layers;
  } else {
    _layerDescriptions.reset();
  }
  // Made even without layers or a root, so a camera node exists whenever layer descriptions do. It
  // gets the address of _layers, which is filled just below.
  _cameraNode = std::make_unique<CameraNode>(&_layers, _root ? &_root->GetWorld() : nullptr);
  if (!layers || !_root) return;
  for (const auto& description : *layers) {
    if (description.name.empty()) continue;
    _layers.push_back(std::make_unique<SceneLayer>(description.name, _mainCamera, _root));
    // Influences within 0.01 of 1 are left at the node's own default: 1.005 is skipped, 1.02 is
    // passed on.
    if (std::abs(description.influence - 1.0f) > 0.01f) _cameraNode->SetInfluence(description.name, description.influence);
  }
  UpdateLayerProjections();
}

void Scene2D::UpdateLayerProjections() {
  if (Canvas().height == 0) return;
  for (auto& layer : _layers) layer->FitToCamera();
}

void Scene2D::ReplaceDescriptions(const std::vector<DescriptionPtr>* descriptions, std::function<void()> onDone) {
  if (descriptions) {
    _descriptions.emplace();
    // Null entries are skipped, and of two descriptions with the same id the later one wins.
    for (const auto& description : *descriptions)
      if (description) (*_descriptions)[description->id] = description;
  } else {
    _descriptions.reset();
  }
  // With objects alive the numbers they carry must stay valid, and the objects follow the new set.
  if (_objects && !_objects->empty()) {
    LiveUpdateDescriptions(std::move(onDone));
    return;
  }
  ClearNodeIds();
  if (onDone) onDone();
}

SceneObject* Scene2D::FindObject(std::string_view objectId) {
  if (!_objects || objectId.empty()) return nullptr;
  auto found = _objectIndex.find(objectId);
  return found == _objectIndex.end() ? nullptr : found->second;
}

// A miss is cached like a hit. The scene's generation starts at 1 and a lookup's at 0, so the
// first call always searches. Giving a used lookup another id needs its generation reset as well,
// or the old answer comes back.
SceneObject* Scene2D::FindObject(ObjectLookup& lookup) {
  if (lookup.generation != _objectsGeneration) {
    lookup.object = FindObject(lookup.id);
    lookup.generation = _objectsGeneration;
  }
  return lookup.object;
}

DescriptionPtr Scene2D::FindDescription(std::string_view descriptionId) const {
  if (!_descriptions || descriptionId.empty()) return nullptr;
  auto found = _descriptions->find(std::string(descriptionId));
  return found == _descriptions->end() ? nullptr : found->second;
}

void Scene2D::OnEnable() { engine::Engine::RegisterModule<Scene2D>(this, false, 0); }
void Scene2D::OnDisable() { engine::Engine::UnregisterModule(this); }

void Scene2D::SetActive(bool active) {
  if (_root) _root->SetActive(active);
}

void Scene2D::Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) {
  // Only the asset requests matter here; the returned plans are dropped, and Begin works them out
  // again.
  PrepareObjects(commands, &queue);
  for (const auto& command : commands) {
    if (const auto* particles = dynamic_cast<const engine::Particles*>(command.get())) {
      if (ParticlesLoader()) {
        const std::string extra[] = {particles->atlasPath};
        queue.RequestLoader(resources::PrependPath(particles->path, extra), ParticlesLoader());
      }
    } else if (const auto* video = dynamic_cast<const engine::Video*>(command.get())) {
      if (VideoLoader()) queue.RequestLoader({video->path}, VideoLoader());
    }
  }
}


// Plays the adds and variable changes through without touching the objects, to learn which ids and
// nodes the chapter needs. The null result comes only when an AddObject is met while descriptions
// are absent; a list without one gives an empty map.
std::optional<std::map<std::string, ObjectPlan>> Scene2D::PrepareObjects(const engine::CommandList& commands,
                                                                         resources::IPreloadQueue* queue) {
  std::map<std::string, ObjectPlan> plans;
  for (const auto& command : commands) {
    if (!command) continue;
    if (const auto* add = dynamic_cast<const engine::AddObject*>(command.get())) {
      if (!_layerDescriptions || !_descriptions) return std::nullopt;
      if (add->objectID.empty()) continue;
      auto [entry, fresh] = plans.try_emplace(add->objectID);
      // The number of distinct ids seen before this one. Adding a, b, a gives a 0 and b 1; the
      // second add of a keeps 0 but starts the rest of its plan afresh, so only variables set
      // after it count.
      const size_t firstAdd = fresh ? plans.size() - 1 : entry->second.firstAdd;
      ObjectPlan& plan = entry->second = ObjectPlan{};
      plan.firstAdd = firstAdd;
      plan.description = FindDescription(add->descriptionID);
      if (plan.description) {
        PreloadNodes(queue, &plan.nodeIds, plan.description, plan.variables);
      } else {
        plan.description = std::make_shared<MissingDescription>(add->descriptionID);
      }
    } else if (auto vars = std::dynamic_pointer_cast<engine::SetObjectVars>(command)) {
      auto found = plans.find(vars->objectID);
      // Variables for an id not yet added in this list are ignored.
      if (found == plans.end()) continue;
      ObjectPlan& plan = found->second;
      for (const auto& [key, value] : vars->variables) plan.variables[key] = value;
      plan.setObjectVars.push_back(vars);
      // Runs again with the merged variables, as they can change what the nodes need: {a: 1}
      // followed by {a: 2, b: 3} leaves {a: 2, b: 3}.
      PreloadNodes(queue, &plan.nodeIds, plan.description, plan.variables);
    }
  }
  return plans;
}

void Scene2D::Begin(engine::Timeline&, const engine::CommandList& commands, resources::IAssetProvider&) {
  if (!_layerDescriptions || !_descriptions) return;
  if (!_objects) _objects.emplace();
  for (auto& layer : _layers) {
    layer->saturation = layer->baseSaturation = 1.0f;
    layer->color = layer->baseColor = glm::vec4(1.0f);
    ApplyLayerColor(*layer);
  }
  auto plans = PrepareObjects(commands, nullptr);
  if (!plans) plans.emplace();
  // Runs backwards so that an erase shifts only entries already visited. The references id and
  // object are dead after the erase, hence the continue.
  for (size_t i = _objects->size(); i-- > 0;) {
    auto& [id, object] = (*_objects)[i];
    auto plan = plans->find(id);
    if (plan == plans->end()) {
      object->DestroyContent();
      // The root goes with its object, so nothing of it stays under the camera node.
      if (_cameraNode) _cameraNode->RemoveChild(object->root);
      _objects->erase(_objects->begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // An object the chapter uses again stays, hidden, with just the planned nodes, so those need
    // not be made again.
    object->DisposeImposter();
    object->SetActive(false);
    object->root->RetainNodes(plan->second.nodeIds);
  }
  // Must come before the FindObject calls below, which would otherwise return erased objects.
  IndexObjects();
  // New objects come in the order the chapter first adds them, which is also their first draw order.
  std::vector<std::pair<const std::string*, const ObjectPlan*>> inOrder;
  inOrder.reserve(plans->size());
  for (const auto& [id, plan] : *plans) inOrder.emplace_back(&id, &plan);
  // The map is sorted by id, so the order of adding is restored from firstAdd, which is unique per
  // id.
  std::sort(inOrder.begin(), inOrder.end(),
            [](const auto& a, const auto& b) { return a.second->firstAdd < b.second->firstAdd; });
  for (const auto& [id, plan] : inOrder) {
    SceneObject* object = FindObject(*id);
    if (!object) {
      auto made = std::make_unique<SceneObject>(*id, *_cameraNode);
      made->SetActive(false);
      object = made.get();
      _objects->emplace_back(*id, std::move(made));
      _objectIndex.emplace(*id, object);
      ++_objectsGeneration;
    }
    object->setObjectVars = plan->setObjectVars;
  }
  UpdateDrawOrder();
  _cameraPlacement = engine::MoveCameraXY{};
  _cameraPlacement.x = 0.0f;
  _cameraPlacement.y = 0.0f;
  _cameraPlacement.scale = 1.0f;
  SetCamera({0.0f, 0.0f}, 1.0f);
}

void Scene2D::UpdateModule(engine::Timeline&, float dt) {
  Step(dt);
  DragStep();
}

// Compares the camera's pixel size with the last one seen and refits the layers only on a change.
// The try surrounds the whole loop, so a throw ends this step for the objects after it.
void Scene2D::Step(float dt) {
  if (_mainCamera) {
    const int width = _mainCamera->PixelWidth();
    const int height = _mainCamera->PixelHeight();
    if (width != _screenWidth || height != _screenHeight) {
      _screenWidth = width;
      _screenHeight = height;
      UpdateLayerProjections();
    }
  }
  if (!_objects) return;
  try {
    for (auto& [id, object] : *_objects) object->Tick(dt);
  } catch (...) {
    platform::RethrowOutOfMemory();
  }
}

// Gives each layer a depth range wide enough for all objects. With spacing 1, 3 objects and 2
// layers, the layers sit at 6 and 3 and the objects at 0, -1 and -2, so the sums are 6 to 4 and 3
// to 1 and never overlap. Call it whenever the number of objects or a drawOrder changes.
void Scene2D::UpdateDrawOrder() {
  if (!_objects) return;
  const auto n = static_cast<int32_t>(_objects->size());
  const auto k = static_cast<int32_t>(_layers.size());
  for (int32_t i = 0; i < k; ++i) _layers[static_cast<size_t>(i)]->SetZ(_objectZSpacing * static_cast<float>(n * (k - i)));
  std::vector<SceneObject*> order;
  order.reserve(_objects->size());
  for (auto& [id, object] : *_objects) order.push_back(object.get());
  // Stable, so objects with equal drawOrder keep the order they were made in. Afterwards the ranks
  // are 0 to n - 1 without gaps.
  std::stable_sort(order.begin(), order.end(),
                   [](const SceneObject* a, const SceneObject* b) { return a->drawOrder < b->drawOrder; });
  for (size_t i = 0; i < order.size(); ++i) {
    order[i]->drawOrder = static_cast<int32_t>(i);
    order[i]->SetZ(-_objectZSpacing * static_cast<float>(i));
  }
}

namespace {

// Flattens nested groups depth first, so leaves come out in child order whatever their nesting.
void CollectLeaves(TransformNodeRuntime& group, std::vector<Node*>& leaves) {
  for (const auto& child : group.Children()) {
    if (auto* inner = dynamic_cast<TransformNodeRuntime*>(child.get())) {
      CollectLeaves(*inner, leaves);
    } else {
      leaves.push_back(child.get());
    }
  }
}

}  // namespace

// Spreads the leaves within one object's spacing: 4 leaves at spacing 1 get 0, -0.25, -0.5 and
// -0.75, short of the next object's -1. A tree without leaves never reaches the division.
void Scene2D::UpdateZORder(TransformNodeRuntime& root, float spacing) {
  std::vector<Node*> leaves;
  CollectLeaves(root, leaves);
  const auto m = static_cast<float>(leaves.size());
  for (size_t j = 0; j < leaves.size(); ++j) leaves[j]->SetZ(-spacing / m * static_cast<float>(j));
}

void Scene2D::ApplyLayerColor(const SceneLayer& layer, const SceneObject& object) {
  object.root->SetLayerColor(layer.Name, layer.color * object.color, layer.saturation * object.saturation);
}

void Scene2D::ApplyLayerColor(const SceneLayer& layer) {
  if (!_objects) return;
  for (auto& [id, object] : *_objects) ApplyLayerColor(layer, *object);
}

void Scene2D::ApplyLayerColor(const SceneObject& object) {
  for (auto& layer : _layers) ApplyLayerColor(*layer, object);
}

// Blends between the colour's grey value l (k = 0) and the colour itself (k = 1), while alpha
// moves from 1 to its own value. Red (1, 0, 0, 0.5) at k = 0.5 has l = 0.299 and gives (0.6495,
// 0.1495, 0.1495, 0.75). Nothing is clamped.
glm::vec4 Scene2D::SaturateColor(glm::vec4 c, float k) {
  const float l = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
  return {l + (c.r - l) * k, l + (c.g - l) * k, l + (c.b - l) * k, 1.0f + (c.a - 1.0f) * k};
}

void Scene2D::SetCamera(glm::vec2 p, float s) {
  // Written as a negated comparison so that NaN is refused along with zero, negative and denormal
  // scales.
  if (!(s >= std::numeric_limits<float>::min()) || !_cameraNode) return;
  // Scales about the canvas centre: on a canvas 1000 wide with s = 2 and p.x = 100, h is -0.5 and
  // the position is -500 - 200 = -700, which puts x = 600 at 2 * 600 - 700 = 500, the centre.
  const float h = (1.0f - s) * 0.5f;
  const CanvasSize canvas = Canvas();
  _cameraNode->SetPosition(h * static_cast<float>(canvas.width) - p.x * s,
                           h * static_cast<float>(canvas.height) - p.y * s);
  _cameraNode->SetScale(s);
}

void Scene2D::InterpolateCamera(glm::vec2 p0, float s0, glm::vec2 p1, float s1, float t) {
  if (!(s0 >= std::numeric_limits<float>::min()) || !(s1 >= std::numeric_limits<float>::min()) || !_cameraNode)
    return;
  float s = 0.0f;
  float u = 0.0f;
  // Nearly equal scales are blended linearly, since the other branch divides by their difference.
  if (std::abs(s0 - s1) < 0.01f) {
    s = s0 + (s1 - s0) * t;
    u = t;
  } else {
    // The scale moves by equal ratios, and u is chosen so the node's position is linear in s,
    // which keeps the zoom's fixed point still. From 1 to 4 at t = 0.5, s and r are both 2 and u =
    // (4 - 2) / 3, about 0.67. At t = 0 u is 0, at t = 1 it is 1.
    s = std::pow(10.0f, std::log10(s0) + (std::log10(s1) - std::log10(s0)) * t);
    const float r = std::pow(10.0f, std::log10(s1) + (std::log10(s0) - std::log10(s1)) * t);
    u = (s1 - r) / (s1 - s0);
  }
  const glm::vec2 p = p0 + (p1 - p0) * u;
  const float h = (1.0f - s) * 0.5f;
  const CanvasSize canvas = Canvas();
  _cameraNode->SetPosition(h * static_cast<float>(canvas.width) - p.x * s,
                           h * static_cast<float>(canvas.height) - p.y * s);
  _cameraNode->SetScale(s);
}

Placement Scene2D::PlacementOn(SceneObject* target, std::string_view anchorId) {
  if (!target) return {};
  // FindAnchor returns both pointers or neither, so testing anchor is enough. Without an anchor
  // the target's root is used.
  if (auto [anchor, layer] = FindAnchor(*target, anchorId); anchor) {
    const glm::vec2 w = anchor->GetAnchorPosition();
    // The anchor's position is in world space; this brings it into the layer object's local space.
    const glm::vec3 l = layer->InverseTransformPoint({w.x, w.y, 0.0f});
    return {l.x, l.y, target->root->GetScale() * anchor->GetScale()};
  }
  const glm::vec2 position = target->root->GetPosition();
  return {position.x, position.y, target->root->GetScale()};
}

Placement Scene2D::ViewOn(SceneObject* target, std::string_view anchorId) {
  if (!target) return {};
  const CanvasSize canvas = Canvas();
  const float halfWidth = static_cast<float>(canvas.width) * 0.5f;
  const float halfHeight = static_cast<float>(canvas.height) * 0.5f;
  if (auto [anchor, layer] = FindAnchor(*target, anchorId); anchor) {
    const glm::vec2 w = anchor->GetAnchorPosition();
    const glm::vec3 l = layer->InverseTransformPoint({w.x, w.y, 0.0f});
    // Half the canvas is taken off because SetCamera measures from the centre: x = 600 on a canvas
    // 1000 wide becomes 100. The absolute value drops a mirrored layer's or anchor's sign, as
    // SetCamera ignores negative scales.
    return {l.x - halfWidth, l.y - halfHeight, std::abs(anchor->GetAnchorScale() / WorldScaleX(*layer))};
  }
  const glm::vec2 position = target->root->GetPosition();
  return {position.x - halfWidth, position.y - halfHeight, target->root->GetScale()};
}

// An id that names no object, or another kind of move, ends at (0, 0, 1).
Placement Scene2D::ResolvePlacement(const engine::MoveObject& move) {
  if (const auto* xy = dynamic_cast<const engine::MoveObjectXY*>(&move)) return {xy->x, xy->y, xy->scale};
  const auto* byId = dynamic_cast<const engine::MoveObjectID*>(&move);
  return byId ? PlacementOn(FindObject(byId->targetID), byId->anchor) : Placement{};
}

Placement Scene2D::ResolveViewPlacement(const engine::MoveCamera& move) {
  if (const auto* xy = dynamic_cast<const engine::MoveCameraXY*>(&move)) return {xy->x, xy->y, xy->scale};
  const auto* byId = dynamic_cast<const engine::MoveCameraID*>(&move);
  return byId ? ViewOn(FindObject(byId->targetID), byId->anchor) : Placement{};
}

engine::MoveObjectXY Scene2D::ResolveObjectPlacement(const engine::MoveObject& move) {
  engine::MoveObjectXY result;
  SetPlacement(result, ResolvePlacement(move));
  return result;
}

engine::MoveCameraXY Scene2D::ResolveCameraPlacement(const engine::MoveCamera& move) {
  engine::MoveCameraXY result;
  SetPlacement(result, ResolveViewPlacement(move));
  return result;
}

int32_t Scene2D::GetDepth() { return _mainCamera ? static_cast<int32_t>(_mainCamera->Depth()) : 0; }

void Scene2D::RenderTo(platform::RenderTexture* texture) {
  if (!texture || !_sceneRenderCamera) return;
  // Pose every object as a frame would, without the engine's timeline.
  Step(0.0f);
  platform::Camera* camera = _sceneRenderCamera;
  camera->SetTargetTexture(texture);
  const bool resized = texture->Width() != _screenWidth || texture->Height() != _screenHeight;
  // Step has just refreshed these from the main camera, if there is one, so they are the values to
  // return to.
  const int32_t oldWidth = _screenWidth, oldHeight = _screenHeight;
  if (resized) {
    _screenWidth = texture->Width();
    _screenHeight = texture->Height();
    UpdateLayerProjections();
  }
  camera->Render();
  camera->SetTargetTexture(nullptr);
  // Puts the screen size and layer fit back, so the next Step sees no false resize.
  if (resized) {
    _screenWidth = oldWidth;
    _screenHeight = oldHeight;
    UpdateLayerProjections();
  }
}

// The object must already exist, normally from Begin.
void Scene2D::AddObjectNow(std::string_view objectId, std::string_view descriptionId,
                           resources::IAssetProvider& assets) {
  SceneObject* object = FindObject(objectId);
  if (!object) return;
  DescriptionPtr description = FindDescription(descriptionId);
  if (!description) description = std::make_shared<MissingDescription>(std::string(descriptionId));
  if (description != object->description) {
    object->DestroyContent();
    object->description = description;
  }
  object->root->SetActive(true);
  object->root->ResetTransform();
  object->placement = engine::MoveObjectXY{};
  object->placement->x = 0.0f;
  object->placement->y = 0.0f;
  object->placement->scale = 1.0f;
  // One past the highest rank, so the sort puts it last and thus in front: with 3 objects it gets
  // 3, then becomes 2.
  object->drawOrder = static_cast<int32_t>(_objects->size());
  UpdateDrawOrder();
  // Cleared before CreateNodes, so variables from an earlier add do not carry over.
  object->variables.clear();
  CreateNodes(assets, object->description, *object->root, object->variables);
  // Needs the nodes just created, as it numbers the leaves of the finished tree.
  UpdateZORder(*object->root, _objectZSpacing);
  object->color = object->baseColor = glm::vec4(1.0f);
  object->saturation = object->baseSaturation = 1.0f;
  ApplyLayerColor(*object);
  object->root->SetVariables(object->variables);
  object->clickTarget.reset();
}

// Without a main camera the screen coordinates come back unchanged.
glm::vec2 Scene2D::ScreenToWorld(float x, float y) const {
  if (!_mainCamera) return {x, y};
  const glm::vec3 world = _mainCamera->ScreenToWorldPoint({x, y, 0.0f});
  return {world.x, world.y};
}

}  // namespace scene
