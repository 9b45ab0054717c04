#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sprite_renderer.h"

namespace platform {
class GameObject;
}

namespace app {

// A small shower of sprites for the win sequence (coins, stars): `Play` throws `count` images
// from the object's centre, they fall, fade and go; `Stop` removes them. Inactive objects show
// nothing.
class SpriteBurst final : public platform::Component {
 public:
  void Update() override;
  void OnDisable() override { Stop(); }

  void Play();
  void Stop();
  bool IsPlaying() const { return !_parts.empty(); }
  size_t Alive() const { return _parts.size(); }
  // Advances the parts by `dt` seconds (Update does so with the frame time).
  void Step(float dt);

  std::optional<platform::Sprite> sprite;
  int count = 24;
  float speed = 420.0f;     // pixels per second at launch, at most
  float gravity = -900.0f;  // pixels per second squared
  float lifetime = 1.6f;
  float size = 36.0f;
  bool upward = true;  // thrown up (coins) or all around (stars)

 private:
  struct Part {
    platform::Handle<platform::GameObject> object;
    glm::vec2 position{0.0f};
    glm::vec2 velocity{0.0f};
    float age = 0.0f;
  };
  std::vector<Part> _parts;
  std::minstd_rand _random{20240611u};
};

}  // namespace app
