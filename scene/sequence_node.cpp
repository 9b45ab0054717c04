/*
 * Plays a flip-book by the clock. The factory hands the frames' nodes out as child descriptions
 * and builds a runtime with its own copy of the frames. Each Tick advances the time, hides all
 * children and shows the one whose time span holds the current time.
 */
#include "scene/sequence_node.h"

#include <cmath>

namespace scene {

namespace {

// A delay that is not a number of seconds counts as none.
float DelayOf(const SequenceNode::Frame& frame) { return std::isfinite(frame.delay) ? frame.delay : 0.0f; }

}  // namespace

// One entry per frame, in frame order, with repeated and null nodes kept.
std::optional<std::vector<DescriptionPtr>> SequenceNode::GetChildDescriptions(const NodeDescription& description,
                                                                              const Variables&) {
  const auto* sequence = dynamic_cast<const Description*>(&description);
  if (!sequence || !sequence->frames) return std::nullopt;
  std::vector<DescriptionPtr> nodes;
  nodes.reserve(sequence->frames->size());
  for (const Frame& frame : *sequence->frames) nodes.push_back(frame.node);
  return nodes;
}

Node* SequenceNode::Create(resources::IAssetProvider&, const NodeDescription& description,
                           TransformNodeRuntime& parent) {
  const auto* sequence = dynamic_cast<const Description*>(&description);
  if (!sequence || !sequence->frames) return nullptr;
  return MakeChild<SequenceNodeRuntime>(parent, sequence->id, &parent, *sequence->frames, sequence->loop);
}

SequenceNodeRuntime::SequenceNodeRuntime(std::string_view id, TransformNodeRuntime* parent,
                                         std::vector<SequenceNode::Frame> frames, bool loop)
    : TransformNodeRuntime(id, parent), _frames(std::move(frames)), _loop(loop) {
  // Delays of 0.5, NaN and 0.25 add up to 0.75.
  for (const auto& frame : _frames) _duration += DelayOf(frame);
  // Shown until its parent says otherwise (a sequence parent hides it as it takes it).
  SetActive(_active);
}

void SequenceNodeRuntime::SetActive(bool active) {
  TransformNodeRuntime::SetActive(active);
  // A looping sequence keeps its place while hidden.
  if (!_loop) _time = 0.0f;
}

void SequenceNodeRuntime::AddChild(std::unique_ptr<Node> node) {
  // Taken before the move, which leaves node empty.
  Node* child = node.get();
  TransformNodeRuntime::AddChild(std::move(node));
  if (child) child->SetActive(false);
}

void SequenceNodeRuntime::Tick(float dt) {
  if (std::isfinite(dt)) _time += dt;
  if (_loop) {
    // Too short to divide by, so the clock stays at the start.
    if (_duration < 0.001f) {
      _time = 0.0f;
    } else {
      // With a duration of 2, a time of 5 wraps to 1. The clamp below catches rounding at the
      // edges.
      const float r = _time - _duration * std::floor(_time / _duration);
      _time = r < 0.0f ? 0.0f : r > _duration ? _duration : r;
    }
  }
  for (const auto& child : Children()) child->SetActive(false);
  float start = 0.0f;
  for (const auto& frame : _frames) {
    const float delay = DelayOf(frame);
    // The end is exclusive, so a frame without delay is never shown; past the last frame nothing
    // is.
    if (start <= _time && _time < start + delay) {
      if (frame.node)
        if (Node* shown = FindChild(frame.node->id)) shown->SetActive(true);
      return;
    }
    start += delay;
  }
}

}  // namespace scene
