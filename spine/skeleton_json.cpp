/*
 * Turns skeleton JSON into SkeletonData, and holds the name lookups of the data types. Read checks
 * the size, parses the text and hands the document to a Reader, which fills the data section by
 * section. Later sections refer to earlier ones by name or index, so the order of reading matters.
 * Broken structure and references throw FormatError, while the listed features that are not
 * supported leave a warning and are passed over. The lookups serve both the Reader, to resolve
 * names and find duplicates, and the finished data.
 */
#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/texture.h"
#include "spine/atlas.h"
#include "spine/skeleton_data.h"
#include "spine/spine_error.h"

namespace spine {
namespace {

using Json = nlohmann::json;

constexpr int MaxNesting = 64;

// Fills one SkeletonData and is used once. It appends to the data as it goes, so a throw leaves
// the data half filled; Read then drops it with the exception.
class Reader {
 public:
  Reader(const AtlasAsset* atlas, SkeletonData& data) : _atlas(atlas), _data(data) {}

  // The order is fixed by the references: slots look up bones, skins look up slots and check
  // weights against the bone count, and animations look up both.
  void Read(const Json& root) {
    if (!root.is_object()) throw FormatError("skeleton text is not a JSON object");
    ReadHeader(root);
    ReadBones(root);
    ReadSlots(root);
    ReadSkins(root);
    ReadAnimations(root);
    for (const char* key : {"ik", "transform", "path", "physics", "events"}) {
      if (root.contains(key)) Skip(std::string("top-level \"") + key + "\"");
    }
  }

 private:
  // Each distinct text is reported once, so fifty slots with the same unsupported blend mode give
  // one warning.
  void Skip(const std::string& what) {
    if (_skipped.insert(what).second) _data.warnings.push_back("skipped " + what);
  }

  // A missing key and an explicit null both give the fallback, but a value of another type throws.
  // Magnitudes above 3.0e38 are caught while still a double, because the largest float is about
  // 3.4e38; they become 0 with a warning, not the fallback.
  float Number(const Json& object, const char* key, float fallback, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (!it->is_number()) throw FormatError(where + ": \"" + key + "\" is not a number");
    const double value = it->get<double>();
    if (!std::isfinite(value) || std::fabs(value) > 3.0e38) {
      _data.warnings.push_back(where + ": \"" + key + "\" is not finite; read as 0");
      return 0.0f;
    }
    return static_cast<float>(value);
  }

  // Missing and null both come back as nullopt, which callers can tell apart from an empty text.
  static std::optional<std::string> Text(const Json& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw FormatError(where + ": \"" + key + "\" is not a text");
    return it->get<std::string>();
  }

  // Six digits leave alpha at its default of 1. For example "ff8000" gives r = 1, g = 128 / 255,
  // about 0.502, and b = 0.
  static Rgba Color(const std::string& hex, const std::string& where) {
    if (hex.size() != 8 && hex.size() != 6) throw FormatError(where + ": colour \"" + hex + "\" is not RRGGBB[AA]");
    Rgba color;
    float* channels[4] = {&color.r, &color.g, &color.b, &color.a};
    for (size_t i = 0; i < hex.size() / 2; ++i) {
      int value = 0;
      for (size_t j = 0; j < 2; ++j) {
        const char c = hex[i * 2 + j];
        int digit;
        if (c >= '0' && c <= '9') {
          digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
          digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
          digit = c - 'A' + 10;
        } else {
          throw FormatError(where + ": colour \"" + hex + "\" is not hexadecimal");
        }
        value = value * 16 + digit;
      }
      *channels[i] = static_cast<float>(value) / 255.0f;
    }
    return color;
  }

  // A missing or null list reads as empty, so callers can loop without a check. The result is a
  // reference, either to the shared empty list or into the document, so it must not outlive the
  // document.
  static const Json& Array(const Json& object, const char* key, const std::string& where) {
    static const Json empty = Json::array();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return empty;
    if (!it->is_array()) throw FormatError(where + ": \"" + key + "\" is not a list");
    return *it;
  }

  // The same as Array, for objects. A present value of the wrong type throws instead of reading as
  // empty.
  static const Json& Object(const Json& object, const char* key, const std::string& where) {
    static const Json empty = Json::object();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return empty;
    if (!it->is_object()) throw FormatError(where + ": \"" + key + "\" is not an object");
    return *it;
  }

  void ReadHeader(const Json& root) {
    const Json& skeleton = Object(root, "skeleton", "skeleton");
    _data.version = Text(skeleton, "spine", "skeleton").value_or("");
    // Only the first character is compared, so "4.1" passes and "3.8" is refused. A file that
    // gives no version is read on.
    if (!_data.version.empty() && _data.version[0] != '4') {
      throw FormatError("skeleton version " + _data.version + " is not supported: version 4 files are read");
    }
  }

  // Each bone is appended only once complete, so FindBone sees just the bones before it. That
  // refuses a parent listed later or a bone that is its own parent, and gives the parent-first
  // order Skeleton::UpdateWorldTransform depends on.
  void ReadBones(const Json& root) {
    const Json& bones = Array(root, "bones", "bones");
    if (bones.size() > MaxBones) throw FormatError("skeleton has more than 1024 bones");
    for (const Json& entry : bones) {
      if (!entry.is_object()) throw FormatError("bones: an entry is not an object");
      BoneData bone;
      const std::string where = "bone " + std::to_string(_data.bones.size());
      bone.name = Text(entry, "name", where).value_or("");
      if (bone.name.empty()) throw FormatError(where + " has no name");
      if (_data.FindBone(bone.name) >= 0) throw FormatError("bone " + bone.name + " is listed twice");
      if (const auto parent = Text(entry, "parent", where)) {
        bone.parent = _data.FindBone(*parent);
        if (bone.parent < 0) throw FormatError("bone " + bone.name + ": parent " + *parent + " is not listed before it");
      } else if (!_data.bones.empty()) {
        // Only the first entry may lack a parent, so the bones form a single tree rooted at index
        // 0.
        throw FormatError("bone " + bone.name + " has no parent; only the first bone is a root");
      }
      const std::string at = "bone " + bone.name;
      bone.length = Number(entry, "length", 0.0f, at);
      bone.x = Number(entry, "x", 0.0f, at);
      bone.y = Number(entry, "y", 0.0f, at);
      bone.rotation = Number(entry, "rotation", 0.0f, at);
      bone.scaleX = Number(entry, "scaleX", 1.0f, at);
      bone.scaleY = Number(entry, "scaleY", 1.0f, at);
      bone.shearX = Number(entry, "shearX", 0.0f, at);
      bone.shearY = Number(entry, "shearY", 0.0f, at);
      auto inherit = Text(entry, "inherit", at);
      // The mode may stand under either key; "inherit" wins when both are present, and with
      // neither the bone inherits normally.
      if (!inherit) inherit = Text(entry, "transform", at);
      const std::string mode = inherit.value_or("normal");
      if (mode == "normal") {
        bone.inherit = Inherit::Normal;
      } else if (mode == "onlyTranslation") {
        bone.inherit = Inherit::OnlyTranslation;
      } else if (mode == "noRotationOrReflection") {
        bone.inherit = Inherit::NoRotationOrReflection;
      } else if (mode == "noScale") {
        bone.inherit = Inherit::NoScale;
      } else if (mode == "noScaleOrReflection") {
        bone.inherit = Inherit::NoScaleOrReflection;
      } else {
        throw FormatError(at + ": unknown inherit mode " + mode);
      }
      // The name was needed for the messages above, so the bone is moved only at the end.
      _data.bones.push_back(std::move(bone));
    }
  }

  // A slot's place in the list becomes its index, which skins, timelines and the setup draw order
  // all use.
  void ReadSlots(const Json& root) {
    for (const Json& entry : Array(root, "slots", "slots")) {
      if (!entry.is_object()) throw FormatError("slots: an entry is not an object");
      SlotData slot;
      const std::string where = "slot " + std::to_string(_data.slots.size());
      slot.name = Text(entry, "name", where).value_or("");
      if (slot.name.empty()) throw FormatError(where + " has no name");
      if (_data.FindSlot(slot.name) >= 0) throw FormatError("slot " + slot.name + " is listed twice");
      // A missing bone name becomes an empty text. No bone can have an empty name, so the lookup
      // fails and the slot is refused.
      const std::string bone = Text(entry, "bone", where).value_or("");
      slot.bone = _data.FindBone(bone);
      if (slot.bone < 0) throw FormatError("slot " + slot.name + ": bone " + bone + " is not listed");
      if (const auto color = Text(entry, "color", where)) slot.color = Color(*color, "slot " + slot.name);
      if (entry.contains("dark")) Skip("two-colour tint");
      // Kept as a name, since skins are read later; Skeleton resolves it when it sets up the
      // slots.
      slot.attachment = Text(entry, "attachment", where);
      const std::string blend = Text(entry, "blend", where).value_or("normal");
      if (blend != "normal") Skip("slot blend mode " + blend + " (drawn as normal)");
      _data.slots.push_back(std::move(slot));
    }
  }

  // Page coordinates (y up) of a point of a region's original picture, given y down from its top.
  void RegionUV(const AtlasRegion& region, float s, float t, float& u, float& v) const {
    const AtlasPage& page = _atlas->Data().pages[static_cast<size_t>(region.page)];
    // Goes from the original picture to the packed part by taking off the stripped margins. The
    // offsets count from the bottom left but t runs down, so the top margin has to be derived.
    // With an original of 100 x 50, a packed part of 80 x 40 and offsets 10 and 4, it is 50 - 40 -
    // 4 = 6, and the centre (0.5, 0.5) lands at ox = 40, oy = 19.
    const float ox = s * static_cast<float>(region.originalWidth) - region.offsetX;
    const float oy = t * static_cast<float>(region.originalHeight) -
                     (static_cast<float>(region.originalHeight - region.height) - region.offsetY);
    float px;
    float py;
    const bool turned = region.degrees == 90;
    // In a turned region the packed rectangle is height wide and width high, so ox moves along y
    // and oy against x. For the 80 x 40 part above packed at (200, 0), the centre goes to px = 200
    // + 40 - 19 = 221 and py = 40.
    if (turned) {
      // Packed turned a quarter clockwise: the picture's top edge runs down the packed right edge.
      px = static_cast<float>(region.x) + static_cast<float>(region.height) - oy;
      py = static_cast<float>(region.y) + ox;
    } else {
      px = static_cast<float>(region.x) + ox;
      py = static_cast<float>(region.y) + oy;
    }
    // Half a texel in from the packed edges: filtering must not reach the neighbouring region.
    px = platform::InsetIntoRegion(px, static_cast<float>(region.x), static_cast<float>(turned ? region.height : region.width));
    py = platform::InsetIntoRegion(py, static_cast<float>(region.y), static_cast<float>(turned ? region.width : region.height));
    // A page of unknown size gives 0 instead of a division by zero. v is turned to run upwards: py
    // = 64 on a page 256 high becomes 0.75.
    u = page.width > 0 ? px / static_cast<float>(page.width) : 0.0f;
    v = page.height > 0 ? 1.0f - py / static_cast<float>(page.height) : 0.0f;
  }

  // Returns null only when there is no atlas, and callers must handle that; a name the atlas lacks
  // throws. It also records the page, which otherwise stays 0.
  const AtlasRegion* Region(const std::string& path, const std::string& where, Attachment& attachment) const {
    if (!_atlas) return nullptr;
    const AtlasRegion* region = _atlas->Data().FindRegion(path);
    if (!region) throw FormatError(where + ": region " + path + " is not in the atlas");
    attachment.page = region->page;
    return region;
  }

  // Builds the quad twice in the same corner order: once in bone space, once as page coordinates.
  void ReadRegion(const Json& entry, Attachment& attachment, const std::string& where) {
    const float x = Number(entry, "x", 0.0f, where);
    const float y = Number(entry, "y", 0.0f, where);
    const float scaleX = Number(entry, "scaleX", 1.0f, where);
    const float scaleY = Number(entry, "scaleY", 1.0f, where);
    const float rotation = Number(entry, "rotation", 0.0f, where);
    const float width = Number(entry, "width", 32.0f, where);
    const float height = Number(entry, "height", 32.0f, where);
    const AtlasRegion* region = Region(attachment.path, where, attachment);
    // The quad is centred on the attachment's own origin, before its rotation and position are
    // applied.
    float localX = -width / 2.0f * scaleX;
    float localY = -height / 2.0f * scaleY;
    float localX2 = -localX;
    float localY2 = -localY;
    // Shrinks the quad to the part left after stripping, so the visible pixels stay where they
    // were in the full picture. The attachment's size may differ from the picture's, hence the
    // scale. For a 100 x 50 attachment on that 80 x 40 part with offsets 10 and 4, x runs from -50
    // + 10 = -40 to 40 and y from -25 + 4 = -21 to 19.
    if (region && region->originalWidth > 0 && region->originalHeight > 0) {
      const float regionScaleX = width / static_cast<float>(region->originalWidth) * scaleX;
      const float regionScaleY = height / static_cast<float>(region->originalHeight) * scaleY;
      localX += region->offsetX * regionScaleX;
      localY += region->offsetY * regionScaleY;
      localX2 = localX + static_cast<float>(region->width) * regionScaleX;
      localY2 = localY + static_cast<float>(region->height) * regionScaleY;
    }
    const float radians = rotation * static_cast<float>(M_PI) / 180.0f;
    const float cosine = std::cos(radians);
    const float sine = std::sin(radians);
    // The corners go bottom left, top left, top right, bottom right. The st list below must keep
    // the same order, or the picture would be twisted on the quad.
    const float corners[8] = {localX, localY, localX, localY2, localX2, localY2, localX2, localY};
    for (int i = 0; i < 4; ++i) {
      const float cx = corners[i * 2];
      const float cy = corners[i * 2 + 1];
      attachment.offsets[i * 2] = cx * cosine - cy * sine + x;
      attachment.offsets[i * 2 + 1] = cx * sine + cy * cosine + y;
    }
    // The packed part of the picture, in the original's 0..1 (y down): its corners BL, TL, TR, BR.
    float s0 = 0.0f, t0 = 1.0f, s1 = 1.0f, t1 = 0.0f;
    if (region && region->originalWidth > 0 && region->originalHeight > 0) {
      const float ow = static_cast<float>(region->originalWidth);
      const float oh = static_cast<float>(region->originalHeight);
      // With the same numbers s runs from 0.1 to 0.9, t1 is 6 / 50 = 0.12 and t0 is 46 / 50 =
      // 0.92. RegionUV takes the margins off again, so these land on the edges of the packed
      // rectangle before its inset.
      s0 = region->offsetX / ow;
      s1 = (region->offsetX + static_cast<float>(region->width)) / ow;
      t1 = (oh - region->offsetY - static_cast<float>(region->height)) / oh;
      t0 = (oh - region->offsetY) / oh;
    }
    const float st[8] = {s0, t0, s0, t1, s1, t1, s1, t0};
    for (int i = 0; i < 4; ++i) {
      if (region) {
        RegionUV(*region, st[i * 2], st[i * 2 + 1], attachment.uvs[i * 2], attachment.uvs[i * 2 + 1]);
      } else {
        // Without an atlas the coordinates cover the whole picture, with v running upwards: the
        // bottom left corner gets (0, 0).
        attachment.uvs[i * 2] = st[i * 2];
        attachment.uvs[i * 2 + 1] = 1.0f - st[i * 2 + 1];
      }
    }
  }

  // The uvs decide the vertex count; triangles and vertices are then checked against it.
  void ReadMesh(const Json& entry, Attachment& attachment, const std::string& where) {
    const Json& uvs = Array(entry, "uvs", where);
    const Json& triangles = Array(entry, "triangles", where);
    const Json& vertices = Array(entry, "vertices", where);
    if (uvs.size() % 2 != 0) throw FormatError(where + ": odd number of uvs");
    const size_t count = uvs.size() / 2;
    // Keeps each vertex index within the uint16_t that triangles are stored in.
    if (count > MaxMeshVertices) throw FormatError(where + ": more than 65535 vertices");
    if (triangles.size() % 3 != 0) throw FormatError(where + ": triangles are not in threes");
    attachment.vertexCount = static_cast<int>(count);
    const AtlasRegion* region = Region(attachment.path, where, attachment);
    attachment.meshUVs.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
      if (!uvs[i * 2].is_number() || !uvs[i * 2 + 1].is_number()) throw FormatError(where + ": a uv is not a number");
      const float s = uvs[i * 2].get<float>();
      const float t = uvs[i * 2 + 1].get<float>();
      if (region) {
        RegionUV(*region, s, t, attachment.meshUVs[i * 2], attachment.meshUVs[i * 2 + 1]);
      } else {
        attachment.meshUVs[i * 2] = s;
        attachment.meshUVs[i * 2 + 1] = 1.0f - t;
      }
    }
    for (const Json& index : triangles) {
      // The type is tested first and the sign before the conversion to size_t, since a negative
      // index would otherwise turn into a huge one. An index below count also fits the narrowing
      // cast that follows.
      if (!index.is_number_integer() || index.get<int64_t>() < 0 || static_cast<size_t>(index.get<int64_t>()) >= count) {
        throw FormatError(where + ": a triangle names a vertex the mesh lacks");
      }
      attachment.triangles.push_back(static_cast<uint16_t>(index.get<int64_t>()));
    }
    // Each read is checked against the length of the list, so a count that promises more numbers
    // than there are throws instead of reading past the end.
    auto number = [&](size_t i) {
      if (i >= vertices.size() || !vertices[i].is_number()) throw FormatError(where + ": vertices are cut short");
      const double value = vertices[i].get<double>();
      return std::isfinite(value) ? static_cast<float>(value) : 0.0f;
    };
    // The format has no flag for weights, so the length decides. A weighted vertex takes at least
    // five numbers (a count, then bone, x, y and weight), so a complete weighted list never has
    // exactly two per vertex.
    if (vertices.size() == count * 2) {
      for (size_t i = 0; i < count * 2; ++i) attachment.vertices.push_back(number(i));
      return;
    }
    // Splits the mixed list in two: counts and bone indices go to bones; x, y and weight go to
    // vertices. A vertex written as 2, 0, 5, 1, 0.25, 3, -2, 4, 0.75 adds 2, 0, 3 to bones and 5,
    // 1, 0.25, -2, 4, 0.75 to vertices. Anyone reading the result has to walk both lists in step.
    attachment.weighted = true;
    size_t at = 0;
    for (size_t vertex = 0; vertex < count; ++vertex) {
      const float boneCountValue = number(at++);
      if (boneCountValue < 1.0f || boneCountValue > static_cast<float>(MaxBones)) {
        throw FormatError(where + ": a weighted vertex has a bad bone count");
      }
      const int boneCount = static_cast<int>(boneCountValue);
      attachment.bones.push_back(boneCount);
      for (int b = 0; b < boneCount; ++b) {
        const float boneValue = number(at++);
        // The index must be a whole number and name a bone already read, so later code can index
        // the bones with it directly.
        if (boneValue < 0.0f || boneValue >= static_cast<float>(_data.bones.size()) || boneValue != std::floor(boneValue)) {
          throw FormatError(where + ": a weight names a bone the skeleton lacks");
        }
        attachment.bones.push_back(static_cast<int32_t>(boneValue));
        attachment.vertices.push_back(number(at++));
        attachment.vertices.push_back(number(at++));
        attachment.vertices.push_back(number(at++));
      }
    }
    // Numbers left over mean the list describes more vertices than the uvs do. A mesh with no uvs
    // but some vertices is refused here too.
    if (at != vertices.size()) throw FormatError(where + ": vertices do not match the uvs");
  }

  // Skins must be a list. A file without any is accepted, and attachment lookups then find
  // nothing.
  void ReadSkins(const Json& root) {
    const auto it = root.find("skins");
    if (it == root.end() || it->is_null()) return;
    if (!it->is_array()) throw FormatError("skins: not a list (version 3 files are not read)");
    for (const Json& entry : *it) {
      if (!entry.is_object()) throw FormatError("skins: an entry is not an object");
      Skin skin;
      skin.name = Text(entry, "name", "skin").value_or("");
      if (skin.name.empty()) throw FormatError("a skin has no name");
      if (_data.FindSkin(skin.name)) throw FormatError("skin " + skin.name + " is listed twice");
      for (const char* key : {"bones", "ik", "transform", "path", "physics"}) {
        if (entry.contains(key)) Skip("skin constraints");
      }
      for (const auto& [slotName, attachments] : Object(entry, "attachments", "skin " + skin.name).items()) {
        const int slot = _data.FindSlot(slotName);
        if (slot < 0) throw FormatError("skin " + skin.name + ": slot " + slotName + " is not listed");
        if (!attachments.is_object()) throw FormatError("skin " + skin.name + ": slot " + slotName + " is not an object");
        for (const auto& [name, value] : attachments.items()) {
          if (!value.is_object()) throw FormatError("skin " + skin.name + ": attachment " + name + " is not an object");
          const std::string where = "skin " + skin.name + ", attachment " + name;
          const std::string type = Text(value, "type", where).value_or("region");
          Attachment attachment;
          // The key in the skin is the name that slots and timelines ask for. The path names the
          // atlas region and falls back to that key, so several attachments can share one region.
          attachment.name = name;
          attachment.path = Text(value, "path", where).value_or(name);
          if (const auto color = Text(value, "color", where)) attachment.color = Color(*color, where);
          if (type == "region") {
            attachment.type = AttachmentType::Region;
            ReadRegion(value, attachment, where);
          } else if (type == "mesh") {
            attachment.type = AttachmentType::Mesh;
            ReadMesh(value, attachment, where);
          } else {
            // The attachment is left out of the skin, so looking up its name here returns null
            // even though the file lists it.
            Skip(type + " attachments");
            continue;
          }
          skin.attachments.emplace(std::make_pair(slot, name), std::move(attachment));
        }
      }
      _data.skins.push_back(std::move(skin));
    }
  }

  // Leaves one curve per value whatever the key holds, linear when it names none, so curves can be
  // indexed by key and value without checks.
  void ReadCurve(const Json& key, int valueCount, std::vector<Curve>& curves, const std::string& where) {
    curves.assign(static_cast<size_t>(valueCount), Curve{});
    const auto it = key.find("curve");
    if (it == key.end() || it->is_null()) return;
    if (it->is_string()) {
      if (*it != "stepped") throw FormatError(where + ": unknown curve " + it->get<std::string>());
      // Stepped is written once for the whole key and holds for all its values.
      for (Curve& curve : curves) curve.type = CurveType::Stepped;
      return;
    }
    if (!it->is_array() || it->size() < static_cast<size_t>(valueCount) * 4) {
      throw FormatError(where + ": a bezier curve needs four numbers per value");
    }
    // Each value has its own four numbers, one group after another: for a translation, 0 to 3
    // shape x and 4 to 7 shape y. Numbers beyond the last group are ignored.
    for (int v = 0; v < valueCount; ++v) {
      curves[static_cast<size_t>(v)].type = CurveType::Bezier;
      for (int p = 0; p < 4; ++p) {
        const Json& number = (*it)[static_cast<size_t>(v * 4 + p)];
        if (!number.is_number()) throw FormatError(where + ": a curve point is not a number");
        const double value = number.get<double>();
        curves[static_cast<size_t>(v)].points[static_cast<size_t>(p)] = std::isfinite(value) ? static_cast<float>(value) : 0.0f;
      }
    }
  }

  // Keys of a numeric timeline: `names` the value keys, `defaults` their values when absent.
  Timeline ReadNumbers(const Json& keys, TimelineType type, int target, std::initializer_list<const char*> names,
                       std::initializer_list<float> defaults, const std::string& where) {
    // Appends a time, valueCount values and a set of curves for each key, so the lists stay in
    // step. A translate key with time 0.5 and only x = 10 adds 0.5 to times and 10, 0 to values.
    if (!keys.is_array()) throw FormatError(where + ": keys are not a list");
    Timeline timeline;
    timeline.type = type;
    timeline.target = target;
    timeline.valueCount = static_cast<int>(names.size());
    for (const Json& key : keys) {
      if (!key.is_object()) throw FormatError(where + ": a key is not an object");
      AddTime(timeline, Number(key, "time", 0.0f, where), where);
      // Walked alongside the names, so both lists must have the same length.
      auto fallback = defaults.begin();
      for (const char* name : names) {
        float value = Number(key, name, *fallback, where);
        // Rotation keys may give the angle under "angle" instead of "value"; "value" wins when
        // both are present.
        if (type == TimelineType::Rotate && !key.contains("value")) value = Number(key, "angle", *fallback, where);
        timeline.values.push_back(value);
        ++fallback;
      }
      timeline.curves.emplace_back();
      ReadCurve(key, timeline.valueCount, timeline.curves.back(), where);
    }
    return timeline;
  }

  void ReadColors(const Json& keys, int slot, const std::string& where, Animation& animation) {
    if (!keys.is_array()) throw FormatError(where + ": keys are not a list");
    Timeline timeline;
    timeline.type = TimelineType::Color;
    timeline.target = slot;
    timeline.valueCount = 4;
    for (const Json& key : keys) {
      if (!key.is_object()) throw FormatError(where + ": a key is not an object");
      AddTime(timeline, Number(key, "time", 0.0f, where), where);
      // A key without a colour reads as opaque white, and one with six digits as fully opaque. The
      // four channels become four values, each with its own curve.
      const Rgba color = Color(Text(key, "color", where).value_or("ffffffff"), where);
      timeline.values.insert(timeline.values.end(), {color.r, color.g, color.b, color.a});
      timeline.curves.emplace_back();
      ReadCurve(key, 4, timeline.curves.back(), where);
    }
    animation.timelines.push_back(std::move(timeline));
  }

  // Equal times are allowed, but going back is not. Because of this the last key is also the
  // latest, which ReadAnimations uses for the duration.
  static void AddTime(Timeline& timeline, float time, const std::string& where) {
    if (!timeline.times.empty() && time < timeline.times.back()) throw FormatError(where + ": keys are not in time order");
    timeline.times.push_back(time);
  }

  // Each key lists only the slots that move, with their shift from the setup position; the full
  // order is worked out here. A key without offsets stores an empty order, which stands for the
  // setup order.
  void ReadDrawOrder(const Json& keys, Animation& animation) {
    if (!keys.is_array()) throw FormatError("draw order keys are not a list");
    Timeline timeline;
    timeline.type = TimelineType::DrawOrder;
    const int slotCount = static_cast<int>(_data.slots.size());
    for (const Json& key : keys) {
      if (!key.is_object()) throw FormatError("a draw order key is not an object");
      AddTime(timeline, Number(key, "time", 0.0f, "draw order"), "draw order");
      std::vector<int> order;
      const Json& offsets = Array(key, "offsets", "draw order");
      if (!offsets.empty()) {
        order.assign(static_cast<size_t>(slotCount), -1);
        std::vector<bool> placed(static_cast<size_t>(slotCount), false);
        for (const Json& offset : offsets) {
          if (!offset.is_object()) throw FormatError("a draw order offset is not an object");
          const std::string name = Text(offset, "slot", "draw order").value_or("");
          const int slot = _data.FindSlot(name);
          if (slot < 0) throw FormatError("draw order: slot " + name + " is not listed");
          const float shift = Number(offset, "offset", 0.0f, "draw order");
          // The shift counts from the slot's own index, not from its place in the previous key, so
          // each key stands alone.
          const int position = slot + static_cast<int>(shift);
          // Besides positions outside the list, this refuses two slots on one position and a slot
          // moved twice. Each offset thus fills one position and places one slot, which the
          // filling below relies on.
          if (position < 0 || position >= slotCount || order[static_cast<size_t>(position)] >= 0 || placed[static_cast<size_t>(slot)]) {
            throw FormatError("draw order: slot " + name + " moves outside the order");
          }
          order[static_cast<size_t>(position)] = slot;
          placed[static_cast<size_t>(slot)] = true;
        }
        // The slots that did not move take the free positions in their setup order. With four
        // slots and slot 0 shifted by 2, order starts as -1, -1, 0, -1 and ends as 1, 2, 0, 3.
        // There are as many free positions as unplaced slots, so next stays in range.
        int next = 0;
        for (int& entry : order) {
          if (entry >= 0) continue;
          while (placed[static_cast<size_t>(next)]) ++next;
          entry = next++;
        }
      }
      timeline.drawOrders.push_back(std::move(order));
    }
    animation.timelines.push_back(std::move(timeline));
  }

  // Runs last because it resolves bone and slot names to indices. A name that is not listed
  // throws, while a timeline of an unknown kind is passed over with a warning.
  void ReadAnimations(const Json& root) {
    for (const auto& [name, value] : Object(root, "animations", "animations").items()) {
      if (!value.is_object()) throw FormatError("animation " + name + " is not an object");
      Animation animation;
      animation.name = name;
      for (const auto& [boneName, timelines] : Object(value, "bones", "animation " + name).items()) {
        const int bone = _data.FindBone(boneName);
        const std::string where = "animation " + name + ", bone " + boneName;
        if (bone < 0) throw FormatError(where + " is not listed");
        if (!timelines.is_object()) throw FormatError(where + " is not an object");
        for (const auto& [kind, keys] : timelines.items()) {
          const std::string at = where + ", " + kind;
          if (kind == "rotate") {
            animation.timelines.push_back(ReadNumbers(keys, TimelineType::Rotate, bone, {"value"}, {0.0f}, at));
          } else if (kind == "translate") {
            animation.timelines.push_back(ReadNumbers(keys, TimelineType::Translate, bone, {"x", "y"}, {0.0f, 0.0f}, at));
          } else if (kind == "scale") {
            // A missing scale component reads as 1, where the other kinds read 0.
            animation.timelines.push_back(ReadNumbers(keys, TimelineType::Scale, bone, {"x", "y"}, {1.0f, 1.0f}, at));
          } else if (kind == "shear") {
            animation.timelines.push_back(ReadNumbers(keys, TimelineType::Shear, bone, {"x", "y"}, {0.0f, 0.0f}, at));
          } else {
            Skip("bone timelines of kind " + kind);
          }
        }
      }
      for (const auto& [slotName, timelines] : Object(value, "slots", "animation " + name).items()) {
        const int slot = _data.FindSlot(slotName);
        const std::string where = "animation " + name + ", slot " + slotName;
        if (slot < 0) throw FormatError(where + " is not listed");
        if (!timelines.is_object()) throw FormatError(where + " is not an object");
        for (const auto& [kind, keys] : timelines.items()) {
          if (kind == "attachment") {
            if (!keys.is_array()) throw FormatError(where + ": keys are not a list");
            Timeline timeline;
            timeline.type = TimelineType::Attachment;
            timeline.target = slot;
            for (const Json& key : keys) {
              if (!key.is_object()) throw FormatError(where + ": a key is not an object");
              AddTime(timeline, Number(key, "time", 0.0f, where), where);
              // A key without a name is stored as nullopt, meaning no attachment. These timelines
              // fill names alongside times and leave values and curves empty, as draw order
              // timelines do with drawOrders.
              timeline.names.push_back(Text(key, "name", where));
            }
            animation.timelines.push_back(std::move(timeline));
          } else if (kind == "rgba" || kind == "color") {
            ReadColors(keys, slot, where, animation);
          } else {
            Skip("slot timelines of kind " + kind);
          }
        }
      }
      if (value.contains("drawOrder")) ReadDrawOrder(value["drawOrder"], animation);
      for (const char* key : {"ik", "transform", "path", "physics", "attachments", "deform", "events"}) {
        if (value.contains(key)) Skip(std::string("animation timelines \"") + key + "\"");
      }
      // The duration is the latest last key of the timelines kept: ending at 0.5 and 1.25 gives
      // 1.25. Skipped timelines do not count, and an animation without keys lasts 0.
      for (const Timeline& timeline : animation.timelines) {
        if (!timeline.times.empty()) animation.duration = std::max(animation.duration, timeline.times.back());
      }
      _data.animations.push_back(std::move(animation));
    }
  }

  // Null when reading without an atlas. It is borrowed: the shared pointer in Read keeps the atlas
  // alive until reading is done.
  const AtlasAsset* _atlas;
  SkeletonData& _data;
  std::set<std::string> _skipped;
};

std::shared_ptr<SkeletonData> Read(std::string_view text, std::shared_ptr<AtlasAsset> atlas) {
  // Checked before parsing, so an oversized text costs no parsing work.
  if (text.size() > MaxSkeletonTextBytes) throw FormatError("skeleton text is larger than 16 MiB");
  Json root;
  try {
    // The callback is there only to limit the depth; returning true keeps each parsed value.
    root = Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
      if (depth > MaxNesting) throw FormatError("skeleton text nests deeper than 64 levels");
      return true;
    });
  } catch (const Json::exception& error) {
    throw FormatError(std::string("skeleton text is not JSON: ") + error.what());
  }
  auto data = std::make_shared<SkeletonData>();
  Reader(atlas.get(), *data).Read(root);
  // The data shares ownership of the atlas its pages refer to, and the mesh component takes its
  // materials from there. The move has to come after reading, because the Reader holds only a raw
  // pointer.
  if (atlas) data->atlases.push_back(std::move(atlas));
  return data;
}

}  // namespace

// The map's key holds a std::string, so each lookup makes a copy of the name. The result points
// into the map and stays valid as long as the skin and that entry do.
const Attachment* Skin::Find(int slot, std::string_view attachmentName) const {
  const auto it = attachments.find(std::make_pair(slot, std::string(attachmentName)));
  return it == attachments.end() ? nullptr : &it->second;
}

// A linear search that returns the first match, or -1. ReadBones calls it for each bone, so
// reading time grows with the square of the bone count, which MaxBones limits.
int SkeletonData::FindBone(std::string_view name) const {
  for (size_t i = 0; i < bones.size(); ++i) {
    if (bones[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

int SkeletonData::FindSlot(std::string_view name) const {
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// Returns a pointer into the skins vector, so adding skins later can invalidate it. Skeleton keeps
// such a pointer, and can do so because it holds the data as const.
const Skin* SkeletonData::FindSkin(std::string_view name) const {
  for (const Skin& skin : skins) {
    if (skin.name == name) return &skin;
  }
  return nullptr;
}

const Animation* SkeletonData::FindAnimation(std::string_view name) const {
  for (const Animation& animation : animations) {
    if (animation.name == name) return &animation;
  }
  return nullptr;
}

std::shared_ptr<SkeletonData> ReadSkeletonJson(std::string_view text, std::shared_ptr<AtlasAsset> atlas) {
  return Read(text, std::move(atlas));
}

// With a null atlas the attachments stay on page 0 with coordinates of the whole picture, and the
// data lists no atlas.
std::shared_ptr<SkeletonData> ReadSkeletonJson(std::string_view text) { return Read(text, nullptr); }

}  // namespace spine
