/*
 * Supplies a JSON bundle, its atlas and a matching picture, with helpers that turn such texts into
 * shared data or a running instance. MainBundle names its pictures by componentID, MainAtlas gives
 * their rects and AtlasPixels paints those rects, so the three have to change together. Bundle and
 * Atlas parse a text, and Simulate joins a parsed bundle with the main atlas.
 */
#include "tests/particles/particles_fixture.h"

namespace particles_testing {

// Emitter 1 leads to the rest: its childs name emitter 2 and sequence 10, its onComplete names
// emitter 3, and the sequence names emitter 3 twice, once with spaces around the id. The records
// tests pin counts and values from this text, and the render tests compare stored slots and a
// stored picture drawn from it, so an edit here reaches both.
const char* const MainBundle = R"({
  "name": "main",
  "emitters": [
    {"id": 1, "name": "main",
     "core": {"type": "box", "params": {"width": 20, "height": 10, "radial": true}},
     "spawnFrequencyMin": 0.1, "spawnFrequencyMax": 0.2, "spawnCountMin": 2, "spawnCountMax": 4,
     "infinite": true, "autoRotation": 0.02,
     "particleSettings": {
       "componentType": 1, "componentID": "star",
       "componentParams": {"animationSpeedMin": 0.05, "animationSpeedMax": 0.05, "anchorX": 0.5, "anchorY": 0.5,
                           "loop": true},
       "durationMin": 0.6, "durationMax": 1.2,
       "useMotion": true, "distanceMin": 10, "distanceMax": 20, "distanceEase": "easeOutQuad",
       "useAlpha": true, "alphaStartMin": 0.9, "alphaStartMax": 1, "alphaEndMin": 0.2, "alphaEndMax": 0.3,
       "fadeIn": true, "fadeInDurationFac": 0.2,
       "useScale": true, "uniformScale": true, "scaleStartMin": 0.8, "scaleStartMax": 1.2,
       "scaleEndMin": 0.4, "scaleEndMax": 0.5,
       "useTint": true, "tintStart": 16777215, "tintEnd": 16744448,
       "useRotation": true, "rotationSpeedMin": 0.01, "rotationSpeedMax": 0.05, "randomRotationDirection": true,
       "useSpawns": true, "spawn": {"onComplete": [{"type": 0, "id": 3}]}
     },
     "childs": [{"type": 0, "id": 2, "adoptRotation": true}, {"type": 1, "id": 10}]},
    {"id": 2, "name": "orbit",
     "core": {"type": "circle", "params": {"radius": 8, "angle": 1.0, "radial": true}},
     "spawnFrequencyMin": 0.3, "spawnFrequencyMax": 0.3, "spawnCountMin": 1, "spawnCountMax": 3,
     "infinite": true, "useGravity": true, "gravity": 0.02, "useFloor": true, "floorY": 18,
     "particleSettings": {
       "componentType": 0, "componentID": "dot", "componentParams": {"anchorX": 0.5, "anchorY": 0.5},
       "durationMin": 1.0, "durationMax": 1.5, "useMotion": true, "moveSpeedMin": 0.3, "moveSpeedMax": 0.6,
       "bounceFacMin": 0.5, "bounceFacMax": 0.5, "frictionMin": 0.1, "frictionMax": 0.1,
       "useTint": true, "tintStart": 65280, "tintEnd": 255, "tintEase": "easeOutBack", "blendMode": 1
     }},
    {"id": 3, "name": "pop",
     "core": {"type": "ring", "params": {"radius": 3, "angle": 6.2831855, "uniform": true, "radial": true}},
     "spawnCountMin": 4, "spawnCountMax": 4, "duration": 0,
     "particleSettings": {
       "componentType": 0, "componentID": "bar", "componentParams": {"anchorX": 0.5, "anchorY": 0.5},
       "durationMin": 0.3, "durationMax": 0.3, "useMotion": true, "distanceMin": 6, "distanceMax": 6,
       "useAlpha": true, "alphaStartMin": 1, "alphaStartMax": 1, "alphaEndMin": 0, "alphaEndMax": 0
     }}
  ],
  "sequences": [
    {"id": 10, "delay": 0.2, "effects": [
      {"componentType": 2, "componentId": "3", "delay": 0, "rotationMin": 0, "rotationMax": 1},
      {"componentType": 2, "componentId": " 3 ", "delay": 0.5, "rotationMin": 0, "rotationMax": 1}]}
  ]
})";

// The star rects are 16 pixels square while their source size is 12, so picture size and drawn
// size can't be confused unnoticed. The bar is the one rotated frame: 8 by 16 in the picture.
const char* const MainAtlas = R"({
  "frames": {
    "mc_star_0": {"frame": {"x": 0, "y": 0, "w": 16, "h": 16}, "spriteSourceSize": {"x": 0, "y": 0, "w": 12, "h": 12},
                  "pivot": {"x": 0.5, "y": 0.5}},
    "mc_star_1": {"frame": {"x": 16, "y": 0, "w": 16, "h": 16}, "spriteSourceSize": {"x": 0, "y": 0, "w": 12, "h": 12},
                  "pivot": {"x": 0.5, "y": 0.5}},
    "mc_star_2": {"frame": {"x": 32, "y": 0, "w": 16, "h": 16}, "spriteSourceSize": {"x": 0, "y": 0, "w": 12, "h": 12},
                  "pivot": {"x": 0.5, "y": 0.5}},
    "dot": {"frame": {"x": 48, "y": 0, "w": 8, "h": 8}, "spriteSourceSize": {"x": 0, "y": 0, "w": 6, "h": 6},
            "pivot": {"x": 0.5, "y": 0.5}},
    "bar": {"frame": {"x": 56, "y": 0, "w": 8, "h": 16}, "rotated": true,
            "spriteSourceSize": {"x": 0, "y": 0, "w": 8, "h": 4}, "pivot": {"x": 0.5, "y": 0.5}}
  },
  "meta": {"image": "atlas.png"}
})";

// Pixel (x, y) lies at index y * 64 + x. The colour blocks follow the rects of MainAtlas: stars at
// x 0, 16 and 32, the dot at 48 and the bar at 56.
std::vector<platform::Color32> AtlasPixels() {
  std::vector<platform::Color32> pixels(64 * 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 64; ++x) {
      platform::Color32 c{0, 0, 0, 0};
      // The branches run from left to right, so an upper bound is enough in each. In the last one
      // y * 16 ends at 240 and still fits a byte.
      if (x < 16) c = {255, 60, 60, 255};
      else if (x < 32) c = {60, 255, 60, 255};
      else if (x < 48) c = {60, 60, 255, 255};
      else if (x < 56) c = y < 8 ? platform::Color32{255, 255, 255, 255} : platform::Color32{0, 0, 0, 0};
      else c = {255, 255, static_cast<uint8_t>(y * 16), 255};
      // A dark border row and column, so that a frame drawn upside down or turned shows.
      if ((x % 16 == 0 || y == 0) && x < 48) c = {20, 20, 20, 255};
      pixels[static_cast<size_t>(y * 64 + x)] = c;
    }
  }
  return pixels;
}

// Gives null when the text can't be read, so a slip in a test's JSON arrives as a missing bundle.
// The parsed data is moved into shared ownership.
std::shared_ptr<const particles::BundleData> Bundle(const std::string& json) {
  auto bundle = particles::ReadBundleData(json);
  return bundle ? std::make_shared<const particles::BundleData>(std::move(*bundle)) : nullptr;
}

// Null for an unreadable text, as with Bundle.
std::shared_ptr<const particles::AtlasData> Atlas(const std::string& json) {
  auto atlas = particles::ReadAtlasData(json);
  return atlas ? std::make_shared<const particles::AtlasData>(std::move(*atlas)) : nullptr;
}

// The body follows a comma, so it must hold at least one member and end without a comma. `more`
// lands straight after the emitter's closing brace and has to bring its own comma: `, {"id": 2}`
// adds a second emitter.
std::string OneEmitter(const std::string& emitterBody, const std::string& more) {
  return R"({"emitters": [{"id": 1, "name": "one", )" + emitterBody + "}" + more + "]}";
}

// The two nulls take the places where the render tests pass the atlas texture and the parent
// object.
std::unique_ptr<particles::ParticleSystemInstance> Simulate(const std::string& bundleJson, int32_t root, uint64_t seed) {
  return std::make_unique<particles::ParticleSystemInstance>(root, Bundle(bundleJson), Atlas(MainAtlas), nullptr,
                                                             nullptr, seed);
}

}  // namespace particles_testing
