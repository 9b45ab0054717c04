/*
 * Turns the JSON text of a bundle or an atlas into the plain records of the header. Each of the
 * two entry points parses its text and walks down the document through small readers, one per
 * record type, which copy members by key into fields. One JsonReader goes by reference through the
 * whole walk and carries the key path used in warnings, so every Enter needs its Leave. Warnings
 * gather in a local list, and Publish passes them on once at the end, whether or not the parse
 * gave a document.
 */
#include "particles/bundle_data.h"

#include "particles/json_reader.h"
#include "platform/log.h"

namespace particles {

using detail::JsonReader;
using nlohmann::json;

namespace {

// Runs `read` on the member record `key` when it is an object, with the key path entered.
template <class F>
void Nested(JsonReader& r, const json& object, const char* key, F read) {
  // The path is entered only once the member is known to be there, which keeps Enter and Leave
  // paired; otherwise `read` does not run and the target keeps its defaults.
  if (const json* member = r.Object(object, key)) {
    r.Enter(key);
    read(*member);
    r.Leave();
  }
}

// Fills `out` from the array member `key`, one record per element, and leaves `out` untouched when
// there is no such array. An element that is not an object still takes up its place as a default
// record, so positions match the JSON: [{...}, 5, {...}] gives three records, the second one
// default, and one warning for [1].
template <class T, class F>
void List(JsonReader& r, const json& object, const char* key, std::vector<T>& out, F read) {
  const json* array = r.Array(object, key);
  if (!array) return;
  r.Enter(key);
  // Sized once before the loop, so the references handed to `read` stay valid while the elements
  // are filled.
  out.resize(array->size());
  for (size_t i = 0; i < array->size(); ++i) {
    const json& element = (*array)[i];
    if (element.is_object()) {
      r.EnterIndex(i);
      read(element, out[i]);
      r.Leave();
    } else {
      // The index goes into the warning by hand, because EnterIndex has not run for this element
      // and the path still ends at the array's key.
      r.Warn("[" + std::to_string(i) + "]", "expected an object");
    }
  }
  r.Leave();
}

void ReadSpawn(JsonReader& r, const json& o, Spawn& s) {
  r.Int(o, "type", s.type);
  r.Int(o, "id", s.id);
  r.Float(o, "scale", s.scale);
  r.String(o, "containerId", s.containerId);
  r.Bool(o, "adoptRotation", s.adoptRotation);
}

// Serves the child lists of emitters and of particles as well as the four event lists under
// "spawn", so a change to ReadSpawn reaches them all.
void ReadSpawnList(JsonReader& r, const json& o, const char* key, std::vector<Spawn>& out) {
  List(r, o, key, out, [&](const json& e, Spawn& s) { ReadSpawn(r, e, s); });
}

// Used both for an emitter's particles and for the steps of a sequence.
void ReadComponentParams(JsonReader& r, const json& o, ComponentParams& p) {
  r.Float(o, "animationSpeedMin", p.animationSpeedMin);
  r.Float(o, "animationSpeedMax", p.animationSpeedMax);
  r.Float(o, "anchorX", p.anchorX);
  r.Float(o, "anchorY", p.anchorY);
  r.Bool(o, "loop", p.loop);
}

// Copies the values as they stand: a minimum above its maximum is not reordered or reported here,
// so code that draws from the pairs has to cope with either order.
void ReadSettings(JsonReader& r, const json& o, Settings& s) {
  r.Int(o, "componentType", s.componentType);
  // JSON keys are case-sensitive, and this one ends in "ID", while the matching key in ReadStep is
  // "componentId".
  r.String(o, "componentID", s.componentID);
  Nested(r, o, "componentParams", [&](const json& m) { ReadComponentParams(r, m, s.componentParams); });
  r.Float(o, "durationMin", s.durationMin);
  r.Float(o, "durationMax", s.durationMax);
  r.Float(o, "distanceMin", s.distanceMin);
  r.Float(o, "distanceMax", s.distanceMax);
  r.String(o, "distanceEase", s.distanceEase);
  r.Float(o, "moveSpeedMin", s.moveSpeedMin);
  r.Float(o, "moveSpeedMax", s.moveSpeedMax);
  r.Float(o, "bounceFacMin", s.bounceFacMin);
  r.Float(o, "bounceFacMax", s.bounceFacMax);
  r.Float(o, "frictionMin", s.frictionMin);
  r.Float(o, "frictionMax", s.frictionMax);
  r.Bool(o, "useMotion", s.useMotion);
  r.Bool(o, "useRotation", s.useRotation);
  r.Bool(o, "useAlpha", s.useAlpha);
  r.Bool(o, "useScale", s.useScale);
  r.Bool(o, "useTint", s.useTint);
  r.Bool(o, "useChilds", s.useChilds);
  r.Bool(o, "useSpawns", s.useSpawns);
  r.Bool(o, "stopOnBounce", s.stopOnBounce);
  r.Bool(o, "align", s.align);
  r.Int(o, "blendMode", s.blendMode);
  r.Bool(o, "addOnTop", s.addOnTop);
  r.Float(o, "rotationSpeedMin", s.rotationSpeedMin);
  r.Float(o, "rotationSpeedMax", s.rotationSpeedMax);
  r.Bool(o, "randomRotationDirection", s.randomRotationDirection);
  r.Bool(o, "randomStartRotation", s.randomStartRotation);
  r.Bool(o, "fadeIn", s.fadeIn);
  r.Float(o, "fadeInDurationFac", s.fadeInDurationFac);
  r.String(o, "fadeInEase", s.fadeInEase);
  r.Float(o, "alphaStartMin", s.alphaStartMin);
  r.Float(o, "alphaStartMax", s.alphaStartMax);
  r.Float(o, "alphaEndMin", s.alphaEndMin);
  r.Float(o, "alphaEndMax", s.alphaEndMax);
  r.String(o, "alphaEase", s.alphaEase);
  // The two tints are read as unsigned numbers, unlike the signed tint of a sequence step.
  r.UInt(o, "tintStart", s.tintStart);
  r.UInt(o, "tintEnd", s.tintEnd);
  r.String(o, "tintEase", s.tintEase);
  r.Bool(o, "scaleIn", s.scaleIn);
  r.Float(o, "scaleInDurationFac", s.scaleInDurationFac);
  r.String(o, "scaleInEase", s.scaleInEase);
  r.Bool(o, "uniformScale", s.uniformScale);
  r.Float(o, "scaleXStartMin", s.scaleXStartMin);
  r.Float(o, "scaleXStartMax", s.scaleXStartMax);
  r.Float(o, "scaleXEndMin", s.scaleXEndMin);
  r.Float(o, "scaleXEndMax", s.scaleXEndMax);
  r.String(o, "scaleXEase", s.scaleXEase);
  r.Float(o, "scaleYStartMin", s.scaleYStartMin);
  r.Float(o, "scaleYStartMax", s.scaleYStartMax);
  r.Float(o, "scaleYEndMin", s.scaleYEndMin);
  r.Float(o, "scaleYEndMax", s.scaleYEndMax);
  r.String(o, "scaleYEase", s.scaleYEase);
  r.Float(o, "scaleStartMin", s.scaleStartMin);
  r.Float(o, "scaleStartMax", s.scaleStartMax);
  r.Float(o, "scaleEndMin", s.scaleEndMin);
  r.Float(o, "scaleEndMax", s.scaleEndMax);
  r.String(o, "scaleEase", s.scaleEase);
  // These belong to the particle; an emitter has a "childs" list of its own one level up, read in
  // ReadEmitter.
  ReadSpawnList(r, o, "childs", s.childs);
  // The four lists sit one object deeper, so they are read from `m` and not from `o`.
  Nested(r, o, "spawn", [&](const json& m) {
    ReadSpawnList(r, m, "onStart", s.spawn.onStart);
    ReadSpawnList(r, m, "onHalfway", s.spawn.onHalfway);
    ReadSpawnList(r, m, "onBounce", s.spawn.onBounce);
    ReadSpawnList(r, m, "onComplete", s.spawn.onComplete);
  });
}

// Takes the common base by reference, so emitters and sequences fill their shared fields through
// the same code before reading their own.
void ReadBase(JsonReader& r, const json& o, BaseEffect& e) {
  r.Int(o, "id", e.id);
  r.String(o, "name", e.name);
  r.Int(o, "type", e.type);
  r.String(o, "containerId", e.containerId);
}

void ReadEmitter(JsonReader& r, const json& o, Emitter& e) {
  ReadBase(r, o, e);
  Nested(r, o, "core", [&](const json& core) {
    // Kept as text without a check. ParticleEmitter::Reset later compares it with the known
    // shapes, and any other value gives an emitter without a shape.
    r.String(core, "type", e.core.type);
    Nested(r, core, "params", [&](const json& p) {
      r.Float(p, "radius", e.core.params.radius);
      r.Bool(p, "radial", e.core.params.radial);
      r.Float(p, "angle", e.core.params.angle);
      r.Bool(p, "uniform", e.core.params.uniform);
      r.Float(p, "width", e.core.params.width);
      r.Float(p, "height", e.core.params.height);
    });
  });
  r.Float(o, "spawnFrequencyMin", e.spawnFrequencyMin);
  r.Float(o, "spawnFrequencyMax", e.spawnFrequencyMax);
  r.Int(o, "maxParticles", e.maxParticles);
  r.Int(o, "spawnCountMin", e.spawnCountMin);
  r.Int(o, "spawnCountMax", e.spawnCountMax);
  r.Float(o, "duration", e.duration);
  r.Bool(o, "infinite", e.infinite);
  r.Bool(o, "useGravity", e.useGravity);
  r.Float(o, "gravity", e.gravity);
  r.Bool(o, "useFloor", e.useFloor);
  r.Float(o, "floorY", e.floorY);
  r.Float(o, "rotation", e.rotation);
  r.Float(o, "autoRotation", e.autoRotation);
  Nested(r, o, "particleSettings", [&](const json& m) { ReadSettings(r, m, e.particleSettings); });
  ReadSpawnList(r, o, "childs", e.childs);
}

void ReadStep(JsonReader& r, const json& o, EffectSettings& s) {
  r.String(o, "componentId", s.componentId);
  r.Int(o, "componentType", s.componentType);
  r.Float(o, "delay", s.delay);
  Nested(r, o, "componentParams", [&](const json& m) { ReadComponentParams(r, m, s.componentParams); });
  r.Float(o, "scaleMin", s.scaleMin);
  r.Float(o, "scaleMax", s.scaleMax);
  r.Float(o, "alphaMin", s.alphaMin);
  r.Float(o, "alphaMax", s.alphaMax);
  r.Float(o, "rotationMin", s.rotationMin);
  r.Float(o, "rotationMax", s.rotationMax);
  r.Int(o, "blendMode", s.blendMode);
  r.Int(o, "tint", s.tint);
  r.Float(o, "duration", s.duration);
  r.String(o, "containerId", s.containerId);
  r.String(o, "triggerValue", s.triggerValue);
}

void ReadSequence(JsonReader& r, const json& o, Sequence& s) {
  ReadBase(r, o, s);
  // Added to the delay of each step when the sequence runs, so it shifts them all by the same
  // amount.
  r.Float(o, "delay", s.delay);
  r.Float(o, "scaleMin", s.scaleMin);
  r.Float(o, "scaleMax", s.scaleMax);
  List(r, o, "effects", s.effects, [&](const json& e, EffectSettings& step) { ReadStep(r, e, step); });
}

void ReadPosSize(JsonReader& r, const json& o, PosSize& p) {
  r.Float(o, "x", p.x);
  r.Float(o, "y", p.y);
  r.Float(o, "w", p.w);
  r.Float(o, "h", p.h);
}

void ReadSize(JsonReader& r, const json& o, Size& s) {
  r.Float(o, "w", s.w);
  r.Float(o, "h", s.h);
}

// Creates the value inside the callback of Nested, so `out` is filled only when the member is an
// object. An absent "pivot" stays empty, while "pivot": {} gives a pivot at 0, 0; users of the
// record can tell the two apart.
template <class T, class F>
void Optional(JsonReader& r, const json& o, const char* key, std::optional<T>& out, F read) {
  Nested(r, o, key, [&](const json& m) { read(m, out.emplace()); });
}

// Logs each line with `what` in front, as in "atlas: ...", and appends the same lines without that
// prefix to the caller's list. What the list already held is kept, so one list can collect from
// several reads; with null the lines are only logged.
void Publish(std::string_view what, std::vector<std::string>& lines, std::vector<std::string>* warnings) {
  for (const auto& line : lines) platform::Log::Warning("particles", std::string(what) + ": " + line);
  if (warnings) warnings->insert(warnings->end(), lines.begin(), lines.end());
}

}  // namespace

std::optional<BundleData> ReadBundleData(std::string_view text, std::vector<std::string>* warnings) {
  // Declared before the reader that writes into it, so it outlives the reader.
  std::vector<std::string> lines;
  JsonReader r(lines);
  std::optional<BundleData> bundle;
  if (auto document = r.Parse(text, "bundle")) {
    const json& o = *document;
    // The result comes into being only after a successful parse. From then on a bad member costs a
    // warning and that member, not the whole bundle.
    BundleData& b = bundle.emplace();
    r.String(o, "name", b.name);
    r.String(o, "spritesheetFilter", b.spritesheetFilter);
    r.Int(o, "maxParticles", b.maxParticles);
    r.Bool(o, "useBlendModes", b.useBlendModes);
    List(r, o, "emitters", b.emitters, [&](const json& e, Emitter& emitter) { ReadEmitter(r, e, emitter); });
    List(r, o, "sequences", b.sequences, [&](const json& e, Sequence& sequence) { ReadSequence(r, e, sequence); });
  }
  // Stands outside the `if` so that the reason for a failed parse is reported too.
  Publish("bundle", lines, warnings);
  return bundle;
}

std::optional<AtlasData> ReadAtlasData(std::string_view text, std::vector<std::string>* warnings) {
  std::vector<std::string> lines;
  JsonReader r(lines);
  std::optional<AtlasData> atlas;
  if (auto document = r.Parse(text, "atlas")) {
    const json& o = *document;
    AtlasData& a = atlas.emplace();
    // The frames are an object keyed by frame name, not an array, so List does not fit and the
    // loop goes over the key and value pairs.
    Nested(r, o, "frames", [&](const json& frames) {
      for (const auto& [name, value] : frames.items()) {
        // Unlike in List, a bad entry leaves nothing behind: the test comes before the map is
        // touched, so a lookup of that name finds no frame.
        if (!value.is_object()) {
          r.Warn(name, "expected an object");
          continue;
        }
        r.Enter(name);
        // Inserts a default frame and fills it in place; references into a std::map stay valid
        // when others are added.
        Frame& f = a.frames[name];
        Optional(r, value, "frame", f.frame, [&](const json& m, PosSize& p) { ReadPosSize(r, m, p); });
        r.Bool(value, "rotated", f.rotated);
        r.Bool(value, "trimmed", f.trimmed);
        Optional(r, value, "spriteSourceSize", f.spriteSourceSize, [&](const json& m, PosSize& p) { ReadPosSize(r, m, p); });
        Optional(r, value, "sourceSize", f.sourceSize, [&](const json& m, Size& s) { ReadSize(r, m, s); });
        Optional(r, value, "pivot", f.pivot, [&](const json& m, Pos& p) {
          r.Float(m, "x", p.x);
          r.Float(m, "y", p.y);
        });
        r.Leave();
      }
    });
    // "size" is optional within the optional "meta", so there may be metadata without a size.
    // "scale" is kept as text, not turned into a number.
    Optional(r, o, "meta", a.meta, [&](const json& m, Meta& meta) {
      r.String(m, "image", meta.image);
      Optional(r, m, "size", meta.size, [&](const json& s, Size& size) { ReadSize(r, s, size); });
      r.String(m, "format", meta.format);
      r.String(m, "version", meta.version);
      r.String(m, "scale", meta.scale);
    });
  }
  Publish("atlas", lines, warnings);
  return atlas;
}

}  // namespace particles
