#pragma once

// What a particle shows: one atlas frame prepared as a quad about the particle's origin, or a run
// of such frames stepped through with the particle's age. Immutable once built.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "particles/bundle_data.h"

namespace particles {

using Corners = std::array<glm::vec2, 4>;

class ParticleFrameSource {
 public:
  virtual ~ParticleFrameSource() = default;
  // Corners 0 left-top, 1 right-top, 2 right-bottom, 3 left-bottom, y upward.
  virtual const Corners& GetVertices() const = 0;
  // Picture pixels (y from the picture's bottom row) for those corners, for the frame at `age`.
  virtual const Corners& GetUVs(float age) const = 0;
  // Half width, half height, centre x, centre y.
  virtual glm::vec4 GetExtents() const = 0;
  // Width, height, x, y of the picture rectangle of the frame at `age`.
  virtual glm::vec4 GetFrameRect(float age, bool& rotated) const = 0;
};

class SpriteFrameQuad final : public ParticleFrameSource {
 public:
  // None when the frame lacks its rectangle, its quad size or its pivot.
  static std::optional<SpriteFrameQuad> Build(const Frame& frame, glm::vec2 pivot);

  const Corners& GetVertices() const override { return vertices; }
  const Corners& GetUVs(float) const override { return uvs; }
  glm::vec4 GetExtents() const override { return extents; }
  glm::vec4 GetFrameRect(float, bool& isRotated) const override {
    isRotated = rotated;
    return frameRect;
  }

  Corners vertices{};
  Corners uvs{};
  glm::vec4 extents{0.0f};
  glm::vec4 frameRect{0.0f};
  bool rotated = false;
};

// A view of quads that someone else keeps (the running bundle builds them once per emitter
// record), so that it can be copied into every particle without allocating.
class SpriteFrameAnimation final : public ParticleFrameSource {
 public:
  SpriteFrameAnimation() = default;
  // `quads` must not be empty and must outlive the animation and its copies.
  SpriteFrameAnimation(std::span<const SpriteFrameQuad> frames, float speed, bool loops);

  int32_t FrameIndex(float age) const;

  const Corners& GetVertices() const override { return quads[0].vertices; }
  const Corners& GetUVs(float age) const override { return quads[static_cast<size_t>(FrameIndex(age))].uvs; }
  glm::vec4 GetExtents() const override { return quads[0].extents; }
  glm::vec4 GetFrameRect(float age, bool& rotated) const override {
    const SpriteFrameQuad& quad = quads[static_cast<size_t>(FrameIndex(age))];
    rotated = quad.rotated;
    return quad.frameRect;
  }

  std::span<const SpriteFrameQuad> quads;
  float frameRate = 0.0f;
  bool loop = false;
};

}  // namespace particles
