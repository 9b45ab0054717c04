/*
 * Poses a skeleton from its animation and turns the visible slots into triangles. Play and
 * AdvanceTime both end in ApplyAnimation, which sets the bones to their rest pose, lays the
 * sampled keys over it and then recomputes the global matrices. BuildDrawItems only reads those
 * matrices, so a changed bone offset shows after the next pose, not at once. Inside, y points
 * down; it is flipped only when positions are written out.
 */
#include "dragonbones/armature.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/texture.h"

namespace dragonbones {

namespace {

// Values of a frame list at time t, or false when the list is empty.
bool Sample(const std::vector<Frame>& frames, float t, int count, float* out) {
  if (frames.empty()) return false;
  // Finds the last key at or before t, which needs the keys sorted by time. Of several keys at the
  // same time the last one wins.
  size_t i = 0;
  while (i + 1 < frames.size() && frames[i + 1].time <= t) ++i;
  const Frame& frame = frames[i];
  // The value is held, not blended, before the first key, after the last one and on a key without
  // a tween.
  if (i + 1 >= frames.size() || frame.tween.type == TweenType::None || t <= frame.time) {
    for (int k = 0; k < count; ++k) out[k] = frame.v[k];
    return true;
  }
  const Frame& next = frames[i + 1];
  const float span = next.time - frame.time;
  // With keys at 0 s (value 0) and 1 s (value 10), t = 0.25 gives 2.5 if the tween leaves the
  // progress unchanged.
  const float p = span > 0.0f ? frame.tween.Apply(std::clamp((t - frame.time) / span, 0.0f, 1.0f)) : 0.0f;
  for (int k = 0; k < count; ++k) out[k] = frame.v[k] + (next.v[k] - frame.v[k]) * p;
  return true;
}

// The same search as in Sample, but it gives the key's index: -1 only for an empty list, and 0
// also for a time before the first key.
int FrameIndex(const std::vector<Frame>& frames, float t) {
  if (frames.empty()) return -1;
  size_t i = 0;
  while (i + 1 < frames.size() && frames[i + 1].time <= t) ++i;
  return static_cast<int>(i);
}

using Matrix = std::array<float, 6>;  // a b c d tx ty: x' = a x + c y + tx, y' = b x + d y + ty

// Scales first, then rotates, then moves. With scaleX 2 and a quarter turn, the point (1, 0) lands
// at (0, 2) plus the translation.
Matrix FromTransform(const TransformData& t) {
  const float cs = std::cos(t.rotation), sn = std::sin(t.rotation);
  return {cs * t.scaleX, sn * t.scaleX, -sn * t.scaleY, cs * t.scaleY, t.x, t.y};
}

// The result applies m first and p second, so a parent's matrix goes on the left.
Matrix Multiply(const Matrix& p, const Matrix& m) {
  return {p[0] * m[0] + p[2] * m[1], p[1] * m[0] + p[3] * m[1], p[0] * m[2] + p[2] * m[3],
          p[1] * m[2] + p[3] * m[3], p[0] * m[4] + p[2] * m[5] + p[4], p[1] * m[4] + p[3] * m[5] + p[5]};
}

Matrix Invert(const Matrix& m) {
  const float det = m[0] * m[3] - m[1] * m[2];
  // A matrix flattened by a zero scale has no inverse; only its translation is undone, which
  // avoids dividing by zero.
  if (std::fabs(det) < 1e-12f) return {1, 0, 0, 1, -m[4], -m[5]};
  const float a = m[3] / det, b = -m[1] / det, c = -m[2] / det, d = m[0] / det;
  return {a, b, c, d, -(a * m[4] + c * m[5]), -(b * m[4] + d * m[5])};
}

void Apply(const Matrix& m, float x, float y, float* outX, float* outY) {
  *outX = m[0] * x + m[2] * y + m[4];
  *outY = m[1] * x + m[3] * y + m[5];
}

}  // namespace

void Bone::UpdateGlobalTransform() {
  BoneTransform local = _pose;
  // The angle is added before the parent's matrix is applied, so the bone turns about its own
  // origin and its children turn with it.
  if (offsetMode == OffsetMode::Additive) local.rotation += offset.rotation;
  const Matrix m = FromTransform({local.x, local.y, local.rotation, local.scaleX, local.scaleY});
  Matrix g = _parent ? Multiply({_parent->_a, _parent->_b, _parent->_c, _parent->_d, _parent->_global.x,
                                 _parent->_global.y},
                                m)
                     : m;
  // The shift is added after the parent's matrix, so a turned or scaled parent does not bend its
  // direction. Children inherit it through the stored origin.
  if (offsetMode == OffsetMode::Additive) {
    g[4] += offset.x;
    g[5] += offset.y;
  }
  _a = g[0], _b = g[1], _c = g[2], _d = g[3];
  _global.x = g[4];
  _global.y = g[5];
  // Rotation and scale are derived for readers only; children and drawing use the matrix. A
  // mirrored bone therefore still reads as a positive scale here.
  _global.rotation = std::atan2(g[1], g[0]);
  _global.scaleX = std::hypot(g[0], g[1]);
  _global.scaleY = std::hypot(g[2], g[3]);
}

void Slot::SetDisplayIndex(int index) {
  // The index is kept even when it is outside the list, so that ReplaceSkin can look it up again
  // in another skin's displays.
  _displayIndex = index;
  const int count = _displays ? static_cast<int>(_displays->size()) : 0;
  _display = index >= 0 && index < count ? &(*_displays)[index] : nullptr;
  ++_rebuilds;
}

void AnimationState::SetCurrentTime(float time) {
  if (!std::isfinite(time) || time < 0.0f) time = 0.0f;
  // A counted play stops at its total: 3 plays of 2 s hold at 6. An endless one runs on without a
  // limit.
  if (_playTimes > 0) time = std::min(time, _data->duration * static_cast<float>(_playTimes));
  _time = time;
}

bool AnimationState::IsCompleted() const {
  return _playTimes > 0 && _time >= _data->duration * static_cast<float>(_playTimes);
}

bool Animation::HasAnimation(const std::string& name) const { return _armature->_data->FindAnimation(name) != nullptr; }

AnimationState* Animation::Play(const std::string& name, int playTimes) {
  const AnimationData* data = _armature->_data->FindAnimation(name);
  // An unknown name leaves the current state and its playing flag untouched.
  if (!data) return nullptr;
  _state = std::make_shared<AnimationState>();
  _state->_data = data;
  // Only a negative count takes the animation's own; 0 is passed on and means endless.
  _state->_playTimes = playTimes < 0 ? data->playTimes : playTimes;
  _playing = true;
  // Poses the first frame at once, without waiting for AdvanceTime.
  _armature->ApplyAnimation();
  return _state.get();
}

void Animation::Stop() { _playing = false; }

Armature::Armature(std::shared_ptr<const SkeletonData> skeleton, std::shared_ptr<const ArmatureData> data,
                   std::vector<std::shared_ptr<AtlasData>> atlases)
    : _skeleton(std::move(skeleton)), _data(std::move(data)), _atlases(std::move(atlases)), _animation(this) {
  _skin = _data->defaultSkin;
  // Bones and slots are sized once, before any address is taken: parents, slots and draw items
  // point into these vectors, so they must not be resized later.
  _bones.resize(_data->bones.size());
  for (size_t i = 0; i < _bones.size(); ++i) {
    Bone& bone = _bones[i];
    bone._data = &_data->bones[i];
    bone._parent = bone._data->parent >= 0 ? &_bones[bone._data->parent] : nullptr;
  }
  _slots.resize(_data->slots.size());
  for (size_t i = 0; i < _slots.size(); ++i) {
    Slot& slot = _slots[i];
    slot._data = &_data->slots[i];
    slot._bone = &_bones[slot._data->bone];
    slot._displays = _skin ? _skin->Displays(slot._data->name) : nullptr;
    slot._color = slot._data->color;
    // Must follow the assignment of `_displays`, from which the index is resolved.
    slot.SetDisplayIndex(slot._data->displayIndex);
  }
  ApplyAnimation();
}

Bone* Armature::GetBone(const std::string& name) {
  const int index = _data->FindBone(name);
  return index < 0 ? nullptr : &_bones[index];
}

Slot* Armature::GetSlot(const std::string& name) {
  const int index = _data->FindSlot(name);
  return index < 0 ? nullptr : &_slots[index];
}

void Armature::AdvanceTime(float seconds) {
  if (_disposed) return;
  AnimationState* state = _animation._state.get();
  // A finished play-once state stays playing: its time holds at the end by itself, and once it
  // is set back it moves on again.
  if (state && _animation._playing && std::isfinite(seconds) && seconds > 0.0f) state->SetCurrentTime(state->_time + seconds);
  // Runs even when no time has passed, so that offsets and a time set by hand take effect.
  ApplyAnimation();
}

void Armature::ApplyAnimation() {
  // Starting from the rest pose keeps the keys from piling up frame after frame, and returns bones
  // without a timeline to rest. Slot colours and displays are not reset here and keep their last
  // value.
  for (Bone& bone : _bones) {
    const TransformData& t = bone._data->transform;
    bone._pose = {t.x, t.y, t.rotation, t.scaleX, t.scaleY};
  }
  AnimationState* state = _animation._state.get();
  if (state) {
    const AnimationData& data = *state->_data;
    float t = state->_time;
    if (data.duration > 0.0f) {
      // At the end of 3 plays of 2 s the time is 6, and fmod would give 0, the first frame; a
      // completed state therefore uses the duration itself. An endless one at 5 s shows 1 s.
      t = state->IsCompleted() ? data.duration : std::fmod(t, data.duration);
    } else {
      t = 0.0f;
    }
    float v[4];
    for (const BoneTimeline& timeline : data.bones) {
      BoneTransform& pose = _bones[timeline.bone]._pose;
      // Translation and rotation keys are added to the rest pose and scale keys multiply it: a
      // rest scale of 2 with a key of 0.5 gives 1. Colour keys below replace the slot's colour
      // outright.
      if (Sample(timeline.translate, t, 2, v)) pose.x += v[0], pose.y += v[1];
      if (Sample(timeline.rotate, t, 1, v)) pose.rotation += v[0];
      if (Sample(timeline.scale, t, 2, v)) pose.scaleX *= v[0], pose.scaleY *= v[1];
    }
    for (const SlotTimeline& timeline : data.slots) {
      Slot& slot = _slots[timeline.slot];
      if (Sample(timeline.color, t, 4, v)) slot._color = {v[0], v[1], v[2], v[3]};
      // A display key applies when its frame is reached, so that a choice made between keys holds.
      const int frame = FrameIndex(timeline.display, t);
      auto& seen = state->_displayFrames;
      // A new state starts with -1 for each timeline, so its first display key is applied once
      // even if another display was chosen before.
      if (seen.size() < data.slots.size()) seen.resize(data.slots.size(), -1);
      const size_t at = static_cast<size_t>(&timeline - data.slots.data());
      if (frame >= 0 && seen[at] != frame) {
        seen[at] = frame;
        const int index = static_cast<int>(timeline.display[frame].v[0]);
        // An index already in place is skipped, because setting it again would count as a rebuild.
        if (index != slot._displayIndex) slot.SetDisplayIndex(index);
      }
    }
  }
  UpdateBones();
}

void Armature::UpdateBones() {
  // One pass in list order is enough only if parents come before their children; a child listed
  // first would use its parent's matrix from the previous pose.
  for (Bone& bone : _bones) bone.UpdateGlobalTransform();
}

void Armature::ReplaceSkin(std::shared_ptr<const SkinData> skin, std::vector<std::shared_ptr<AtlasData>> atlases) {
  if (!skin || _disposed) return;
  _skin = std::move(skin);
  // Replaced even by an empty list, so an earlier skin's atlases are no longer searched.
  _skinAtlases = std::move(atlases);
  for (Slot& slot : _slots) {
    if (const auto* displays = _skin->Displays(slot._data->name)) {
      slot._displays = displays;
      // Resolves the same index in the new list; if that list is shorter, the slot shows nothing.
      slot.SetDisplayIndex(slot._displayIndex);
    }
  }
}

// Sets flags and frees nothing: bones, slots and the state can still be read, while AdvanceTime
// and ReplaceSkin do nothing and BuildDrawItems returns an empty list.
void Armature::Dispose() {
  _disposed = true;
  _animation._playing = false;
}

// The skin's atlases come first, so where both lists have the same path the skin's picture wins.
// `*sub` is set along with the returned atlas and is only meaningful when that is not null.
const AtlasData* Armature::AtlasFor(const SubTexture** sub, const DisplayData& display) const {
  for (const auto* list : {&_skinAtlases, &_atlases}) {
    for (const auto& atlas : *list) {
      if ((*sub = atlas->Find(display.path))) return atlas.get();
    }
  }
  return nullptr;
}

std::vector<DrawItem> Armature::BuildDrawItems() const {
  std::vector<DrawItem> items;
  if (_disposed) return items;
  for (const Slot& slot : _slots) {
    const DisplayData* display = slot._display;
    if (!display) continue;
    const SubTexture* sub = nullptr;
    const AtlasData* atlas = AtlasFor(&sub, *display);
    // Slots without a picture are left out, so an item's position is not its slot's index; use
    // `item.slot`. The size check also guards the divisions below.
    if (!atlas || atlas->width <= 0.0f || atlas->height <= 0.0f) continue;
    const Bone& bone = *slot._bone;
    const Matrix boneMatrix{bone._a, bone._b, bone._c, bone._d, bone._global.x, bone._global.y};
    DrawItem item;
    item.slot = &slot;
    item.atlas = atlas;
    item.color = slot._color;
    const float invW = 1.0f / atlas->width, invH = 1.0f / atlas->height;
    // Page coordinates of a point (u, v in 0..1) of the sub-texture as shown, kept off the
    // neighbouring sub-textures.
    const auto pageUV = [&](float u, float v) {
      // A rotated sub-texture lies on its side on the page: u runs along the page's y, and v runs
      // backwards along its x. For a region at (0, 0) of 10 by 20, the shown corner (0, 0) comes
      // from (10, 0) and (1, 0) from (10, 20), before the inset.
      const float x = sub->rotated ? sub->x + (1.0f - v) * sub->width : sub->x + u * sub->width;
      const float y = sub->rotated ? sub->y + u * sub->height : sub->y + v * sub->height;
      return std::array<float, 2>{platform::InsetIntoRegion(x, sub->x, sub->width) * invW,
                                  platform::InsetIntoRegion(y, sub->y, sub->height) * invH};
    };
    const auto push = [&](float x, float y, float u, float v) {
      item.positions.push_back(x);
      // Flips to y up. The page coordinates stay y down.
      item.positions.push_back(-y);
      const auto uv = pageUV(u, v);
      item.uvs.push_back(uv[0]);
      item.uvs.push_back(uv[1]);
    };
    if (display->type == DisplayType::Image) {
      // Width and height are the region's on the page, so a rotated one swaps them to get the size
      // as shown.
      const float w = sub->rotated ? sub->height : sub->width;
      const float h = sub->rotated ? sub->width : sub->height;
      const float fw = sub->hasFrame ? sub->frameWidth : w, fh = sub->hasFrame ? sub->frameHeight : h;
      // Centres the full frame, not the trimmed picture. With a frame 100 wide, frameX -10 and a
      // picture 60 wide, left is -50 + 10 = -40 and the picture spans -40 to 20.
      const float left = -fw * 0.5f - (sub->hasFrame ? sub->frameX : 0.0f);
      const float top = -fh * 0.5f - (sub->hasFrame ? sub->frameY : 0.0f);
      // The display's own transform is applied first, then the bone's.
      const Matrix m = Multiply(boneMatrix, FromTransform(display->transform));
      const float corners[4][4] = {{left, top, 0, 0}, {left + w, top, 1, 0}, {left + w, top + h, 1, 1}, {left, top + h, 0, 1}};
      for (const auto& c : corners) {
        float x, y;
        Apply(m, c[0], c[1], &x, &y);
        push(x, y, c[2], c[3]);
      }
      item.triangles = {0, 1, 2, 0, 2, 3};
    } else {
      const int count = display->VertexCount();
      std::vector<Matrix> skin;
      if (display->weighted) {
        skin.resize(_bones.size(), Matrix{1, 0, 0, 1, 0, 0});
        for (size_t b = 0; b < _bones.size(); ++b) {
          const Bone& other = _bones[b];
          skin[b] = {other._a, other._b, other._c, other._d, other._global.x, other._global.y};
        }
        // Undoing the bind pose leaves only the bone's movement since binding, so a bone standing
        // in its bind pose leaves the vertices where they are. Bones without a bind pose keep
        // their plain matrix.
        for (const auto& [index, pose] : display->bindPoses) skin[index] = Multiply(skin[index], Invert(pose));
      }
      size_t w = 0;
      for (int v = 0; v < count; ++v) {
        const float vx = display->vertices[2 * v], vy = display->vertices[2 * v + 1];
        float x = 0.0f, y = 0.0f;
        if (display->weighted) {
          // Weights are packed per vertex as a count followed by pairs of bone index and weight:
          // 2, 0, 0.75, 3, 0.25 means three quarters of bone 0 and one quarter of bone 3, and `w`
          // moves on by 5. The sum is not normalised here, so weights that do not add up to 1 pull
          // the vertex towards or away from the origin.
          const int n = static_cast<int>(display->weights[w]);
          for (int k = 0; k < n; ++k) {
            const int b = static_cast<int>(display->weights[w + 1 + 2 * k]);
            const float weight = display->weights[w + 2 + 2 * k];
            float bx, by;
            Apply(skin[b], vx, vy, &bx, &by);
            x += bx * weight;
            y += by * weight;
          }
          w += 1 + 2 * static_cast<size_t>(n);
        } else {
          Apply(boneMatrix, vx, vy, &x, &y);
        }
        push(x, y, display->uvs[2 * v], display->uvs[2 * v + 1]);
      }
      item.triangles = display->triangles;
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace dragonbones
