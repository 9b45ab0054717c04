/*
 * Maps description types to factories and node ids to numbers, then walks description trees with
 * both. CreateNodes and PreloadNodes pick a factory by a description's dynamic type, let it handle
 * that description, and recurse into the child list it returns. A type has to be registered before
 * either walk reaches it, as an unserved description ends that branch without an error.
 */
#include "scene/node.h"

#include <string>
#include <typeindex>
#include <unordered_map>

#include "scene/transform_node.h"
#include "platform/out_of_memory.h"

namespace scene {

namespace {

struct Registries {
  std::unordered_map<std::type_index, INodeFactory*> factories;
  std::unordered_map<std::string, int32_t> nodeIds;
};

// Built on first use, so a registration made during static initialisation elsewhere finds the maps
// ready.
Registries& TheRegistries() {
  static Registries registries;
  return registries;
}

}  // namespace

Node::Node(std::string_view id) : _nodeId(InternNodeId(id, true)) {}

void RegisterNodeFactory(const std::type_info& type, INodeFactory* factory) {
  if (!factory) return;
  TheRegistries().factories.try_emplace(std::type_index(type), factory);
}

void UnregisterNodeFactory(const std::type_info& type, INodeFactory* factory) {
  auto& factories = TheRegistries().factories;
  auto found = factories.find(std::type_index(type));
  // A factory that lost to an earlier registration of the same type must not remove the winner's
  // entry.
  if (found != factories.end() && found->second == factory) factories.erase(found);
}

INodeFactory* FindNodeFactory(const NodeDescription& description) {
  auto& factories = TheRegistries().factories;
  auto found = factories.find(std::type_index(typeid(description)));
  return found == factories.end() ? nullptr : found->second;
}

int32_t InternNodeId(std::string_view id, bool create) {
  if (id.empty()) return -1;
  auto& ids = TheRegistries().nodeIds;
  std::string key(id);
  auto found = ids.find(key);
  if (found != ids.end()) return found->second;
  if (!create) return -1;
  // The size before the insert is the next free number: with two ids stored, the third gets 2.
  // This works because ids are never removed singly; ClearNodeIds drops them together and
  // numbering restarts at 0.
  const auto number = static_cast<int32_t>(ids.size());
  ids.emplace(std::move(key), number);
  return number;
}

void ClearNodeIds() { TheRegistries().nodeIds.clear(); }

void CreateNodes(resources::IAssetProvider& assets, const DescriptionPtr& description, TransformNodeRuntime& parent,
                 const Variables& variables) {
  if (!description) return;
  INodeFactory* factory = FindNodeFactory(*description);
  if (!factory) return;
  // A failing kind loses its own subtree only; the rest of the object is still built.
  try {
    Node* node = parent.FindChild(description->id);
    if (node) {
      node->SetActive(true);
    } else {
      node = factory->Create(assets, *description, parent);
      if (!node) return;
    }
    auto* group = dynamic_cast<TransformNodeRuntime*>(node);
    if (!group) return;
    // Switch off first, then recurse: children still described are found by id and switched on
    // again, while those that dropped out of the list stay inactive instead of being destroyed.
    for (const auto& child : group->Children()) child->SetActive(false);
    auto children = factory->GetChildDescriptions(*description, variables);
    if (!children) return;
    for (const auto& child : *children) CreateNodes(assets, child, *group, variables);
  } catch (...) {
    platform::RethrowOutOfMemory();
  }
}

void PreloadNodes(resources::IPreloadQueue* queue, std::set<int32_t>* nodeIds, const DescriptionPtr& description,
                  const Variables& variables) {
  if (!description) return;
  INodeFactory* factory = FindNodeFactory(*description);
  if (!factory) return;
  if (nodeIds) nodeIds->insert(InternNodeId(description->id, true));
  if (queue) factory->Preload(*queue, *description);
  auto children = factory->GetChildDescriptions(*description, variables);
  if (!children) return;
  for (const auto& child : *children) PreloadNodes(queue, nodeIds, child, variables);
}

}  // namespace scene
