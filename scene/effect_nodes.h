#pragma once

// Node kinds that act on the images of their object: a scrolling image, a breathing image and
// images that fade with the camera's zoom.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "platform/component.h"
#include "platform/material.h"
#include "platform/shader.h"
#include "platform/texture.h"
#include "scene/image_node.h"
#include "scene/node_ref.h"
#include "scene/transform_node.h"

namespace scene {

// The scrolling and breath shaders: the image shader sampling through a moving texture mapping.
const platform::Shader* ImageScrollShader();
const platform::Shader* BreathShader();

// An image whose texture scrolls at a constant speed, through its own shader.
class ImageScrollNode : public platform::Component, public INodeFactory {
 public:
  struct Description : ImageNode::Description {
    float speedx = 0.0f;
    float speedy = 0.0f;
    float perspx = 0.0f;
    float perspy = 0.0f;
    float scalex = 1.0f;
    float scaley = 1.0f;
  };

  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }

  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue& queue, const NodeDescription& description) override;
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;

  void SetShader(const platform::Shader* shader) { _shader = shader; }
  void SetImageNode(ImageNode* imageNode) { _imageNode = imageNode; }

  // The perspective factors and clamped texture scale handed to the shader.
  static glm::vec4 Perspective(float perspx, float perspy);
  static float ClampScale(float scale);

 private:
  const platform::Shader* _shader = nullptr;  // the scrolling shader unless set
  ImageNode* _imageNode = nullptr;            // builds the image; none builds nothing
};

class ImageScrollNodeRuntime : public Node {
 public:
  ImageScrollNodeRuntime(std::string_view id, std::unique_ptr<Node> image,
                         std::vector<std::shared_ptr<platform::Material>> materials, glm::vec2 speed);

  void SetZ(float z) override { _image->SetZ(z); }
  void SetActive(bool active) override { _image->SetActive(active); }
  bool GetBounds(Bounds& bounds) override { return _image->GetBounds(bounds); }
  bool HitTest(glm::vec2 worldPoint) override { return _image->HitTest(worldPoint); }
  std::optional<std::vector<std::string>> GetLayers() override { return _image->GetLayers(); }
  void Tick(float dt) override;
  void Destroy() override { _image->Destroy(); }

  Node* Image() const { return _image.get(); }
  float Time() const { return _time; }

 private:
  std::unique_ptr<Node> _image;  // out of the tree: no layer colours reach it
  std::vector<std::shared_ptr<platform::Material>> _materials;
  glm::vec2 _speed;
  platform::PropertyId _offsetProperty;
  float _time = 0.0f;
};

// Makes an image of the same object breathe through the breath shader and a height map.
class BreathNode : public platform::Component, public INodeFactory {
 public:
  struct Description : NodeDescription {
    std::string target;
    std::string heightmap;
    float weightRX = 0.0f;
    float weightRY = 0.0f;
    float speedR = 1.0f;
    float weightGX = 0.0f;
    float weightGY = 0.0f;
    float speedG = 1.0f;
    float weightBX = 0.0f;
    float weightBY = 0.0f;
    float speedB = 1.0f;
    float weightAX = 0.0f;
    float weightAY = 0.0f;
    float speedA = 1.0f;
  };

  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }

  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue& queue, const NodeDescription& description) override;
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;

  void SetShader(const platform::Shader* shader) { _shader = shader; }
  // The start phases come from this generator; a fixed seed gives the same breathing every run.
  void SetSeed(uint32_t seed) { _random.seed(seed); }

 private:
  const platform::Shader* _shader = nullptr;  // the breath shader unless set
  std::mt19937 _random{std::random_device{}()};
};

class BreathNodeRuntime : public Node {
 public:
  BreathNodeRuntime(TransformNodeRuntime& parent, const BreathNode::Description& description,
                    std::shared_ptr<platform::Texture2D> texture, const platform::Shader* shader, glm::vec4 phase);

  void SetActive(bool active) override;
  void Tick(float dt) override;

  bool IsBound() const { return _materials.has_value(); }
  glm::vec4 Phase() const { return _phase; }
  glm::vec4 Speed() const { return _speed; }
  float Time() const { return _time; }

 private:
  BreathNode::Description _description;
  NodeRef<TransformNodeRuntime> _root;
  // Shares of the materials the image had when bound: a later breath node may replace them on
  // the image, and this one then goes on writing to its own.
  std::optional<std::vector<std::shared_ptr<platform::Material>>> _materials;
  std::shared_ptr<platform::Texture2D> _texture;
  const platform::Shader* _shader;
  glm::vec4 _weightsRG;
  glm::vec4 _weightsBA;
  glm::vec4 _phase;
  glm::vec4 _speed;
  platform::PropertyId _offsetRGId;
  platform::PropertyId _offsetBAId;
  float _time = 0.0f;
};

// Fades images of the same object with the camera's scale.
class CameraAlphaNode : public platform::Component, public INodeFactory {
 public:
  struct Description : NodeDescription {
    std::optional<std::vector<std::string>> targets;
    float scaleFrom = 0.0f;
    float scaleAlphaFrom = 0.0f;
    float scaleTo = 0.0f;
    float scaleAlphaTo = 0.0f;
  };

  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }

  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue&, const NodeDescription&) override {}
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;

  // The alpha at a camera scale.
  static float AlphaAt(const Description& description, float scale);
};

class CameraAlphaNodeRuntime : public Node {
 public:
  CameraAlphaNodeRuntime(TransformNodeRuntime& parent, const CameraAlphaNode::Description& description);

  void SetActive(bool active) override;
  void SetVariables(const Variables& variables) override;
  void Tick(float dt) override;

  // Gathered on first use after a drop; images gone since count as not found.
  const std::vector<NodeRef<ImageNodeRuntime>>& GetTargetImages();

 private:
  std::optional<std::vector<NodeRef<ImageNodeRuntime>>> _images;
  CameraAlphaNode::Description _description;
  NodeRef<TransformNodeRuntime> _root;
};

}  // namespace scene
