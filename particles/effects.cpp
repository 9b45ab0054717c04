/*
 * Runs the live emitters and sequences of a bundle. Reset ties a pooled object to its data record,
 * Init follows, and Advance then runs once per frame: an emitter makes the bursts that have come
 * due and places each particle through its shape, and a sequence starts emitters at set times.
 * Records are held by pointer and must outlive their use. Random numbers and new particles come
 * from the shared SpawnContext, so a change in the order of draws changes all that follows for the
 * same seed.
 */
#include "particles/effects.h"

#include <charconv>
#include <cmath>

#include "particles/particle.h"

namespace particles {
namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;

}  // namespace

// Draws a point in the box around its centre, then turns it by the emitter's rotation. A width of
// 100 gives offsets from -50 to 50. Radial particles face away from the centre.
void BoxEmitterShape::PlaceParticle(const ParticleEmitter& emitter, Particle& particle, ParticleRandom& random) {
  const float u = random.Range(-params->width, params->width) * 0.5f;
  const float v = random.Range(-params->height, params->height) * 0.5f;
  const float theta = emitter.rotation;
  const float c = std::cos(theta), s = std::sin(theta);
  particle.position = {emitter.position.x + u * c - v * s, emitter.position.y + u * s + v * c};
  particle.rotation = params->radial ? theta + std::atan2(v, u) : theta;
}

void CircleEmitterShape::PlaceParticle(const ParticleEmitter& emitter, Particle& particle, ParticleRandom& random) {
  // The angle is the full spread in radians, centred on the emitter's rotation: 1 gives -0.5 to
  // 0.5. An angle of about 0 stands for the whole circle.
  const float delta = std::abs(params->angle) < 0.001f ? random.Range(-Pi, Pi)
                                                       : random.Range(-params->angle, params->angle) * 0.5f;
  const float phi = emitter.rotation + delta;
  particle.position = emitter.position;
  if (params->radius > 0.001f) {
    // The distance is uniform along the radius, not over the area, so particles lie denser near
    // the centre.
    const float r = random.Range(0.0f, params->radius);
    particle.position += r * glm::vec2(std::cos(phi), std::sin(phi));
  }
  particle.rotation = params->radial ? phi : emitter.rotation;
}

// Sets the first angle and the gap for a uniform ring; PlaceParticle then moves `cursor` on by one
// step per particle. An open arc puts particles on both edges: angle 2 with 5 particles gives -1,
// -0.5, 0, 0.5 and 1.
void RingEmitterShape::PrepareBurst(int32_t count) {
  const float a = params->angle;
  // On a ring that is closed, or nearly so, the first and last particle would coincide, so the gap
  // is taken from `count`: four particles stand a quarter turn apart.
  if (TwoPi - a < 0.1f) {
    cursor = a;
    step = a / static_cast<float>(count);
  } else {
    cursor = -a * 0.5f;
    step = a / static_cast<float>(count - 1);
  }
}

void RingEmitterShape::PlaceParticle(const ParticleEmitter& emitter, Particle& particle, ParticleRandom& random) {
  float delta = 0.0f;
  if (params->uniform) {
    delta = cursor;
    cursor += step;
  } else {
    delta = random.Range(-params->angle, params->angle) * 0.5f;
  }
  const float phi = emitter.rotation + delta;
  particle.position = emitter.position + params->radius * glm::vec2(std::cos(phi), std::sin(phi));
  particle.rotation = params->radial ? phi : emitter.rotation;
}

void ParticleEmitter::Reset(const Emitter& record, const ParticleFrameSource* source) {
  position = {0.0f, 0.0f};
  finished = false;
  followParentRotation = false;
  baseRotation = 0.0f;
  data = &record;
  rotation = record.rotation;
  time = 0.0f;
  nextEmitTime = 0.0f;
  children.clear();
  // An animated source is copied so that each emitter has its own; other sources are shared. A
  // null source ends up in the else branch, and EmitBurst then makes nothing.
  if (const auto* animated = dynamic_cast<const SpriteFrameAnimation*>(source)) {
    _animation = *animated;
    frameSource = &_animation;
  } else {
    frameSource = source;
  }
  const Core& core = record.core;
  shape = nullptr;
  if (core.type == "box") {
    _box = BoxEmitterShape(&core.params);
    shape = &_box;
  } else if (core.type == "circle") {
    _circle = CircleEmitterShape(&core.params);
    shape = &_circle;
  } else if (core.type == "ring") {
    _ring = RingEmitterShape(&core.params);
    shape = &_ring;
  }
}

void ParticleEmitter::Init(SpawnContext& spawn) {
  for (const Spawn& record : data->childs) {
    ParticleTransformBase* child = spawn.Spawn(record);
    // Spawn may return null; that child is left out and the others still start.
    if (!child) continue;
    child->position = position;
    if (record.adoptRotation) child->rotation += rotation;
    children.emplace_back(child);
  }
}

void ParticleEmitter::Advance(float dt, ParticleList& particles, SpawnContext& spawn) {
  time += dt;
  if (!data->infinite) {
    // An emitter with next to no duration gets one burst here, since the test below can end it
    // before the loop is reached.
    if (data->duration < 0.001f && !finished) EmitBurst(0.0f, particles, spawn);
    if (time > data->duration) {
      finished = true;
      return;
    }
  }
  // autoRotation counts per sixtieth of a second: 0.01 over 0.5 s turns the emitter by 0.3.
  rotation += dt * 60.0f * data->autoRotation;
  int bursts = 0;
  // Catches up on every burst due since the last frame, each with its age. With a gap of 0.1 and a
  // first frame of 0.25, bursts fall at 0, 0.1 and 0.2, aged 0.25, 0.15 and 0.05.
  while (time > nextEmitTime) {
    EmitBurst(time - nextEmitTime, particles, spawn);
    const float gap = spawn.Random().Range(data->spawnFrequencyMin, data->spawnFrequencyMax);
    const float next = nextEmitTime + gap;
    // A gap of 0 or below (or one too small to move the clock) would repeat for ever: such an
    // emitter bursts once per frame.
    if (!(next > nextEmitTime)) {
      spawn.WarnOnce(WarnFrequency, "an emitter's spawn frequency is 0 or below; it bursts once per frame");
      nextEmitTime = time;
      break;
    }
    nextEmitTime = next;
    if (++bursts >= MaxBurstsPerFrame && time > nextEmitTime) {
      spawn.WarnOnce(WarnBurstsPerFrame, "an emitter is due more than 10000 bursts in one frame; the rest are dropped");
      // Moves the schedule up to now, so that the backlog does not carry over into the next frame.
      nextEmitTime = time;
      break;
    }
  }
  for (const EffectRef& ref : children) {
    // A child that has ended and been reused gives null here and is left alone.
    ParticleTransformBase* child = ref.Get();
    if (!child) continue;
    child->position = position;
    if (child->followParentRotation) child->rotation = child->baseRotation + rotation;
  }
}

void ParticleEmitter::EmitBurst(float age, ParticleList& particles, SpawnContext& spawn) {
  if (!frameSource) return;
  ParticleRandom& random = spawn.Random();
  // The upper bound is exclusive: 3 and 5 give 3 or 4, while 5 and 5 give 5.
  int32_t count = random.IntRange(data->spawnCountMin, data->spawnCountMax);
  if (count <= 0) return;
  if (count > MaxBurstParticles) {
    spawn.WarnOnce(WarnBurstCap, "a burst of more than 10000 particles is cut to 10000");
    count = MaxBurstParticles;
  }
  // Comes after the cap, because the ring's spacing depends on the final count.
  if (shape) shape->PrepareBurst(count);
  for (int32_t i = 0; i < count; ++i) {
    Particle* particle = spawn.NewParticle();
    if (!particle) return;
    particle->Reset(*data, frameSource);
    if (shape) {
      shape->PlaceParticle(*this, *particle, random);
    } else {
      particle->position = position;
      particle->rotation = rotation;
    }
    particle->Init(spawn);
    // Moves the newborn on by the time since its burst was due, so late frames do not bunch
    // particles together.
    particle->Advance(age, spawn);
    particles.push_back(particle);
  }
}

void ParticleSequence::Reset(const Sequence& record) {
  position = {0.0f, 0.0f};
  rotation = 0.0f;
  baseRotation = 0.0f;
  finished = false;
  followParentRotation = false;
  data = &record;
  time = 0.0f;
  nextTime = 0.0f;
  stepIndex = 0;
}

void ParticleSequence::Init(SpawnContext&) {
  // Starts one before the first step, as AdvanceStep counts up first; a sequence without steps
  // finishes at once.
  stepIndex = -1;
  AdvanceStep();
}

void ParticleSequence::AdvanceStep() {
  stepIndex += 1;
  if (static_cast<size_t>(stepIndex) < data->effects.size()) {
    // Counted from the start of the sequence, not from the step before: a delay of 1 with step
    // delays 0.5 and 2 gives 1.5 and 3.
    nextTime = data->delay + data->effects[static_cast<size_t>(stepIndex)].delay;
  } else {
    finished = true;
  }
}

// Takes at most one step per call, so steps due together start on successive frames. A step of
// another type or with an unreadable id starts nothing but still uses up its turn.
void ParticleSequence::Advance(float dt, ParticleList&, SpawnContext& spawn) {
  if (finished) return;
  time += dt;
  if (time < nextTime) return;
  const EffectSettings& step = data->effects[static_cast<size_t>(stepIndex)];
  int32_t id = 0;
  if (step.componentType == 2 && ParseComponentId(step.componentId, id)) {
    Spawn record;
    record.type = 0;
    record.id = id;
    if (ParticleTransformBase* emitter = spawn.Spawn(record)) {
      emitter->position = position;
      // Replaces the rotation the new emitter got from its record, where ParticleEmitter::Init
      // adds to it.
      emitter->rotation = rotation + spawn.Random().Range(step.rotationMin, step.rotationMax);
    }
  }
  AdvanceStep();
}

// Accepts a whole decimal int32 with optional white space around it: " +12 " gives 12, while "12a"
// and an out-of-range number fail and leave `id` unchanged.
bool ParseComponentId(std::string_view text, int32_t& id) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  // std::from_chars takes a minus but no plus, so the plus is removed by hand; without the second
  // test "+-5" would pass as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  id = value;
  return true;
}

}  // namespace particles
