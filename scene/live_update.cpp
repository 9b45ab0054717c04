// Live update of a running scene's descriptions: in-place moves where the trees still match,
// rebuilds (after loading what the new descriptions need) where they do not.

#include <exception>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "platform/log.h"
#include "resources/resource_set.h"
#include "scene/anchor_node.h"
#include "scene/scene_2d.h"
#include "scene/scene_records.h"
#include "scene/variants_node.h"
#include "storage/binary_serializer.h"
#include "platform/out_of_memory.h"

namespace scene {

namespace {

// Maps become arrays of [key, value] pairs because JSON object keys must be strings: {1: "a"}
// gives [[1,"a"]]. A value of no kind tested here comes out as an empty array.
nlohmann::ordered_json ToJson(const storage::Value& value) {
  if (value.IsNull()) return nullptr;
  if (const int32_t* i = value.AsInt()) return *i;
  if (const float* f = value.AsFloat()) return *f;
  if (const std::string* text = value.AsString()) return *text;
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  if (const auto* list = value.AsList()) {
    for (const auto& item : *list) out.push_back(ToJson(item));
  } else if (const auto* map = value.AsMap()) {
    for (const auto& [key, item] : *map) out.push_back(nlohmann::ordered_json::array({ToJson(key), ToJson(item)}));
  }
  return out;
}

// Every field of the description in declaration order, as JSON text; empty when it cannot be written.
std::string JsonText(const NodeDescription& description) {
  RegisterSceneRecords();
  // A share that does not own: the serializer reads the record through its run-time type.
  const DescriptionPtr view(std::shared_ptr<NodeDescription>{}, const_cast<NodeDescription*>(&description));
  storage::SerializeOptions options;
  options.compression = storage::Compression::None;
  const std::optional<std::vector<std::byte>> bytes = storage::BinarySerializer::Serialize(view, &options);
  if (!bytes) return {};
  const std::optional<storage::Value> tree = storage::BinarySerializer::Deserialize(*bytes);
  if (!tree) return {};
  // dump throws on text that is not valid UTF-8; the exception passes through IsEqual and
  // PartialUpdate to the handler in LiveUpdateDescriptions.
  return ToJson(*tree).dump();
}

// What one update holds while its loads run; the scene is reached through a handle and the
// objects by id, since either may be gone by then.
struct LiveUpdate {
  platform::Handle<Scene2D> scene;
  std::vector<std::pair<std::string, DescriptionPtr>> rebuild;
  // True only while this update holds the pause, so a scene that was already paused is not
  // resumed.
  bool wasPlaying = false;
  std::function<void()> callback;

  // Ends the update on each path. Both the flag and the callback are cleared on use, so a second
  // call does nothing, and play resumes before the callback runs.
  void Finish() {
    if (wasPlaying) engine::Engine::SetPaused(false);
    wasPlaying = false;
    if (auto done = std::exchange(callback, nullptr)) done();
  }
};

}  // namespace

bool Scene2D::IsEqual(const NodeDescription& a, const NodeDescription& b) {
  if (&a == &b) return true;
  if (typeid(a) != typeid(b)) return false;
  const std::string left = JsonText(a);
  // Empty text means the record could not be written, and that counts as different, so the caller
  // falls back to a rebuild.
  return !left.empty() && left == JsonText(b);
}

// Walks the old and new descriptions together and moves live nodes where only placement differs;
// false asks for a rebuild. Nodes moved before a mismatch is found stay moved, which is harmless
// because the caller then rebuilds the whole object. A null node is allowed: the descriptions are
// still compared, but nothing is moved.
bool Scene2D::PartialUpdate(Node* node, const NodeDescription* before, const NodeDescription* after) {
  if (!after || !before || before->id != after->id) return false;
  auto* group = dynamic_cast<TransformNodeRuntime*>(node);
  const auto* oldGroup = dynamic_cast<const TransformNode::Description*>(before);
  const auto* newGroup = dynamic_cast<const TransformNode::Description*>(after);
  if (oldGroup && newGroup) {
    if (oldGroup->children.size() != newGroup->children.size()) return false;
    if (group) {
      // Only changed fields are written, so a value the running scene has given the node survives
      // when its description did not change.
      if (oldGroup->x != newGroup->x) group->SetX(newGroup->x);
      if (oldGroup->y != newGroup->y) group->SetY(newGroup->y);
      if (oldGroup->scale != newGroup->scale) group->SetScale(newGroup->scale);
    }
    // Children are paired by index, and the id check at the top rejects a reordering: [a, b]
    // against [b, a] fails at the first pair.
    for (size_t i = 0; i < newGroup->children.size(); ++i) {
      const DescriptionPtr& child = newGroup->children[i];
      Node* childNode = group && child ? group->FindChild(child->id) : nullptr;
      if (!PartialUpdate(childNode, oldGroup->children[i].get(), child.get())) return false;
    }
    return true;
  }
  const auto* oldVariants = dynamic_cast<const VariantsNode::Description*>(before);
  const auto* newVariants = dynamic_cast<const VariantsNode::Description*>(after);
  if (oldVariants && newVariants) {
    if (oldVariants->name != newVariants->name) return false;
    // Equal sizes plus every new key being found among the old ones means the key sets match,
    // whatever their order.
    if (oldVariants->values.size() != newVariants->values.size()) return false;
    for (const auto& [key, child] : newVariants->values) {
      auto found = oldVariants->values.find(key);
      if (found == oldVariants->values.end()) return false;
      Node* childNode = group && child ? group->FindChild(child->id) : nullptr;
      if (!PartialUpdate(childNode, found->second.get(), child.get())) return false;
    }
    return true;
  }
  const auto* oldAnchor = dynamic_cast<const AnchorNode::Description*>(before);
  const auto* newAnchor = dynamic_cast<const AnchorNode::Description*>(after);
  if (oldAnchor && newAnchor) {
    if (oldAnchor->layer != newAnchor->layer) return false;
    auto* anchor = dynamic_cast<AnchorNodeRuntime*>(node);
    // Without a live anchor there is nothing to move, and the new values take effect when one is
    // created from the description.
    if (!anchor) return true;
    if (oldAnchor->x != newAnchor->x) anchor->SetX(newAnchor->x);
    if (oldAnchor->y != newAnchor->y) anchor->SetY(newAnchor->y);
    if (oldAnchor->scale != newAnchor->scale) anchor->SetScale(newAnchor->scale);
    return true;
  }
  // Other types have no in-place path here, so any differing field leads to a rebuild.
  return IsEqual(*before, *after);
}

// Works in two stages. The first compares each object with its current description, updates what
// it can in place and queues loads for the rest; the second rebuilds those once the loads are
// done. The callback may therefore run before this returns or later.
void Scene2D::LiveUpdateDescriptions(std::function<void()> callback) {
  auto update = std::make_shared<LiveUpdate>();
  update->scene = this;
  update->callback = std::move(callback);
  resources::ResourceSet* set = nullptr;
  try {
    for (auto& [id, object] : *_objects) {
      if (!object->description) continue;
      DescriptionPtr after = FindDescription(object->description->id);
      if (!after) continue;
      Node* node = object->root->FindChild(after->id);
      if (PartialUpdate(node, object->description.get(), after.get())) {
        // Stored at once so that the next update compares against what is now shown. Objects to be
        // rebuilt keep their old description until their nodes are replaced.
        object->description = after;
      } else {
        update->rebuild.emplace_back(id, after);
      }
    }
    if (update->rebuild.empty()) {
      update->Finish();
      return;
    }
    // Play is paused only when something must load, and Finish resumes it.
    update->wasPlaying = engine::Engine::IsPlaying();
    if (update->wasPlaying) engine::Engine::SetPaused(true);
    set = dynamic_cast<resources::ResourceSet*>(_assets);
    if (!set) {
      update->Finish();
      return;
    }
    for (const auto& [id, after] : update->rebuild) {
      SceneObject* object = FindObject(id);
      Variables variables;
      PreloadNodes(set, nullptr, after, variables);
      if (!object) continue;
      for (const auto& command : object->setObjectVars) {
        if (!command) continue;
        // Variables pile up across commands, and the tree is preloaded after each one. Commands
        // {a=1} and {b=2} give three passes: with no variables, with a=1, and with a=1, b=2.
        for (const auto& [key, value] : command->variables) variables[key] = value;
        PreloadNodes(set, nullptr, after, variables);
      }
    }
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::Warning("scene", std::string("description update: ") + error.what());
    update->Finish();
    return;
  }
  set->Load([update, set] {
    Scene2D* scene = update->scene.Get();
    try {
      // Iterates over a copy of the list, or over an empty one when the scene is gone, so `scene`
      // is not dereferenced when null.
      for (const auto& [id, after] : scene ? update->rebuild : decltype(update->rebuild){}) {
        SceneObject* object = scene->FindObject(id);
        if (!object) continue;
        object->description = after;
        // Read before Destroy and set again after it, so a hidden object stays hidden through the
        // rebuild.
        const bool active = object->root->IsActive();
        object->root->Destroy();
        object->root->SetActive(active);
        CreateNodes(*set, after, *object->root, object->variables);
        // Depth and layer colour come after CreateNodes because they have to reach the nodes it
        // has just made.
        UpdateZORder(*object->root, scene->_objectZSpacing);
        scene->ApplyLayerColor(*object);
      }
    } catch (const std::exception& error) {
      platform::RethrowOutOfMemory();
      platform::Log::Warning("scene", std::string("description update: ") + error.what());
    }
    // Outside the try block, so a failed rebuild that was logged still resumes play and calls
    // back.
    update->Finish();
  }, [update] {
    // The set went before its loads finished: nothing is rebuilt, but play must not stay paused.
    platform::Log::Warning("scene", "description update cancelled: its resources were released before they loaded");
    update->rebuild.clear();
    update->Finish();
  });
}

}  // namespace scene
