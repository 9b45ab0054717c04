/*
 * Drives particle effects from small JSON texts and checks what comes out frame by frame. Tests of
 * whole effects turn a text into a running instance, call Advance with chosen frame lengths, then
 * read its live particles and its list of running effects; nothing moves between those calls, so
 * the order and length of the frames decide the results. Tests of a single particle go through
 * Born, which sets one up without an instance and records which spawns it starts. Random ranges
 * mostly have equal ends, which makes the expected numbers exact. The last part runs stored fuzz
 * inputs and checks that the limits on particles and effects hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "particles/effects.h"
#include "particles/particle.h"
#include "particles/particle_system.h"
#include "platform/file_io.h"
#include "tests/common/fuzz_inputs.h"
#include "tests/common/log_capture.h"
#include "tests/particles/allocation_counter.h"
#include "tests/particles/particles_fixture.h"

namespace {

using particles::Particle;
using particles::ParticleEmitter;
using particles::ParticleSequence;
using particles::ParticleSystemInstance;
using particles_testing::OneEmitter;
using particles_testing::Simulate;

constexpr float Pi = 3.1415927f;
// A sixtieth of a second, cut short: 60 of these add up to about 0.999996, just under a whole
// second.
constexpr float Tick = 0.0166666f;

// The last key of an emitter, so it has no comma after it and callers put one before it. The fixed
// lifetime of 10 s outlasts the runs that use it, so the number of live particles is also the
// number born.
const char* const DotFrame =
    R"("particleSettings": {"componentType": 0, "componentID": "dot", "durationMin": 10, "durationMax": 10})";

// An index past the end throws, and an effect that is not an emitter, such as a sequence, gives
// null. The callers dereference the result directly, so they must know what stands at that index.
ParticleEmitter* EmitterAt(ParticleSystemInstance& instance, size_t index) {
  return dynamic_cast<ParticleEmitter*>(instance.Effects().at(index));
}

TEST(Emitter, ALongFirstFrameGivesSeveralBurstsWithTheirCatchUpAges) {
  auto instance = Simulate(OneEmitter(std::string(R"("infinite": true, "spawnFrequencyMin": 0.25, "spawnFrequencyMax": 0.25,
      "spawnCountMin": 1, "spawnCountMax": 1, )") + DotFrame));
  // Bursts fall due at 0, 0.25 and 0.5 s within this frame, and the next at 0.75 lies beyond it.
  // The first is therefore 0.6 s late, the second 0.35 and the third 0.1, which gives final ages
  // of 1.2, 0.95 and 0.7.
  instance->Advance(0.6f);
  const auto& live = instance->Particles();
  ASSERT_EQ(live.size(), 3u);
  // Each newborn aged by its catch-up age, then once more with the frame.
  const float catchUp[] = {0.6f, 0.35f, 0.1f};
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(live[i]->age, catchUp[i] + 0.6f, 1e-5f) << i;
}

TEST(Emitter, BurstsOverItsDuration) {
  struct Case {
    const char* body;
    float dt;
    int frames;
    size_t particles;
    bool finished;
  };
  // Steps of 0.125 add up without rounding, so 8 frames end exactly at 1 s and 9 at 1.125 s. The
  // emitter is still listed when its age equals its duration and is gone one frame later, with 4
  // particles in both cases.
  const Case cases[] = {
      // Duration 0: one burst in the first frame, then the emitter is gone.
      {R"("duration": 0, "spawnCountMin": 2, "spawnCountMax": 2)", 0.1f, 3, 2, true},
      // Duration 1, one every 0.25 s: bursts at 0, 0.25, 0.5, 0.75; none in the frame past 1 s.
      {R"("duration": 1, "spawnFrequencyMin": 0.25, "spawnFrequencyMax": 0.25, "spawnCountMin": 1, "spawnCountMax": 1)",
       0.125f, 9, 4, true},
      {R"("duration": 1, "spawnFrequencyMin": 0.25, "spawnFrequencyMax": 0.25, "spawnCountMin": 1, "spawnCountMax": 1)",
       0.125f, 8, 4, false},
      // The upper count is never drawn unless it equals the lower one; 0 and 0 give nothing.
      {R"("duration": 0, "spawnCountMin": 0, "spawnCountMax": 0)", 0.1f, 1, 0, true},
  };
  for (const Case& c : cases) {
    auto instance = Simulate(OneEmitter(std::string(c.body) + ", " + DotFrame));
    for (int i = 0; i < c.frames; ++i) instance->Advance(c.dt);
    EXPECT_EQ(instance->Particles().size(), c.particles) << c.body;
    EXPECT_EQ(instance->Effects().empty(), c.finished) << c.body;
  }
}

TEST(Emitter, CountsFromTheLowerUpToButNotIncludingTheUpper) {
  auto instance = Simulate(OneEmitter(std::string(R"("infinite": true, "spawnFrequencyMin": 0.02, "spawnFrequencyMax": 0.02,
      "spawnCountMin": 1, "spawnCountMax": 3, )") + DotFrame));
  // Indexed by the number of particles born in one frame. A frame of 0.015 s is shorter than the
  // 0.02 s between bursts, so it holds at most one burst, and some frames hold none and count in
  // seen[0].
  size_t seen[4] = {};
  size_t before = 0;
  for (int i = 0; i < 200; ++i) {
    instance->Advance(0.015f);
    const size_t now = instance->Particles().size();
    // Keeps the index below inside the array. The run lasts 3 s and particles live 10, so the size
    // never falls and the unsigned difference cannot wrap.
    ASSERT_LE(now - before, 3u);
    seen[now - before]++;
    before = now;
  }
  EXPECT_GT(seen[1], 0u);
  EXPECT_GT(seen[2], 0u);
  EXPECT_EQ(seen[3], 0u);
}

TEST(Emitter, AutoRotationTurnsBySixtyTicksASecondAtAnyFrameRate) {
  for (int fps : {30, 60, 144}) {
    auto instance = Simulate(OneEmitter(std::string(R"("infinite": true, "autoRotation": 0.01, "spawnFrequencyMin": 5,
        "spawnFrequencyMax": 5, )") + DotFrame));
    // One second in all, whatever the rate. At 30 fps a frame is worth 2 ticks and turns the
    // emitter by 0.02, and 30 of them give 0.6; at 144 fps the steps are smaller but the sum is
    // the same.
    for (int i = 0; i < fps; ++i) instance->Advance(1.0f / static_cast<float>(fps));
    EXPECT_NEAR(EmitterAt(*instance, 0)->rotation, 0.6f, 1e-4f) << fps;
  }
}

std::vector<float> BurstRotations(const std::string& core, int count) {
  auto instance = Simulate(OneEmitter(R"("duration": 0, "spawnCountMin": )" + std::to_string(count) +
                                 R"(, "spawnCountMax": )" + std::to_string(count) + R"(, "core": )" + core + ", " +
                                 DotFrame));
  // A frame of length 0 is enough for the single burst of a duration of 0, and it adds no age or
  // movement to the newborns.
  instance->Advance(0.0f);
  std::vector<float> rotations;
  for (const Particle* p : instance->Particles()) rotations.push_back(p->rotation);
  return rotations;
}

TEST(Shapes, RingOffsetsOfAUniformBurst) {
  struct Case {
    float angle;
    int count;
    std::vector<float> offsets;
  };
  // A full circle is divided by the count, 2 Pi / 4 = Pi / 2, so that the last particle does not
  // land on the first, and it starts at the angle itself. An open arc is centred on 0 and divided
  // by the count less one, Pi / 2 = Pi / 2 for three, so both ends are taken. A single particle
  // stands at the start of the arc.
  const Case cases[] = {
      {6.2831855f, 4, {6.2831855f, 6.2831855f + Pi / 2, 6.2831855f + Pi, 6.2831855f + 3 * Pi / 2}},
      {Pi, 3, {-Pi / 2, 0.0f, Pi / 2}},
      {Pi, 1, {-Pi / 2}},
  };
  for (const Case& c : cases) {
    // std::to_string writes six decimals, so the angle comes back from the JSON slightly rounded;
    // the tolerance of 1e-4 below absorbs this.
    const std::string core = R"({"type": "ring", "params": {"radius": 10, "radial": true, "uniform": true, "angle": )" +
                             std::to_string(c.angle) + "}}";
    const std::vector<float> rotations = BurstRotations(core, c.count);
    ASSERT_EQ(rotations.size(), c.offsets.size());
    for (size_t i = 0; i < rotations.size(); ++i) EXPECT_NEAR(rotations[i], c.offsets[i], 1e-4f) << c.angle << " " << i;
  }
}

TEST(Shapes, RingPlacesOnItsRadiusAndCirclesWithinTheirs) {
  auto ring = Simulate(OneEmitter(std::string(R"("duration": 0, "spawnCountMin": 6, "spawnCountMax": 6, "rotation": 0.3,
      "core": {"type": "ring", "params": {"radius": 10, "angle": 2}}, )") + DotFrame));
  ring->Advance(0.0f);
  for (const Particle* p : ring->Particles()) {
    EXPECT_NEAR(glm::length(p->position), 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(p->rotation, 0.3f);  // not radial: the emitter's rotation
    const float phi = std::atan2(p->position.y, p->position.x);
    // An angle of 2 spreads 1 to each side of the emitter's rotation of 0.3. The range from -0.7
    // to 1.3 stays clear of the jump of atan2 at Pi, so the plain difference is valid.
    EXPECT_LE(std::abs(phi - 0.3f), 1.0f + 1e-4f);
  }
  auto onEmitter = Simulate(OneEmitter(std::string(R"("duration": 0, "spawnCountMin": 20, "spawnCountMax": 20,
      "core": {"type": "circle", "params": {"radius": 0, "angle": 0, "radial": true}}, )") + DotFrame));
  onEmitter->Advance(0.0f);
  // At least half of a full circle lies more than a quarter turn from 0, so twenty even draws
  // would all miss it with a chance of about one in a million at most.
  bool wide = false;
  for (const Particle* p : onEmitter->Particles()) {
    EXPECT_EQ(p->position, glm::vec2(0.0f));
    if (std::abs(p->rotation) > Pi / 2) wide = true;  // angle 0 is the whole circle
  }
  EXPECT_TRUE(wide);
}

TEST(Shapes, AFlatRadialBoxAimsAlongItsLine) {
  auto box = Simulate(OneEmitter(std::string(R"("duration": 0, "spawnCountMin": 20, "spawnCountMax": 20,
      "core": {"type": "box", "params": {"width": 100, "height": 0, "radial": true}}, )") + DotFrame));
  box->Advance(0.0f);
  for (const Particle* p : box->Particles()) {
    EXPECT_EQ(p->position.y, 0.0f);
    EXPECT_LE(std::abs(p->position.x), 50.0f);
    // With y at 0 the direction from the centre is 0 on the right and Pi on the left. The sign of
    // Pi depends on the sign of the zero in y, hence the absolute value.
    EXPECT_NEAR(std::abs(p->rotation), p->position.x >= 0.0f ? 0.0f : Pi, 1e-5f);
  }
}

TEST(Shapes, AShapeNameIsCaseSensitive) {
  auto instance = Simulate(OneEmitter(std::string(R"("duration": 0, "spawnCountMin": 3, "spawnCountMax": 3,
      "core": {"type": "Box", "params": {"width": 100, "height": 100}}, )") + DotFrame));
  instance->Advance(0.0f);
  // The emitter can still be looked up here because the frame had length 0. A frame of 0.1 s would
  // already have removed an emitter of duration 0, and at(0) would throw.
  EXPECT_EQ(EmitterAt(*instance, 0)->shape, nullptr);
  // Without a shape the burst stands on the emitter.
  for (const Particle* p : instance->Particles()) EXPECT_EQ(p->position, glm::vec2(0.0f));
}

// A spawn function for particles alone: records what they start.
class Context final : public particles::SpawnContext {
 public:
  // Keeps the id and starts nothing, so a particle must cope with a null result. The ids stay in
  // the order in which the particle asked for them.
  particles::ParticleTransformBase* Spawn(const particles::Spawn& record) override {
    started.push_back(record.id);
    return nullptr;
  }
  particles::ParticleRandom& Random() override { return random; }
  Particle* NewParticle() override { return nullptr; }
  void WarnOnce(int, const char*) override {}

  // A fixed seed, so draws from a range with different ends repeat from run to run.
  particles::ParticleRandom random{3};
  std::vector<int32_t> started;
};

// One particle with the emitter data it was set up from and the context it runs in. The emitter is
// copied into a member because the bundle it was read from ends with the constructor.
struct Born {
  particles::Emitter emitter;
  Particle particle;
  Context context;

  // emitterKeys is pasted in front of "particleSettings", so it must be empty or end with a comma.
  // Both texts must make a readable bundle, since the result is dereferenced unchecked.
  explicit Born(const std::string& settingsJson, const std::string& emitterKeys = "") {
    auto bundle = particles::ReadBundleData(R"({"emitters": [{)" + emitterKeys + R"("particleSettings": )" +
                                            settingsJson + "}]}");
    emitter = bundle->emitters.at(0);
    particle.Reset(emitter, nullptr);
    // Init follows Reset and already sets the starting look: a scale-in, for instance, stands at 0
    // before the first Advance.
    particle.Init(context);
  }
};

TEST(ParticleLife, ALifetimeOfZeroSurvivesItsBirthAndDiesNextFrame) {
  Born b(R"({"durationMin": 0, "durationMax": 0})");
  // The age of 0 already equals the lifetime of 0 here, so comparing the two alone would kill the
  // particle before it was seen once.
  b.particle.Advance(0.0f, b.context);
  EXPECT_FALSE(b.particle.dead);
  b.particle.Advance(Tick, b.context);
  EXPECT_TRUE(b.particle.dead);
}

TEST(ParticleLife, AlphaCurves) {
  struct Case {
    const char* settings;
    float age;
    float alpha;
  };
  const float sineAtHalf = 1.0f - std::cos(0.5f * 1.5707964f);
  // The fade-in takes 0.25 * 2 = 0.5 s, so age 0.25 is halfway along its curve: 1 - cos(Pi / 4),
  // about 0.293. The way down then has the remaining 1.5 s to itself: at age 1.25 it is (1.25 -
  // 0.5) / 1.5 = 0.5 done, and alpha is 0.5.
  const Case cases[] = {
      // Fade-in over the first quarter along easeInSine, then linear down to 0.
      {R"({"durationMin": 2, "durationMax": 2, "useAlpha": true, "alphaStartMin": 1, "alphaStartMax": 1,
           "fadeIn": true, "fadeInDurationFac": 0.25, "alphaEase": "linear"})", 0.25f, sineAtHalf},
      {R"({"durationMin": 2, "durationMax": 2, "useAlpha": true, "alphaStartMin": 1, "alphaStartMax": 1,
           "fadeIn": true, "fadeInDurationFac": 0.25, "alphaEase": "linear"})", 1.25f, 0.5f},
      {R"({"durationMin": 2, "durationMax": 2, "useAlpha": true, "alphaStartMin": 1, "alphaStartMax": 1,
           "fadeIn": true, "fadeInDurationFac": 0.25, "alphaEase": "linear"})", 2.0f, 0.0f},
      // No curve named: linear.
      {R"({"durationMin": 2, "durationMax": 2, "useAlpha": true, "alphaStartMin": 1, "alphaStartMax": 1})", 1.0f,
       0.5f},
  };
  for (const Case& c : cases) {
    Born b(c.settings);
    b.particle.Advance(c.age, b.context);
    EXPECT_NEAR(b.particle.color.a, c.alpha, 1e-5f) << c.settings << " at " << c.age;
  }
}

TEST(ParticleLife, ScaleCurves) {
  Born in(R"({"durationMin": 2, "durationMax": 2, "useScale": true, "uniformScale": true, "scaleIn": true,
              "scaleInDurationFac": 0.5, "scaleStartMin": 2, "scaleStartMax": 2, "scaleEndMin": 2, "scaleEndMax": 2,
              "scaleEase": "linear"})");
  EXPECT_EQ(in.particle.scale, glm::vec2(0.0f));
  in.particle.Advance(0.5f, in.context);
  // Scaling in lasts 0.5 * 2 = 1 s, so this is its midpoint: 2 * 0.293, about 0.586. At age 1.5
  // the scale runs from 2 to 2 and stays there.
  EXPECT_NEAR(in.particle.scale.x, 2.0f * (1.0f - std::cos(0.5f * 1.5707964f)), 1e-5f);
  in.particle.Advance(1.0f, in.context);
  EXPECT_NEAR(in.particle.scale.x, 2.0f, 1e-5f);
  EXPECT_EQ(in.particle.scale.y, in.particle.scale.x);

  // Without uniformScale each axis follows its own keys and curve. The Y value is compared with
  // the looked-up function itself, so this checks which curve is applied, not the formula behind
  // it.
  Born apart(R"({"durationMin": 1, "durationMax": 1, "useScale": true, "scaleXStartMin": 0, "scaleXStartMax": 0,
                 "scaleXEndMin": 1, "scaleXEndMax": 1, "scaleYStartMin": 0, "scaleYStartMax": 0, "scaleYEndMin": 1,
                 "scaleYEndMax": 1, "scaleXEase": "linear", "scaleYEase": "easeOutBounce"})");
  apart.particle.Advance(0.5f, apart.context);
  EXPECT_NEAR(apart.particle.scale.x, 0.5f, 1e-5f);
  EXPECT_NEAR(apart.particle.scale.y, particles::EasingByName::Lookup("easeOutBounce")(0.5f, 0, 1, 1), 1e-6f);
}

TEST(ParticleLife, AnOvershootingTintStaysBetweenItsColours) {
  Born b(R"({"durationMin": 1, "durationMax": 1, "useTint": true, "tintStart": 16711680, "tintEnd": 255,
             "tintEase": "easeOutBack"})");
  // 59 frames reach about 0.983 s, so the particle is checked through nearly all of its life but
  // never past its end.
  for (int i = 0; i < 59; ++i) {
    b.particle.Advance(Tick, b.context);
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(b.particle.color[k], 0.0f);
      EXPECT_LE(b.particle.color[k], 1.0f);
    }
  }
  EXPECT_NEAR(b.particle.color.b, 1.0f, 1e-6f);  // clamped at the end colour while the curve overshoots
}

TEST(ParticleLife, AlignSuppressesTheRandomStartRotation) {
  Born b(R"({"durationMin": 1, "durationMax": 1, "useRotation": true, "randomStartRotation": true, "align": true})");
  EXPECT_EQ(b.particle.rotation, 0.0f);
}

TEST(ParticleLife, BouncingOnTheFloor) {
  for (bool stop : {false, true}) {
    Born b(std::string(R"({"durationMin": 9, "durationMax": 9, "bounceFacMin": 0.5, "bounceFacMax": 0.5,
               "frictionMin": 0.1, "frictionMax": 0.1, "useSpawns": true, "spawn": {"onBounce": [{"id": 4}]},
               "stopOnBounce": )") + (stop ? "true" : "false") + "}",
           R"("useGravity": true, "gravity": 0, "useFloor": true, "floorY": 100, )");
    b.particle.position = {0.0f, 96.0f};
    // Velocity counts per tick, not per second: 96 + 8 = 104 passes the floor at 100 in one frame,
    // and the particle is put back on it. Friction leaves 10 * (1 - 0.1) = 9 sideways, and the
    // bounce turns 8 into -8 * 0.5 = -4.
    b.particle.velocity = {10.0f, 8.0f};
    b.particle.Advance(Tick, b.context);
    EXPECT_FLOAT_EQ(b.particle.position.y, 100.0f);
    EXPECT_NEAR(b.particle.velocity.x, 9.0f, 1e-5f);
    EXPECT_NEAR(b.particle.velocity.y, -4.0f, 1e-5f);
    EXPECT_EQ(b.context.started, std::vector<int32_t>{4});
    // stopOnBounce kills the particle on contact, yet its position, velocity and onBounce spawn
    // come out the same as without it.
    EXPECT_EQ(b.particle.dead, stop);
  }
  // A floor at 0 or below is no floor.
  Born none(R"({"durationMin": 9, "durationMax": 9})", R"("useGravity": true, "useFloor": true, "floorY": 0, )");
  // Y grows downwards, so 50 is already beyond a floor at 0. If that floor counted, the particle
  // would be moved to it.
  none.particle.position = {0.0f, 50.0f};
  none.particle.Advance(Tick, none.context);
  EXPECT_EQ(none.particle.position.y, 50.0f);
}

TEST(ParticleLife, HalfwayIsAnAbsoluteAgeAboveHalfASecond) {
  const char* settings = R"({"durationMin": %L, "durationMax": %L, "useSpawns": true,
                             "spawn": {"onHalfway": [{"id": 5}], "onComplete": [{"id": 6}]}})";
  for (const char* lifetime : {"0.4", "1.0"}) {
    std::string json = settings;
    // Each search starts from the front again; it ends because the text put in does not itself
    // contain the placeholder.
    for (size_t at = json.find("%L"); at != std::string::npos; at = json.find("%L")) json.replace(at, 2, lifetime);
    Born b(json);
    // 70 frames are about 1.17 s, past both lifetimes. The short-lived particle dies at 0.4 s,
    // before the half-second mark, and so never starts 5. It is also advanced for many frames
    // after its death, and 6 must still appear just once.
    for (int i = 0; i < 70; ++i) b.particle.Advance(Tick, b.context);
    const std::vector<int32_t> expected =
        std::string(lifetime) == "0.4" ? std::vector<int32_t>{6} : std::vector<int32_t>{5, 6};
    EXPECT_EQ(b.context.started, expected) << lifetime;
  }
}

// The root lasts one frame and serves to start sequence 9 as its child. steps is a comma-separated
// list of JSON objects, whose component id 12 names the second emitter; that one is infinite, so
// the emitters already started stay countable.
std::string Sequence(const std::string& steps, float delay) {
  return R"({"emitters": [{"id": 1, "name": "root", "duration": 0, "childs": [{"type": 1, "id": 9}]},
                          {"id": 12, "name": "step", "rotation": 3, "infinite": true}],
             "sequences": [{"id": 9, "delay": )" + std::to_string(delay) + R"(, "effects": [)" + steps + "]}]}";
}

size_t StepEmitters(ParticleSystemInstance& instance) {
  size_t n = 0;
  for (auto* effect : instance.Effects()) {
    // The cast gives null for sequences, which stand in the same list, so it is tested before the
    // data is read.
    auto* emitter = dynamic_cast<ParticleEmitter*>(effect);
    if (emitter && emitter->data->id == 12) ++n;
  }
  return n;
}

TEST(Sequences, StepsFireAtTheirTimesOnePerFrame) {
  // Step delays count from the end of the sequence's own delay, not from the step before: the
  // second and third are both due at 1.0 + 0.5 = 1.5 s. A leading plus in the id is accepted.
  auto instance = Simulate(Sequence(R"({"componentType": 2, "componentId": "12", "delay": 0},
                                  {"componentType": 2, "componentId": "+12", "delay": 0.5},
                                  {"componentType": 2, "componentId": "12", "delay": 0.5})",
                               1.0f));
  std::vector<size_t> counts;
  for (int i = 0; i < 10; ++i) {
    instance->Advance(0.25f);
    counts.push_back(StepEmitters(*instance));
  }
  // 1.0 s: the first; 1.5 s: the second; the third, due at once, one frame later.
  EXPECT_EQ(counts, (std::vector<size_t>{0, 0, 0, 1, 1, 2, 3, 3, 3, 3}));
}

TEST(Sequences, AStepThatNamesNoEmitterMovesOn) {
  auto instance = Simulate(Sequence(R"({"componentType": 2, "componentId": "x12"}, {"componentType": 1, "componentId": "12"},
                                  {"componentType": 2, "componentId": "12"})",
                               0.0f));
  // Three steps at one per frame need three frames. The first has an id that is no number and the
  // second a component type other than 2; each is passed over without stopping the sequence.
  for (int i = 0; i < 4; ++i) instance->Advance(0.1f);
  EXPECT_EQ(StepEmitters(*instance), 1u);
  int32_t id = 0;
  // Space around the number is allowed, but space inside it is not, nor is a value too large for
  // 32 bits.
  EXPECT_TRUE(particles::ParseComponentId(" -7\t", id));
  EXPECT_EQ(id, -7);
  EXPECT_FALSE(particles::ParseComponentId("1 2", id));
  EXPECT_FALSE(particles::ParseComponentId("99999999999", id));
}

TEST(Sequences, AStepReplacesItsEmittersRotation) {
  // The emitter's own rotation is 3, so adding instead of replacing would give 3.5.
  auto instance = Simulate(Sequence(R"({"componentType": 2, "componentId": "12", "rotationMin": 0.5, "rotationMax": 0.5})",
                               0.0f));
  instance->Advance(0.1f);
  instance->Advance(0.1f);
  for (auto* effect : instance->Effects()) {
    auto* emitter = dynamic_cast<ParticleEmitter*>(effect);
    if (emitter && emitter->data->id == 12) {
      EXPECT_FLOAT_EQ(emitter->rotation, 0.5f);
    }
  }
}

TEST(RunningBundle, ChildrenStandBeforeTheirParentAndFollowIt) {
  auto instance = Simulate(R"({"emitters": [
      {"id": 1, "name": "a", "infinite": true, "rotation": 1, "autoRotation": 0.1, "childs": [{"id": 2, "adoptRotation": true}]},
      {"id": 2, "name": "b", "infinite": true, "rotation": 0.25},
      {"id": 1, "name": "a2"}]})");
  // Two effects, not three: the second emitter with id 1 is not started, since the first match is
  // taken.
  ASSERT_EQ(instance->Effects().size(), 2u);
  ParticleEmitter* child = EmitterAt(*instance, 0);
  ParticleEmitter* root = EmitterAt(*instance, 1);
  EXPECT_EQ(child->data->id, 2);
  EXPECT_EQ(root->data->id, 1);
  EXPECT_FLOAT_EQ(child->rotation, 1.25f);
  for (int i = 0; i < 3; ++i) {
    instance->Advance(Tick);
    // The child stands first in the list and still shows the turn its parent made in this same
    // frame: after three frames the root is at about 1.3 and the child at 1.55.
    EXPECT_NEAR(child->rotation, 0.25f + root->rotation, 1e-5f);
  }
  EXPECT_NEAR(root->rotation, 1.0f + 3 * Tick * 60.0f * 0.1f, 1e-5f);
}

TEST(RunningBundle, SpawnByNameTakesTheFirstNameAndThenTheFirstId) {
  auto bundle = particles_testing::Bundle(R"({"emitters": [{"id": 5, "name": "x", "rotation": 1},
      {"id": 6, "name": "dup", "rotation": 2}, {"id": 6, "name": "dup", "rotation": 3}]})");
  particles::ParticleBundleLibrary library(bundle, particles_testing::Atlas("{}"), nullptr);
  EXPECT_EQ(library.Spawn("dup", nullptr), nullptr);  // no parent, no instance
  ParticleSystemInstance instance(6, bundle, nullptr, nullptr, nullptr, 1);
  // Started by id 6, which two emitters share. A rotation of 2 rather than 3 shows that the first
  // was taken.
  EXPECT_FLOAT_EQ(EmitterAt(instance, 0)->rotation, 2.0f);
}

TEST(RunningBundle, AStoppedBundleStandsStillAndResumesWithoutCatchingUp) {
  auto instance = Simulate(OneEmitter(std::string(R"("infinite": true, "spawnFrequencyMin": 0.1, "spawnFrequencyMax": 0.1,
      "spawnCountMin": 1, "spawnCountMax": 1, )") + DotFrame));
  instance->Advance(0.05f);
  const float age = instance->Particles().at(0)->age;
  instance->SetPlaying(false);
  // Ten seconds pass, which while playing would bring about a hundred bursts and the end of the
  // first particle.
  for (int i = 0; i < 10; ++i) instance->Advance(1.0f);
  EXPECT_EQ(instance->Particles().size(), 1u);
  EXPECT_EQ(instance->Particles()[0]->age, age);
  instance->SetPlaying(true);
  instance->Advance(0.05f);
  // Just the resumed frame is added. The size is not checked again, because the second burst falls
  // due at 0.1 s, right where this frame ends.
  EXPECT_NEAR(instance->Particles()[0]->age, age + 0.05f, 1e-6f);
}

// The faults of the format: each gives a working effect and one warning.
TEST(Faults, AFrequencyOfZeroBurstsOncePerFrame) {
  testing_support::LogCapture log;
  auto instance = Simulate(OneEmitter(std::string(R"("infinite": true, "spawnFrequencyMin": 0, "spawnFrequencyMax": 0,
      "spawnCountMin": 1, "spawnCountMax": 1, )") + DotFrame));
  for (int i = 0; i < 3; ++i) instance->Advance(Tick);
  // With no time between bursts, counting those due in a frame would never end, so a frame gives
  // one burst: three frames, three particles and a single warning for the whole run.
  EXPECT_EQ(instance->Particles().size(), 3u);
  EXPECT_EQ(log.Count(platform::Log::Level::Warning), 1u);
  auto negative = Simulate(OneEmitter(std::string(R"("infinite": true, "spawnFrequencyMin": -1, "spawnFrequencyMax": -0.5,
      "spawnCountMin": 1, "spawnCountMax": 1, )") + DotFrame));
  negative->Advance(Tick);
  EXPECT_EQ(negative->Particles().size(), 1u);
}

TEST(Faults, AFrameWithoutItsRecordsGivesNoParticlesAndOneLine) {
  testing_support::LogCapture log;
  // The emitter also lists itself as a child, so many copies of it ask for the same unusable frame
  // in each of the five frames.
  auto bundle = particles_testing::Bundle(OneEmitter(R"("infinite": true, "spawnCountMin": 1, "spawnCountMax": 1,
      "spawnFrequencyMin": 0.1, "spawnFrequencyMax": 0.1, "particleSettings": {"componentType": 1, "componentID": "x",
      "durationMin": 5, "durationMax": 5}, "childs": [{"id": 1}])"));
  auto atlas = particles_testing::Atlas(R"({"frames": {"mc_x_0": {"frame": {"x": 0, "y": 0, "w": 1, "h": 1},
      "spriteSourceSize": {"x": 0, "y": 0, "w": 1, "h": 1}, "pivot": {"x": 0.5, "y": 0.5}},
      "mc_x_1": {"frame": {"x": 0, "y": 0, "w": 1, "h": 1}}}})");
  ParticleSystemInstance instance(1, bundle, atlas, nullptr, nullptr, 1);
  for (int i = 0; i < 5; ++i) instance.Advance(0.1f);
  EXPECT_TRUE(instance.Particles().empty());
  EXPECT_FALSE(instance.Effects().empty());
  size_t lines = 0;
  // Lines are picked by the name of the frame, as the nesting of the emitter may add a warning of
  // its own. The comparison adds 1 or 0.
  for (const auto& line : log.Lines()) lines += line.text.find("mc_x_1") != std::string::npos;
  EXPECT_EQ(lines, 1u);
}

TEST(Faults, AnEmitterThatListsItselfStopsThirtyTwoDeep) {
  // Stands before the instance because children start while it is being built: the warning is
  // counted without a single Advance.
  testing_support::LogCapture log;
  auto instance = Simulate(OneEmitter(R"("infinite": true, "childs": [{"id": 1}])"));
  EXPECT_EQ(instance->Effects().size(), 32u);
  EXPECT_EQ(log.Count(platform::Log::Level::Warning), 1u);
  auto cycle = Simulate(R"({"emitters": [{"id": 1, "infinite": true, "childs": [{"id": 2}]},
                                    {"id": 2, "infinite": true, "childs": [{"type": 1, "id": 3}]}],
                       "sequences": [{"id": 3}]})");
  // Emitter 1, emitter 2 and sequence 3, which has no steps, so the chain ends there. Sequences
  // count as effects too.
  EXPECT_EQ(cycle->Effects().size(), 3u);
}

TEST(Caps, BurstsLiveParticlesAndEffects) {
  testing_support::LogCapture log;
  auto big = Simulate(OneEmitter(std::string(R"("infinite": true, "spawnFrequencyMin": 1, "spawnFrequencyMax": 1,
      "spawnCountMin": 20000, "spawnCountMax": 20000, )") + DotFrame));
  big->Advance(Tick);
  EXPECT_EQ(big->Particles().size(), 10000u);
  // Eight more bursts of 10000 would make 90000. The run stays near 8 s, under the lifetime of 10,
  // so the size stops at the limit and not because particles die.
  for (int i = 0; i < 8; ++i) big->Advance(1.0f);
  EXPECT_EQ(big->Particles().size(), 65536u);
  // One warning for the cut burst and one for the limit on live particles, though both limits are
  // met more than once. The same log goes on counting below, where the effects bring it to 3.
  EXPECT_EQ(log.Count(platform::Log::Level::Warning), 2u);

  // Every particle starts an emitter: the effects stop at 1024.
  auto effects = Simulate(OneEmitter(R"("infinite": true, "spawnFrequencyMin": 1, "spawnFrequencyMax": 1,
      "spawnCountMin": 3000, "spawnCountMax": 3000, "particleSettings": {"componentType": 0, "componentID": "dot",
      "durationMin": 9, "durationMax": 9, "useSpawns": true, "spawn": {"onStart": [{"id": 2}]}}},
      {"id": 2, "infinite": true, "spawnFrequencyMin": 1, "spawnFrequencyMax": 1)"));
  effects->Advance(Tick);
  EXPECT_EQ(effects->Effects().size(), 1024u);
  EXPECT_EQ(log.Count(platform::Log::Level::Warning), 3u);
}

TEST(Pooling, ASteadyEffectAllocatesNothing) {
  auto instance = Simulate(R"({"emitters": [{"id": 1, "infinite": true, "spawnFrequencyMin": 0.01, "spawnFrequencyMax": 0.01,
      "spawnCountMin": 50, "spawnCountMax": 50, "core": {"type": "circle", "params": {"radius": 30}},
      "particleSettings": {"componentType": 1, "componentID": "star", "durationMin": 2, "durationMax": 2,
        "componentParams": {"animationSpeedMin": 0.1, "animationSpeedMax": 0.1, "loop": true},
        "useMotion": true, "distanceMin": 10, "distanceMax": 50, "useAlpha": true, "alphaStartMin": 1,
        "alphaStartMax": 1, "useSpawns": true, "spawn": {"onComplete": [{"id": 2}]}}},
      {"id": 2, "duration": 0, "spawnCountMin": 1, "spawnCountMax": 1,
       "particleSettings": {"componentType": 0, "componentID": "dot", "durationMin": 0.2, "durationMax": 0.2}}]})");
  // Four seconds of warming up. 50 stars every 0.01 s, each living 2 s, make about 10000, and each
  // dying star starts an emitter whose dot lives 0.2 s, about 1000 more. The numbers are level
  // after some 2.2 s, and by then the storage has grown to what it needs.
  for (int i = 0; i < 240; ++i) instance->Advance(1.0f / 60.0f);
  ASSERT_GT(instance->Particles().size(), 9000u);
  const uint64_t before = testing_support::AllocationCount();
  // A whole second in which thousands of particles and emitters end and others take their place.
  // The counter covers the entire process, so nothing else that allocates may stand between the
  // two readings.
  for (int i = 0; i < 60; ++i) instance->Advance(1.0f / 60.0f);
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
}

}  // namespace

namespace {

// What the fuzzer started from and what it found: read, started and run as the fuzzer does.
TEST(FuzzInputs, EveryInputRunsItsEmittersForTwoSeconds) {
  testing_support::LogCapture quiet;
  const auto files = testing_support::FuzzInputFiles(NARRIO_TEST_DATA_DIR);
  // With an empty list the loop would check nothing and still pass.
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    auto bytes = platform::ReadFile(file);
    ASSERT_TRUE(bytes) << file;
    const std::string_view input(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // The text before the first NUL is the bundle and the rest is the atlas. The view points into
    // bytes, which must outlive it.
    const size_t split = input.find('\0');
    auto bundle = particles::ReadBundleData(input.substr(0, split));
    if (!bundle) continue;
    // Without a NUL, split is npos and split + 1 wraps to 0, which would hand the whole bundle
    // text over as the atlas; an empty text is used instead.
    auto atlas = particles::ReadAtlasData(split == std::string_view::npos ? "" : input.substr(split + 1));
    // The contents are moved out, so from here on the emitters are read through the shared
    // pointer. An unreadable atlas is passed on as null.
    auto sharedBundle = std::make_shared<const particles::BundleData>(std::move(*bundle));
    auto sharedAtlas = atlas ? std::make_shared<const particles::AtlasData>(std::move(*atlas)) : nullptr;
    for (const auto& emitter : sharedBundle->emitters) {
      // A new instance for each emitter, so the sizes checked below belong to that start alone.
      ParticleSystemInstance instance(emitter.id, sharedBundle, sharedAtlas, nullptr, nullptr, 1);
      for (int frame = 0; frame < 120; ++frame) instance.Advance(1.0f / 60.0f);
      EXPECT_LE(instance.Particles().size(), particles::MaxLiveParticles) << file;
      EXPECT_LE(instance.Effects().size(), particles::MaxEffects) << file;
    }
  }
}

}  // namespace
