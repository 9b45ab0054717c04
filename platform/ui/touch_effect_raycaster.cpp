/*
 * Draws an expanding, fading ring where a press lands. Raycast first lets the base class collect
 * its hits, then compares the event's press time with the last one it saw and, for a newer press,
 * creates a child object carrying a TouchRing. The ring then runs by itself: Update ages it and
 * Populate rebuilds its quads from that age. The raycaster keeps only handles to the copies,
 * because a ring destroys its own object when its time is up.
 */
#include "platform/ui/touch_effect_raycaster.h"

#include <algorithm>
#include <cmath>

#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"

namespace platform::ui {

void TouchRing::Awake() {
  Graphic::Awake();
  SetRaycastTarget(false);
}

void TouchRing::Play(const TouchEffect& effect) {
  _effect = effect;
  _age = 0.0f;
  SetDirty();
}

void TouchRing::Update() {
  _age += GetWorld().Clock().UnscaledDeltaTime();
  SetDirty();
  // With a duration of 0 the ring goes at its first Update; until then Populate takes t as 1,
  // which makes it fully transparent.
  if (_age >= _effect.duration) Owner()->Destroy();
}

void TouchRing::Populate(std::vector<UiVertex>& quads) {
  const float t = _effect.duration > 0.0f ? std::clamp(_age / _effect.duration, 0.0f, 1.0f) : 1.0f;
  // With the default effect at age 0.2, t is 0.5, outer is 8 + 40 * 0.5 = 28, inner is 24 and the
  // effect's alpha of 0.8 is halved to 0.4.
  const float outer = _effect.startRadius + (_effect.endRadius - _effect.startRadius) * t;
  const float inner = std::max(0.0f, outer - _effect.thickness);
  Color color = _effect.color * _color;
  color.a *= 1.0f - t;
  constexpr int Segments = 32;
  for (int i = 0; i < Segments; ++i) {
    const float a0 = 6.2831853f * static_cast<float>(i) / Segments;
    const float a1 = 6.2831853f * static_cast<float>(i + 1) / Segments;
    const glm::vec2 d0(std::cos(a0), std::sin(a0));
    const glm::vec2 d1(std::cos(a1), std::sin(a1));
    quads.push_back({d0 * inner, {0.5f, 0.5f}, color});
    quads.push_back({d0 * outer, {0.5f, 0.5f}, color});
    quads.push_back({d1 * outer, {0.5f, 0.5f}, color});
    quads.push_back({d1 * inner, {0.5f, 0.5f}, color});
  }
}

std::vector<GameObject*> TouchEffectRaycaster::LiveEffects() {
  // Handles of finished rings stay in the list until this runs, so callers get live pointers only
  // after the pruning.
  std::erase_if(_live, [](const Handle<GameObject>& h) { return !h.Get() || h.Get()->IsDestroyPending(); });
  std::vector<GameObject*> out;
  for (const auto& h : _live) out.push_back(h.Get());
  return out;
}

void TouchEffectRaycaster::Raycast(const PointerEvent& event, std::vector<RaycastResult>& results) {
  GraphicRaycaster::Raycast(event, results);
  // Further events of one press carry the same time and stop here; the negated test also turns
  // away a NaN time.
  if (!(event.pressTime > _lastClickTime)) return;
  if (_effectEnabled) {
    auto* canvas = Owner()->GetComponent<Canvas>();
    Camera* camera = canvas ? canvas->GetCamera() : nullptr;
    if (camera) {
      // Called for its pruning alone, so that finished rings do not count towards the limit below.
      LiveEffects();
      while (_live.size() >= MaxLiveEffects) {
        if (GameObject* oldest = _live.front().Get()) {
          // Destruction is deferred, so deactivating takes the old ring out of play at once.
          oldest->SetActive(false);
          oldest->Destroy();
        }
        _live.erase(_live.begin());
      }
      const glm::vec3 world = camera->ScreenToWorldPoint({event.position.x, event.position.y, 0.0f});
      GameObject* copy = GetWorld().CreateObject("Touch Effect", Owner());
      RectOf(*copy)->SetSizeDelta({0.0f, 0.0f});
      copy->SetWorldPosition(world);
      copy->Local().position.z = 1.0f;
      copy->SetLayer(Owner()->Layer());
      copy->AddComponent<TouchRing>()->Play(touchEffect);
      _live.emplace_back(copy);
    }
  }
  // Recorded even when no ring was played, so switching effects on in the middle of a press does
  // not play that press late.
  _lastClickTime = event.pressTime;
}

}  // namespace platform::ui
