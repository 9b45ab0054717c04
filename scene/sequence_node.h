#pragma once

// The flip-book: a group whose children are the nodes of its frames, of which it shows at most
// one at a time, each for its frame's delay, once or in a loop.

#include <optional>
#include <vector>

#include "platform/component.h"
#include "scene/transform_node.h"

namespace scene {

class SequenceNode : public platform::Component, public INodeFactory {
 public:
  struct Frame {
    DescriptionPtr node;  // its id names the child node; frames that share an id share a child
    float delay = 0.0f;   // seconds
  };

  struct Description : NodeDescription {
    // Null only when the scene data says so; such a description makes no node.
    std::optional<std::vector<Frame>> frames = std::vector<Frame>{};
    bool loop = true;
    void AddFrame(DescriptionPtr node, float delay) {
      if (!frames) frames.emplace();
      frames->push_back({std::move(node), delay});
    }
  };

  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }

  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription& description,
                                                                  const Variables& variables) override;
  void Preload(resources::IPreloadQueue&, const NodeDescription&) override {}
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;
};

class SequenceNodeRuntime : public TransformNodeRuntime {
 public:
  SequenceNodeRuntime(std::string_view id, TransformNodeRuntime* parent, std::vector<SequenceNode::Frame> frames,
                      bool loop);

  // A non-looping sequence starts again from its first frame whenever it is shown or hidden.
  void SetActive(bool active) override;
  // Advances the clock and shows the current frame's node; the frames' nodes get no step.
  void Tick(float dt) override;
  // A new child starts hidden: only the current frame's node is shown.
  void AddChild(std::unique_ptr<Node> node) override;

  float Time() const { return _time; }
  float Duration() const { return _duration; }
  bool Loops() const { return _loop; }

 private:
  std::vector<SequenceNode::Frame> _frames;
  bool _loop;
  float _duration = 0.0f;
  float _time = 0.0f;
};

}  // namespace scene
