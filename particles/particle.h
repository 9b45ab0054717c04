#pragma once

// One sprite of an emitter: born in a burst, it draws its random values once and then moves,
// spins and changes colour, alpha and scale along curves until its age passes its lifetime.

#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "particles/easing_by_name.h"
#include "particles/effect_base.h"
#include "particles/frame_source.h"

namespace particles {

// Colour of 0xRRGGBB in the low 24 bits; alpha 1.
glm::vec4 ColorFromRgb(uint32_t rgb);

class Particle {
 public:
  // Back to a newborn of `emitter` (keeps the children list's storage, for pooling).
  void Reset(const Emitter& emitter, const ParticleFrameSource* source);

  void Init(SpawnContext& spawn);
  void Advance(float dt, SpawnContext& spawn);
  float BlendFactor() const { return settings->blendMode == 0 ? 1.0f : 0.0f; }

  glm::vec2 position{0.0f};
  glm::vec2 scale{0.0f};
  float rotation = 0.0f;
  glm::vec4 color{0.0f};
  bool dead = false;
  float age = 0.0f;
  const ParticleFrameSource* frameSource = nullptr;
  float lifetime = 0.0f;
  glm::vec2 velocity{0.0f};
  glm::vec2 startPosition{0.0f};
  EasingFunction distanceEasing = nullptr;
  const Settings* settings = nullptr;
  glm::vec4 tintStartColor{0.0f};
  glm::vec4 tintEndColor{0.0f};
  EasingFunction tintEasing = nullptr;
  float alphaStart = 0.0f;
  float alphaDelta = 0.0f;
  EasingFunction alphaEasing = nullptr;
  float fadeInDuration = 0.0f;
  float fadeInRest = 0.0f;
  EasingFunction fadeInEasing = nullptr;
  float rotationSpeed = 0.0f;
  glm::vec2 scaleStart{0.0f};
  glm::vec2 scaleDelta{0.0f};
  EasingFunction scaleXEasing = nullptr;
  EasingFunction scaleYEasing = nullptr;
  float scaleInDuration = 0.0f;
  float scaleInRest = 0.0f;
  EasingFunction scaleInEasing = nullptr;
  bool useGravity = false;
  float gravity = 0.0f;
  float floorY = -1.0f;
  float bounceFactor = 0.0f;
  float frictionKeep = 0.0f;
  bool halfwayPending = false;
  std::vector<EffectRef> children;
  // The particle's own copy of an animated frame source, which `frameSource` then points to.
  SpriteFrameAnimation animation;

 private:
  void SpawnEvent(const std::vector<Spawn>& list, SpawnContext& spawn);
  ParticleTransformBase* Start(const Spawn& record, SpawnContext& spawn);
  void Death(SpawnContext& spawn);
};

}  // namespace particles
