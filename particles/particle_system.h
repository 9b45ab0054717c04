#pragma once

// A loaded particle bundle (its records, atlas and picture) and the running copies of it that
// scene nodes start. An instance owns its emitters, sequences and particles, pooled so that a
// steady effect allocates nothing from frame to frame, and one seedable random generator.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "particles/bundle_data.h"
#include "particles/effects.h"
#include "particles/particle.h"
#include "particles/particle_renderers.h"
#include "platform/handle.h"
#include "platform/texture.h"

namespace platform {
class GameObject;
}  // namespace platform

namespace particles {

class ParticleSystemInstance;

class ParticleBundleLibrary {
 public:
  ParticleBundleLibrary(std::shared_ptr<const BundleData> bundle, std::shared_ptr<const AtlasData> atlas,
                        std::unique_ptr<platform::Texture2D> texture);
  ~ParticleBundleLibrary();
  ParticleBundleLibrary(const ParticleBundleLibrary&) = delete;
  ParticleBundleLibrary& operator=(const ParticleBundleLibrary&) = delete;

  // A running copy of the first emitter named `name` (exact), under `parent`; none when no
  // emitter has that name. Without a seed the generator starts from a fresh random one.
  std::unique_ptr<ParticleSystemInstance> Spawn(std::string_view name, platform::GameObject* parent,
                                                std::optional<uint64_t> seed = std::nullopt) const;
  // Destroys the picture; instances still running lose it.
  void Dispose();

  const std::shared_ptr<const BundleData>& Bundle() const { return _bundle; }
  const std::shared_ptr<const AtlasData>& Atlas() const { return _atlas; }
  platform::Texture2D* Texture() const { return _texture.get(); }

 private:
  std::shared_ptr<const BundleData> _bundle;
  std::shared_ptr<const AtlasData> _atlas;
  std::unique_ptr<platform::Texture2D> _texture;
};

class ParticleSystemInstance final : private SpawnContext {
 public:
  ParticleSystemInstance(int32_t rootEmitterId, std::shared_ptr<const BundleData> bundle,
                         std::shared_ptr<const AtlasData> atlas, platform::Texture2D* texture,
                         platform::GameObject* parent, uint64_t seed);
  ~ParticleSystemInstance();
  ParticleSystemInstance(const ParticleSystemInstance&) = delete;
  ParticleSystemInstance& operator=(const ParticleSystemInstance&) = delete;

  // One frame: effects (and the effects they start, in the same pass), then every particle, then
  // the ended ones go and the renderer draws what is left. Nothing while not playing.
  void Advance(float dt);

  void SetName(std::string name);
  void SetX(float x);
  void SetY(float y);
  void SetZ(float z);
  void SetScale(float s);
  float GetScale() const;
  // Radians about z.
  void SetRotation(float radians);
  void SetTint(glm::vec4 colour, float saturation);
  void SetPlaying(bool playing) { _playing = playing; }
  bool Playing() const { return _playing; }
  // The renderer's object and the instance's object go; the instance stays inert.
  void Dispose();

  ParticleTransformBase* Spawn(const particles::Spawn& record) override;
  ParticleEmitter* SpawnEmitter(int32_t id);
  ParticleSequence* SpawnSequence(int32_t id);

  const std::vector<ParticleTransformBase*>& Effects() const { return _effects; }
  const ParticleList& Particles() const { return _particles; }
  platform::GameObject* SceneObject() const { return _sceneObject.Get(); }
  ShaderUniformRendrer* Renderer() const { return _renderer.get(); }
  glm::vec3 LocalPosition() const { return _localPosition; }
  ParticleRandom& Random() override { return _random; }

 private:
  struct EmitterFrames {
    bool built = false;
    bool animated = false;
    std::vector<SpriteFrameQuad> quads;
  };

  Particle* NewParticle() override;
  void WarnOnce(int which, const char* text) override;
  bool RoomForEffect();
  const ParticleFrameSource* FrameSourceFor(size_t emitterIndex, SpriteFrameAnimation& animation);
  void ApplyPosition();

  std::shared_ptr<const BundleData> _bundle;
  std::shared_ptr<const AtlasData> _atlas;
  platform::Handle<platform::GameObject> _sceneObject;
  std::unique_ptr<ShaderUniformRendrer> _renderer;
  glm::vec3 _localPosition{0.0f};
  bool _playing = true;
  ParticleRandom _random;
  std::vector<ParticleTransformBase*> _effects;
  ParticleList _particles;
  // Frame quads per emitter record, built on its first start and kept for the instance's life.
  std::vector<EmitterFrames> _frames;
  // Pools: every object ever made, and those free for reuse.
  std::vector<std::unique_ptr<ParticleEmitter>> _emitters;
  std::vector<ParticleEmitter*> _freeEmitters;
  std::vector<std::unique_ptr<ParticleSequence>> _sequences;
  std::vector<ParticleSequence*> _freeSequences;
  std::vector<std::unique_ptr<Particle>> _particleStore;
  std::vector<Particle*> _freeParticles;
  int _spawnDepth = 0;
  std::array<bool, WarningCount> _warned{};
};

}  // namespace particles
