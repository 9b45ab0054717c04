/*
 * Builds leaf nodes for scene tests: Leaf makes a description, and the factory turns it into a
 * preload request or a node under the parent's layer object.
 */
#include "tests/scene/scene_fakes.h"

#include <stdexcept>

#include "platform/world.h"

namespace scene_testing {

void LeafFactory::Preload(resources::IPreloadQueue& queue, const scene::NodeDescription& description) {
  // An id of "a" requests the path "leaf/a"; the loader passed along is null unless a test sets
  // it.
  queue.RequestLoader({"leaf/" + description.id}, loader);
}

scene::Node* LeafFactory::Create(resources::IAssetProvider&, const scene::NodeDescription& description,
                                 scene::TransformNodeRuntime& parent) {
  const auto& leaf = dynamic_cast<const LeafDescription&>(description);
  // Raised before the parent is touched, so a failing leaf adds no layer and leaves the count
  // unchanged.
  if (leaf.fail) throw std::runtime_error("leaf failed");
  platform::GameObject* under = parent.GetOrAdd(leaf.layer);
  if (!under) return nullptr;
  platform::GameObject* object = under->GetWorld().CreateObject(leaf.id, under);
  object->SetLayer(under->Layer());
  // Reached only past both early exits, so a throw or a null layer is not counted.
  ++created;
  return scene::MakeChild<LeafNode>(parent, leaf, object);
}

std::shared_ptr<LeafDescription> Leaf(std::string id, std::string layer) {
  auto leaf = std::make_shared<LeafDescription>();
  leaf->id = std::move(id);
  leaf->layer = std::move(layer);
  return leaf;
}

}  // namespace scene_testing
