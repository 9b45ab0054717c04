#pragma once

// Small stand-ins shared by the scene tests: a leaf node kind with a layer and a fixed box, a
// preload queue that records what it is asked for, and an asset provider with nothing in it.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/texture.h"
#include "resources/asset_provider.h"
#include "resources/preload_queue.h"
#include "scene/transform_node.h"

namespace scene_testing {

struct LeafDescription : scene::NodeDescription {
  std::string layer;
  scene::Bounds box;
  bool hasBox = false;
  bool fail = false;  // Create raises
};

class LeafNode : public scene::Node {
 public:
  LeafNode(const LeafDescription& from, platform::GameObject* made)
      : scene::Node(from.id), description(from), object(made) {}

  void SetZ(float z) override { object->Local().position.z = z; }
  void SetActive(bool value) override {
    active = value;
    object->SetActive(value);
  }
  bool GetBounds(scene::Bounds& bounds) override {
    bounds = description.box;
    return description.hasBox;
  }
  bool HitTest(glm::vec2) override { return description.hasBox; }
  std::optional<std::vector<std::string>> GetLayers() override { return std::vector<std::string>{description.layer}; }
  void Tick(float dt) override { ticked += dt; }
  void Animate(std::string_view animation, float time) override { animations.emplace_back(animation, time); }
  void Destroy() override {
    destroyed = true;
    object->Destroy();
  }

  LeafDescription description;
  platform::GameObject* object;
  bool active = true;
  bool destroyed = false;
  float ticked = 0.0f;
  std::vector<std::pair<std::string, float>> animations;
};

class LeafFactory : public scene::INodeFactory {
 public:
  std::optional<std::vector<scene::DescriptionPtr>> GetChildDescriptions(const scene::NodeDescription&,
                                                                         const scene::Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue& queue, const scene::NodeDescription& description) override;
  scene::Node* Create(resources::IAssetProvider&, const scene::NodeDescription& description,
                      scene::TransformNodeRuntime& parent) override;

  int created = 0;
  // What each leaf's preload asks the queue to make; none asks for nothing a set would load.
  resources::IPreloadQueue::LoaderFactory loader = nullptr;
};

class RecordingQueue : public resources::IPreloadQueue {
 public:
  void RequestLoader(std::vector<std::string> paths, LoaderFactory) override { requests.push_back(paths); }
  void ReserveLoaders(std::type_index, int32_t count) override { reserves.push_back(count); }
  std::vector<std::vector<std::string>> requests;
  std::vector<int32_t> reserves;
};

class EmptyAssets : public resources::IAssetProvider {
 public:
  resources::ResourceLoader* FindLoader(std::string_view) override { return nullptr; }
};

// Holds one texture under one path, as a loaded set would.
class OneTextureAssets : public resources::IAssetProvider {
 public:
  OneTextureAssets(std::string path, std::shared_ptr<platform::Texture2D> texture) : _path(std::move(path)) {
    _loader.Hold(std::move(texture));
  }
  resources::ResourceLoader* FindLoader(std::string_view key) override { return key == _path ? &_loader : nullptr; }

 private:
  struct Loader : resources::AssetLoader<platform::Texture2D> {
    void Hold(std::shared_ptr<platform::Texture2D> texture) { asset = std::move(texture); }
    void Load(const Paths&, std::function<void()> onComplete) override { onComplete(); }
    void Release() override {}
  };
  std::string _path;
  Loader _loader;
};


std::shared_ptr<LeafDescription> Leaf(std::string id, std::string layer);

}  // namespace scene_testing
