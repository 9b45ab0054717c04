/*
 * Makes a node that draws nothing and answers where it stands: Create places it through the node
 * setters, and the getters read position and scale back from the transform in its layer, with
 * fixed defaults when that transform is gone.
 */
#include "scene/anchor_node.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "platform/game_object.h"

namespace scene {

float WorldScaleX(const platform::GameObject& object) {
  // Column 0 is the local x axis in world space; a scale of -2 gives 2.
  return glm::length(glm::vec3(object.LocalToWorld()[0]));
}

Node* AnchorNode::Create(resources::IAssetProvider&, const NodeDescription& description,
                         TransformNodeRuntime& parent) {
  const auto* anchor = dynamic_cast<const Description*>(&description);
  if (!anchor) return nullptr;
  auto* node = MakeChild<AnchorNodeRuntime>(parent, anchor->id, &parent, anchor->layer);
  if (!node->GetOrAdd(anchor->layer)) return nullptr;
  node->SetX(anchor->x);
  node->SetY(anchor->y);
  node->SetScale(anchor->scale);
  return node;
}

float AnchorNodeRuntime::GetAnchorScale() const {
  const platform::GameObject* object = FindLayerTransform(_layer);
  if (!object) return 1.0f;
  return WorldScaleX(*object);
}

glm::vec2 AnchorNodeRuntime::GetAnchorPosition() const {
  const platform::GameObject* object = FindLayerTransform(_layer);
  if (!object) return {0.0f, 0.0f};
  const glm::vec3 position = object->WorldPosition();
  return {position.x, position.y};
}

}  // namespace scene
