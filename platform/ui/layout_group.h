#pragma once

#include <vector>

#include <glm/vec2.hpp>

#include "platform/component.h"
#include "platform/ui/text_layout.h"

namespace platform::ui {

class RectTransform;

// What a component can say about the size its object would like (labels, images, stacks).
class LayoutSource {
 public:
  virtual ~LayoutSource() = default;
  virtual float PreferredWidth() = 0;
  // At the given width (text wraps to it).
  virtual float PreferredHeight(float width) = 0;
};

// Sizes that override what the object's other components would like; negative: not set. The
// fields of this, StackLayout and FitToContent are read by the next layout of their object: one
// made after it was laid out takes effect with RectTransform::MarkLayout (or any change of it).
class LayoutElement final : public Component {
 public:
  float preferredWidth = -1.0f;
  float preferredHeight = -1.0f;
  // Excluded from its parent's stack.
  bool ignoreLayout = false;
};

struct Padding {
  float left = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;
};

// Places its active children one after another (top to bottom, or left to right) inside its
// rectangle less the padding, `spacing` apart, the whole run aligned by `childAlignment`. With
// controlChildSize an axis of each child is set to its preferred size; with forceExpand the
// children share the free space along that axis (across the run: they fill it).
class StackLayout : public Component, public LayoutSource {
 public:
  explicit StackLayout(bool vertical) : _vertical(vertical) {}
  bool Vertical() const { return _vertical; }

  Padding padding;
  float spacing = 0.0f;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  bool controlChildWidth = false;
  bool controlChildHeight = false;
  bool forceExpandWidth = false;
  bool forceExpandHeight = false;

  float PreferredWidth() override;
  float PreferredHeight(float width) override;
  // Places the children now.
  void Arrange();

  void OnEnable() override;
  void OnDisable() override;

 private:
  bool _vertical;
  // Kept between passes: measuring and arranging allocate nothing once warm.
  std::vector<RectTransform*> _measured;
  std::vector<RectTransform*> _arranged;
  std::vector<glm::vec2> _sizes;
};

class VerticalStack final : public StackLayout {
 public:
  VerticalStack() : StackLayout(true) {}
};

class HorizontalStack final : public StackLayout {
 public:
  HorizontalStack() : StackLayout(false) {}
};

// Sizes its own rectangle to its preferred size along the chosen axes.
class FitToContent final : public Component {
 public:
  bool fitWidth = false;
  bool fitHeight = false;
  void OnEnable() override;
  void OnDisable() override;
};

// The preferred size of an object: its LayoutElement, else the largest its layout sources ask
// for, else its current size.
float PreferredWidth(RectTransform& rect);
float PreferredHeight(RectTransform& rect, float width);

// Runs the stacks and fits of a tree: sizes from the leaves up, places from the root down.
void RebuildLayout(RectTransform& root);
// The two halves: every fit of a tree, then every stack of it.
void FitLayout(RectTransform& root);
void ArrangeLayout(RectTransform& root);

}  // namespace platform::ui
