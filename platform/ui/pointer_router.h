#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/component.h"
#include "platform/handle.h"

namespace platform {
class Camera;
class GameObject;
}  // namespace platform

namespace platform::ui {

class Canvas;
class Graphic;

// One pointer as the router sees it, handed to every handler it calls.
struct PointerEvent {
  glm::vec2 position{0.0f};       // screen pixels, origin at the lower left
  glm::vec2 delta{0.0f};          // since the last event
  glm::vec2 pressPosition{0.0f};
  glm::vec2 scroll{0.0f};         // wheel steps (Scroll only)
  double pressTime = -std::numeric_limits<double>::infinity();  // unscaled time of the last press; none: -inf
  bool dragging = false;
  Camera* camera = nullptr;       // the camera of the canvas the press hit
  GameObject* pressed = nullptr;  // the object that took the press
  GameObject* hit = nullptr;      // the raycast target under the pointer now
};

// What a raycast found: the graphic and the keys that order hits (higher first).
struct RaycastResult {
  Graphic* graphic = nullptr;
  Canvas* canvas = nullptr;
  float cameraDepth = 0.0f;
  int sortingOrder = 0;
  int drawIndex = 0;
};

// Components that take pointer events. The router gives an event to the nearest object, from
// the hit target up through its parents, with a component that handles that kind.
class PointerHandler {
 public:
  enum Kind : uint32_t { Down = 1, Up = 2, Click = 4, BeginDrag = 8, Drag = 16, EndDrag = 32, Scroll = 64 };
  virtual ~PointerHandler() = default;
  virtual uint32_t HandledKinds() const = 0;
  virtual void OnPointerDown(PointerEvent&) {}
  virtual void OnPointerUp(PointerEvent&) {}
  virtual void OnPointerClick(PointerEvent&) {}
  virtual void OnBeginDrag(PointerEvent&) {}
  virtual void OnDrag(PointerEvent&) {}
  virtual void OnEndDrag(PointerEvent&) {}
  virtual void OnScroll(PointerEvent&) {}
};

// Finds the raycast targets of its canvas under a screen point: active, enabled graphics whose
// rectangle holds the point and whose masks do not clip it there. A canvas without one is not
// hit.
class GraphicRaycaster : public Component {
 public:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  virtual void Raycast(const PointerEvent& event, std::vector<RaycastResult>& results);

  static const std::vector<GraphicRaycaster*>& All();

 private:
  bool _registered = false;
};

// Routes the primary pointer (mouse button 0 or the first touch) and the wheel to the UI, once
// per frame in its Update: a press goes to the topmost raycast target across canvases (higher
// camera depth, then higher canvas sorting order, then later in drawing); the release goes to
// the object that took the press; a click needs the release over the same clickable; a move of
// more than DragThreshold pixels after a press starts a drag. One per world.
class PointerRouter final : public Component {
 public:
  static constexpr float DragThreshold = 10.0f;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  // The router of the current frame; none when no router is enabled.
  static PointerRouter* Current();
  // The topmost raycast target at a screen point (none when nothing is hit).
  static bool RaycastAll(glm::vec2 screen, std::vector<RaycastResult>& results, const PointerEvent* event = nullptr);
  static Graphic* TopmostAt(glm::vec2 screen);
  // The pointer is over a UI raycast target, or a touch that began this frame is. False when
  // no router is enabled.
  static bool IsPointerOverUi();

  // The press being routed, if any.
  bool Pressing() const { return _pressing; }
  const PointerEvent& LastEvent() const { return _event; }

 private:
  void Press(glm::vec2 position);
  void Move(glm::vec2 position);
  void Release(glm::vec2 position);

  PointerEvent _event;
  bool _pressing = false;
  Handle<GameObject> _downTarget;
  Handle<GameObject> _clickTarget;
  Handle<GameObject> _dragTarget;
  Handle<GameObject> _upTarget;
};

// The nearest object from `start` up whose components handle `kind`, and that handler.
PointerHandler* FindHandler(GameObject* start, uint32_t kind, GameObject** owner = nullptr);

}  // namespace platform::ui
