#pragma once

// A posable, playable instance of armature data. Time moves only through AdvanceTime: nothing
// advances an armature on its own.

#include <memory>
#include <string>
#include <vector>

#include "dragonbones/data.h"

namespace dragonbones {

class Armature;

// A bone's transform: translation, rotation (radians) and scale, y down.
struct BoneTransform {
  float x = 0.0f;
  float y = 0.0f;
  float rotation = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
};

enum class OffsetMode : uint8_t { None, Additive };

class Bone {
 public:
  const BoneData& Data() const { return *_data; }
  const std::string& Name() const { return _data->name; }
  Bone* Parent() const { return _parent; }
  // The position in the armature's space, y up as the armature's object shows it.
  float GlobalX() const { return _global.x; }
  float GlobalY() const { return -_global.y; }
  // Radians, in the format's sense (clockwise on screen), like the offset's.
  float GlobalRotation() const { return _global.rotation; }
  // Recomputes this bone's global transform from its parent's current one.
  void UpdateGlobalTransform();

  // Added to the animated pose while the mode is additive: x, y moved in the armature's space in
  // the format's y-down sense, rotation in radians added to the local rotation.
  BoneTransform offset;
  OffsetMode offsetMode = OffsetMode::None;

 private:
  friend class Armature;
  const BoneData* _data = nullptr;
  Bone* _parent = nullptr;
  BoneTransform _pose;  // the animated local transform
  // Global transform, y down: matrix [a c; b d] and origin.
  BoneTransform _global;
  float _a = 1.0f, _b = 0.0f, _c = 0.0f, _d = 1.0f;
};

class Slot {
 public:
  const SlotData& Data() const { return *_data; }
  const std::string& Name() const { return _data->name; }
  Bone* GetBone() const { return _bone; }
  int DisplayIndex() const { return _displayIndex; }
  // Any value, the current one too, rebuilds the display; outside the list shows none.
  void SetDisplayIndex(int index);
  const DisplayData* Display() const { return _display; }
  const Rgba& Color() const { return _color; }
  int Rebuilds() const { return _rebuilds; }

 private:
  friend class Armature;
  const SlotData* _data = nullptr;
  Bone* _bone = nullptr;
  const std::vector<DisplayData>* _displays = nullptr;
  const DisplayData* _display = nullptr;
  int _displayIndex = -1;
  int _rebuilds = 0;
  Rgba _color;
};

class AnimationState {
 public:
  const std::string& Name() const { return _data->name; }
  // 0 or less: endless.
  int PlayTimes() const { return _playTimes; }
  float TotalTime() const { return _data->duration; }
  float CurrentTime() const { return _time; }
  void SetCurrentTime(float time);
  bool IsCompleted() const;
  const AnimationData& Data() const { return *_data; }

 private:
  friend class Armature;
  friend class Animation;
  const AnimationData* _data = nullptr;
  int _playTimes = 0;
  float _time = 0.0f;
  std::vector<int> _displayFrames;  // per slot timeline, the display key last applied
};

// The animation control of an armature: one state at a time. A state stays readable after
// Stop, until the next Play.
class Animation {
 public:
  bool HasAnimation(const std::string& name) const;
  // playTimes -1: the animation's own count. None for a name the armature lacks.
  AnimationState* Play(const std::string& name, int playTimes = -1);
  // Time no longer moves the state, until the next Play.
  void Stop();
  AnimationState* LastState() const { return _state.get(); }
  // Playing and not at the end of a counted play.
  bool IsPlaying() const { return _playing && _state && !_state->IsCompleted(); }

 private:
  friend class Armature;
  explicit Animation(Armature* armature) : _armature(armature) {}
  Armature* _armature;
  std::shared_ptr<AnimationState> _state;
  bool _playing = false;
};

// One slot's draw data: positions (y up, armature space), page coordinates (0..1, y down),
// triangles and its colour.
struct DrawItem {
  const Slot* slot = nullptr;
  const AtlasData* atlas = nullptr;
  std::vector<float> positions;
  std::vector<float> uvs;
  std::vector<uint16_t> triangles;
  Rgba color;
};

class Armature {
 public:
  Armature(std::shared_ptr<const SkeletonData> skeleton, std::shared_ptr<const ArmatureData> data,
           std::vector<std::shared_ptr<AtlasData>> atlases);
  Armature(const Armature&) = delete;
  Armature& operator=(const Armature&) = delete;

  const ArmatureData& Data() const { return *_data; }
  const std::string& Name() const { return _data->name; }
  Bone* GetBone(const std::string& name);
  Slot* GetSlot(const std::string& name);
  std::vector<Bone>& Bones() { return _bones; }
  std::vector<Slot>& Slots() { return _slots; }
  Animation& GetAnimation() { return _animation; }
  const SkinData* CurrentSkin() const { return _skin.get(); }
  const std::vector<std::shared_ptr<AtlasData>>& Atlases() const { return _atlases; }
  const std::vector<std::shared_ptr<AtlasData>>& SkinAtlases() const { return _skinAtlases; }

  // Advances the playing animation by seconds (0 poses it where it stands) and poses bones and
  // slots.
  void AdvanceTime(float seconds);
  // Displays of the skin's slots replace the current ones; slots the skin lacks keep theirs.
  // The skin's own atlases (registered with it) draw them, in place of an earlier skin's.
  void ReplaceSkin(std::shared_ptr<const SkinData> skin, std::vector<std::shared_ptr<AtlasData>> atlases = {});
  void Dispose();
  bool IsDisposed() const { return _disposed; }

  // The draw data of every slot showing a display, in slot order.
  std::vector<DrawItem> BuildDrawItems() const;

 private:
  friend class Animation;
  void ApplyAnimation();
  void UpdateBones();
  const AtlasData* AtlasFor(const SubTexture** sub, const DisplayData& display) const;

  std::shared_ptr<const SkeletonData> _skeleton;  // keeps the data alive
  std::shared_ptr<const ArmatureData> _data;
  std::vector<std::shared_ptr<AtlasData>> _atlases;
  std::vector<std::shared_ptr<AtlasData>> _skinAtlases;  // searched first
  std::shared_ptr<const SkinData> _skin;
  std::vector<Bone> _bones;
  std::vector<Slot> _slots;
  Animation _animation;
  bool _disposed = false;
};

}  // namespace dragonbones
