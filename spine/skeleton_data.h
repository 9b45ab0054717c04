#pragma once

// A skeleton as its file describes it, at setup pose. Shared by every skeleton made from it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spine/curve.h"

namespace spine {

class AtlasAsset;
struct AtlasRegion;

// How a bone takes its parent's transform.
enum class Inherit : uint8_t { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };

struct Rgba {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;
};

struct BoneData {
  std::string name;
  int parent = -1;  // index of a bone listed before this one
  float length = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  float rotation = 0.0f;  // degrees
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float shearX = 0.0f;
  float shearY = 0.0f;
  Inherit inherit = Inherit::Normal;
};

struct SlotData {
  std::string name;
  int bone = 0;
  Rgba color;
  std::optional<std::string> attachment;  // at setup pose
};

enum class AttachmentType : uint8_t { Region, Mesh };

struct Attachment {
  AttachmentType type = AttachmentType::Region;
  std::string name;
  std::string path;  // the atlas region
  Rgba color;
  int page = 0;
  // Region: the quad's corners in bone space (x1 y1 ... x4 y4: bottom left, top left, top right,
  // bottom right) and their page coordinates (y up).
  float offsets[8] = {};
  float uvs[8] = {};
  // Mesh: page coordinates per vertex (y up), triangles, and either plain bone-space positions
  // (x, y per vertex) or weights (per vertex: count, then bone, x, y, weight each).
  std::vector<float> meshUVs;
  std::vector<uint16_t> triangles;
  std::vector<float> vertices;
  std::vector<int32_t> bones;  // weighted meshes: per vertex, count then bone indices
  bool weighted = false;
  int vertexCount = 0;
};

struct Skin {
  std::string name;
  // (slot index, attachment name) -> attachment.
  std::map<std::pair<int, std::string>, Attachment> attachments;
  const Attachment* Find(int slot, std::string_view name) const;
};

enum class TimelineType : uint8_t { Rotate, Translate, Scale, Shear, Attachment, Color, DrawOrder };

// Keys of one property. Numbers: per key its time, then `valueCount` values.
struct Timeline {
  TimelineType type = TimelineType::Rotate;
  int target = 0;  // bone or slot index
  int valueCount = 1;
  std::vector<float> times;
  std::vector<float> values;                // times.size() * valueCount
  std::vector<std::vector<Curve>> curves;   // per key, per value: the curve to the next key
  std::vector<std::optional<std::string>> names;  // attachment keys
  std::vector<std::vector<int>> drawOrders;       // draw-order keys: slot indices in order; empty: setup order
};

struct Animation {
  std::string name;
  float duration = 0.0f;
  std::vector<Timeline> timelines;
};

struct SkeletonData {
  std::string version;
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  std::vector<Skin> skins;
  std::vector<Animation> animations;
  // What the file held that this run time does not draw or pose (constraints, other attachment
  // kinds, events), one line each.
  std::vector<std::string> warnings;
  // The atlases the attachments' regions came from (kept alive with the data).
  std::vector<std::shared_ptr<AtlasAsset>> atlases;

  int FindBone(std::string_view name) const;
  int FindSlot(std::string_view name) const;
  const Skin* FindSkin(std::string_view name) const;
  const Animation* FindAnimation(std::string_view name) const;
  const Skin* DefaultSkin() const { return FindSkin("default"); }
};

// Limits on what a skeleton file may hold.
inline constexpr size_t MaxSkeletonTextBytes = 16u << 20;
inline constexpr size_t MaxBones = 1024;
inline constexpr size_t MaxMeshVertices = 65535;

// Reads a skeleton text (the JSON form, version 4) at scale 1, resolving attachments against the
// atlas. Throws FormatError for text it cannot read, a 3.x file or a broken reference.
std::shared_ptr<SkeletonData> ReadSkeletonJson(std::string_view text, std::shared_ptr<AtlasAsset> atlas);
// The same without an atlas: regions stay unresolved (uvs 0), for tools and tests.
std::shared_ptr<SkeletonData> ReadSkeletonJson(std::string_view text);

}  // namespace spine
