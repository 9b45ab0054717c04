#pragma once

// Full-screen transitions between two pictures of the 2D scene: a snapshot of the scene laid
// over the screen and dissolved by a progress from 0 to 1, so the scene changed behind it shows.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/module.h"
#include "engine/transition_commands.h"
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/render_texture.h"
#include "platform/shader.h"
#include "scene/transition_overlay.h"

namespace scene {

class Scene2D;

class SceneTransitions : public platform::Component, public engine::IModule {
 public:
  SceneTransitions();
  ~SceneTransitions() override;

  // Set up by the app's scene: the scene captured, the parent of the overlays' objects, and the
  // four overlays.
  void SetScene(Scene2D* scene);
  // What draws a snapshot into a texture; SetScene sets the scene's RenderTo.
  void SetSnapshotSource(std::function<void(platform::RenderTexture*)> render) { _render = std::move(render); }
  void SetOverlays(platform::GameObject* root, SceneTransitionOverlay* fade, SceneTransitionOverlay* mask,
                   SceneTransitionOverlay* blend, SceneTransitionOverlay* shader);

  void OnEnable() override;
  void OnDisable() override;
  void SetActive(bool active) override;
  void Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) override;
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider& assets) override;
  void Begin(engine::Timeline& timeline, const engine::CommandList& commands,
             resources::IAssetProvider& assets) override;
  void UpdateModule(engine::Timeline&, float) override {}

  // The snapshots held at the moment.
  const std::vector<platform::RenderTexture*>& RenderTextures() const { return _renderTextures; }
  // A registered transition shader of that name, or none; misses are remembered.
  const platform::Shader* FindShader(std::string_view name);

  // One transition's own snapshots.
  struct Slots {
    platform::RenderTexture* prev = nullptr;
    platform::RenderTexture* next = nullptr;
    bool blendInstead = false;  // a mask whose texture is missing plays Blend
    uint64_t epoch = 0;         // the Begin the textures were taken after
  };
  // Forgets textures that a Begin since gave back, so they are never given back twice.
  Slots& Sync(Slots& slots) {
    if (slots.epoch != _epoch) {
      slots.prev = slots.next = nullptr;
      slots.epoch = _epoch;
    }
    return slots;
  }
  platform::RenderTexture* RenderToTexture();
  void ReleaseRT(platform::RenderTexture*& slot);
  SceneTransitionOverlay* Fade() const { return _fadeTransition.Get(); }
  SceneTransitionOverlay* MaskOverlay() const { return _maskTransition.Get(); }
  SceneTransitionOverlay* BlendOverlay() const { return _blendTransition.Get(); }
  SceneTransitionOverlay* ShaderOverlay() const { return _shaderTransition.Get(); }

 private:
  void SetBlendTransition(engine::Timeline& timeline, const engine::TransitionCommand& command);
  void SetTransitionLibraryTransition(engine::Timeline& timeline, const engine::TransitionCommand& command,
                                      std::string_view shaderName);
  void BeginBlend(Slots& slots);

  std::function<void(platform::RenderTexture*)> _render;
  platform::Handle<platform::GameObject> _root;
  platform::Handle<SceneTransitionOverlay> _fadeTransition;
  platform::Handle<SceneTransitionOverlay> _maskTransition;
  platform::Handle<SceneTransitionOverlay> _blendTransition;
  platform::Handle<SceneTransitionOverlay> _shaderTransition;
  std::unordered_map<std::string, const platform::Shader*> _shaderCache;
  std::vector<platform::RenderTexture*> _renderTextures;
  uint64_t _epoch = 0;
};

}  // namespace scene
