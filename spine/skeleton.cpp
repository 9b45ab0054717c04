/*
 * Poses a skeleton in two stages. Local values and attachments are first set from the shared data,
 * by the setup methods or directly by callers. UpdateWorldTransform then walks the bones once and
 * turns local values into world matrices. Nothing here recomputes those matrices when a local
 * value or the skeleton's scale changes, so it must be called again after such changes. Bones,
 * slots and the current skin are raw pointers into the data, which the shared pointer keeps alive.
 */
#include "spine/skeleton.h"

#include <cmath>

#include "spine/spine_error.h"

namespace spine {
namespace {

constexpr float DegreesToRadians = static_cast<float>(M_PI) / 180.0f;
constexpr float RadiansToDegrees = 180.0f / static_cast<float>(M_PI);

float CosDeg(float degrees) { return std::cos(degrees * DegreesToRadians); }
float SinDeg(float degrees) { return std::sin(degrees * DegreesToRadians); }

}  // namespace

void Bone::SetToSetupPose() {
  x = data->x;
  y = data->y;
  rotation = data->rotation;
  scaleX = data->scaleX;
  scaleY = data->scaleY;
  shearX = data->shearX;
  shearY = data->shearY;
}

// The data must not be null. Parents are copied once here; the setup pose leaves them alone. Setup
// comes before the world transform because the matrices are computed from the local values it
// fills in.
Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : _data(std::move(data)) {
  _bones.resize(_data->bones.size());
  for (size_t i = 0; i < _bones.size(); ++i) {
    _bones[i].data = &_data->bones[i];
    _bones[i].parent = _data->bones[i].parent;
  }
  _slots.resize(_data->slots.size());
  for (size_t i = 0; i < _slots.size(); ++i) _slots[i].data = &_data->slots[i];
  SetToSetupPose();
  UpdateWorldTransform();
}

void Skeleton::SetToSetupPose() {
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
  for (Bone& bone : _bones) bone.SetToSetupPose();
}

// Resets the draw order to 0, 1, 2 and so on, the order the data lists the slots in. Attachments
// are looked up through the current skin, which is kept, so the result depends on the skin set at
// the time.
void Skeleton::SetSlotsToSetupPose() {
  _drawOrder.resize(_slots.size());
  for (size_t i = 0; i < _slots.size(); ++i) {
    _drawOrder[i] = static_cast<int>(i);
    Slot& slot = _slots[i];
    slot.color = slot.data->color;
    slot.attachment = slot.data->attachment ? FindAttachment(static_cast<int>(i), *slot.data->attachment) : nullptr;
  }
}

const Attachment* Skeleton::FindAttachment(int slot, std::string_view name) const {
  if (_skin) {
    if (const Attachment* found = _skin->Find(slot, name)) return found;
  }
  if (const Skin* fallback = _data->DefaultSkin()) return fallback->Find(slot, name);
  return nullptr;
}

// A name that neither the skin nor the default skin has for this slot empties the slot, just as no
// name does; only a bad slot index throws.
void Skeleton::SetAttachment(int slot, const std::optional<std::string>& name) {
  if (slot < 0 || static_cast<size_t>(slot) >= _slots.size()) throw ArgumentError("no slot " + std::to_string(slot));
  _slots[static_cast<size_t>(slot)].attachment = name ? FindAttachment(slot, *name) : nullptr;
}

void Skeleton::SetSkin(const std::optional<std::string>& name) {
  if (!name) throw ArgumentError("skin name is none");
  const Skin* skin = _data->FindSkin(*name);
  if (!skin) throw ArgumentError("skin not found: " + *name);
  // Setting the same skin again changes nothing, so attachments swapped in since then survive.
  if (skin == _skin) return;
  const Skin* old = _skin;
  _skin = skin;
  for (size_t i = 0; i < _slots.size(); ++i) {
    Slot& slot = _slots[i];
    if (old) {
      if (slot.attachment) {
        // Only the new skin is searched here, not the default one. A slot whose attachment the new
        // skin lacks keeps showing the one it has, and an empty slot stays empty.
        const Attachment* replacement = skin->Find(static_cast<int>(i), slot.attachment->name);
        if (replacement) slot.attachment = replacement;
      }
    } else if (slot.data->attachment) {
      if (const Attachment* attachment = skin->Find(static_cast<int>(i), *slot.data->attachment)) {
        slot.attachment = attachment;
      }
    }
  }
}

// One forward pass is enough because each parent is listed before its children: its matrix is
// already up to date when a child reads it. Reordering the bones would make children use stale
// parents.
void Skeleton::UpdateWorldTransform() {
  for (Bone& bone : _bones) {
    const float rotationX = bone.rotation + bone.shearX;
    // The y axis gets its own angle, a quarter turn ahead of x, so shear can tilt the axes
    // independently. With rotation 90 and no shear or scaling, the matrix is [0 -1; 1 0].
    const float rotationY = bone.rotation + 90.0f + bone.shearY;
    if (bone.parent < 0) {
      bone.a = CosDeg(rotationX) * bone.scaleX * scaleX;
      bone.b = CosDeg(rotationY) * bone.scaleY * scaleX;
      bone.c = SinDeg(rotationX) * bone.scaleX * scaleY;
      bone.d = SinDeg(rotationY) * bone.scaleY * scaleY;
      bone.worldX = bone.x * scaleX;
      bone.worldY = bone.y * scaleY;
      continue;
    }
    const Bone& parent = _bones[static_cast<size_t>(bone.parent)];
    float pa = parent.a, pb = parent.b, pc = parent.c, pd = parent.d;
    bone.worldX = pa * bone.x + pb * bone.y + parent.worldX;
    bone.worldY = pc * bone.x + pd * bone.y + parent.worldY;
    switch (bone.data->inherit) {
      case Inherit::Normal: {
        const float la = CosDeg(rotationX) * bone.scaleX;
        const float lb = CosDeg(rotationY) * bone.scaleY;
        const float lc = SinDeg(rotationX) * bone.scaleX;
        const float ld = SinDeg(rotationY) * bone.scaleY;
        bone.a = pa * la + pb * lc;
        bone.b = pa * lb + pb * ld;
        bone.c = pc * la + pd * lc;
        bone.d = pc * lb + pd * ld;
        break;
      }
      case Inherit::OnlyTranslation:
        bone.a = CosDeg(rotationX) * bone.scaleX * scaleX;
        bone.b = CosDeg(rotationY) * bone.scaleY * scaleX;
        bone.c = SinDeg(rotationX) * bone.scaleX * scaleY;
        bone.d = SinDeg(rotationY) * bone.scaleY * scaleY;
        break;
      case Inherit::NoRotationOrReflection: {
        // Keep the parent's scale and shear, drop its rotation and any flip.
        float s = pa * pa + pc * pc;
        float parentRotation;
        if (s > 0.0001f) {
          // Here s becomes the length ratio of the parent's y axis, taken square to x, to its x
          // axis; the absolute value drops a flip. A parent turned by 90 gives pb = 1, pd = 0 and
          // a parentRotation of 90, so an unrotated child ends up as the identity.
          s = std::fabs(pa * pd - pb * pc) / s;
          pb = pc * s;
          pd = pa * s;
          parentRotation = std::atan2(pc, pa) * RadiansToDegrees;
        } else {
          // The parent's x axis has almost no length and so no usable direction; the angle is
          // taken from its y axis instead, which also avoids dividing by nearly zero.
          pa = 0.0f;
          pc = 0.0f;
          parentRotation = 90.0f - std::atan2(pd, pb) * RadiansToDegrees;
        }
        const float rx = bone.rotation + bone.shearX - parentRotation;
        const float ry = bone.rotation + bone.shearY - parentRotation + 90.0f;
        const float la = CosDeg(rx) * bone.scaleX;
        const float lb = CosDeg(ry) * bone.scaleY;
        const float lc = SinDeg(rx) * bone.scaleX;
        const float ld = SinDeg(ry) * bone.scaleY;
        bone.a = pa * la - pb * lc;
        bone.b = pa * lb - pb * ld;
        bone.c = pc * la + pd * lc;
        bone.d = pc * lb + pd * ld;
        break;
      }
      case Inherit::NoScale:
      case Inherit::NoScaleOrReflection: {
        // Keep the parent's rotation, with unit scale.
        const float cosine = CosDeg(bone.rotation);
        const float sine = SinDeg(bone.rotation);
        float za = (pa * cosine + pb * sine) / scaleX;
        float zc = (pc * cosine + pd * sine) / scaleY;
        float s = std::sqrt(za * za + zc * zc);
        // A nearly zero axis is left unnormalised rather than divided by its length.
        if (s > 0.00001f) s = 1.0f / s;
        za *= s;
        zc *= s;
        s = std::sqrt(za * za + zc * zc);
        // The parent is mirrored when its determinant's sign disagrees with the skeleton's own
        // flip. NoScale then negates the y axis: under a parent scaled (-1, 1), an unrotated child
        // gets [-1 0; 0 1], where NoScaleOrReflection gets the half turn [-1 0; 0 -1].
        if (bone.data->inherit == Inherit::NoScale && ((pa * pd - pb * pc < 0.0f) != ((scaleX < 0.0f) != (scaleY < 0.0f)))) {
          s = -s;
        }
        const float r = static_cast<float>(M_PI) / 2.0f + std::atan2(zc, za);
        const float zb = std::cos(r) * s;
        const float zd = std::sin(r) * s;
        const float la = CosDeg(bone.shearX) * bone.scaleX;
        const float lb = CosDeg(90.0f + bone.shearY) * bone.scaleY;
        const float lc = SinDeg(bone.shearX) * bone.scaleX;
        const float ld = SinDeg(90.0f + bone.shearY) * bone.scaleY;
        bone.a = za * la + zb * lc;
        bone.b = za * lb + zb * ld;
        bone.c = zc * la + zd * lc;
        bone.d = zc * lb + zd * ld;
        break;
      }
    }
    // Normal already carries the skeleton's scale through the root's matrix, and OnlyTranslation
    // applied it above, so including them here would apply it twice.
    if (bone.data->inherit != Inherit::Normal && bone.data->inherit != Inherit::OnlyTranslation) {
      // The modes that drop part of the parent's transform still follow the skeleton's flip.
      bone.a *= scaleX;
      bone.b *= scaleX;
      bone.c *= scaleY;
      bone.d *= scaleY;
    }
  }
}

}  // namespace spine
