/*
 * Turns pointer and wheel input into calls on UI handlers. Enabled raycasters and routers add
 * themselves to two process-wide lists; a hit test asks the raycasters for graphics under a point
 * and sorts them topmost first. Press picks the down, click and drag targets from the topmost hit,
 * and Move and Release work from those stored targets in later frames, whatever then lies under
 * the pointer. Handlers are looked up again before each later call.
 */
#include "platform/ui/pointer_router.h"

#include <algorithm>

#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace platform::ui {
namespace {

std::vector<GraphicRaycaster*>& Raycasters() {
  static std::vector<GraphicRaycaster*> all;
  return all;
}

std::vector<PointerRouter*>& Routers() {
  static std::vector<PointerRouter*> all;
  return all;
}

double Now(const Component& component) { return component.GetWorld().Clock().UnscaledTime(); }

}  // namespace

// The kind is a bit mask and one shared bit is enough, so BeginDrag | Drag finds a component that
// handles either. On one object the first matching component wins. The owner is written only on
// success, so callers set it to null beforehand.
PointerHandler* FindHandler(GameObject* start, uint32_t kind, GameObject** owner) {
  for (GameObject* object = start; object; object = object->Parent()) {
    for (const auto& component : object->Components()) {
      if (!component->Enabled() || component->IsDestroyPending()) continue;
      auto* handler = dynamic_cast<PointerHandler*>(component.get());
      if (handler && (handler->HandledKinds() & kind)) {
        if (owner) *owner = object;
        return handler;
      }
    }
  }
  return nullptr;
}

void GraphicRaycaster::OnEnable() {
  // The flag prevents a second entry, which would report each hit twice.
  if (!_registered) Raycasters().push_back(this);
  _registered = true;
}

void GraphicRaycaster::OnDisable() {
  std::erase(Raycasters(), this);
  _registered = false;
}

void GraphicRaycaster::OnDestroy() { OnDisable(); }

const std::vector<GraphicRaycaster*>& GraphicRaycaster::All() { return Raycasters(); }

void GraphicRaycaster::Raycast(const PointerEvent& event, std::vector<RaycastResult>& results) {
  auto* canvas = Owner()->GetComponent<Canvas>();
  if (!canvas || !canvas->IsActiveAndEnabled()) return;
  Camera* camera = canvas->GetCamera();
  if (!camera) return;
  const RectInt pixels = camera->PixelRect();
  // The right and top edges are exclusive: a view at x 0 with width 800 takes 799 but not 800, so
  // a neighbour starting at 800 does not share that pixel.
  if (event.position.x < static_cast<float>(pixels.x) || event.position.y < static_cast<float>(pixels.y) ||
      event.position.x >= static_cast<float>(pixels.x + pixels.width) ||
      event.position.y >= static_cast<float>(pixels.y + pixels.height)) {
    return;
  }
  const glm::vec3 world = canvas->ScreenToWorld(event.position);
  // Clip rectangles are compared in the canvas's local space, while the graphic's own test takes
  // the world point, so both are kept.
  const glm::vec3 onCanvas = Owner()->InverseTransformPoint(world);
  std::vector<CanvasEntry> entries;
  canvas->Collect(entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    const CanvasEntry& entry = entries[i];
    if (!entry.graphic->RaycastTarget()) continue;
    if (entry.clipped) {
      const Rect& c = entry.clip;
      if (onCanvas.x < c.x || onCanvas.y < c.y || onCanvas.x >= c.x + c.width || onCanvas.y >= c.y + c.height) continue;
    }
    if (!entry.graphic->GetRectTransform()->ContainsWorldPoint(world)) continue;
    // The index counts skipped entries too; only its order matters, a later entry being drawn on
    // top.
    results.push_back({entry.graphic, canvas, camera->Depth(), canvas->SortingOrder(), static_cast<int>(i)});
  }
}

bool PointerRouter::RaycastAll(glm::vec2 screen, std::vector<RaycastResult>& results, const PointerEvent* event) {
  results.clear();
  PointerEvent probe;
  if (event) probe = *event;
  probe.position = screen;
  // Works on a copy, so a Raycast override that enables or disables a raycaster does not
  // invalidate the loop.
  const std::vector<GraphicRaycaster*> raycasters = Raycasters();
  for (GraphicRaycaster* raycaster : raycasters) {
    if (raycaster->IsActiveAndEnabled()) raycaster->Raycast(probe, results);
  }
  // Camera depth outweighs sorting order: depth 1 with order 0 comes before depth 0 with order
  // 100.
  std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
    if (a.cameraDepth != b.cameraDepth) return a.cameraDepth > b.cameraDepth;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    if (a.canvas != b.canvas) return false;
    return a.drawIndex > b.drawIndex;
  });
  return !results.empty();
}

Graphic* PointerRouter::TopmostAt(glm::vec2 screen) {
  std::vector<RaycastResult> results;
  return RaycastAll(screen, results) ? results.front().graphic : nullptr;
}

bool PointerRouter::IsPointerOverUi() {
  if (!Current()) return false;
  if (TopmostAt(Input::PointerPosition())) return true;
  for (const Touch& touch : Input::Touches()) {
    if (touch.phase == TouchPhase::Began && TopmostAt(touch.position)) return true;
  }
  return false;
}

// The router enabled last is the current one; disabling it hands over to the one enabled before.
PointerRouter* PointerRouter::Current() { return Routers().empty() ? nullptr : Routers().back(); }

void PointerRouter::OnEnable() { Routers().push_back(this); }

void PointerRouter::OnDisable() {
  std::erase(Routers(), this);
  _pressing = false;
}

void PointerRouter::Update() {
  if (Current() != this) return;
  const glm::vec2 position = Input::PointerPosition();
  if (Input::PointerDown()) {
    // Closes a press whose release was not seen, so its handler gets the up before the next down.
    if (_pressing) Release(position);
    Press(position);
  } else if (_pressing) {
    Move(position);
  }
  // A press and release within one frame give both calls here. The held check also ends a press
  // when no up was reported.
  if (_pressing && (Input::PointerUp() || !Input::PointerHeld())) Release(position);
  const glm::vec2 scroll = Input::MouseScrollDelta();
  if (scroll != glm::vec2(0.0f)) {
    Graphic* hit = TopmostAt(Input::MousePosition());
    if (PointerHandler* handler = FindHandler(hit ? hit->Owner() : nullptr, PointerHandler::Scroll)) {
      // A copy, so scrolling during a press leaves the press's own event unchanged.
      PointerEvent event = _event;
      event.position = Input::MousePosition();
      event.scroll = scroll;
      event.hit = hit ? hit->Owner() : nullptr;
      handler->OnScroll(event);
    }
  }
}

void PointerRouter::Press(glm::vec2 position) {
  _event = PointerEvent{};
  _event.position = position;
  _event.pressPosition = position;
  _event.pressTime = Now(*this);
  _pressing = true;
  std::vector<RaycastResult> results;
  RaycastAll(position, results, &_event);
  GameObject* hit = results.empty() ? nullptr : results.front().graphic->Owner();
  _event.hit = hit;
  _event.camera = results.empty() ? nullptr : results.front().canvas->GetCamera();
  GameObject* down = nullptr;
  GameObject* click = nullptr;
  GameObject* drag = nullptr;
  // Each kind is searched for separately, so different ancestors can share one press: for a button
  // inside a draggable list, the button may take down and click while the list takes the drag.
  PointerHandler* downHandler = FindHandler(hit, PointerHandler::Down, &down);
  FindHandler(hit, PointerHandler::Click, &click);
  FindHandler(hit, PointerHandler::BeginDrag | PointerHandler::Drag, &drag);
  _downTarget = down;
  _clickTarget = click;
  _dragTarget = drag;
  _event.pressed = down ? down : click;
  // Called last, so the targets and the event are complete when the handler runs.
  if (downHandler) downHandler->OnPointerDown(_event);
}

void PointerRouter::Move(glm::vec2 position) {
  _event.delta = position - _event.position;
  _event.position = position;
  GameObject* drag = _dragTarget.Get();
  if (!drag) return;
  if (!_event.dragging) {
    const glm::vec2 moved = position - _event.pressPosition;
    // Compares squares to avoid a root, measuring from the press point so that slow movement adds
    // up. A move of (6, 8) gives 100, which is not below 100, so a drag starts at exactly 10
    // pixels.
    if (moved.x * moved.x + moved.y * moved.y < DragThreshold * DragThreshold) return;
    _event.dragging = true;
    if (PointerHandler* handler = FindHandler(drag, PointerHandler::BeginDrag)) handler->OnBeginDrag(_event);
  }
  if (_event.delta != glm::vec2(0.0f)) {
    if (PointerHandler* handler = FindHandler(drag, PointerHandler::Drag)) handler->OnDrag(_event);
  }
}

void PointerRouter::Release(glm::vec2 position) {
  _event.delta = position - _event.position;
  _event.position = position;
  // Cleared before the handlers run, so Pressing() is already false inside them. They are called
  // in the order up, click, end of drag.
  _pressing = false;
  std::vector<RaycastResult> results;
  RaycastAll(position, results, &_event);
  Graphic* hit = results.empty() ? nullptr : results.front().graphic;
  _event.hit = hit ? hit->Owner() : nullptr;
  if (GameObject* down = _downTarget.Get()) {
    if (PointerHandler* handler = FindHandler(down, PointerHandler::Up)) handler->OnPointerUp(_event);
  }
  GameObject* releasedClick = nullptr;
  FindHandler(_event.hit, PointerHandler::Click, &releasedClick);
  GameObject* click = _clickTarget.Get();
  // A drag that another object took is no click of this one.
  const bool dragTaken = _event.dragging && _dragTarget.Get() && _dragTarget.Get() != click;
  // The release must find the same clickable object, not the same graphic, so pressing a button's
  // label and releasing on its background still clicks. An object that takes both the drag and the
  // click gets its click even after a drag.
  if (click && click == releasedClick && !dragTaken) {
    if (PointerHandler* handler = FindHandler(click, PointerHandler::Click)) handler->OnPointerClick(_event);
  }
  if (_event.dragging) {
    if (GameObject* drag = _dragTarget.Get()) {
      if (PointerHandler* handler = FindHandler(drag, PointerHandler::EndDrag)) handler->OnEndDrag(_event);
    }
  }
  // Reset only now, so the up, click and end-drag handlers can still see that a drag took place.
  _event.dragging = false;
  _downTarget.Reset();
  _clickTarget.Reset();
  _dragTarget.Reset();
}

}  // namespace platform::ui
