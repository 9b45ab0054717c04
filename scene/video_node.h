#pragma once

// The video node kind: a quad in a layer that shows the current frame of a video player, with its
// alpha optionally taken from the other half of the frame; its loaders and the quad builder.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/handle.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/shader.h"
#include "resources/asset_loader.h"
#include "scene/transform_node.h"
#include "video/native_video_player.h"

namespace scene {

struct QuadMeshFactory {
  // Four vertices at z 0, the pivot in fractions of the size, triangles 0 2 1 and 2 3 1.
  static std::shared_ptr<platform::Mesh> CreateQuadMesh(float width, float height, glm::vec2 pivot, glm::vec2 uvMin,
                                                        glm::vec2 uvMax);
};

// The shader of video materials ("Narrio/Scene/Video").
const platform::Shader* VideoShader();

// What the loaders give the asset set: the file's bytes or a local path, exactly one.
struct VideoSource {
  std::shared_ptr<const std::vector<std::byte>> data;
  std::string localPath;
  bool HasLocalPath() const { return !localPath.empty(); }
};

class VideoDataLoader : public resources::AssetLoader<VideoSource> {
 public:
  void Load(const Paths& paths, std::function<void()> onComplete) override;
  void Release() override {}

 protected:
  void LoadBytes(const std::string& path, std::function<void()> onComplete);
};

// Uses the resource's local file when the provider has one.
class VideoFileLoader final : public VideoDataLoader {
 public:
  void Load(const Paths& paths, std::function<void()> onComplete) override;
};

enum class SeparateAlpha : int32_t { Interleaved = 0, AlphaOnRight = 1, AlphaOnBottom = 2 };

class VideoNode;

class VideoNodeRuntime final : public Node {
 public:
  VideoNodeRuntime(const struct VideoNodeDescription& description, platform::GameObject* renderObject,
                   std::shared_ptr<platform::Material> material);
  ~VideoNodeRuntime() override;

  // Starts the load; false when the player refuses the source.
  bool Start(const VideoSource& source);

  void SetZ(float z) override;
  void SetActive(bool active) override;
  void SetLayerColor(std::string_view layer, glm::vec4 tint, float saturation) override;
  bool GetBounds(Bounds& bounds) override;
  bool HitTest(glm::vec2 worldPoint) override;
  void Destroy() override;

  video::NativeVideoPlayer& Player() { return *_video; }
  platform::Material& GetMaterial() { return *_material; }
  platform::GameObject* RenderObject() const { return _renderObject.Get(); }

 private:
  void OnVideoLoad();

  std::unique_ptr<video::NativeVideoPlayer> _video;
  platform::Handle<platform::GameObject> _renderObject;
  std::shared_ptr<platform::Material> _material;
  std::unique_ptr<struct VideoNodeDescription> _description;
  std::shared_ptr<bool> _life = std::make_shared<bool>(true);
};

struct VideoNodeDescription : NodeDescription {
  std::string path;
  std::string layer;
  bool loop = false;
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;
  SeparateAlpha separateAlpha = SeparateAlpha::Interleaved;
};

class VideoNode : public platform::Component, public INodeFactory {
 public:
  using Description = VideoNodeDescription;

  void OnEnable() override;
  void OnDisable() override;
  void SetShader(const platform::Shader* shader) { _shader = shader; }

  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue& queue, const NodeDescription& description) override;
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;

 private:
  const platform::Shader* _shader = nullptr;
};

}  // namespace scene
