/*
 * Keeps a tree of nodes in which each group mirrors itself as one engine object per scene layer,
 * made when a child first asks for that layer. The group's position, rotation, scale and active
 * flag are the master copy: setters store the value and push it to the layer objects that exist,
 * and new ones start from it. Colours, variables and timed animation are passed down to the
 * children, while bounds, hits and layer names are gathered up from them.
 */
#include "scene/transform_node.h"

#include <algorithm>

#include "platform/world.h"

namespace scene {

using platform::GameObject;

TransformNodeRuntime::TransformNodeRuntime(std::string_view id, TransformNodeRuntime* parent, platform::World* world)
    : Node(id), _parent(parent), _world(world) {}

TransformNodeRuntime::~TransformNodeRuntime() = default;

platform::World* TransformNodeRuntime::GetWorld() const {
  // A node without its own world takes the one of its nearest ancestor that has one.
  if (_world) return _world;
  return _parent ? _parent->GetWorld() : nullptr;
}

void TransformNodeRuntime::SetX(float x) {
  _position.x = x;
  ApplyPosition();
}
void TransformNodeRuntime::SetY(float y) {
  _position.y = y;
  ApplyPosition();
}
void TransformNodeRuntime::SetPosition(float x, float y) {
  _position.x = x;
  _position.y = y;
  ApplyPosition();
}
void TransformNodeRuntime::SetZ(float z) {
  _position.z = z;
  ApplyPosition();
}
void TransformNodeRuntime::SetScale(float s) {
  // Only y is stored, as the size without a sign; ApplyScale derives x from it and the flip.
  _scale.y = s;
  ApplyScale();
}
void TransformNodeRuntime::SetFlip(bool flipped) {
  _flipped = flipped;
  ApplyScale();
}
void TransformNodeRuntime::SetRotation(float degrees) {
  _rotationZ = degrees;
  for (auto& [name, handle] : _layerTransforms)
    if (GameObject* object = handle.Get()) object->Local().rotationZ = _rotationZ;
}

// Z is left alone, so the drawing depth survives a reset.
void TransformNodeRuntime::ResetTransform() {
  _position.x = 0.0f;
  _position.y = 0.0f;
  ApplyPosition();
  SetRotation(0.0f);
  _scale.y = 1.0f;
  ApplyScale();
  _flipped = false;
  ApplyScale();
}

void TransformNodeRuntime::ApplyPosition() {
  for (auto& [name, handle] : _layerTransforms)
    if (GameObject* object = handle.Get()) object->Local().position = _position;
}

void TransformNodeRuntime::ApplyScale() {
  // A flip mirrors x only: size 2 flipped gives (-2, 2, 1).
  _scale.x = _flipped ? -_scale.y : _scale.y;
  _scale.z = 1.0f;
  for (auto& [name, handle] : _layerTransforms)
    if (GameObject* object = handle.Get()) object->Local().scale = _scale;
}

GameObject* TransformNodeRuntime::FindLayerTransform(std::string_view layer) const {
  if (layer.empty()) return nullptr;
  for (const auto& [name, handle] : _layerTransforms)
    if (name == layer) return handle.Get();
  return nullptr;
}

GameObject* TransformNodeRuntime::MakeLayerObject(std::string_view layer, GameObject* parentObject) {
  // The object goes into its parent's world; the node's own lookup serves only a node without a
  // parent object.
  platform::World* world = parentObject ? &parentObject->GetWorld() : GetWorld();
  if (!world) return nullptr;
  GameObject* object = world->CreateObject(std::string(), parentObject);
  if (parentObject) object->SetLayer(parentObject->Layer());
  object->SetActive(_active);
  object->Local().position = _position;
  object->Local().rotationZ = _rotationZ;
  object->Local().scale = _scale;
  // A layer object that went away with its engine parent is made anew.
  for (auto& entry : _layerTransforms) {
    if (entry.first == layer) {
      entry.second = object;
      return object;
    }
  }
  _layerTransforms.emplace_back(std::string(layer), object);
  return object;
}

GameObject* TransformNodeRuntime::GetOrAdd(std::string_view layer) {
  if (layer.empty()) return nullptr;
  if (GameObject* existing = FindLayerTransform(layer)) return existing;
  GameObject* parentObject = nullptr;
  if (_parent) {
    // The ancestors' objects for this layer are made first, from the top down, so every layer gets
    // its own copy of the chain and inherits the transforms along it. If an ancestor cannot
    // provide one, nothing is made here.
    parentObject = _parent->GetOrAdd(layer);
    if (!parentObject) return nullptr;
  }
  return MakeLayerObject(layer, parentObject);
}

void TransformNodeRuntime::SetActive(bool active) {
  // The flag is stored for layer objects made later and for Tick. Child nodes are not told; their
  // objects are hidden through the layer object above them.
  _active = active;
  for (auto& [name, handle] : _layerTransforms)
    if (GameObject* object = handle.Get()) object->SetActive(active);
}

void TransformNodeRuntime::SetLayerColor(std::string_view layer, glm::vec4 tint, float saturation) {
  for (const auto& child : _children) child->SetLayerColor(layer, tint, saturation);
}
void TransformNodeRuntime::Animate(std::string_view animation, float time) {
  for (const auto& child : _children) child->Animate(animation, time);
}
void TransformNodeRuntime::SetVariables(const Variables& variables) {
  for (const auto& child : _children) child->SetVariables(variables);
}

bool TransformNodeRuntime::GetBounds(Bounds& bounds) {
  bounds = Bounds{};
  bool any = false;
  glm::vec3 lo{0.0f}, hi{0.0f};
  for (const auto& child : _children) {
    Bounds box;
    if (!child->GetBounds(box)) continue;
    // The first box found starts the union. Starting from the zero vectors would pull the origin
    // into every result.
    if (!any) {
      lo = box.Min();
      hi = box.Max();
      any = true;
    } else {
      lo = glm::min(lo, box.Min());
      hi = glm::max(hi, box.Max());
    }
  }
  if (any) {
    // Children spanning 0 to 2 and 4 to 6 on x give 0 to 6, so centre 3 and extent 3.
    bounds.center = (lo + hi) * 0.5f;
    bounds.extents = (hi - lo) * 0.5f;
  }
  return any;
}

bool TransformNodeRuntime::HitTest(glm::vec2 worldPoint) {
  for (const auto& child : _children)
    if (child->HitTest(worldPoint)) return true;
  return false;
}

std::optional<std::vector<std::string>> TransformNodeRuntime::GetLayers() {
  // Stays empty as long as no child names its layers, which callers can tell apart from an empty
  // list. Names keep the order of their first appearance, without duplicates.
  std::optional<std::vector<std::string>> layers;
  for (const auto& child : _children) {
    auto childLayers = child->GetLayers();
    if (!childLayers) continue;
    if (!layers) layers.emplace();
    for (auto& name : *childLayers)
      if (std::find(layers->begin(), layers->end(), name) == layers->end()) layers->push_back(std::move(name));
  }
  return layers;
}

void TransformNodeRuntime::Tick(float dt) {
  // An inactive group stops time for its whole subtree.
  if (!_active) return;
  for (const auto& child : _children) child->Tick(dt);
}

void TransformNodeRuntime::Destroy() {
  SetActive(false);
  // Children go first, while the layer objects their own objects hang from still exist.
  for (const auto& child : _children) child->Destroy();
  _children.clear();
  for (auto& [name, handle] : _layerTransforms) {
    if (GameObject* object = handle.Get()) {
      object->SetActive(false);
      object->Destroy();
    }
  }
  _layerTransforms.clear();
}

std::unique_ptr<Node> TransformNodeRuntime::RemoveChild(Node* node) {
  auto found = std::find_if(_children.begin(), _children.end(), [node](const auto& c) { return c.get() == node; });
  if (found == _children.end()) return nullptr;
  // Ownership is taken out before the erase, which would otherwise delete the node. The node is
  // handed over without a Destroy call, so its engine objects live on.
  std::unique_ptr<Node> owned = std::move(*found);
  _children.erase(found);
  return owned;
}

void TransformNodeRuntime::AddChild(std::unique_ptr<Node> node) {
  if (node) _children.push_back(std::move(node));
}

Node* TransformNodeRuntime::FindChild(std::string_view id) const {
  const int32_t nodeId = InternNodeId(id, false);
  // A negative number means no node can match, so the search is skipped.
  if (nodeId < 0) return nullptr;
  for (const auto& child : _children)
    if (child->NodeId() == nodeId) return child.get();
  return nullptr;
}

// Searches depth first, starting with this node, so with duplicate ids the first in child order
// wins.
Node* TransformNodeRuntime::FindNodeById(int32_t nodeId) {
  if (NodeId() == nodeId) return this;
  for (const auto& child : _children) {
    if (child->NodeId() == nodeId) return child.get();
    if (auto* group = dynamic_cast<TransformNodeRuntime*>(child.get()))
      if (Node* hit = group->FindNodeById(nodeId)) return hit;
  }
  return nullptr;
}

Node* TransformNodeRuntime::FindNode(std::string_view id) {
  const int32_t nodeId = InternNodeId(id, false);
  if (nodeId < 0) return nullptr;
  return FindNodeById(nodeId);
}

TransformNodeRuntime* TransformNodeRuntime::Root() {
  // Stops one level below the topmost node: with scene, object and group nested in that order, the
  // group and the object both give the object. The topmost node gives itself. Lookups by id
  // therefore stay within one object.
  TransformNodeRuntime* node = this;
  while (node->_parent && node->_parent->_parent) node = node->_parent;
  return node;
}

void TransformNodeRuntime::RetainNodes(const std::set<int32_t>& ids) {
  // Runs backwards, so that an erase does not shift the children still to be visited.
  for (size_t i = _children.size(); i-- > 0;) {
    Node* child = _children[i].get();
    // A group must be listed itself to survive; if it is not, its whole subtree goes, listed
    // descendants included.
    if (ids.count(child->NodeId())) {
      if (auto* group = dynamic_cast<TransformNodeRuntime*>(child)) group->RetainNodes(ids);
    } else {
      // Erasing only frees the node, so Destroy has to remove its engine objects first.
      child->Destroy();
      _children.erase(_children.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

std::optional<std::vector<DescriptionPtr>> TransformNode::GetChildDescriptions(const NodeDescription& description,
                                                                               const Variables&) {
  const auto* group = dynamic_cast<const Description*>(&description);
  if (!group) return std::nullopt;
  // The children are only reported here; Create makes the group alone.
  return group->children;
}

Node* TransformNode::Create(resources::IAssetProvider&, const NodeDescription& description,
                            TransformNodeRuntime& parent) {
  const auto* group = dynamic_cast<const Description*>(&description);
  if (!group) return nullptr;
  auto* node = MakeChild<TransformNodeRuntime>(parent, group->id, &parent);
  // No layer object exists yet, so these calls just store the values that the first one will start
  // from.
  node->SetX(group->x);
  node->SetY(group->y);
  node->SetScale(group->scale);
  return node;
}

}  // namespace scene
