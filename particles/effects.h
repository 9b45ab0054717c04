#pragma once

// The running forms of emitters and sequences, and the shapes that place an emitter's particles.

#include <vector>

#include "particles/effect_base.h"
#include "particles/frame_source.h"

namespace particles {

class ParticleEmitter;

class EmitterShape {
 public:
  explicit EmitterShape(const Params* p = nullptr) : params(p) {}
  virtual ~EmitterShape() = default;
  virtual void PrepareBurst(int32_t /*count*/) {}
  virtual void PlaceParticle(const ParticleEmitter& /*emitter*/, Particle& /*particle*/, ParticleRandom& /*random*/) {}

  const Params* params;
};

class BoxEmitterShape final : public EmitterShape {
 public:
  using EmitterShape::EmitterShape;
  void PlaceParticle(const ParticleEmitter& emitter, Particle& particle, ParticleRandom& random) override;
};

class CircleEmitterShape final : public EmitterShape {
 public:
  using EmitterShape::EmitterShape;
  void PlaceParticle(const ParticleEmitter& emitter, Particle& particle, ParticleRandom& random) override;
};

class RingEmitterShape final : public EmitterShape {
 public:
  using EmitterShape::EmitterShape;
  void PrepareBurst(int32_t count) override;
  void PlaceParticle(const ParticleEmitter& emitter, Particle& particle, ParticleRandom& random) override;

  float cursor = 0.0f;
  float step = 0.0f;
};

class ParticleEmitter final : public ParticleTransformBase {
 public:
  // Back to a fresh emitter of `record` (keeps the children list's storage, for pooling). The
  // frame source is none, a quad the running bundle keeps, or an animation copied in here.
  void Reset(const Emitter& record, const ParticleFrameSource* source);

  void Init(SpawnContext& spawn) override;
  void Advance(float dt, ParticleList& particles, SpawnContext& spawn) override;

  const Emitter* data = nullptr;
  EmitterShape* shape = nullptr;
  const ParticleFrameSource* frameSource = nullptr;
  float time = 0.0f;
  float nextEmitTime = 0.0f;
  std::vector<EffectRef> children;

 private:
  void EmitBurst(float age, ParticleList& particles, SpawnContext& spawn);

  BoxEmitterShape _box;
  CircleEmitterShape _circle;
  RingEmitterShape _ring;
  SpriteFrameAnimation _animation;
};

class ParticleSequence final : public ParticleTransformBase {
 public:
  void Reset(const Sequence& record);

  void Init(SpawnContext& spawn) override;
  void Advance(float dt, ParticleList& particles, SpawnContext& spawn) override;

  const Sequence* data = nullptr;
  float time = 0.0f;
  float nextTime = 0.0f;
  int32_t stepIndex = 0;

 private:
  void AdvanceStep();
};

// A sequence step's emitter id: a decimal integer with an optional sign and white space around.
bool ParseComponentId(std::string_view text, int32_t& id);

}  // namespace particles
