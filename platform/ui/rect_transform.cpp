/*
 * Places UI rectangles inside their parents and tells the canvas above what has to be laid out or
 * drawn again. Sizes are never stored: Size() works them out by recursing up the parent
 * rectangles, while positions are written down into each object's local x and y. A setter stores
 * its value and calls Changed(), which places the subtree and then marks the rectangle; Mark()
 * passes the bits to the canvas. The matrix functions at the end read those local transforms back
 * to relate the rectangle to world space.
 */
#include "platform/ui/rect_transform.h"

#include <cmath>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "platform/game_object.h"
#include "platform/ui/canvas.h"

namespace platform::ui {
namespace {
uint64_t g_uiVersion = 1;

}  // namespace

RectTransform* RectAbove(GameObject* object) {
  for (GameObject* o = object; o; o = o->Parent()) {
    if (auto* rect = dynamic_cast<RectTransform*>(o->Watcher())) return rect;
  }
  return nullptr;
}

// Leaves the list first, so that the canvas is not left with a destroyed rectangle.
RectTransform::~RectTransform() {
  if (_listedIn) _listedIn->Unlist(this);
}

Canvas* RectTransform::CanvasAbove() const {
  // The walk starts at the object itself, so a canvas on the same object is found before one
  // further up. Objects without a rectangle are passed over.
  for (GameObject* o = Owner(); o; o = o->Parent()) {
    const auto* rect = dynamic_cast<const RectTransform*>(o->Watcher());
    if (rect && rect->_canvas) return rect->_canvas;
  }
  return nullptr;
}

void RectTransform::Mark(uint8_t bits) {
  // Nothing to do when all the bits are already pending: with _dirt at 3, Mark(2) returns here.
  if ((_dirt & bits) == bits || IsDestroyPending() || !Owner()) return;
  // A listed rectangle already knows its canvas, which spares the walk up the parents.
  if (Canvas* canvas = _listedIn ? _listedIn : CanvasAbove()) canvas->Listed(this, bits);
}

void RectTransform::MarkRedraw() { Mark(DirtyRedraw); }

void RectTransform::MarkLayout() {
  if (IsDestroyPending() || !Owner()) return;
  // The highest rectangle whose layout can follow from this one's: up through parents that
  // arrange or fit their children.
  RectTransform* root = this;
  for (GameObject* parent = Owner()->Parent(); parent; parent = parent->Parent()) {
    auto* rect = dynamic_cast<RectTransform*>(parent->Watcher());
    // The first parent that arranges nothing ends the chain. For a label in a stack in a plain
    // panel, the mark lands on the stack; a label directly in the panel is marked itself.
    if (!rect || !rect->ArrangesChildren()) break;
    root = rect;
  }
  root->Mark(DirtyLayoutRoot);
}

void RectTransform::ObjectChanged(GameObject& object, bool structure) {
  if (IsDestroyPending()) return;
  // A structural change concerns the canvas as a whole, so it is told directly and no bits are
  // marked here.
  if (structure) {
    if (&object == Owner() && _listedIn) _listedIn->Unlist(this);  // it may have moved to another canvas
    if (Canvas* canvas = CanvasAbove()) canvas->StructureChanged();
    return;
  }
  Mark(DirtyGeometry);
  MarkLayout();
}

uint64_t UiVersion() { return g_uiVersion; }
void MarkUiChanged() { ++g_uiVersion; }

RectTransform* RectOf(GameObject& object) {
  if (auto* rect = object.GetComponent<RectTransform>()) return rect;
  return object.AddComponent<RectTransform>();
}

// Looks at the direct parent only. An object without a rectangle in between cuts the chain, and
// the rectangle below it counts as a root.
RectTransform* RectTransform::ParentRect() const {
  GameObject* parent = Owner() ? Owner()->Parent() : nullptr;
  return parent ? parent->GetComponent<RectTransform>() : nullptr;
}

// With a parent 200 by 100, anchors (0,0) to (1,1) and a size delta of (-20,-10), the size is 180
// by 90. Where both anchors coincide, or there is no parent rectangle, the size delta is the size.
glm::vec2 RectTransform::Size() const {
  const RectTransform* parent = ParentRect();
  const glm::vec2 parentSize = parent ? parent->Size() : glm::vec2(0.0f);
  return parentSize * (_anchorMax - _anchorMin) + _sizeDelta;
}

Rect RectTransform::GetRect() const {
  const glm::vec2 size = Size();
  return {-_pivot.x * size.x, -_pivot.y * size.y, size.x, size.y};
}

// Turns anchors, pivot and offset into a local position. In a parent of 200 by 100 with a centred
// pivot, the parent's corner is (-100,-50); with both anchors at (0,0) and an offset of (10,10)
// the position becomes (-90,-40). A root keeps the position it has, and z is left alone.
void RectTransform::Apply() {
  const RectTransform* parent = ParentRect();
  if (!parent) return;
  const Rect p = parent->GetRect();
  const glm::vec2 parentSize(p.width, p.height);
  const glm::vec2 anchorPoint = _anchorMin + (_anchorMax - _anchorMin) * _pivot;
  const glm::vec2 position = glm::vec2(p.x, p.y) + parentSize * anchorPoint + _anchoredPosition;
  Transform& local = Owner()->LocalUnwatched();
  if (local.position.x == position.x && local.position.y == position.y) return;
  local.position.x = position.x;
  local.position.y = position.y;
}

void RectTransform::ApplySubtree() {
  if (!Owner()) return;
  Apply();
  // Descends only through children that have a rectangle. One below a plain child has no
  // ParentRect(), so Apply() would not move it anyway.
  for (GameObject* child : Owner()->Children()) {
    if (auto* rect = child->GetComponent<RectTransform>()) rect->ApplySubtree();
  }
}

void RectTransform::Changed() {
  _changed = true;
  ApplySubtree();
  Mark(DirtyGeometry);
  MarkLayout();
}

// Like the other setters, it returns early on an equal value, so writing the same value every
// frame neither sets _changed nor marks the canvas.
void RectTransform::SetAnchorMin(glm::vec2 value) {
  if (value == _anchorMin) return;
  _anchorMin = value;
  Changed();
}
void RectTransform::SetAnchorMax(glm::vec2 value) {
  if (value == _anchorMax) return;
  _anchorMax = value;
  Changed();
}
void RectTransform::SetAnchors(glm::vec2 min, glm::vec2 max) {
  if (min == _anchorMin && max == _anchorMax) return;
  _anchorMin = min;
  _anchorMax = max;
  Changed();
}
void RectTransform::SetPivot(glm::vec2 value) {
  if (value == _pivot) return;
  _pivot = value;
  Changed();
}
void RectTransform::SetAnchoredPosition(glm::vec2 value) {
  if (value == _anchoredPosition) return;
  _anchoredPosition = value;
  Changed();
}
void RectTransform::SetSizeDelta(glm::vec2 value) {
  if (value == _sizeDelta) return;
  _sizeDelta = value;
  Changed();
}

void RectTransform::SetFixed(glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
  if (_anchorMin == anchor && _anchorMax == anchor && _anchoredPosition == position && _sizeDelta == size) return;
  _anchorMin = _anchorMax = anchor;
  _anchoredPosition = position;
  _sizeDelta = size;
  Changed();
}

// The position is derived from the current pivot, so set the pivot first. Offsets (10,10) and
// (-10,-10) with a centred pivot give a size delta of (-20,-20) and a position of (0,0).
void RectTransform::SetStretched(glm::vec2 offsetMin, glm::vec2 offsetMax) {
  const glm::vec2 sizeDelta = offsetMax - offsetMin;
  const glm::vec2 position = offsetMin + sizeDelta * _pivot;
  if (_anchorMin == glm::vec2(0.0f) && _anchorMax == glm::vec2(1.0f) && _sizeDelta == sizeDelta &&
      _anchoredPosition == position) {
    return;
  }
  _anchorMin = {0.0f, 0.0f};
  _anchorMax = {1.0f, 1.0f};
  _sizeDelta = sizeDelta;
  _anchoredPosition = position;
  Changed();
}

glm::vec2 RectTransform::OffsetMin() const { return _anchoredPosition - _sizeDelta * _pivot; }
glm::vec2 RectTransform::OffsetMax() const { return _anchoredPosition + _sizeDelta * (glm::vec2(1.0f) - _pivot); }

// Moves the lower-left corner and keeps OffsetMax(): the size loses the offset, and the pivot
// shifts by the part of it that lies on its far side.
void RectTransform::SetOffsetMin(glm::vec2 value) {
  const glm::vec2 offset = value - OffsetMin();
  if (offset == glm::vec2(0.0f)) return;
  _sizeDelta -= offset;
  _anchoredPosition += offset * (glm::vec2(1.0f) - _pivot);
  Changed();
}

// The mirror of SetOffsetMin(): the pivot shifts by its own fraction of the growth, which leaves
// OffsetMin() where it was.
void RectTransform::SetOffsetMax(glm::vec2 value) {
  const glm::vec2 offset = value - OffsetMax();
  if (offset == glm::vec2(0.0f)) return;
  _sizeDelta += offset;
  _anchoredPosition += offset * _pivot;
  Changed();
}

// Solves Size() for the size delta: a width of 150 stretched over a parent 200 wide needs a delta
// of -50.
void RectTransform::SetSize(glm::vec2 size) {
  const RectTransform* parent = ParentRect();
  const glm::vec2 parentSize = parent ? parent->Size() : glm::vec2(0.0f);
  SetSizeDelta(size - parentSize * (_anchorMax - _anchorMin));
}

void RectTransform::SetTurnY(float degrees) {
  if (!std::isfinite(degrees) || degrees == _turnY) return;
  _turnY = degrees;
  Changed();
}

glm::mat4 RectTransform::TurnMatrix() const {
  if (_turnY == 0.0f) return glm::mat4(1.0f);
  return glm::rotate(glm::mat4(1.0f), glm::radians(_turnY), glm::vec3(0.0f, 1.0f, 0.0f));
}

glm::mat4 RectTransform::RectToWorld() const {
  glm::mat4 m(1.0f);
  for (const GameObject* object = Owner(); object; object = object->Parent()) {
    const auto* rect = object->GetComponent<RectTransform>();
    // Each ancestor multiplies from the left, so a point goes through the object's turn, then its
    // local matrix, then the parent's pair.
    m = std::as_const(*object).Local().LocalMatrix() * (rect ? rect->TurnMatrix() : glm::mat4(1.0f)) * m;
  }
  return m;
}

std::array<glm::vec3, 4> RectTransform::WorldCorners() const {
  const Rect r = GetRect();
  const glm::mat4 m = RectToWorld();
  auto at = [&](float x, float y) { return glm::vec3(m * glm::vec4(x, y, 0.0f, 1.0f)); };
  return {at(r.x, r.y), at(r.x, r.y + r.height), at(r.x + r.width, r.y + r.height), at(r.x + r.width, r.y)};
}

glm::vec2 RectTransform::WorldToRect(glm::vec3 world) const {
  // The point's line of sight (along z) met with the rectangle's plane.
  const glm::mat4 m = RectToWorld();
  const glm::vec3 origin(m[3]);
  const glm::vec3 ax(m[0]);
  const glm::vec3 ay(m[1]);
  // Solve origin + ax * u + ay * v = (world.x, world.y, *) in x and y.
  const float det = ax.x * ay.y - ax.y * ay.x;
  // Edge on (or collapsed): no point of the screen lies on it.
  if (std::abs(det) <= 1e-6f * glm::length(ax) * glm::length(ay)) return {NAN, NAN};
  // Cramer's rule on the two equations. With an unscaled, unturned rectangle at (100,50), the
  // world point (130,60) gives (30,10).
  const float dx = world.x - origin.x;
  const float dy = world.y - origin.y;
  return {(dx * ay.y - dy * ay.x) / det, (ax.x * dy - ax.y * dx) / det};
}

// The low edges are inside and the high ones outside, so a point on the border of two adjoining
// rectangles hits one of them. The NANs of an edge-on rectangle fail the comparisons, so it
// contains nothing.
bool RectTransform::ContainsWorldPoint(glm::vec3 world) const {
  const glm::vec2 p = WorldToRect(world);
  const Rect r = GetRect();
  return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

}  // namespace platform::ui
