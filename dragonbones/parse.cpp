/*
 * Turns skeleton and atlas JSON into the structs the run time plays from, and holds their lookups
 * and the easing math. ParseSkeleton and ParseAtlas each create a shared object and read into it
 * through a Reader tied to its warning list. Names become indices on the way in, so ReadArmature
 * takes bones, slots, skins and animations in that order, each resolved against what is already
 * stored. Many odd values fall back to defaults, while broken references and mismatched mesh lists
 * throw FormatError, and the caller gets no partial data.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dragonbones/data.h"
#include "dragonbones/dragonbones_error.h"

namespace dragonbones {

namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
// 65536 vertices make 65535 the highest index, which is the largest a uint16_t triangle entry can
// hold.
constexpr size_t kMaxVertices = 1u << 16;

// Typed access to JSON members, with a fallback in place of a missing or wrong value. It only
// points at the warning list, so the data object that owns the list has to outlive it.
struct Reader {
  std::vector<std::string>* warnings;

  void Warn(std::string text) const {
    // Past 100 entries further warnings are dropped, so a file with thousands of odd values can't
    // swell the list.
    if (warnings->size() < 100) warnings->push_back(std::move(text));
  }
  // A finite number, else fallback (with a warning when something else stood there).
  float Number(const Json& object, const char* key, float fallback, const std::string& where) const {
    const auto at = object.find(key);
    // A missing or null member is normal and gives no warning; only a value of the wrong kind
    // does.
    if (at == object.end() || at->is_null()) return fallback;
    if (!at->is_number()) {
      Warn(where + ": \"" + key + "\" is not a number");
      return fallback;
    }
    const double value = at->get<double>();
    // The bound of 1e9 also keeps results within the range of int, which the later casts of
    // displayIndex and playTimes rely on.
    if (!std::isfinite(value) || std::fabs(value) > 1e9) {
      Warn(where + ": \"" + key + "\" is not a finite number");
      return fallback;
    }
    return static_cast<float>(value);
  }
  std::string Text(const Json& object, const char* key, std::string fallback = {}) const {
    const auto at = object.find(key);
    // Unlike Number, this gives no warning when the member has another type.
    if (at == object.end() || !at->is_string()) return fallback;
    return at->get<std::string>();
  }
  const Json* List(const Json& object, const char* key, const std::string& where) const {
    const auto at = object.find(key);
    if (at == object.end() || at->is_null()) return nullptr;
    if (!at->is_array()) {
      Warn(where + ": \"" + key + "\" is not a list");
      return nullptr;
    }
    // Points into the JSON tree, so it is valid only while the caller's document lives unchanged.
    return &*at;
  }
  // Numbers of a list; non-numbers and non-finite ones read as 0 with one warning.
  std::vector<float> Floats(const Json& object, const char* key, const std::string& where) const {
    std::vector<float> out;
    const Json* list = List(object, key, where);
    if (!list) return out;
    bool bad = false;
    // The cap limits only the memory reserved up front, at 524288 entries; a longer list is still
    // read in full.
    out.reserve(std::min<size_t>(list->size(), kMaxVertices * 8));
    for (const Json& item : *list) {
      double value = item.is_number() ? item.get<double>() : NAN;
      if (!std::isfinite(value)) {
        bad = true;
        // A bad entry becomes 0 instead of being skipped, because callers read these lists by
        // position and a gap would shift everything after it.
        value = 0.0;
      }
      out.push_back(static_cast<float>(value));
    }
    if (bad) Warn(where + ": \"" + key + "\" holds values that are not finite numbers");
    return out;
  }
  TransformData Transform(const Json& object, float scale, const std::string& where) const {
    TransformData t;
    const auto at = object.find("transform");
    if (at == object.end() || !at->is_object()) return t;
    t.x = Number(*at, "x", 0.0f, where) * scale;
    // Positions are lengths and take the scale; the angle and the scale factors below don't.
    t.y = Number(*at, "y", 0.0f, where) * scale;
    // Skew is not kept: the y axis's angle is the bone's rotation.
    const float skX = Number(*at, "skX", 0.0f, where);
    // skY wins and skX stands in when it is absent: skY 90 gives about 1.571 radians, and so does
    // skX 90 alone.
    t.rotation = Number(*at, "skY", skX, where) * kDegrees;
    t.scaleX = Number(*at, "scX", 1.0f, where);
    t.scaleY = Number(*at, "scY", 1.0f, where);
    return t;
  }
  Rgba Color(const Json& object, const std::string& where) const {
    Rgba c;
    // Anything but an object reads as opaque white. Otherwise each percentage is brought into 0 to
    // 1: 50 becomes 0.5, 150 becomes 1 and a missing one stays 1.
    if (!object.is_object()) return c;
    // Multipliers are percentages; offsets are not kept.
    c.r = std::clamp(Number(object, "rM", 100.0f, where) / 100.0f, 0.0f, 1.0f);
    c.g = std::clamp(Number(object, "gM", 100.0f, where) / 100.0f, 0.0f, 1.0f);
    c.b = std::clamp(Number(object, "bM", 100.0f, where) / 100.0f, 0.0f, 1.0f);
    c.a = std::clamp(Number(object, "aM", 100.0f, where) / 100.0f, 0.0f, 1.0f);
    return c;
  }
  Tween ReadTween(const Json& frame, const std::string& where) const {
    Tween tween;
    const auto curve = frame.find("curve");
    // A curve takes precedence over tweenEasing. A frame with neither keeps the type None and
    // holds its values until the next frame.
    if (curve != frame.end() && curve->is_array() && curve->size() >= 4) {
      const std::vector<float> points = Floats(frame, "curve", where);
      tween.type = TweenType::Curve;
      // The last four numbers: longer lists sample a path we approximate by its ends' handles.
      for (int i = 0; i < 4; ++i) tween.curve[i] = std::clamp(points[points.size() - 4 + i], -10.0f, 10.0f);
      // Entries 0 and 2 are the handles' x values. Within 0 to 1 they keep x(s) from running
      // backwards, which the bisection in Tween::Apply depends on. The y values keep the wider
      // range, so a curve may overshoot its end values.
      tween.curve[0] = std::clamp(tween.curve[0], 0.0f, 1.0f);
      tween.curve[2] = std::clamp(tween.curve[2], 0.0f, 1.0f);
      return tween;
    }
    const auto easing = frame.find("tweenEasing");
    // Only the presence of a number counts; its value isn't used, so every numeric easing plays as
    // linear.
    if (easing != frame.end() && easing->is_number()) tween.type = TweenType::Linear;
    return tween;
  }
};

// Reads a frame list: each frame's duration (in frames) sets the next frame's start.
template <class Fill>
std::vector<Frame> Frames(const Reader& r, const Json& timeline, const char* key, float frameRate, float duration,
                          const std::string& where, Fill fill) {
  std::vector<Frame> frames;
  const Json* list = r.List(timeline, key, where);
  if (!list) return frames;
  // Running start time in seconds. At 24 frames per second, durations of 6, 12 and 6 frames start
  // their frames at 0, 0.25 and 0.75.
  float at = 0.0f;
  for (const Json& item : *list) {
    if (!item.is_object()) {
      r.Warn(where + ": a frame of \"" + key + "\" is not an object");
      // A skipped entry adds no time, so the frames after it start earlier by the length it would
      // have had.
      continue;
    }
    Frame frame;
    // A start past the animation's end is pulled back to it: 30 frames in at 24 per second is 1.25
    // s, stored as 1.0 in a one-second animation. Start times therefore never decrease, though
    // several frames can share one.
    frame.time = std::min(at, duration);
    frame.tween = r.ReadTween(item, where);
    fill(item, frame);
    frames.push_back(frame);
    float length = r.Number(item, "duration", 1.0f, where);
    if (length < 0.0f) {
      r.Warn(where + ": a frame's duration is negative");
      // A negative length would make start times run backwards, so it counts as one frame, the
      // same as a missing duration.
      length = 1.0f;
    }
    at += length / frameRate;
  }
  return frames;
}

// Reads one slot's displays in file order, where the position in the list is the display index.
// Bone numbers in weights and bind poses are checked against armature.bones, so the bones must be
// complete before this runs.
std::vector<DisplayData> ReadDisplays(const Reader& r, const Json& slot, const ArmatureData& armature, float scale,
                                      const std::string& where) {
  std::vector<DisplayData> displays;
  const Json* list = r.List(slot, "display", where);
  if (!list) return displays;
  for (const Json& item : *list) {
    if (!item.is_object()) {
      r.Warn(where + ": a display is not an object");
      // A dropped entry moves the displays after it down by one index.
      continue;
    }
    DisplayData d;
    d.name = r.Text(item, "name");
    d.path = r.Text(item, "path", d.name);
    const std::string type = r.Text(item, "type", "image");
    const std::string at = where + " display \"" + d.name + "\"";
    d.transform = r.Transform(item, scale, at);
    if (type == "mesh") {
      d.type = DisplayType::Mesh;
      d.vertices = r.Floats(item, "vertices", at);
      d.uvs = r.Floats(item, "uvs", at);
      for (float& v : d.vertices) v *= scale;
      // Vertices and uvs are both x, y pairs that share a vertex number, so the lists must have
      // equal, even lengths.
      if (d.vertices.size() % 2 != 0 || d.vertices.size() / 2 > kMaxVertices || d.uvs.size() != d.vertices.size()) {
        throw FormatError(at + ": vertices and uvs do not pair up");
      }
      const int count = d.VertexCount();
      for (const float index : r.Floats(item, "triangles", at)) {
        // The numbers were read as floats, so a fraction such as 2.5 has to be refused before the
        // cast would cut it to 2.
        if (index < 0.0f || index >= static_cast<float>(count) || index != std::floor(index)) {
          throw FormatError(at + ": a triangle names a vertex the mesh lacks");
        }
        d.triangles.push_back(static_cast<uint16_t>(index));
      }
      if (d.triangles.size() % 3 != 0) throw FormatError(at + ": triangles are not in threes");
      const std::vector<float> weights = r.Floats(item, "weights", at);
      if (!weights.empty()) {
        // Per vertex: bone count, then (bone, weight) pairs.
        size_t i = 0;
        // i stands at a vertex's bone count and moves past its pairs. For two vertices with
        // weights 2, 0, 0.5, 3, 0.5, 1, 1, 1, the first takes five numbers (bones 0 and 3, half
        // each) and the second takes three (bone 1 in full), which leaves i at 8, the list's
        // length.
        for (int v = 0; v < count; ++v) {
          if (i >= weights.size()) throw FormatError(at + ": weights end before the vertices do");
          const float n = weights[i];
          // The range tests come first, so the cast never sees a negative count. The length test
          // keeps the pairs inside the list: at i 5 a count of 2 needs ten numbers in all, so a
          // list of eight is refused.
          if (n < 0.0f || n > 16.0f || n != std::floor(n) || i + 1 + 2 * static_cast<size_t>(n) > weights.size()) {
            throw FormatError(at + ": a vertex's weights are malformed");
          }
          for (int k = 0; k < static_cast<int>(n); ++k) {
            const float bone = weights[i + 1 + 2 * k];
            if (bone < 0.0f || bone >= static_cast<float>(armature.bones.size()) || bone != std::floor(bone)) {
              throw FormatError(at + ": a weight names a bone the armature lacks");
            }
          }
          i += 1 + 2 * static_cast<size_t>(n);
        }
        // Leftover numbers mean the counts and the vertices disagree, so the lists can't be
        // matched up.
        if (i != weights.size()) throw FormatError(at + ": weights run past the vertices");
        d.weights = weights;
        // Set only when weights are present; bonePose is read only in that case.
        d.weighted = true;
        const std::vector<float> poses = r.Floats(item, "bonePose", at);
        if (poses.size() % 7 != 0) throw FormatError(at + ": \"bonePose\" is not in sevens");
        for (size_t p = 0; p < poses.size(); p += 7) {
          const float bone = poses[p];
          if (bone < 0.0f || bone >= static_cast<float>(armature.bones.size()) || bone != std::floor(bone)) {
            throw FormatError(at + ": \"bonePose\" names a bone the armature lacks");
          }
          // Each group of seven is a bone index and the six matrix numbers. Only the last two are
          // offsets, so only they take the scale, in step with the vertices.
          d.bindPoses.push_back({static_cast<int>(bone),
                                 {poses[p + 1], poses[p + 2], poses[p + 3], poses[p + 4], poses[p + 5] * scale,
                                  poses[p + 6] * scale}});
        }
      }
    } else if (type != "image") {
      // The type stays Image and the display is still stored, so the indices of later displays
      // don't move.
      r.Warn(at + ": display type \"" + type + "\" is not supported; shown as an image");
    }
    displays.push_back(std::move(d));
  }
  return displays;
}

// Builds one armature in dependency order: slots look up bones, skins look up slots, the display
// index check needs the default skin, and timelines look up both bones and slots. Moving a section
// ahead of one it looks up would make its names fail as missing.
std::shared_ptr<ArmatureData> ReadArmature(const Reader& r, const Json& json, float skeletonRate, float scale) {
  auto armature = std::make_shared<ArmatureData>();
  armature->name = r.Text(json, "name");
  const std::string where = "armature \"" + armature->name + "\"";
  armature->frameRate = r.Number(json, "frameRate", skeletonRate, where);
  // Frame counts are divided by this rate later, so it must be above 0 from here on. The fallback
  // skeletonRate has already been checked by ParseSkeleton.
  if (!(armature->frameRate > 0.0f)) {
    r.Warn(where + ": a frame rate of 0 or less reads as " + std::to_string(static_cast<int>(skeletonRate)));
    armature->frameRate = skeletonRate;
  }
  if (const Json* bones = r.List(json, "bone", where)) {
    for (const Json& item : *bones) {
      if (!item.is_object()) throw FormatError(where + ": a bone is not an object");
      BoneData bone;
      bone.name = r.Text(item, "name");
      const std::string at = where + " bone \"" + bone.name + "\"";
      if (armature->FindBone(bone.name) >= 0) throw FormatError(at + ": the name is used twice");
      const auto parent = item.find("parent");
      if (parent != item.end() && parent->is_string()) {
        // The bone itself isn't stored yet, so it can't be found as its own parent. As each parent
        // has a lower index than its child, cycles can't arise and one forward pass meets parents
        // first.
        bone.parent = armature->FindBone(parent->get<std::string>());
        if (bone.parent < 0) throw FormatError(at + ": its parent is not a bone listed before it");
      }
      bone.length = r.Number(item, "length", 0.0f, at) * scale;
      bone.transform = r.Transform(item, scale, at);
      armature->bones.push_back(std::move(bone));
    }
  }
  if (armature->bones.empty()) throw FormatError(where + ": no bones");
  if (const Json* slots = r.List(json, "slot", where)) {
    for (const Json& item : *slots) {
      if (!item.is_object()) throw FormatError(where + ": a slot is not an object");
      SlotData slot;
      slot.name = r.Text(item, "name");
      const std::string at = where + " slot \"" + slot.name + "\"";
      if (armature->FindSlot(slot.name) >= 0) throw FormatError(at + ": the name is used twice");
      slot.bone = armature->FindBone(r.Text(item, "parent"));
      // An absent parent reads as an empty name, so it ends here too unless a bone has an empty
      // name.
      if (slot.bone < 0) throw FormatError(at + ": its bone is missing");
      slot.displayIndex = static_cast<int>(r.Number(item, "displayIndex", 0.0f, at));
      if (slot.displayIndex < -1) slot.displayIndex = -1;
      if (const auto color = item.find("color"); color != item.end()) slot.color = r.Color(*color, at);
      armature->slots.push_back(std::move(slot));
    }
  }
  if (const Json* skins = r.List(json, "skin", where)) {
    for (const Json& item : *skins) {
      if (!item.is_object()) throw FormatError(where + ": a skin is not an object");
      auto skin = std::make_shared<SkinData>();
      skin->name = r.Text(item, "name");
      const std::string at = where + " skin \"" + skin->name + "\"";
      if (const Json* slots = r.List(item, "slot", at)) {
        for (const Json& slot : *slots) {
          if (!slot.is_object()) throw FormatError(at + ": a slot is not an object");
          const std::string name = r.Text(slot, "name");
          const int index = armature->FindSlot(name);
          if (index < 0) throw FormatError(at + ": slot \"" + name + "\" is missing");
          // Displays returns the first entry of a name, so a second one could never be reached.
          if (skin->Displays(name)) throw FormatError(at + ": slot \"" + name + "\" is listed twice");
          skin->slots.emplace_back(name, ReadDisplays(r, slot, *armature, scale, at + " slot \"" + name + "\""));
        }
      }
      armature->skins.push_back(std::move(skin));
    }
  }
  // The first skin that qualifies wins, whether it is unnamed or called "default".
  for (const auto& skin : armature->skins) {
    if (skin->name.empty() || skin->name == "default") {
      armature->defaultSkin = skin;
      break;
    }
  }
  if (!armature->defaultSkin && !armature->skins.empty()) armature->defaultSkin = armature->skins.front();
  // Has to wait for the skins, as the number of displays comes from the default one. With two
  // displays, index 2 gives a warning and becomes -1. A slot without displays ends at -1 as well,
  // even when its index was just the default 0.
  for (SlotData& slot : armature->slots) {
    const auto* displays = armature->defaultSkin ? armature->defaultSkin->Displays(slot.name) : nullptr;
    const int count = displays ? static_cast<int>(displays->size()) : 0;
    if (slot.displayIndex >= count) {
      r.Warn(where + " slot \"" + slot.name + "\": its display index is past its displays");
      slot.displayIndex = -1;
    }
  }
  if (const Json* animations = r.List(json, "animation", where)) {
    for (const Json& item : *animations) {
      if (!item.is_object()) throw FormatError(where + ": an animation is not an object");
      AnimationData animation;
      animation.name = r.Text(item, "name");
      const std::string at = where + " animation \"" + animation.name + "\"";
      animation.frameRate = armature->frameRate;
      float frames = r.Number(item, "duration", 1.0f, at);
      if (frames < 0.0f) {
        r.Warn(at + ": a negative duration reads as 1 frame");
        frames = 1.0f;
      }
      // 12 frames at 24 per second last 0.5 s. A duration of 0 is accepted and gives a length of 0
      // seconds.
      animation.duration = frames / animation.frameRate;
      // Negative counts become 0, which means endless play.
      animation.playTimes = std::max(0, static_cast<int>(r.Number(item, "playTimes", 1.0f, at)));
      const float rate = animation.frameRate;
      const float duration = animation.duration;
      if (const Json* bones = r.List(item, "bone", at)) {
        for (const Json& timeline : *bones) {
          // An entry that isn't an object is passed over without a warning, while one that names
          // an unknown bone stops the whole parse.
          if (!timeline.is_object()) continue;
          BoneTimeline t;
          t.bone = armature->FindBone(r.Text(timeline, "name"));
          if (t.bone < 0) throw FormatError(at + ": a timeline names a bone the armature lacks");
          // The three fill functions differ in units and defaults: translation takes the scale and
          // defaults to 0, rotation turns degrees into radians, and scale defaults to 1, so an
          // absent value means no change.
          t.translate = Frames(r, timeline, "translateFrame", rate, duration, at, [&](const Json& f, Frame& frame) {
            frame.v[0] = r.Number(f, "x", 0.0f, at) * scale;
            frame.v[1] = r.Number(f, "y", 0.0f, at) * scale;
          });
          t.rotate = Frames(r, timeline, "rotateFrame", rate, duration, at, [&](const Json& f, Frame& frame) {
            frame.v[0] = r.Number(f, "rotate", 0.0f, at) * kDegrees;
          });
          t.scale = Frames(r, timeline, "scaleFrame", rate, duration, at, [&](const Json& f, Frame& frame) {
            frame.v[0] = r.Number(f, "x", 1.0f, at);
            frame.v[1] = r.Number(f, "y", 1.0f, at);
          });
          animation.bones.push_back(std::move(t));
        }
      }
      if (const Json* slots = r.List(item, "slot", at)) {
        for (const Json& timeline : *slots) {
          if (!timeline.is_object()) continue;
          SlotTimeline t;
          t.slot = armature->FindSlot(r.Text(timeline, "name"));
          if (t.slot < 0) throw FormatError(at + ": a timeline names a slot the armature lacks");
          t.display = Frames(r, timeline, "displayFrame", rate, duration, at, [&](const Json& f, Frame& frame) {
            // Rounds down and stops at -1: 1.7 becomes 1 and -3 becomes -1. The upper end isn't
            // compared with the slot's displays here.
            frame.v[0] = std::max(-1.0f, std::floor(r.Number(f, "value", 0.0f, at)));
          });
          t.color = Frames(r, timeline, "colorFrame", rate, duration, at, [&](const Json& f, Frame& frame) {
            const auto value = f.find("value");
            // A colour frame without a value stands for opaque white, which leaves the colour it
            // multiplies as it was.
            const Rgba c = value != f.end() ? r.Color(*value, at) : Rgba{};
            frame.v[0] = c.r, frame.v[1] = c.g, frame.v[2] = c.b, frame.v[3] = c.a;
          });
          animation.slots.push_back(std::move(t));
        }
      }
      armature->animations.push_back(std::move(animation));
    }
  }
  if (const Json* actions = r.List(json, "defaultActions", where)) {
    for (const Json& action : *actions) {
      if (action.is_object()) {
        // The first non-empty name ends the search. It isn't compared with the animation list, so
        // it may name one the armature doesn't have.
        armature->defaultAnimation = r.Text(action, "gotoAndPlay");
        if (!armature->defaultAnimation.empty()) break;
      }
    }
  }
  return armature;
}

}  // namespace

// The pointer leads into this skin and lasts as long as the skin does; null means the skin has no
// entry for the slot, unlike an entry with an empty list.
const std::vector<DisplayData>* SkinData::Displays(const std::string& slot) const {
  for (const auto& [slotName, displays] : slots) {
    if (slotName == slot) return &displays;
  }
  return nullptr;
}

float Tween::Apply(float t) const {
  switch (type) {
    case TweenType::None:
      // No progress until the next frame begins, so the values step instead of blending.
      return 0.0f;
    case TweenType::Linear:
      return t;
    case TweenType::Curve: {
      // Solve x(s) = t on the Bezier from (0,0) to (1,1), then take y(s).
      const auto bezier = [](float s, float p1, float p2) {
        const float u = 1.0f - s;
        return 3.0f * u * u * s * p1 + 3.0f * u * s * s * p2 + s * s * s;
      };
      // Bisection: x(s) grows with s, so each pass keeps the half that holds t, and 20 passes
      // narrow s to about a millionth. For t 0.25 on the default curve, s 0.5 gives x 0.5, so hi
      // drops to 0.5, and the next try at 0.25 gives about 0.156, so lo rises to 0.25.
      float lo = 0.0f, hi = 1.0f, s = t;
      for (int i = 0; i < 20; ++i) {
        s = 0.5f * (lo + hi);
        if (bezier(s, curve[0], curve[2]) < t) lo = s; else hi = s;
      }
      return bezier(s, curve[1], curve[3]);
    }
  }
  return t;
}

// A linear search by exact name, with -1 for none. ReadArmature also calls it on the half-built
// list, where it finds just the bones read so far.
int ArmatureData::FindBone(const std::string& wanted) const {
  for (size_t i = 0; i < bones.size(); ++i) {
    if (bones[i].name == wanted) return static_cast<int>(i);
  }
  return -1;
}

int ArmatureData::FindSlot(const std::string& wanted) const {
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].name == wanted) return static_cast<int>(i);
  }
  return -1;
}

const AnimationData* ArmatureData::FindAnimation(const std::string& wanted) const {
  // Animation names aren't checked for duplicates while parsing, so the first of two equal names
  // is the one found.
  for (const AnimationData& animation : animations) {
    if (animation.name == wanted) return &animation;
  }
  return nullptr;
}

std::vector<std::string> SkeletonData::ArmatureNames() const {
  std::vector<std::string> names;
  for (const auto& armature : armatures) names.push_back(armature->name);
  return names;
}

std::shared_ptr<const ArmatureData> SkeletonData::FindArmature(const std::string& wanted) const {
  for (const auto& armature : armatures) {
    if (armature->name == wanted) return armature;
  }
  return nullptr;
}

const SubTexture* AtlasData::Find(const std::string& wanted) const {
  for (const SubTexture& sub : subTextures) {
    if (sub.name == wanted) return &sub;
  }
  return nullptr;
}

std::shared_ptr<SkeletonData> ParseSkeleton(const Json& json, float scale) {
  if (!json.is_object()) throw FormatError("skeleton data is not an object");
  auto skeleton = std::make_shared<SkeletonData>();
  // The reader writes straight into the skeleton's own list, so the warnings travel with the
  // returned data.
  const Reader r{&skeleton->warnings};
  skeleton->name = r.Text(json, "name");
  skeleton->version = r.Text(json, "version");
  // Only the first character is compared: "4.5" gives a warning and is still read, and an absent
  // version passes without one.
  if (!skeleton->version.empty() && skeleton->version[0] != '5') {
    r.Warn("version \"" + skeleton->version + "\" is not 5.x; read as 5.x");
  }
  skeleton->frameRate = r.Number(json, "frameRate", kDefaultFrameRate, "skeleton");
  // Armatures without a rate of their own inherit this one, so it has to be positive before the
  // loop below.
  if (!(skeleton->frameRate > 0.0f)) {
    r.Warn("skeleton: a frame rate of 0 or less reads as 24");
    skeleton->frameRate = kDefaultFrameRate;
  }
  const Json* armatures = r.List(json, "armature", "skeleton");
  if (!armatures) throw FormatError("skeleton data has no \"armature\" list");
  for (const Json& item : *armatures) {
    if (!item.is_object()) throw FormatError("an armature is not an object");
    auto armature = ReadArmature(r, item, skeleton->frameRate, scale);
    // FindArmature returns the first match, so a second armature of the same name would be out of
    // reach.
    if (skeleton->FindArmature(armature->name)) throw FormatError("armature \"" + armature->name + "\" is listed twice");
    skeleton->armatures.push_back(std::move(armature));
  }
  return skeleton;
}

std::shared_ptr<AtlasData> ParseAtlas(const Json& json, float scale) {
  if (!json.is_object()) throw FormatError("atlas data is not an object");
  auto atlas = std::make_shared<AtlasData>();
  const Reader r{&atlas->warnings};
  atlas->name = r.Text(json, "name");
  atlas->imagePath = r.Text(json, "imagePath");
  atlas->width = std::max(0.0f, r.Number(json, "width", 0.0f, "atlas"));
  atlas->height = std::max(0.0f, r.Number(json, "height", 0.0f, "atlas"));
  const Json* list = r.List(json, "SubTexture", "atlas");
  // An atlas without a list is returned with no sub-textures, whereas ParseSkeleton throws when
  // its armature list is missing.
  if (!list) return atlas;
  for (const Json& item : *list) {
    if (!item.is_object()) {
      r.Warn("atlas: a sub-texture is not an object");
      continue;
    }
    SubTexture sub;
    sub.name = r.Text(item, "name");
    const std::string at = "sub-texture \"" + sub.name + "\"";
    sub.x = std::max(0.0f, r.Number(item, "x", 0.0f, at));
    sub.y = std::max(0.0f, r.Number(item, "y", 0.0f, at));
    sub.width = std::max(0.0f, r.Number(item, "width", 0.0f, at));
    sub.height = std::max(0.0f, r.Number(item, "height", 0.0f, at));
    const auto rotated = item.find("rotated");
    // Only a JSON true counts; the text "true" or the number 1 reads as not rotated.
    sub.rotated = rotated != item.end() && rotated->is_boolean() && rotated->get<bool>();
    // Records whether the file gave a frame, because the sizes below are filled in either way.
    sub.hasFrame = item.contains("frameWidth");
    sub.frameX = r.Number(item, "frameX", 0.0f, at);
    sub.frameY = r.Number(item, "frameY", 0.0f, at);
    // Without a frame, the size defaults to the upright rect. A rotated one is stored with its
    // sides swapped, so 30 by 80 on the page gives a frame of 80 by 30.
    sub.frameWidth = std::max(0.0f, r.Number(item, "frameWidth", sub.rotated ? sub.height : sub.width, at));
    sub.frameHeight = std::max(0.0f, r.Number(item, "frameHeight", sub.rotated ? sub.width : sub.height, at));
    (void)scale;
    atlas->subTextures.push_back(std::move(sub));
  }
  return atlas;
}

}  // namespace dragonbones
