#pragma once

// The scene's structure: layers fitted to the main camera, the camera node that moves every
// layer (with parallax), and the scene objects whose roots hang under it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/scene_commands.h"
#include "platform/camera.h"
#include "platform/handle.h"
#include "platform/material.h"
#include "platform/render_texture.h"
#include "scene/transform_node.h"

namespace scene {

// The canvas size of the current scene data, in canvas units; 0 x 0 until set.
struct CanvasSize {
  int32_t width = 0;
  int32_t height = 0;
};
CanvasSize& Canvas();

class SceneLayer {
 public:
  SceneLayer(std::string name, platform::Camera* camera, platform::GameObject* parent);

  void FitToCamera();
  void SetZ(float z);
  void Destroy();

  platform::GameObject* Root() const { return root.Get(); }

  std::string Name;
  platform::Handle<platform::GameObject> root;
  platform::Handle<platform::Camera> camera;
  glm::vec4 color{1.0f};
  glm::vec4 baseColor{1.0f};
  float saturation = 1.0f;
  float baseSaturation = 1.0f;
};

class CameraNode : public TransformNodeRuntime {
 public:
  struct InfluenceEntry {
    platform::Handle<platform::GameObject> transform;
    float influence = 1.0f;
  };

  // `layers` is the scene's own list, filled after the node is made.
  CameraNode(const std::vector<std::unique_ptr<SceneLayer>>* layers, platform::World* world);

  platform::GameObject* GetOrAdd(std::string_view layer) override;
  void SetInfluence(std::string_view layer, float influence);
  float GetInfluence(std::string_view layer) const;
  void ShakeLayers(const std::vector<std::string>& layers, float dx, float dy);
  void Destroy() override;

 protected:
  void ApplyPosition() override;
  void ApplyScale() override;

 private:
  const SceneLayer* FindLayer(std::string_view name) const;

  std::vector<InfluenceEntry> _influenceEntries;
  std::optional<std::vector<std::pair<std::string, float>>> _influences;  // in order of first setting
  const std::vector<std::unique_ptr<SceneLayer>>* _layers;
};

class ObjectRootNode : public TransformNodeRuntime {
 public:
  ObjectRootNode(std::string_view id, TransformNodeRuntime* parent) : TransformNodeRuntime(id, parent) {}

  void SetExtraOffset(float x, float y);
  void SetExtraScale(float x, float y);
  void ResetTransform() override;
  platform::GameObject* GetOrAdd(std::string_view layer) override;
  glm::vec3 ExtraOffset() const { return _extraOffset; }
  glm::vec2 ExtraScale() const { return _extraScale; }

 protected:
  void ApplyPosition() override;
  void ApplyScale() override;

 private:
  glm::vec2 _extraScale{1.0f};
  glm::vec3 _extraOffset{0.0f};
};

class SceneObject;

// A stand-in picture of an object during a material transition: one quad per layer the object
// draws in, each showing what a capture camera saw of the object in that layer, drawn with a
// copy of the transition material.
class ObjectImposter {
 public:
  // Captures at once; an object without layers or bounds, or no camera, gives an empty imposter.
  // `marginPixels` (of the capture camera) widens the captured box on every side, so that a
  // material drawing beyond the object (a blur) has clear room to draw into.
  ObjectImposter(std::string_view objectId, SceneObject& object, const platform::Material* material,
                 platform::Camera* camera, float marginPixels = 0.0f);
  ~ObjectImposter();
  ObjectImposter(const ObjectImposter&) = delete;
  ObjectImposter& operator=(const ObjectImposter&) = delete;

  void SetProgress(float t);
  void SetZ(float z);
  void Dispose();

  TransformNodeRuntime* GetNode() const { return node.get(); }
  std::unique_ptr<TransformNodeRuntime> node;  // not among the camera node's children
  std::vector<std::shared_ptr<platform::Material>> materials;
  std::vector<platform::RenderTexture*> textures;
  platform::PropertyId progressProperty = 0;
};

class SceneObject {
 public:
  // The root "Object<id>" hangs under (and is owned by) the camera node.
  SceneObject(std::string_view objectId, CameraNode& cameraNode);

  bool IsActive() const { return root->IsActive(); }
  void SetActive(bool active) { root->SetActive(active); }
  void SetZ(float z) {
    root->SetZ(z);
    if (imposter) imposter->SetZ(z);
  }
  void Tick(float dt) { root->Tick(dt); }
  // Empties the object; the root stays under the camera node for the next fill.
  void DestroyContent() {
    root->Destroy();
    DisposeImposter();
  }
  void DisposeImposter() {
    if (imposter) imposter->Dispose();
    imposter.reset();
  }

  Variables variables;
  ObjectRootNode* root;
  DescriptionPtr description;
  int32_t drawOrder = 0;
  std::optional<engine::MoveObjectXY> placement;
  glm::vec4 color{1.0f};
  glm::vec4 baseColor{1.0f};
  float saturation = 1.0f;
  float baseSaturation = 1.0f;
  std::optional<std::string> clickTarget;
  std::unique_ptr<ObjectImposter> imposter;
  std::vector<std::shared_ptr<engine::SetObjectVars>> setObjectVars;
};

}  // namespace scene
