#pragma once

#include <array>
#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/graphics_types.h"
#include "platform/memory_tally.h"

namespace platform::ui {

class Canvas;

// A UI element's rectangle relative to its parent's: anchors (fractions of the parent's
// rectangle), a pivot (fraction of its own), the pivot's offset from the anchor point and the
// size beyond the anchors' span. Every setter places the object (its local x and y) and its
// children at once, so a query right after a change reads the new geometry. The object's
// rotation about z (Local().rotationZ) turns the rectangle about its pivot; TurnY turns it about
// its vertical axis through the pivot (a card turning in). It watches its object, so that the
// canvas above lays out and draws anew only what changed.
class RectTransform final : public Component, public ObjectWatcher {
 public:
  ~RectTransform() override;
  void ObjectChanged(GameObject& object, bool structure) override;
  // This object's own graphics draw differently (colour, sprite, text, typing).
  void MarkRedraw();
  // The size this object would like may have changed (text, font): the stacks and fits above
  // it lay out again.
  void MarkLayout();

  glm::vec2 AnchorMin() const { return _anchorMin; }
  glm::vec2 AnchorMax() const { return _anchorMax; }
  glm::vec2 Pivot() const { return _pivot; }
  glm::vec2 AnchoredPosition() const { return _anchoredPosition; }
  glm::vec2 SizeDelta() const { return _sizeDelta; }
  void SetAnchorMin(glm::vec2 value);
  void SetAnchorMax(glm::vec2 value);
  void SetAnchors(glm::vec2 min, glm::vec2 max);
  void SetPivot(glm::vec2 value);
  void SetAnchoredPosition(glm::vec2 value);
  void SetSizeDelta(glm::vec2 value);
  // Both anchors at one point with the given size.
  void SetFixed(glm::vec2 anchor, glm::vec2 position, glm::vec2 size);
  // Stretched over the parent with the given insets.
  void SetStretched(glm::vec2 offsetMin = {0.0f, 0.0f}, glm::vec2 offsetMax = {0.0f, 0.0f});

  // Lower-left and upper-right corners relative to the anchors' corners.
  glm::vec2 OffsetMin() const;
  glm::vec2 OffsetMax() const;
  void SetOffsetMin(glm::vec2 value);
  void SetOffsetMax(glm::vec2 value);
  // Size along one axis, keeping the anchors (size delta changes).
  void SetSize(glm::vec2 size);

  // The rectangle in its own object's space: the pivot is the origin.
  Rect GetRect() const;
  glm::vec2 Size() const;
  // Lower left, upper left, upper right, lower right, in world space.
  std::array<glm::vec3, 4> WorldCorners() const;
  // A world point's place in the rectangle's space (z dropped), and whether it falls inside.
  glm::vec2 WorldToRect(glm::vec3 world) const;
  bool ContainsWorldPoint(glm::vec3 world) const;

  // Degrees about the vertical axis through the pivot, applied after the object's own transform.
  float TurnY() const { return _turnY; }
  void SetTurnY(float degrees);
  glm::mat4 TurnMatrix() const;
  // The rectangle's space to world space, with the turns of the rectangles above.
  glm::mat4 RectToWorld() const;

  // Stacks and fits on the object count themselves in while enabled.
  void CountArranger(int delta) { _arrangers = static_cast<uint16_t>(_arrangers + delta); }
  bool ArrangesChildren() const { return _arrangers > 0; }

  // Set by every change of geometry; nothing clears it.
  bool HasChanged() const { return _changed; }

  // The parent's rectangle component; none at a root.
  RectTransform* ParentRect() const;
  // Places this object and its descendants from their rectangles.
  void ApplySubtree();

 private:
  friend class Canvas;
  enum Dirt : uint8_t { DirtyGeometry = 1, DirtyRedraw = 2, DirtyLayoutRoot = 4 };

  MemoryShare _share{MemoryKind::UiObject};
  void Changed();
  void Apply();
  void Mark(uint8_t bits);
  Canvas* CanvasAbove() const;

  // What the canvas that lists this rectangle has to do for it.
  uint8_t _dirt = 0;
  uint16_t _arrangers = 0;
  Canvas* _listedIn = nullptr;
  // The canvas on this object, if any.
  Canvas* _canvas = nullptr;
  // Where this object's graphics (its own, then its subtree's) lie in the draw list of the
  // canvas that last walked it whole.
  const Canvas* _drawnBy = nullptr;
  uint32_t _drawBegin = 0;
  uint32_t _drawOwnEnd = 0;
  uint32_t _drawEnd = 0;

  glm::vec2 _anchorMin{0.5f, 0.5f};
  glm::vec2 _anchorMax{0.5f, 0.5f};
  glm::vec2 _pivot{0.5f, 0.5f};
  glm::vec2 _anchoredPosition{0.0f, 0.0f};
  glm::vec2 _sizeDelta{100.0f, 100.0f};
  float _turnY = 0.0f;
  bool _changed = false;
};

// The rectangle of an object, added when it has none.
RectTransform* RectOf(GameObject& object);

// The nearest rectangle at or above an object (none outside the UI).
RectTransform* RectAbove(GameObject* object);

// Bumped by a change that any canvas may draw differently (everything is laid out and drawn
// anew); changes of one rectangle are told to the canvas above it only.
uint64_t UiVersion();
void MarkUiChanged();

}  // namespace platform::ui
