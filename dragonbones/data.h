#pragma once

// Skeleton and atlas data as their JSON files describe them (format 5.x). Read only once parsed;
// shared by every armature built from it. Positions and angles stay in the format's y-down space.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {
class Material;
}

namespace dragonbones {

// An object of JSON text with its keys in file order.
using Json = nlohmann::ordered_json;

constexpr float kDefaultFrameRate = 24.0f;

struct Rgba {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;
  bool operator==(const Rgba&) const = default;
};

struct TransformData {
  float x = 0.0f;
  float y = 0.0f;
  float rotation = 0.0f;  // radians, clockwise on screen (y down)
  float scaleX = 1.0f;
  float scaleY = 1.0f;
};

struct BoneData {
  std::string name;
  int parent = -1;  // a bone listed before this one
  float length = 0.0f;
  TransformData transform;
};

struct SlotData {
  std::string name;
  int bone = 0;
  int displayIndex = 0;  // -1: none
  Rgba color;
};

enum class DisplayType : uint8_t { Image, Mesh };

struct DisplayData {
  DisplayType type = DisplayType::Image;
  std::string name;
  std::string path;  // the atlas sub-texture; the name when absent
  TransformData transform;
  // Mesh: positions (x, y per vertex, slot space or, when weighted, armature space), page
  // coordinates (0..1 of the sub-texture, y down), triangles, and per vertex its bone count
  // followed by (bone, weight) pairs. bindPoses holds, per armature bone, the 2x3 matrix the
  // vertices were bound with.
  std::vector<float> vertices;
  std::vector<float> uvs;
  std::vector<uint16_t> triangles;
  std::vector<float> weights;
  std::vector<std::pair<int, std::array<float, 6>>> bindPoses;
  bool weighted = false;
  int VertexCount() const { return static_cast<int>(vertices.size() / 2); }
};

struct SkinData {
  std::string name;
  // Slot name -> its displays, in file order.
  std::vector<std::pair<std::string, std::vector<DisplayData>>> slots;
  const std::vector<DisplayData>* Displays(const std::string& slot) const;
};

enum class TweenType : uint8_t { None, Linear, Curve };

struct Tween {
  TweenType type = TweenType::None;
  float curve[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // cubic Bezier control points
  // Progress in [0, 1] of a frame's time share t in [0, 1].
  float Apply(float t) const;
};

// A key frame: its start (seconds), its values and how it moves to the next frame.
struct Frame {
  float time = 0.0f;
  Tween tween;
  float v[4] = {};
};

struct BoneTimeline {
  int bone = 0;
  std::vector<Frame> translate;  // x, y
  std::vector<Frame> rotate;     // radians
  std::vector<Frame> scale;      // x, y
};

struct SlotTimeline {
  int slot = 0;
  std::vector<Frame> display;  // v[0]: display index
  std::vector<Frame> color;    // r, g, b, a multipliers
};

struct AnimationData {
  std::string name;
  float frameRate = kDefaultFrameRate;
  float duration = 0.0f;  // seconds
  int playTimes = 1;      // 0: endless
  std::vector<BoneTimeline> bones;
  std::vector<SlotTimeline> slots;
};

struct ArmatureData {
  std::string name;
  float frameRate = kDefaultFrameRate;
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  std::vector<std::shared_ptr<const SkinData>> skins;
  std::shared_ptr<const SkinData> defaultSkin;  // the skin named "" or "default", else the first
  std::vector<AnimationData> animations;
  std::string defaultAnimation;  // from "defaultActions", may be empty

  int FindBone(const std::string& name) const;
  int FindSlot(const std::string& name) const;
  const AnimationData* FindAnimation(const std::string& name) const;
};

struct SkeletonData {
  std::string name;
  std::string version;
  float frameRate = kDefaultFrameRate;
  std::vector<std::shared_ptr<const ArmatureData>> armatures;
  std::vector<std::string> warnings;

  std::vector<std::string> ArmatureNames() const;
  std::shared_ptr<const ArmatureData> FindArmature(const std::string& name) const;
};

struct SubTexture {
  std::string name;
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  // The untrimmed frame: where the rect sits in it (frameX, frameY <= 0) and its size.
  float frameX = 0.0f, frameY = 0.0f, frameWidth = 0.0f, frameHeight = 0.0f;
  bool hasFrame = false;
  bool rotated = false;  // stored turned a quarter turn clockwise
};

struct AtlasData {
  std::string name;
  std::string imagePath;
  float width = 0.0f;
  float height = 0.0f;
  std::vector<SubTexture> subTextures;
  std::vector<std::string> warnings;
  // Whether removing it from a registry may dispose of it, and the material that draws it.
  bool autoDispose = true;
  std::shared_ptr<platform::Material> material;

  const SubTexture* Find(const std::string& name) const;
};

// Throws FormatError for data that is not a skeleton or atlas; odd values read as defaults and
// leave a warning.
std::shared_ptr<SkeletonData> ParseSkeleton(const Json& json, float scale = 1.0f);
std::shared_ptr<AtlasData> ParseAtlas(const Json& json, float scale = 1.0f);

}  // namespace dragonbones
