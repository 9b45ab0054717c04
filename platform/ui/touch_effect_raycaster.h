#pragma once

#include <limits>
#include <vector>

#include "platform/color.h"
#include "platform/handle.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_router.h"

namespace platform::ui {

// What a touch effect looks like: a ring that widens from startRadius to endRadius (canvas
// units) while it fades out over `duration` seconds.
struct TouchEffect {
  Color color{1.0f, 1.0f, 1.0f, 0.8f};
  float startRadius = 8.0f;
  float endRadius = 48.0f;
  float thickness = 4.0f;
  float duration = 0.4f;
};

// One playing touch effect; it destroys its object when it has finished.
class TouchRing final : public Graphic {
 public:
  void Awake() override;
  void Update() override;
  void Play(const TouchEffect& effect);
  float Age() const { return _age; }
  void Populate(std::vector<UiVertex>& quads) override;

 private:
  TouchEffect _effect;
  float _age = 0.0f;
};

// The canvas's raycaster that also plays a touch effect where a press lands, once per press
// however many events the press produces. Copies are children of its object, on its layer; at
// most MaxLiveEffects play at once (the oldest goes).
class TouchEffectRaycaster final : public GraphicRaycaster {
 public:
  static constexpr size_t MaxLiveEffects = 8;

  void Raycast(const PointerEvent& event, std::vector<RaycastResult>& results) override;

  TouchEffect touchEffect;
  bool EffectEnabled() const { return _effectEnabled; }
  void SetEffectEnabled(bool enabled) { _effectEnabled = enabled; }
  double LastClickTime() const { return _lastClickTime; }
  // Effects still playing.
  std::vector<GameObject*> LiveEffects();

 private:
  bool _effectEnabled = true;
  // Below any press time, so that a press at time 0 plays too.
  double _lastClickTime = -std::numeric_limits<double>::infinity();
  std::vector<Handle<GameObject>> _live;
};

}  // namespace platform::ui
