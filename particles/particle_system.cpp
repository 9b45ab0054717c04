/*
 * Starts, advances and recycles the effects of a particle bundle. A library finds an emitter by
 * name and builds an instance, whose constructor starts that emitter through Spawn. Effects and
 * particles receive the instance as their context, so they can start further effects or ask for
 * particles while Advance runs. Ended objects go back to free lists, and the running lists hold
 * plain pointers into the pools that own them.
 */
#include "particles/particle_system.h"

#include <algorithm>
#include <random>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/texture.h"
#include "platform/world.h"
#include "resources/texture_loader.h"

namespace particles {

using platform::GameObject;

namespace {

constexpr float DegreesPerRadian = 57.29578f;

// k must lie between 1 and 31, since a k of 0 would shift right by the full 32 bits, which is
// undefined.
uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// One from the free list, else a new one kept in `store` for the instance's life.
template <class T>
T* Take(std::vector<std::unique_ptr<T>>& store, std::vector<T*>& free) {
  // The store holds pointers, so its growth never moves an object handed out earlier.
  if (free.empty()) return store.emplace_back(std::make_unique<T>()).get();
  // A reused object still carries the state of its last use and must be reset before it runs
  // again.
  T* item = free.back();
  free.pop_back();
  return item;
}

uint64_t FreshSeed() {
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

}  // namespace

void ParticleRandom::Seed(uint64_t seed) {
  uint64_t state = seed;
  const uint64_t a = SplitMix(state);
  const uint64_t b = SplitMix(state);
  _s[0] = static_cast<uint32_t>(a);
  _s[1] = static_cast<uint32_t>(a >> 32);
  _s[2] = static_cast<uint32_t>(b);
  _s[3] = static_cast<uint32_t>(b >> 32);
  // An all-zero state would stay zero for good, as Next only shifts, rotates, multiplies and xors
  // it.
  if ((_s[0] | _s[1] | _s[2] | _s[3]) == 0) _s[0] = 1;
}

// One xoshiro128** step. The result and t both come from the old _s[1], so they are taken before
// the xors change it.
uint32_t ParticleRandom::Next() {
  const uint32_t result = Rotl(_s[1] * 5u, 7) * 9u;
  const uint32_t t = _s[1] << 9;
  _s[2] ^= _s[0];
  _s[3] ^= _s[1];
  _s[1] ^= _s[2];
  _s[0] ^= _s[3];
  _s[2] ^= t;
  _s[3] = Rotl(_s[3], 11);
  return result;
}

// Draws from min up to but not including max. With 2, 5 and a Unit of 0.5, the span is 3, the
// offset 1.5 is cut to 1, and the result is 3. An empty range returns min without using the
// generator. The 64-bit span cannot overflow, and the clamp keeps max out if rounding reaches it.
int32_t ParticleRandom::IntRange(int32_t min, int32_t max) {
  if (max <= min) return min;
  const int64_t span = static_cast<int64_t>(max) - min;
  auto offset = static_cast<int64_t>(static_cast<double>(Unit()) * static_cast<double>(span));
  if (offset >= span) offset = span - 1;
  return static_cast<int32_t>(min + offset);
}

ParticleBundleLibrary::ParticleBundleLibrary(std::shared_ptr<const BundleData> bundle,
                                             std::shared_ptr<const AtlasData> atlas,
                                             std::unique_ptr<platform::Texture2D> texture)
    : _bundle(std::move(bundle)), _atlas(std::move(atlas)), _texture(std::move(texture)) {}

ParticleBundleLibrary::~ParticleBundleLibrary() { Dispose(); }

// A seed of 0 counts as given; only an absent one is replaced. The instance shares ownership of
// the records and atlas but gets the texture as a plain pointer.
std::unique_ptr<ParticleSystemInstance> ParticleBundleLibrary::Spawn(std::string_view name, GameObject* parent,
                                                                     std::optional<uint64_t> seed) const {
  if (!_bundle || !parent) return nullptr;
  for (const Emitter& emitter : _bundle->emitters) {
    if (emitter.name != name) continue;
    return std::make_unique<ParticleSystemInstance>(emitter.id, _bundle, _atlas, _texture.get(), parent,
                                                    seed ? *seed : FreshSeed());
  }
  return nullptr;
}

void ParticleBundleLibrary::Dispose() {
  if (_texture) resources::TextureLoader::Release(_texture);
  _texture.reset();
}

ParticleSystemInstance::ParticleSystemInstance(int32_t rootEmitterId, std::shared_ptr<const BundleData> bundle,
                                               std::shared_ptr<const AtlasData> atlas, platform::Texture2D* texture,
                                               GameObject* parent, uint64_t seed)
    : _bundle(std::move(bundle)), _atlas(std::move(atlas)), _random(seed) {
  // Without a parent there is no scene object or renderer, yet effects and particles still run.
  if (parent) {
    GameObject* object = parent->GetWorld().CreateObject("particles", parent);
    object->SetLayer(parent->Layer());
    _sceneObject = object;
    _renderer = std::make_unique<ShaderUniformRendrer>(object);
    _renderer->Init(texture);
  }
  // Must be sized before the root starts, because FrameSourceFor indexes it by the emitter's
  // position in the bundle.
  _frames.resize(_bundle ? _bundle->emitters.size() : 0);
  particles::Spawn root;
  root.type = 0;
  root.id = rootEmitterId;
  root.scale = 1.0f;
  root.adoptRotation = false;
  Spawn(root);
}

ParticleSystemInstance::~ParticleSystemInstance() = default;

void ParticleSystemInstance::WarnOnce(int which, const char* text) {
  if (which < 0 || which >= WarningCount || _warned[static_cast<size_t>(which)]) return;
  _warned[static_cast<size_t>(which)] = true;
  platform::Log::Warning("particles", text);
}

// Only takes a particle from the pool. It does not join _particles here, and the cap counts that
// list.
Particle* ParticleSystemInstance::NewParticle() {
  if (_particles.size() >= MaxLiveParticles) {
    WarnOnce(WarnParticleCap, "more than 65536 live particles; further births are dropped");
    return nullptr;
  }
  return Take(_particleStore, _freeParticles);
}

// The depth covers Init, where an effect may start others and so re-enter this method. A type
// other than 0 or 1 starts nothing and yields null.
ParticleTransformBase* ParticleSystemInstance::Spawn(const particles::Spawn& record) {
  if (_spawnDepth >= MaxSpawnNesting) {
    WarnOnce(WarnNesting, "effects start one another more than 32 deep; the deeper ones are not started");
    return nullptr;
  }
  ++_spawnDepth;
  ParticleTransformBase* effect = nullptr;
  if (record.type == 1) {
    effect = SpawnSequence(record.id);
  } else if (record.type == 0) {
    effect = SpawnEmitter(record.id);
  }
  --_spawnDepth;
  if (effect) {
    effect->followParentRotation = record.adoptRotation;
    // Read after Reset and Init have run, so it captures the rotation the effect starts with.
    effect->baseRotation = effect->rotation;
  }
  return effect;
}

// A still frame is returned as a pointer into _frames, which keeps its size after construction. An
// animated one is written to the caller's object, so that pointer lives only as long as the
// object.
const ParticleFrameSource* ParticleSystemInstance::FrameSourceFor(size_t index, SpriteFrameAnimation& animation) {
  const Emitter& emitter = _bundle->emitters[index];
  const Settings& settings = emitter.particleSettings;
  EmitterFrames& frames = _frames[index];
  if (!frames.built) {
    // Set before the lookup, so a failed build is neither retried nor logged again at later
    // starts.
    frames.built = true;
    const glm::vec2 anchor{settings.componentParams.anchorX, settings.componentParams.anchorY};
    auto add = [&](const std::string& name, const Frame& frame) {
      auto quad = SpriteFrameQuad::Build(frame, anchor);
      if (!quad) {
        platform::Log::Warning("particles", "atlas frame \"" + name +
                                                "\" lacks its frame, spriteSourceSize or pivot; emitter " +
                                                std::to_string(emitter.id) + " shows no particles");
        return false;
      }
      frames.quads.push_back(*quad);
      return true;
    };
    if (_atlas && settings.componentType == 1) {
      frames.animated = true;
      const std::string prefix = "mc_" + settings.componentID + "_";
      // Relies on names being sorted, so those sharing the prefix are adjacent. For the ID "fire"
      // the prefix is "mc_fire_", which takes "mc_fire_01" and stops at "mc_firefly_01".
      for (auto it = _atlas->frames.lower_bound(prefix); it != _atlas->frames.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        if (!add(it->first, it->second)) {
          // One unusable frame discards the whole animation instead of leaving a gap in it.
          frames.quads.clear();
          break;
        }
      }
    } else if (_atlas && settings.componentType == 0) {
      auto found = _atlas->frames.find(settings.componentID);
      if (found != _atlas->frames.end()) add(found->first, found->second);
    }
  }
  if (frames.quads.empty()) return nullptr;
  if (!frames.animated) return &frames.quads[0];
  // Drawn at each start, so two emitters from one record can animate at different speeds.
  const float speed =
      _random.Range(settings.componentParams.animationSpeedMin, settings.componentParams.animationSpeedMax);
  animation = SpriteFrameAnimation(frames.quads, speed, settings.componentParams.loop);
  return &animation;
}

bool ParticleSystemInstance::RoomForEffect() {
  if (_effects.size() < MaxEffects) return true;
  WarnOnce(WarnEffectCap, "more than 1024 running effects; further effects are not started");
  return false;
}

ParticleEmitter* ParticleSystemInstance::SpawnEmitter(int32_t id) {
  if (!_bundle) return nullptr;
  const auto& emitters = _bundle->emitters;
  auto found = std::find_if(emitters.begin(), emitters.end(), [id](const Emitter& e) { return e.id == id; });
  if (found == emitters.end()) return nullptr;
  // Checked before Take, so a refused start removes nothing from the pool.
  if (!RoomForEffect()) return nullptr;
  SpriteFrameAnimation animation;
  const ParticleFrameSource* source = FrameSourceFor(static_cast<size_t>(found - emitters.begin()), animation);
  ParticleEmitter* emitter = Take(_emitters, _freeEmitters);
  emitter->Reset(*found, source);
  // Init comes before the push, so an effect started inside it stands ahead of this one in
  // _effects.
  emitter->Init(*this);
  _effects.push_back(emitter);
  return emitter;
}

ParticleSequence* ParticleSystemInstance::SpawnSequence(int32_t id) {
  if (!_bundle) return nullptr;
  const auto& sequences = _bundle->sequences;
  auto found = std::find_if(sequences.begin(), sequences.end(), [id](const Sequence& s) { return s.id == id; });
  if (found == sequences.end()) return nullptr;
  if (!RoomForEffect()) return nullptr;
  ParticleSequence* sequence = Take(_sequences, _freeSequences);
  sequence->Reset(*found);
  sequence->Init(*this);
  _effects.push_back(sequence);
  return sequence;
}

void ParticleSystemInstance::Advance(float dt) {
  if (!_playing) return;
  // Indexed, with the size read again each time, because an effect may append to _effects and
  // reallocate it.
  for (size_t i = 0; i < _effects.size(); ++i) _effects[i]->Advance(dt, _particles, *this);
  for (size_t i = 0; i < _particles.size(); ++i) _particles[i]->Advance(dt, *this);

  // Compacts in place and keeps the order: A, ended B, C becomes A, C with kept at 2. kept never
  // passes the read position, so no unread entry is overwritten.
  size_t kept = 0;
  for (ParticleTransformBase* effect : _effects) {
    if (!effect->finished) {
      _effects[kept++] = effect;
      continue;
    }
    // Changes as the object is freed, so a holder that noted the old number can tell that its
    // effect has ended.
    ++effect->generation;
    if (auto* emitter = dynamic_cast<ParticleEmitter*>(effect)) {
      _freeEmitters.push_back(emitter);
    } else {
      // The cast holds because only SpawnEmitter and SpawnSequence add to _effects.
      _freeSequences.push_back(static_cast<ParticleSequence*>(effect));
    }
  }
  _effects.resize(kept);
  kept = 0;
  for (Particle* particle : _particles) {
    if (particle->dead) {
      _freeParticles.push_back(particle);
    } else {
      _particles[kept++] = particle;
    }
  }
  _particles.resize(kept);
  if (_renderer) _renderer->UpdateParticles(_particles);
}

// The position is stored in the instance too, so LocalPosition still answers once the object is
// gone.
void ParticleSystemInstance::ApplyPosition() {
  if (GameObject* object = _sceneObject.Get()) object->Local().position = _localPosition;
}

void ParticleSystemInstance::SetName(std::string name) {
  if (GameObject* object = _sceneObject.Get()) object->SetName(std::move(name));
}

void ParticleSystemInstance::SetX(float x) {
  _localPosition.x = x;
  ApplyPosition();
}

void ParticleSystemInstance::SetY(float y) {
  _localPosition.y = y;
  ApplyPosition();
}

void ParticleSystemInstance::SetZ(float z) {
  _localPosition.z = z;
  ApplyPosition();
}

void ParticleSystemInstance::SetScale(float s) {
  if (GameObject* object = _sceneObject.Get()) object->Local().scale = {s, s, 1.0f};
}

// SetScale gives x and y the same value, so x stands for both; 0 means there is no object.
float ParticleSystemInstance::GetScale() const {
  GameObject* object = _sceneObject.Get();
  return object ? object->Local().scale.x : 0.0f;
}

void ParticleSystemInstance::SetRotation(float radians) {
  // The object's rotation is in degrees: 1.5708 radians becomes about 90.
  if (GameObject* object = _sceneObject.Get()) object->Local().rotationZ = radians * DegreesPerRadian;
}

void ParticleSystemInstance::SetTint(glm::vec4 colour, float saturation) {
  if (_renderer) _renderer->SetTint(colour, saturation);
}

void ParticleSystemInstance::Dispose() {
  if (_renderer) _renderer->Dispose();
  // The renderer was built on this same object, so the handle is asked again after the renderer's
  // Dispose.
  if (GameObject* object = _sceneObject.Get()) object->GetWorld().Destroy(object);
  _playing = false;
}

}  // namespace particles
