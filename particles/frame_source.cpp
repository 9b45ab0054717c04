/*
 * Builds quads from atlas frames once, ahead of drawing, so that an animation, which only views
 * such quads, needs no more than an index calculation from the age to pick one.
 */
#include "particles/frame_source.h"

#include <limits>

namespace particles {

std::optional<SpriteFrameQuad> SpriteFrameQuad::Build(const Frame& frame, glm::vec2 pivot) {
  if (!frame.frame || !frame.spriteSourceSize || !frame.pivot) return std::nullopt;
  SpriteFrameQuad q;
  const float w = frame.spriteSourceSize->w;
  const float h = frame.spriteSourceSize->h;
  // With both pivots at 0.5 and a width of 100, ox is -50 and the quad spans -50 to 50 about the
  // origin.
  const float ox = -(pivot.x + frame.pivot->x - 0.5f) * w;
  const float oy = -(pivot.y + frame.pivot->y - 0.5f) * h;
  q.vertices = {glm::vec2{ox, oy + h}, {ox + w, oy + h}, {ox + w, oy}, {ox, oy}};
  const float X = frame.frame->x, Y = frame.frame->y, W = frame.frame->w, H = frame.frame->h;
  if (frame.rotated) {
    q.uvs = {glm::vec2{X + W, Y + H}, {X + W, Y}, {X, Y}, {X, Y + H}};
  } else {
    q.uvs = {glm::vec2{X, Y + H}, {X + W, Y + H}, {X + W, Y}, {X, Y}};
  }
  q.extents = {w / 2.0f, h / 2.0f, ox + w / 2.0f, oy + h / 2.0f};
  q.frameRect = {W, H, X, Y};
  q.rotated = frame.rotated;
  return q;
}

// `speed` is in seconds per frame; zero or less holds the first frame.
SpriteFrameAnimation::SpriteFrameAnimation(std::span<const SpriteFrameQuad> frames, float speed, bool loops)
    : quads(frames), frameRate(speed > 0.0f ? 1.0f / speed : 0.0f), loop(loops) {}

int32_t SpriteFrameAnimation::FrameIndex(float age) const {
  const auto n = static_cast<int32_t>(quads.size());
  const float product = age * frameRate;
  int32_t i = 0;
  // Too large for 32 bits (or not a number) saturates; a negative age shows the first frame.
  if (!(product < 2147483648.0f)) {
    i = std::numeric_limits<int32_t>::max();
  } else if (product > 0.0f) {
    i = static_cast<int32_t>(product);
  }
  // At 10 frames a second an age of 0.25 gives index 2; a run of two frames then shows frame 0
  // when looping, else frame 1.
  if (i < n) return i;
  return loop ? i % n : n - 1;
}

}  // namespace particles
