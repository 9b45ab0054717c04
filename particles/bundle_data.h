#pragma once

// The two documents that make a particle bundle: the bundle of emitters and sequences, and the
// atlas that names the frames of its picture. Plain records: a key that is absent leaves its
// field at the default; nothing else happens on construction.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace particles {

struct Params {
  float radius = 0.0f;
  bool radial = false;
  float angle = 0.0f;
  bool uniform = false;
  float width = 0.0f;
  float height = 0.0f;
};

struct Core {
  std::string type;  // "box", "circle" or "ring"
  Params params;
};

// Starts one effect: an emitter (type 0) or a sequence (type 1) by id.
struct Spawn {
  int32_t type = 0;
  int32_t id = 0;
  float scale = 0.0f;
  std::string containerId;
  bool adoptRotation = false;
};

struct Spawns {
  std::vector<Spawn> onStart;
  std::vector<Spawn> onHalfway;
  std::vector<Spawn> onBounce;
  std::vector<Spawn> onComplete;
};

struct ComponentParams {
  float animationSpeedMin = 0.0f;
  float animationSpeedMax = 0.0f;
  float anchorX = 0.0f;
  float anchorY = 0.0f;
  bool loop = false;
};

struct Settings {
  int32_t componentType = 0;
  std::string componentID;
  ComponentParams componentParams;
  float durationMin = 0.0f, durationMax = 0.0f;
  float distanceMin = 0.0f, distanceMax = 0.0f;
  std::string distanceEase;
  float moveSpeedMin = 0.0f, moveSpeedMax = 0.0f;
  float bounceFacMin = 0.0f, bounceFacMax = 0.0f;
  float frictionMin = 0.0f, frictionMax = 0.0f;
  bool useMotion = false;
  bool useRotation = false;
  bool useAlpha = false;
  bool useScale = false;
  bool useTint = false;
  bool useChilds = false;
  bool useSpawns = false;
  bool stopOnBounce = false;
  bool align = false;
  int32_t blendMode = 0;
  bool addOnTop = false;
  float rotationSpeedMin = 0.0f, rotationSpeedMax = 0.0f;
  bool randomRotationDirection = false;
  bool randomStartRotation = false;
  bool fadeIn = false;
  float fadeInDurationFac = 0.0f;
  std::string fadeInEase;
  float alphaStartMin = 0.0f, alphaStartMax = 0.0f;
  float alphaEndMin = 0.0f, alphaEndMax = 0.0f;
  std::string alphaEase;
  uint32_t tintStart = 0, tintEnd = 0;
  std::string tintEase;
  bool scaleIn = false;
  float scaleInDurationFac = 0.0f;
  std::string scaleInEase;
  bool uniformScale = false;
  float scaleXStartMin = 0.0f, scaleXStartMax = 0.0f, scaleXEndMin = 0.0f, scaleXEndMax = 0.0f;
  std::string scaleXEase;
  float scaleYStartMin = 0.0f, scaleYStartMax = 0.0f, scaleYEndMin = 0.0f, scaleYEndMax = 0.0f;
  std::string scaleYEase;
  float scaleStartMin = 0.0f, scaleStartMax = 0.0f, scaleEndMin = 0.0f, scaleEndMax = 0.0f;
  std::string scaleEase;
  std::vector<Spawn> childs;
  Spawns spawn;
};

struct BaseEffect {
  int32_t id = 0;
  std::string name;
  int32_t type = 0;
  std::string containerId;
};

struct Emitter : BaseEffect {
  Core core;
  float spawnFrequencyMin = 0.0f, spawnFrequencyMax = 0.0f;
  int32_t maxParticles = 0;
  int32_t spawnCountMin = 0, spawnCountMax = 0;
  float duration = 0.0f;
  bool infinite = false;
  bool useGravity = false;
  float gravity = 0.0f;
  bool useFloor = false;
  float floorY = 0.0f;
  float rotation = 0.0f;
  float autoRotation = 0.0f;
  Settings particleSettings;
  std::vector<Spawn> childs;
};

struct EffectSettings {
  std::string componentId;
  int32_t componentType = 0;
  float delay = 0.0f;
  ComponentParams componentParams;
  float scaleMin = 0.0f, scaleMax = 0.0f;
  float alphaMin = 0.0f, alphaMax = 0.0f;
  float rotationMin = 0.0f, rotationMax = 0.0f;
  int32_t blendMode = 0;
  int32_t tint = 0;
  float duration = 0.0f;
  std::string containerId;
  std::string triggerValue;
};

struct Sequence : BaseEffect {
  float delay = 0.0f;
  float scaleMin = 0.0f, scaleMax = 0.0f;
  std::vector<EffectSettings> effects;
};

struct BundleData {
  std::string name;
  std::string spritesheetFilter;
  int32_t maxParticles = 0;
  bool useBlendModes = false;
  std::vector<Emitter> emitters;
  std::vector<Sequence> sequences;
};

struct Pos {
  float x = 0.0f;
  float y = 0.0f;
};
struct Size {
  float w = 0.0f;
  float h = 0.0f;
};
struct PosSize {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
};

struct Frame {
  std::optional<PosSize> frame;
  bool rotated = false;
  bool trimmed = false;
  std::optional<PosSize> spriteSourceSize;
  std::optional<Size> sourceSize;
  std::optional<Pos> pivot;
};

struct Meta {
  std::string image;
  std::optional<Size> size;
  std::string format;
  std::string version;
  std::string scale;
};

struct AtlasData {
  // By name; the map keeps the names in plain byte order.
  std::map<std::string, Frame, std::less<>> frames;
  std::optional<Meta> meta;
};

// None for a text over 4 MiB, text that is no JSON, or the literal null. Every problem met on
// the way adds a line to `warnings` (when given) and is logged.
std::optional<BundleData> ReadBundleData(std::string_view text, std::vector<std::string>* warnings = nullptr);
std::optional<AtlasData> ReadAtlasData(std::string_view text, std::vector<std::string>* warnings = nullptr);

}  // namespace particles
