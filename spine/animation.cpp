#include "spine/animation.h"

#include <algorithm>
#include <cmath>

namespace spine {
namespace {

// The last key at or before `time`; -1 before the first.
int KeyAt(const std::vector<float>& times, float time) {
  const auto it = std::upper_bound(times.begin(), times.end(), time);
  return static_cast<int>(it - times.begin()) - 1;
}

float Mix(float base, float value, float alpha) { return base + (value - base) * alpha; }

// Rotations take the shorter way round.
float MixAngle(float base, float value, float alpha) {
  float delta = std::fmod(value - base, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  if (delta < -180.0f) delta += 360.0f;
  return base + delta * alpha;
}

}  // namespace

void TimelineValues(const Timeline& timeline, float time, float* out) {
  const int count = timeline.valueCount;
  if (timeline.times.empty()) {
    for (int v = 0; v < count; ++v) out[v] = 0.0f;
    return;
  }
  int key = KeyAt(timeline.times, time);
  if (key < 0) key = 0;
  const size_t base = static_cast<size_t>(key) * static_cast<size_t>(count);
  if (static_cast<size_t>(key) + 1 >= timeline.times.size() || time <= timeline.times[static_cast<size_t>(key)]) {
    for (int v = 0; v < count; ++v) out[v] = timeline.values[base + static_cast<size_t>(v)];
    return;
  }
  const float t0 = timeline.times[static_cast<size_t>(key)];
  const float t1 = timeline.times[static_cast<size_t>(key) + 1];
  for (int v = 0; v < count; ++v) {
    const float v0 = timeline.values[base + static_cast<size_t>(v)];
    const float v1 = timeline.values[base + static_cast<size_t>(count + v)];
    out[v] = EvaluateCurve(timeline.curves[static_cast<size_t>(key)][static_cast<size_t>(v)], t0, v0, t1, v1, time);
  }
}

void ApplyAnimation(const Animation& animation, Skeleton& skeleton, float time, bool loop, float alpha, MixFrom from) {
  if (loop && animation.duration > 0.0f) {
    time = std::fmod(time, animation.duration);
    if (time < 0.0f) time += animation.duration;
  }
  auto& bones = skeleton.Bones();
  auto& slots = skeleton.Slots();
  for (const Timeline& timeline : animation.timelines) {
    if (timeline.times.empty()) continue;
    const bool before = time < timeline.times.front();
    float values[4];
    switch (timeline.type) {
      case TimelineType::Rotate:
      case TimelineType::Translate:
      case TimelineType::Scale:
      case TimelineType::Shear: {
        Bone& bone = bones[static_cast<size_t>(timeline.target)];
        const BoneData& setup = *bone.data;
        if (before) {
          // Before its first key a property shows its setup value.
          if (from == MixFrom::Current) continue;
          const float neutral = timeline.type == TimelineType::Scale ? 1.0f : 0.0f;
          values[0] = values[1] = neutral;
        } else {
          TimelineValues(timeline, time, values);
        }
        const bool fromSetup = from == MixFrom::Setup;
        if (timeline.type == TimelineType::Rotate) {
          const float target = setup.rotation + values[0];
          bone.rotation = MixAngle(fromSetup ? setup.rotation : bone.rotation, target, alpha);
        } else if (timeline.type == TimelineType::Translate) {
          bone.x = Mix(fromSetup ? setup.x : bone.x, setup.x + values[0], alpha);
          bone.y = Mix(fromSetup ? setup.y : bone.y, setup.y + values[1], alpha);
        } else if (timeline.type == TimelineType::Scale) {
          bone.scaleX = Mix(fromSetup ? setup.scaleX : bone.scaleX, setup.scaleX * values[0], alpha);
          bone.scaleY = Mix(fromSetup ? setup.scaleY : bone.scaleY, setup.scaleY * values[1], alpha);
        } else {
          bone.shearX = Mix(fromSetup ? setup.shearX : bone.shearX, setup.shearX + values[0], alpha);
          bone.shearY = Mix(fromSetup ? setup.shearY : bone.shearY, setup.shearY + values[1], alpha);
        }
        break;
      }
      case TimelineType::Color: {
        Slot& slot = slots[static_cast<size_t>(timeline.target)];
        const Rgba base = from == MixFrom::Setup ? slot.data->color : slot.color;
        if (before) {
          if (from == MixFrom::Setup) slot.color = slot.data->color;
          continue;
        }
        TimelineValues(timeline, time, values);
        slot.color.r = Mix(base.r, std::clamp(values[0], 0.0f, 1.0f), alpha);
        slot.color.g = Mix(base.g, std::clamp(values[1], 0.0f, 1.0f), alpha);
        slot.color.b = Mix(base.b, std::clamp(values[2], 0.0f, 1.0f), alpha);
        slot.color.a = Mix(base.a, std::clamp(values[3], 0.0f, 1.0f), alpha);
        break;
      }
      case TimelineType::Attachment: {
        if (alpha < 0.5f) continue;
        const int slot = timeline.target;
        if (before) {
          if (from == MixFrom::Setup) skeleton.SetAttachment(slot, slots[static_cast<size_t>(slot)].data->attachment);
          continue;
        }
        skeleton.SetAttachment(slot, timeline.names[static_cast<size_t>(KeyAt(timeline.times, time))]);
        break;
      }
      case TimelineType::DrawOrder: {
        if (alpha < 0.5f) continue;
        auto& order = skeleton.DrawOrder();
        const std::vector<int>* keyed = nullptr;
        if (!before) keyed = &timeline.drawOrders[static_cast<size_t>(KeyAt(timeline.times, time))];
        if (!keyed || keyed->empty()) {
          if (before && from == MixFrom::Current) continue;
          for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        } else {
          order = *keyed;
        }
        break;
      }
    }
  }
}

}  // namespace spine
