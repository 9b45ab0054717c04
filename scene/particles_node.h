#pragma once

// The particle effect node kind: plays one emitter of a particle bundle in a layer, and the
// loader that turns a bundle, its atlas and the atlas picture into a bundle library.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "particles/particle_system.h"
#include "platform/component.h"
#include "resources/asset_loader.h"
#include "resources/resource_provider.h"
#include "scene/transform_node.h"

namespace scene {

// Loads the bundle text, then the atlas text, then the picture the atlas names, one after the
// other, into a ParticleBundleLibrary. Every failure ends in none; Release disposes the library.
class ParticlesAssetLoader final : public resources::AssetLoader<particles::ParticleBundleLibrary> {
 public:
  using Library = std::shared_ptr<particles::ParticleBundleLibrary>;
  using LoadedCallback = std::function<void(Library library)>;

  void Load(const Paths& paths, std::function<void()> onComplete) override;
  void Release() override;

  // names[0] the bundle, names[1] the atlas; `onLoaded` is called exactly once.
  static void Load(const Paths& names, LoadedCallback onLoaded,
                   std::shared_ptr<resources::ResourceProvider> provider = nullptr);
  // Where the atlas picture is read from: a bare name beside the atlas, a name with "/" as it
  // stands. None for a name that could leave the resource root (a ".." part, a leading "/", a
  // backslash): the atlas comes with downloaded data.
  static std::optional<std::string> ImagePath(std::string_view atlasPath, std::string_view image);
};

class ParticlesNodeRuntime final : public Node {
 public:
  ParticlesNodeRuntime(std::string_view id, std::unique_ptr<particles::ParticleSystemInstance> instance,
                       std::string layer);

  void SetZ(float z) override;
  void SetActive(bool active) override;
  void SetLayerColor(std::string_view layer, glm::vec4 tint, float saturation) override;
  void Tick(float dt) override;
  void Destroy() override;

  particles::ParticleSystemInstance& Instance() const { return *_instance; }
  const std::string& Layer() const { return _layer; }

 private:
  std::unique_ptr<particles::ParticleSystemInstance> _instance;
  std::string _layer;
  bool _destroyed = false;
};

class ParticlesNode : public platform::Component, public INodeFactory {
 public:
  struct Description : NodeDescription {
    std::string path;
    std::string atlasPath;
    std::string emitter;
    std::string layer;
    float x = 0.0f;
    float y = 0.0f;
    float scale = 1.0f;
    float rotation = 0.0f;  // radians
  };

  // Also the loader the scene's Particles command preloads with.
  void OnEnable() override;
  void OnDisable() override;

  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue& queue, const NodeDescription& description) override;
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;
};

}  // namespace scene
