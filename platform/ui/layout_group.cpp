/*
 * Measures and places UI rectangles in two walks over a tree. The fit walk visits children before
 * their parent, because a parent's preferred size is built from its children; the arrange walk
 * visits a parent first, because a stack sets the rectangles that stacks inside it then read. The
 * free preferred-size functions call a component's LayoutSource methods, and a StackLayout calls
 * the free functions again for its children, so measuring recurses down the tree.
 */
#include "platform/ui/layout_group.h"

#include <algorithm>
#include <vector>

#include "platform/game_object.h"
#include "platform/ui/rect_transform.h"

namespace platform::ui {
namespace {

// Into `children`, emptied first: the layouts keep their lists, so that a layout pass allocates
// nothing once warm.
void LaidOutChildren(GameObject& object, std::vector<RectTransform*>& children) {
  children.clear();
  for (GameObject* child : object.Children()) {
    // A child left out here costs no spacing either, since the gaps are counted from the finished
    // list.
    if (!child->ActiveSelf() || child->IsDestroyPending()) continue;
    auto* rect = child->GetComponent<RectTransform>();
    if (!rect) continue;
    if (const auto* element = child->GetComponent<LayoutElement>(); element && element->ignoreLayout) continue;
    children.push_back(rect);
  }
}

template <class F>
void ForEachSource(RectTransform& rect, F f) {
  for (const auto& component : rect.Owner()->Components()) {
    if (!component->Enabled() || component->IsDestroyPending()) continue;
    if (auto* source = dynamic_cast<LayoutSource*>(component.get())) f(*source);
  }
}

}  // namespace

// A LayoutElement width of 0 or more wins outright, so 0 is a real request. Otherwise the widest
// source decides: 80 and 120 give 120. The flag keeps a source that asks for 0 apart from having
// no source, where the current size is used.
float PreferredWidth(RectTransform& rect) {
  if (const auto* element = rect.Owner()->GetComponent<LayoutElement>(); element && element->preferredWidth >= 0.0f) {
    return element->preferredWidth;
  }
  bool any = false;
  float width = 0.0f;
  ForEachSource(rect, [&](LayoutSource& source) {
    any = true;
    width = std::max(width, source.PreferredWidth());
  });
  return any ? width : rect.Size().x;
}

float PreferredHeight(RectTransform& rect, float width) {
  if (const auto* element = rect.Owner()->GetComponent<LayoutElement>(); element && element->preferredHeight >= 0.0f) {
    return element->preferredHeight;
  }
  bool any = false;
  float height = 0.0f;
  ForEachSource(rect, [&](LayoutSource& source) {
    any = true;
    height = std::max(height, source.PreferredHeight(width));
  });
  return any ? height : rect.Size().y;
}

void StackLayout::OnEnable() {
  RectOf(*Owner())->CountArranger(1);
  Owner()->NotifyStructure();
}
void StackLayout::OnDisable() {
  // Takes back the count added in OnEnable, so the two must stay paired. The count is skipped when
  // the watcher is not a RectTransform.
  if (auto* rect = dynamic_cast<RectTransform*>(Owner()->Watcher())) rect->CountArranger(-1);
  Owner()->NotifyStructure();
}

float StackLayout::PreferredWidth() {
  std::vector<RectTransform*>& children = _measured;
  LaidOutChildren(*Owner(), children);
  float main = 0.0f;
  for (RectTransform* child : children) {
    // The ui:: prefix is needed, because the member function of the same name hides the free one
    // here.
    const float w = controlChildWidth ? ui::PreferredWidth(*child) : child->Size().x;
    main = _vertical ? std::max(main, w) : main + w;
  }
  // Three children have two gaps: widths 50, 30 and 20 with spacing 10 make 120 before padding.
  // The size check keeps size() - 1 from wrapping round on an empty list.
  if (!_vertical && children.size() > 1) main += spacing * static_cast<float>(children.size() - 1);
  return main + padding.left + padding.right;
}

float StackLayout::PreferredHeight(float width) {
  std::vector<RectTransform*>& children = _measured;
  LaidOutChildren(*Owner(), children);
  const float inner = width - padding.left - padding.right;
  float main = 0.0f;
  for (RectTransform* child : children) {
    // The width is settled before the height, because the height of wrapped text depends on it.
    const float w = _vertical && forceExpandWidth ? inner
                    : controlChildWidth           ? ui::PreferredWidth(*child)
                                                  : child->Size().x;
    const float h = controlChildHeight ? ui::PreferredHeight(*child, w) : child->Size().y;
    main = _vertical ? main + h : std::max(main, h);
  }
  if (_vertical && children.size() > 1) main += spacing * static_cast<float>(children.size() - 1);
  return main + padding.top + padding.bottom;
}

void StackLayout::Arrange() {
  RectTransform* rect = RectOf(*Owner());
  std::vector<RectTransform*>& children = _arranged;
  LaidOutChildren(*Owner(), children);
  if (children.empty()) return;
  const glm::vec2 size = rect->Size();
  const float innerW = size.x - padding.left - padding.right;
  const float innerH = size.y - padding.top - padding.bottom;
  std::vector<glm::vec2>& sizes = _sizes;
  sizes.assign(children.size(), glm::vec2(0.0f));
  float total = 0.0f;
  for (size_t i = 0; i < children.size(); ++i) {
    RectTransform& child = *children[i];
    float w;
    float h;
    if (_vertical) {
      w = forceExpandWidth ? innerW : controlChildWidth ? ui::PreferredWidth(child) : child.Size().x;
      h = controlChildHeight ? ui::PreferredHeight(child, w) : child.Size().y;
      total += h;
    } else {
      w = controlChildWidth ? ui::PreferredWidth(child) : child.Size().x;
      h = forceExpandHeight ? innerH : controlChildHeight ? ui::PreferredHeight(child, w) : child.Size().y;
      total += w;
    }
    sizes[i] = {w, h};
  }
  total += spacing * static_cast<float>(children.size() - 1);
  const float room = _vertical ? innerH : innerW;
  const bool expandMain = _vertical ? (forceExpandHeight && controlChildHeight) : (forceExpandWidth && controlChildWidth);
  // Free space is shared equally; children are not shrunk when there is none. With room 200,
  // heights 40 and 60 and spacing 10, the total is 110, so each child gains 45. The total then
  // equals the room, which makes the alignment offset below 0.
  if (expandMain && room > total) {
    const float extra = (room - total) / static_cast<float>(children.size());
    for (glm::vec2& s : sizes) (_vertical ? s.y : s.x) += extra;
    total = room;
  }
  // The enum value is read as row * 3 + column, so its order matters: 5 is row 1, column 2,
  // halfway down at the right edge. A run longer than its room gets a negative offset unless
  // aligned to the start: 140 in 100, centred, starts at -20.
  const int row = static_cast<int>(childAlignment) / 3;
  const int column = static_cast<int>(childAlignment) % 3;
  float along = 0.0f;
  if (_vertical) {
    along = row == 0 ? 0.0f : row == 1 ? (innerH - total) * 0.5f : innerH - total;
  } else {
    along = column == 0 ? 0.0f : column == 1 ? (innerW - total) * 0.5f : innerW - total;
  }
  for (size_t i = 0; i < children.size(); ++i) {
    RectTransform& child = *children[i];
    const glm::vec2 s = sizes[i];
    float x;
    float y;  // from the top
    if (_vertical) {
      y = along;
      x = column == 0 ? 0.0f : column == 1 ? (innerW - s.x) * 0.5f : innerW - s.x;
      along += s.y + spacing;
    } else {
      x = along;
      y = row == 0 ? 0.0f : row == 1 ? (innerH - s.y) * 0.5f : innerH - s.y;
      along += s.x + spacing;
    }
    const glm::vec2 pivot = child.Pivot();
    // Turns the offset from the upper left corner into a pivot position, with y negated because it
    // grows upwards. A 100 by 40 child with a centred pivot, x and y 0, left padding 10 and top
    // padding 5 lands at (60, -25).
    child.SetFixed({0.0f, 1.0f},
                   {padding.left + x + pivot.x * s.x, -(padding.top + y + (1.0f - pivot.y) * s.y)}, s);
  }
}

void FitToContent::OnEnable() {
  RectOf(*Owner())->CountArranger(1);
  Owner()->NotifyStructure();
}
void FitToContent::OnDisable() {
  if (auto* rect = dynamic_cast<RectTransform*>(Owner()->Watcher())) rect->CountArranger(-1);
  Owner()->NotifyStructure();
}

namespace {

void FitPass(GameObject& object) {
  for (GameObject* child : object.Children()) {
    if (child->ActiveSelf() && !child->IsDestroyPending()) FitPass(*child);
  }
  const auto* fit = object.GetComponent<FitToContent>();
  if (!fit || !fit->Enabled() || (!fit->fitWidth && !fit->fitHeight)) return;
  RectTransform* rect = RectOf(object);
  glm::vec2 size = rect->Size();
  if (fit->fitWidth) size.x = PreferredWidth(*rect);
  // Measures at the width fitted just above, or at the current width when only the height is
  // fitted.
  if (fit->fitHeight) size.y = PreferredHeight(*rect, size.x);
  rect->SetSize(size);
}

void ArrangePass(GameObject& object) {
  if (auto* stack = object.GetComponent<StackLayout>(); stack && stack->Enabled()) stack->Arrange();
  for (GameObject* child : object.Children()) {
    if (child->ActiveSelf() && !child->IsDestroyPending()) ArrangePass(*child);
  }
}

}  // namespace

void RebuildLayout(RectTransform& root) {
  // Fits go first because a stack that does not control a child's size reads the size the fit has
  // set.
  FitLayout(root);
  ArrangeLayout(root);
}

void FitLayout(RectTransform& root) {
  if (root.Owner()) FitPass(*root.Owner());
}

void ArrangeLayout(RectTransform& root) {
  if (root.Owner()) ArrangePass(*root.Owner());
}

}  // namespace platform::ui
