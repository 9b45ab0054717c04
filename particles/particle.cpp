/*
 * Runs one particle from birth to death. Reset binds it to an emitter's settings, Init draws the
 * random values and works out start values, deltas and curves, and Advance evaluates these against
 * the age. Position and rotation must be set after Reset, which clears them, and before Init,
 * which takes the start point and the direction of travel from them. Effects are spawned at points
 * along the way; child effects are also kept in a list, moved along and finished with the
 * particle.
 */
#include "particles/particle.h"

#include <algorithm>
#include <cmath>

namespace particles {
namespace {

constexpr float Pi = 3.1415927f;
constexpr float TickSeconds = 0.0166666f;

EasingFunction EaseOrSine(const std::string& name) {
  return EasingByName::Lookup(name.empty() ? std::string_view("easeInSine") : std::string_view(name));
}

}  // namespace

// 0xFF8000 gives red 1, green 128 / 255 (about 0.5) and blue 0.
glm::vec4 ColorFromRgb(uint32_t rgb) {
  return {static_cast<float>((rgb >> 16) & 0xFFu) / 255.0f, static_cast<float>((rgb >> 8) & 0xFFu) / 255.0f,
          static_cast<float>(rgb & 0xFFu) / 255.0f, 1.0f};
}

void Particle::Reset(const Emitter& emitter, const ParticleFrameSource* source) {
  // Moved out first, because the assignment below replaces every member and would drop the list's
  // storage.
  std::vector<EffectRef> keep = std::move(children);
  keep.clear();
  *this = Particle{};
  children = std::move(keep);
  settings = &emitter.particleSettings;
  useGravity = emitter.useGravity;
  gravity = emitter.gravity;
  floorY = emitter.useFloor ? emitter.floorY : -1.0f;
  if (const auto* animated = dynamic_cast<const SpriteFrameAnimation*>(source)) {
    animation = *animated;
    // This points into the particle itself, so the particle must stay at its address after Reset:
    // a copied or moved one would still refer to the old object's animation.
    frameSource = &animation;
  } else {
    frameSource = source;
  }
}

ParticleTransformBase* Particle::Start(const Spawn& record, SpawnContext& spawn) {
  ParticleTransformBase* effect = spawn.Spawn(record);
  // Spawn may yield no effect; the null is passed on, and a caller that uses the result must test
  // it, as Init does for the children.
  if (effect) {
    effect->position = position;
    if (record.adoptRotation) effect->rotation += rotation;
  }
  return effect;
}

void Particle::SpawnEvent(const std::vector<Spawn>& list, SpawnContext& spawn) {
  if (!settings->useSpawns) return;
  for (const Spawn& record : list) Start(record, spawn);
}

void Particle::Init(SpawnContext& spawn) {
  const Settings& s = *settings;
  ParticleRandom& random = spawn.Random();
  lifetime = random.Range(s.durationMin, s.durationMax);
  startPosition = position;
  if (useGravity) {
    bounceFactor = random.Range(s.bounceFacMin, s.bounceFacMax);
    frictionKeep = 1.0f - random.Range(s.frictionMin, s.frictionMax);
    if (s.useMotion) {
      const float speed = random.Range(s.moveSpeedMin, s.moveSpeedMax);
      velocity = glm::vec2(std::cos(rotation), std::sin(rotation)) * speed;
    }
  } else if (s.useMotion) {
    const float d = random.Range(s.distanceMin, s.distanceMax);
    // Without gravity this is the whole offset of the flight, not a speed: a distance of 100 at
    // rotation 0 gives (64, 0), which Advance multiplies by an easing that runs from 0 to 1.
    velocity = glm::vec2(std::cos(rotation), std::sin(rotation)) * d * 0.8f * 0.8f;
    distanceEasing = EasingByName::Lookup(s.distanceEase);
  }
  if (s.useTint) {
    tintStartColor = ColorFromRgb(s.tintStart);
    tintEndColor = ColorFromRgb(s.tintEnd);
    tintEasing = EasingByName::Lookup(s.tintEase);
    color = tintStartColor;
  } else {
    color = glm::vec4(1.0f);
  }
  if (s.useAlpha) {
    alphaStart = random.Range(s.alphaStartMin, s.alphaStartMax);
    alphaDelta = random.Range(s.alphaEndMin, s.alphaEndMax) - alphaStart;
    alphaEasing = s.alphaEase.empty() ? nullptr : EasingByName::Lookup(s.alphaEase);
    if (s.fadeIn) {
      // A lifetime of 2 with a factor of 0.25 fades in over 0.5 and leaves 1.5 for the main alpha
      // curve.
      fadeInRest = lifetime * (1.0f - s.fadeInDurationFac);
      fadeInDuration = lifetime * s.fadeInDurationFac;
      fadeInEasing = EaseOrSine(s.fadeInEase);
    }
  }
  if (s.useRotation) {
    // The velocity has its direction by now, so a random start angle turns the picture and not the
    // path.
    if (s.randomStartRotation && !s.align) rotation = random.Range(-Pi, Pi);
    rotationSpeed = random.Range(s.rotationSpeedMin, s.rotationSpeedMax);
    if (s.randomRotationDirection && random.Range(-1.0f, 1.0f) > 0.0f) rotationSpeed = -rotationSpeed;
  }
  if (s.useScale) {
    if (s.uniformScale) {
      scaleXEasing = scaleYEasing = EasingByName::Lookup(s.scaleEase);
      const float start = random.Range(s.scaleStartMin, s.scaleStartMax);
      scaleStart = {start, start};
      const float delta = random.Range(s.scaleEndMin, s.scaleEndMax) - start;
      scaleDelta = {delta, delta};
    } else {
      scaleXEasing = EasingByName::Lookup(s.scaleXEase);
      scaleYEasing = EasingByName::Lookup(s.scaleYEase);
      scaleStart.x = random.Range(s.scaleXStartMin, s.scaleXStartMax);
      scaleStart.y = random.Range(s.scaleYStartMin, s.scaleYStartMax);
      scaleDelta.x = random.Range(s.scaleXEndMin, s.scaleXEndMax) - scaleStart.x;
      scaleDelta.y = random.Range(s.scaleYEndMin, s.scaleYEndMax) - scaleStart.y;
    }
    if (s.scaleIn) {
      scaleInRest = lifetime * (1.0f - s.scaleInDurationFac);
      scaleInDuration = lifetime * s.scaleInDurationFac;
      scaleInEasing = EaseOrSine(s.scaleInEase);
      scale = {0.0f, 0.0f};
    } else {
      scale = scaleStart;
    }
  } else {
    scale = {1.0f, 1.0f};
  }
  if (s.useSpawns) {
    SpawnEvent(s.spawn.onStart, spawn);
    halfwayPending = !s.spawn.onHalfway.empty();
  }
  if (s.useChilds) {
    for (const Spawn& record : s.childs) {
      if (ParticleTransformBase* effect = Start(record, spawn)) children.emplace_back(effect);
    }
  }
}

// The completion effects start before the children are dealt with. Children are only flagged as
// finished here, and one that no longer exists reads as null and is passed over.
void Particle::Death(SpawnContext& spawn) {
  SpawnEvent(settings->spawn.onComplete, spawn);
  dead = true;
  if (settings->useChilds) {
    for (const EffectRef& child : children)
      if (ParticleTransformBase* effect = child.Get()) effect->finished = true;
  }
}

void Particle::Advance(float dt, SpawnContext& spawn) {
  if (dead) return;
  const Settings& s = *settings;
  age += dt;
  if (age > lifetime) {
    Death(spawn);
    return;
  }
  // Speeds, gravity and spin count per tick of about a sixtieth of a second, so a dt of 1/30
  // advances them by about two ticks.
  const float tick = dt / TickSeconds;
  if (useGravity) {
    position += tick * velocity;
    velocity.y += tick * gravity;
    if (s.align) rotation = std::atan2(velocity.y, velocity.x);
    // A floor counts only when it is above 0, which is how the -1 from Reset turns it off. Landing
    // with a velocity.y of 10 and a bounce factor of 0.5 sends the particle back at -5.
    if (floorY > 0.0f && position.y > floorY) {
      position.y = floorY;
      velocity.x *= frictionKeep;
      velocity.y = -velocity.y * bounceFactor;
      SpawnEvent(s.spawn.onBounce, spawn);
      if (s.stopOnBounce) {
        Death(spawn);
        return;
      }
    }
  } else if (s.useMotion) {
    position = startPosition + velocity * distanceEasing(age, 0.0f, 1.0f, lifetime);
  }
  if (s.useTint) {
    float k = tintEasing(age, 0.0f, 1.0f, lifetime);
    k = k > 0.0f ? (k < 1.0f ? k : 1.0f) : 0.0f;  // NaN reads as 0
    color = tintStartColor + (tintEndColor - tintStartColor) * k;
  }
  // Must follow the tint, which writes the whole colour and with it an alpha of 1.
  if (s.useAlpha) {
    const EasingFunction curve = alphaEasing ? alphaEasing : EasingByName::Lookup("linear");
    if (s.fadeIn && age < fadeInDuration) {
      color.a = fadeInEasing(age, 0.0f, alphaStart, fadeInDuration);
    } else if (s.fadeIn) {
      color.a = curve(age - fadeInDuration, alphaStart, alphaDelta, fadeInRest);
    } else {
      color.a = curve(age, alphaStart, alphaDelta, lifetime);
    }
  }
  if (s.useRotation) rotation += tick * rotationSpeed;
  if (s.useScale) {
    const float inDuration = s.scaleIn ? scaleInDuration : 0.0f;
    // With scale-in, an axis first grows from 0 to its start value; the main curve then runs over
    // the rest of the lifetime, with its clock starting again at 0.
    auto axis = [&](float start, float delta, EasingFunction curve) {
      if (s.scaleIn && age < scaleInDuration) return scaleInEasing(age, 0.0f, start, scaleInDuration);
      return curve(age - inDuration, start, delta, lifetime - inDuration);
    };
    scale.x = axis(scaleStart.x, scaleDelta.x, scaleXEasing);
    scale.y = s.uniformScale ? scale.x : axis(scaleStart.y, scaleDelta.y, scaleYEasing);
  }
  if (halfwayPending && age > 0.5f) {
    halfwayPending = false;
    SpawnEvent(s.spawn.onHalfway, spawn);
  }
  // Comes last so that the children take the position and rotation reached in this step.
  if (s.useChilds) {
    for (const EffectRef& child : children) {
      if (ParticleTransformBase* effect = child.Get()) {
        effect->position = position;
        if (effect->followParentRotation) effect->rotation = rotation;
      }
    }
  }
}

}  // namespace particles
