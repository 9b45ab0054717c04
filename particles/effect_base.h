#pragma once

// The pieces every running part of a bundle shares: its random generator, the base of emitters
// and sequences, and the spawn function through which they start further effects.

#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "particles/bundle_data.h"

namespace particles {

class Particle;

// xoshiro128**: small, fast, and the same sequence on every machine for a seed.
class ParticleRandom {
 public:
  explicit ParticleRandom(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);
  uint32_t Next();
  // Uniform in [0, 1).
  float Unit() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
  // Uniform between the two, in either order; finite for finite bounds.
  float Range(float min, float max) {
    const double u = Unit();
    return static_cast<float>(static_cast<double>(min) + (static_cast<double>(max) - min) * u);
  }
  // From `min` up to `max` - 1; `min` when `max` is not above it.
  int32_t IntRange(int32_t min, int32_t max);

 private:
  uint32_t _s[4] = {};
};

class ParticleTransformBase;

// The spawn function of a running bundle, and what else its parts draw on.
class SpawnContext {
 public:
  virtual ParticleTransformBase* Spawn(const Spawn& record) = 0;
  virtual ParticleRandom& Random() = 0;
  // Takes a particle from the bundle's pool, or none at the live-particle cap.
  virtual Particle* NewParticle() = 0;
  virtual void WarnOnce(int which, const char* text) = 0;

 protected:
  ~SpawnContext() = default;
};

using ParticleList = std::vector<Particle*>;

class ParticleTransformBase {
 public:
  virtual ~ParticleTransformBase() = default;
  virtual void Init(SpawnContext& spawn) = 0;
  virtual void Advance(float dt, ParticleList& particles, SpawnContext& spawn) = 0;

  glm::vec2 position{0.0f};
  float rotation = 0.0f;
  float baseRotation = 0.0f;
  bool finished = false;
  bool followParentRotation = false;
  // Changes each time the pooled object is reused, so that stale references see it has gone.
  uint32_t generation = 0;
};

// A reference to an effect that may have ended and been reused since.
struct EffectRef {
  ParticleTransformBase* effect = nullptr;
  uint32_t generation = 0;

  explicit EffectRef(ParticleTransformBase* e) : effect(e), generation(e->generation) {}
  ParticleTransformBase* Get() const { return effect->generation == generation ? effect : nullptr; }
};

// The bundle's caps; births past them are dropped, with one warning per bundle.
inline constexpr int32_t MaxBurstParticles = 10000;
inline constexpr size_t MaxLiveParticles = 65536;
inline constexpr size_t MaxEffects = 1024;
inline constexpr int MaxSpawnNesting = 32;
inline constexpr int MaxBurstsPerFrame = 10000;

enum Warning : int {
  WarnBurstCap,
  WarnParticleCap,
  WarnEffectCap,
  WarnNesting,
  WarnFrequency,
  WarnBurstsPerFrame,
  WarningCount,
};

}  // namespace particles
