/*
 * Throws a burst of image objects and moves them by hand, without physics. Play replaces any burst
 * still in flight with new child objects, and Step, driven by Update, moves, fades and finally
 * destroys them. The part list reaches its objects through handles, so one destroyed elsewhere is
 * simply dropped at the next step.
 */
#include "app/minigames/sprite_burst.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/game_object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/world.h"

namespace app {

void SpriteBurst::Play() {
  Stop();
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < count; ++i) {
    platform::GameObject* object = GetWorld().CreateObject("part", Owner());
    auto* rect = object->AddComponent<platform::ui::RectTransform>();
    rect->SetSizeDelta({size, size});
    auto* image = object->AddComponent<platform::ui::Image>();
    image->SetRaycastTarget(false);
    if (sprite) image->SetSprite(sprite);
    // The upward fan runs from 0.2 to 0.8 pi, that is 36 to 144 degrees.
    const float angle = upward ? std::numbers::pi_v<float> * (0.2f + 0.6f * unit(_random))
                               : 2.0f * std::numbers::pi_v<float> * unit(_random);
    const float v = speed * (0.5f + 0.5f * unit(_random));
    // A negative age holds the part at the centre for up to 0.1 seconds, so the parts do not all
    // leave at once.
    _parts.push_back({platform::Handle<platform::GameObject>(object), {0.0f, 0.0f},
                      {v * std::cos(angle), v * std::sin(angle)}, -0.1f * unit(_random)});
  }
  Step(0.0f);
}

void SpriteBurst::Stop() {
  for (Part& part : _parts) {
    if (platform::GameObject* object = part.object.Get()) {
      object->SetActive(false);
      object->Destroy();
    }
  }
  _parts.clear();
}

void SpriteBurst::Update() { Step(GetWorld().Clock().DeltaTime()); }

void SpriteBurst::Step(float dt) {
  size_t kept = 0;
  for (size_t i = 0; i < _parts.size(); ++i) {
    Part& part = _parts[i];
    platform::GameObject* object = part.object.Get();
    part.age += dt;
    if (!object || part.age >= lifetime) {
      if (object) object->Destroy();
      continue;
    }
    if (part.age > 0.0f) {
      part.velocity.y += (upward ? gravity : 0.0f) * dt;
      part.position += part.velocity * dt;
    }
    if (auto* rect = object->GetComponent<platform::ui::RectTransform>()) rect->SetAnchoredPosition(part.position);
    if (auto* image = object->GetComponent<platform::ui::Image>()) {
      // Full opacity holds for half the life and then fades to 0: with a lifetime of 1.6, age 0.8
      // gives 1 and age 1.2 gives 0.5.
      const float left = 1.0f - std::max(part.age, 0.0f) / lifetime;
      image->SetColor({1.0f, 1.0f, 1.0f, std::min(1.0f, 2.0f * left)});
    }
    // Survivors slide down over the dropped slots and keep their order, so one pass compacts the
    // list.
    if (kept != i) _parts[kept] = std::move(part);
    ++kept;
  }
  _parts.resize(kept);
}

}  // namespace app
