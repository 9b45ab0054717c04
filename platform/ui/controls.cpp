/*
 * Implements the interactive UI controls: buttons, toggles and their groups, sliders, scrollbars,
 * scroll views, recycled row lists, text entry, dropdowns and the clipboard. Pointer handlers turn
 * a screen position into a rectangle's own space through the nearest canvas, derive a value from
 * it and hand that to a setter, which limits it, stores it, updates the visuals and tells the
 * listeners. The WithoutNotify setters do the same silently, which lets a scroll view and its
 * scrollbar follow each other without looping. Links between controls are handles looked up when
 * used, so a linked object may be gone by then.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_layout.h"
#include "platform/unicode.h"

namespace platform::ui {
namespace {

// Starts at the object itself and climbs, so the nearest canvas wins. Null when there is none up
// to the root, or when given null.
Canvas* CanvasOf(GameObject* object) {
  for (; object; object = object->Parent()) {
    if (auto* canvas = object->GetComponent<Canvas>()) return canvas;
  }
  return nullptr;
}

// The pointer in a rectangle's own space.
glm::vec2 LocalPoint(RectTransform& rect, glm::vec2 screen) {
  Canvas* canvas = CanvasOf(rect.Owner());
  // Without a canvas the screen point is taken as a world point at depth 0.
  const glm::vec3 world = canvas ? canvas->ScreenToWorld(screen) : glm::vec3(screen, 0.0f);
  return rect.WorldToRect(world);
}

// Process-wide copy of the last text set, for when SDL's video is not running or its clipboard
// holds no text.
std::string g_clipboard;

}  // namespace

// ---- Selectable, Button

void Selectable::Start() {
  // Without one set, the graphic on the control's own object is tinted.
  if (!_target.Get()) _target = Owner()->GetComponent<Graphic>();
  RefreshTint();
}

// Disabling also drops a press in progress; otherwise enabling again before the release would show
// the pressed colour.
void Selectable::SetInteractable(bool interactable) {
  _interactable = interactable;
  if (!interactable) _pressed = false;
  RefreshTint();
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
  _target = graphic;
  RefreshTint();
}

// Disabled wins over pressed, pressed over normal. Without a target nothing happens here; Start or
// SetTargetGraphic applies the tint once there is one.
void Selectable::RefreshTint() {
  Graphic* target = _target.Get();
  if (!target) return;
  target->SetTint(!_interactable ? disabledColor : _pressed ? pressedColor : normalColor);
}

void Selectable::OnPointerDown(PointerEvent&) {
  if (!_interactable) return;
  _pressed = true;
  RefreshTint();
}

// Does not ask whether the control is interactable: a release has to clear the press in any case.
void Selectable::OnPointerUp(PointerEvent&) {
  _pressed = false;
  RefreshTint();
}

void Button::OnPointerClick(PointerEvent&) { Press(); }

// Clicks come through here too, so a press from code obeys the same conditions as one by pointer.
void Button::Press() {
  if (!_interactable || !IsActiveAndEnabled()) return;
  onClick.Invoke();
}

// ---- Toggle, ToggleGroup

void Toggle::OnDestroy() {
  if (ToggleGroup* group = _group.Get()) group->Unregister(this);
}

// Leaves the old group before joining the new one, so two groups never both list the toggle. Null
// only leaves.
void Toggle::SetGroup(ToggleGroup* group) {
  if (ToggleGroup* old = _group.Get()) old->Unregister(this);
  _group = group;
  if (group) group->Register(this);
}

void Toggle::SetCheckGraphic(Graphic* graphic) {
  _check = graphic;
  ShowCheck();
}

void Toggle::ShowCheck() {
  if (Graphic* check = _check.Get()) check->SetEnabled(_isOn);
}

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

// The group is asked before anything is stored, as it may refuse. With A on and B clicked in one
// group, A's listeners hear false first, while B still reads as off; then B is stored and its
// listeners hear true.
void Toggle::Set(bool on, bool notify) {
  if (on == _isOn) return;
  if (ToggleGroup* group = _group.Get()) {
    if (!group->Changing(this, on, notify)) return;
  }
  _isOn = on;
  ShowCheck();
  if (notify) onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(PointerEvent&) {
  if (!_interactable || !IsActiveAndEnabled()) return;
  // In a group without allowSwitchOff, a click on the toggle that is on is refused by Changing and
  // it stays on.
  SetIsOn(!_isOn);
}

// Joining twice has no effect. The state is written directly rather than through Set, so a
// newcomer switched off here tells no listener and needs no permission from allowSwitchOff.
void ToggleGroup::Register(Toggle* toggle) {
  for (const auto& handle : _toggles) {
    if (handle.Get() == toggle) return;
  }
  _toggles.emplace_back(toggle);
  // A second toggle that is on joins switched off.
  if (toggle->IsOn()) {
    for (const auto& handle : _toggles) {
      Toggle* other = handle.Get();
      if (other && other != toggle && other->IsOn()) {
        toggle->_isOn = false;
        toggle->ShowCheck();
        break;
      }
    }
  }
}

void ToggleGroup::Unregister(Toggle* toggle) {
  // Also sweeps out handles whose toggles are gone.
  std::erase_if(_toggles, [toggle](const Handle<Toggle>& h) { return !h.Get() || h.Get() == toggle; });
}

// Returns a separate list, so callers can loop over it while listeners register or unregister
// toggles in the group.
std::vector<Toggle*> ToggleGroup::Toggles() const {
  std::vector<Toggle*> out;
  for (const auto& handle : _toggles) {
    if (Toggle* t = handle.Get()) out.push_back(t);
  }
  return out;
}

bool ToggleGroup::AnyOn() const {
  for (Toggle* t : Toggles()) {
    if (t->IsOn()) return true;
  }
  return false;
}

// Lifts allowSwitchOff for the loop, since Changing would otherwise refuse each one. Listeners are
// told, and see allowSwitchOff as true while they run.
void ToggleGroup::SetAllOff() {
  const bool allowed = allowSwitchOff;
  allowSwitchOff = true;
  for (Toggle* t : Toggles()) t->SetIsOn(false);
  allowSwitchOff = allowed;
}

// Returns whether the toggle may take the new state; for switching on, it first switches the
// others off. They are written directly because their own Set would ask this group again and be
// refused when allowSwitchOff is false.
bool ToggleGroup::Changing(Toggle* toggle, bool on, bool notify) {
  if (!on) return allowSwitchOff;
  for (Toggle* other : Toggles()) {
    if (other == toggle || !other->IsOn()) continue;
    other->_isOn = false;
    other->ShowCheck();
    if (notify) other->onValueChanged.Invoke(false);
  }
  return true;
}

// ---- Slider

void Slider::Start() {
  Selectable::Start();
  UpdateVisuals();
}

// Takes the bounds in either order and fits the value silently. Set returns early when the value
// stays the same, yet its share of the range may differ, hence the extra UpdateVisuals: 5 in 0 to
// 10 sits at 0.5, in 0 to 20 at 0.25.
void Slider::SetRange(float min, float max) {
  if (!std::isfinite(min) || !std::isfinite(max)) return;
  _min = std::min(min, max);
  _max = std::max(min, max);
  Set(_value, false);
  UpdateVisuals();
}

// An empty range gives 0 instead of dividing by zero.
float Slider::NormalizedValue() const { return _max > _min ? (_value - _min) / (_max - _min) : 0.0f; }

void Slider::SetValue(float value) { Set(value, true); }
void Slider::SetValueWithoutNotify(float value) { Set(value, false); }

// Compares after clamping and rounding, so a drag within one whole step stays silent: with
// wholeNumbers, 3.2 and 3.4 both give 3 and only the first fires. Infinite values and NaN are
// ignored.
void Slider::Set(float value, bool notify) {
  if (!std::isfinite(value)) return;
  value = std::clamp(value, _min, _max);
  if (wholeNumbers) value = std::round(value);
  if (value == _value) return;
  _value = value;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value);
}

void Slider::SetFillRect(RectTransform* rect) {
  _fill = rect;
  UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* rect) {
  _handle = rect;
  UpdateVisuals();
}

// Works through the horizontal anchors alone and keeps the vertical ones. For 25 in 0 to 100 the
// fill spans 0 to 0.25 of its parent and the handle is anchored at 0.25.
void Slider::UpdateVisuals() {
  const float t = NormalizedValue();
  if (RectTransform* fill = _fill.Get()) fill->SetAnchors({0.0f, fill->AnchorMin().y}, {t, fill->AnchorMax().y});
  if (RectTransform* handle = _handle.Get()) {
    handle->SetAnchors({t, handle->AnchorMin().y}, {t, handle->AnchorMax().y});
  }
}

void Slider::FromPointer(const PointerEvent& event) {
  RectTransform* rect = RectOf(*Owner());
  const Rect r = rect->GetRect();
  if (r.width <= 0.0f) return;
  const glm::vec2 p = LocalPoint(*rect, event.position);
  // The left edge r.x need not be 0, so it is subtracted first: with r.x -100, width 200 and the
  // pointer at 50, t is 150 / 200 = 0.75. Beyond the ends t stays at 0 or 1.
  const float t = std::clamp((p.x - r.x) / r.width, 0.0f, 1.0f);
  SetValue(_min + (_max - _min) * t);
}

void Slider::OnPointerDown(PointerEvent& event) {
  Selectable::OnPointerDown(event);
  if (_interactable) FromPointer(event);
}

void Slider::OnDrag(PointerEvent& event) {
  if (_interactable) FromPointer(event);
}

// ---- Scrollbar

void Scrollbar::Start() {
  Selectable::Start();
  UpdateVisuals();
}

void Scrollbar::SetValue(float value) {
  if (!std::isfinite(value)) return;
  value = std::clamp(value, 0.0f, 1.0f);
  if (value == _value) return;
  _value = value;
  UpdateVisuals();
  onValueChanged.Invoke(value);
}

// Used by ScrollView::SyncScrollbar; firing here would send the position straight back to the
// view.
void Scrollbar::SetValueWithoutNotify(float value) {
  if (!std::isfinite(value)) return;
  _value = std::clamp(value, 0.0f, 1.0f);
  UpdateVisuals();
}

void Scrollbar::SetSize(float size) {
  if (!std::isfinite(size)) return;
  _size = std::clamp(size, 0.0f, 1.0f);
  UpdateVisuals();
}

void Scrollbar::SetHandleRect(RectTransform* rect) {
  _handle = rect;
  UpdateVisuals();
}

// Value 0 puts the handle at the bottom, 1 at the top. With value 0.5 and size 0.2 the anchors run
// from 0.5 * 0.8 = 0.4 to 0.6. Size delta and position are zeroed so that the handle fills just
// that stretch.
void Scrollbar::UpdateVisuals() {
  RectTransform* handle = _handle.Get();
  if (!handle) return;
  const float bottom = _value * (1.0f - _size);
  handle->SetAnchors({0.0f, bottom}, {1.0f, bottom + _size});
  handle->SetSizeDelta({0.0f, 0.0f});
  handle->SetAnchoredPosition({0.0f, 0.0f});
}

// The reverse of UpdateVisuals. _grab is where the handle is held, as a share of its height from
// its bottom. Height 100, size 0.2, grip 0.5 and a pointer 60 above the bottom put the handle's
// bottom at 50 of a travel of 80, so the value is 0.625. A handle filling the bar has no travel
// and is left alone.
void Scrollbar::FromPointer(const PointerEvent& event) {
  RectTransform* rect = RectOf(*Owner());
  const Rect r = rect->GetRect();
  const float travel = r.height * (1.0f - _size);
  if (travel <= 0.0f) return;
  const glm::vec2 p = LocalPoint(*rect, event.position);
  const float handleBottom = p.y - r.y - _grab * r.height * _size;
  SetValue(handleBottom / travel);
}

void Scrollbar::OnPointerDown(PointerEvent& event) {
  Selectable::OnPointerDown(event);
  if (!_interactable) return;
  RectTransform* rect = RectOf(*Owner());
  const Rect r = rect->GetRect();
  const glm::vec2 p = LocalPoint(*rect, event.position);
  // The handle's bottom as UpdateVisuals places it, here in the bar's own units.
  const float bottom = r.y + _value * (1.0f - _size) * r.height;
  const float height = _size * r.height;
  // Taken by the handle: keep the grip; pressed beside it: centre the handle there.
  _grab = height > 0.0f && p.y >= bottom && p.y <= bottom + height ? (p.y - bottom) / height : 0.5f;
  // With the grip just measured, a press on the handle gives back the current value, rounding
  // aside, so it does not jump; a press beside it moves it there.
  FromPointer(event);
}

void Scrollbar::OnDrag(PointerEvent& event) {
  if (_interactable) FromPointer(event);
}

// ---- ScrollView

void ScrollView::Start() { SyncScrollbar(); }

void ScrollView::SetContent(RectTransform* content) { _content = content; }

// Without a viewport set, the view's own rectangle serves.
RectTransform* ScrollView::Viewport() const {
  if (RectTransform* viewport = _viewport.Get()) return viewport;
  return Owner()->GetComponent<RectTransform>();
}

void ScrollView::SetViewport(RectTransform* viewport) { _viewport = viewport; }

void ScrollView::SetVerticalScrollbar(Scrollbar* scrollbar) {
  _scrollbar = scrollbar;
  if (!scrollbar) return;
  Handle<ScrollView> self(this);
  // The binding holds a handle, not this, because the scrollbar may outlive the view. Moving the
  // bar scrolls the view, which then syncs the bar silently, and the round ends there.
  scrollbar->onValueChanged.AddBinding([self](float value) {
    if (ScrollView* view = self.Get()) view->SetVerticalNormalizedPosition(value);
  });
  SyncScrollbar();
}

float ScrollView::PixelsPerUnit() const {
  const Canvas* canvas = CanvasOf(Owner());
  return canvas && canvas->ScaleFactor() > 0.0f ? canvas->ScaleFactor() : 1.0f;
}

ScrollView::Extents ScrollView::Measure() {
  Extents e{};
  RectTransform* content = _content.Get();
  RectTransform* viewport = Viewport();
  if (!content || !viewport) return e;
  const Rect v = viewport->GetRect();
  e.viewMin = {v.x, v.y};
  e.viewMax = {v.x + v.width, v.y + v.height};
  // The content's corners in the viewport's space.
  glm::vec2 lo(INFINITY);
  glm::vec2 hi(-INFINITY);
  // Takes the box around all four corners, so scaled or turned content is measured by the room it
  // covers in the viewport.
  for (const glm::vec3& corner : content->WorldCorners()) {
    const glm::vec2 p = viewport->WorldToRect(corner);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  e.contentMin = lo;
  e.contentMax = hi;
  return e;
}

// 0 is left or bottom, 1 right or top. With a view from 0 to 100 and content from -150 to 150, y
// is 150 / 200 = 0.75. An axis whose content fits reports left or top, which is where Clamp rests
// it.
glm::vec2 ScrollView::NormalizedPosition() {
  const Extents e = Measure();
  glm::vec2 result(0.0f, 1.0f);
  const glm::vec2 range = (e.contentMax - e.contentMin) - (e.viewMax - e.viewMin);
  if (range.x > 0.0f) result.x = (e.viewMin.x - e.contentMin.x) / range.x;
  if (range.y > 0.0f) result.y = (e.viewMin.y - e.contentMin.y) / range.y;
  return result;
}

// The reverse of NormalizedPosition: finds where the content's lower left corner belongs and
// shifts the content by the difference. With a range of 200, y = 1 puts its bottom 200 below the
// view's, so the tops meet. An axis that is switched off, or whose content fits, does not move.
void ScrollView::SetNormalizedPosition(glm::vec2 position) {
  RectTransform* content = _content.Get();
  if (!content) return;
  const Extents e = Measure();
  const glm::vec2 range = (e.contentMax - e.contentMin) - (e.viewMax - e.viewMin);
  glm::vec2 delta(0.0f);
  if (horizontal && range.x > 0.0f) {
    delta.x = (e.viewMin.x - std::clamp(position.x, 0.0f, 1.0f) * range.x) - e.contentMin.x;
  }
  if (vertical && range.y > 0.0f) {
    delta.y = (e.viewMin.y - std::clamp(position.y, 0.0f, 1.0f) * range.y) - e.contentMin.y;
  }
  content->SetAnchoredPosition(content->AnchoredPosition() + delta);
  SyncScrollbar();
}

void ScrollView::SetVerticalNormalizedPosition(float y) { SetNormalizedPosition({NormalizedPosition().x, y}); }

// How far the content's top lies above the view's: 0 at the top, growing as the view scrolls down.
float ScrollView::ScrollOffsetFromTop() {
  const Extents e = Measure();
  return e.contentMax.y - e.viewMax.y;
}

// Closes any gap between the content and the view's edges. Content larger than the view can leave
// a gap on one side only, so one correction per axis is enough.
void ScrollView::Clamp() {
  RectTransform* content = _content.Get();
  if (!content) return;
  const Extents e = Measure();
  glm::vec2 delta(0.0f);
  for (int axis = 0; axis < 2; ++axis) {
    const float contentSize = e.contentMax[axis] - e.contentMin[axis];
    const float viewSize = e.viewMax[axis] - e.viewMin[axis];
    if (contentSize <= viewSize) {
      // Shorter content rests at the top (left).
      delta[axis] = axis == 1 ? e.viewMax.y - e.contentMax.y : e.viewMin.x - e.contentMin.x;
    } else if (e.contentMin[axis] > e.viewMin[axis]) {
      delta[axis] = e.viewMin[axis] - e.contentMin[axis];
    } else if (e.contentMax[axis] < e.viewMax[axis]) {
      // Example: view 0 to 100, content -250 to 50; a shift of 50 brings the content's top back to
      // 100.
      delta[axis] = e.viewMax[axis] - e.contentMax[axis];
    }
  }
  // LateUpdate runs this every frame; writing mere rounding noise would keep telling the canvas
  // that the content had moved.
  if (std::abs(delta.x) > 1e-4f || std::abs(delta.y) > 1e-4f) {
    content->SetAnchoredPosition(content->AnchoredPosition() + delta);
  }
}

// A positive y moves the content up and so shows what lies further down. Clamp then stops it at
// the edges. Listeners hear of the move in LateUpdate, not here.
void ScrollView::ScrollBy(glm::vec2 delta) {
  RectTransform* content = _content.Get();
  if (!content) return;
  if (!horizontal) delta.x = 0.0f;
  if (!vertical) delta.y = 0.0f;
  content->SetAnchoredPosition(content->AnchoredPosition() + delta);
  Clamp();
  SyncScrollbar();
}

// Pointer movement is in screen pixels, the content in canvas units: at scale 2, a drag of 10
// pixels moves it by 5.
void ScrollView::OnDrag(PointerEvent& event) { ScrollBy(event.delta / PixelsPerUnit()); }

void ScrollView::OnScroll(PointerEvent& event) {
  ScrollBy({-event.scroll.x * scrollSensitivity, -event.scroll.y * scrollSensitivity});
}

void ScrollView::SyncScrollbar() {
  Scrollbar* bar = _scrollbar.Get();
  if (!bar || !_content.Get()) return;
  const Extents e = Measure();
  const float contentHeight = e.contentMax.y - e.contentMin.y;
  const float viewHeight = e.viewMax.y - e.viewMin.y;
  // The handle's size is the visible share: a view of 100 over content of 400 gives 0.25. Content
  // shorter than the view gives 1.
  bar->SetSize(contentHeight > 0.0f ? std::min(1.0f, viewHeight / contentHeight) : 1.0f);
  bar->SetValueWithoutNotify(NormalizedPosition().y);
}

// Catches moves from any source, such as content that grew or shrank, and reports at most once a
// frame, after clamping.
void ScrollView::LateUpdate() {
  if (!_content.Get()) return;
  Clamp();
  SyncScrollbar();
  const glm::vec2 now = NormalizedPosition();
  if (now != _lastReported) {
    // A negative x marks that nothing was reported yet: the first position is stored without an
    // event.
    const bool first = _lastReported.x < 0.0f;
    _lastReported = now;
    if (!first) onValueChanged.Invoke(now);
  }
}

// ---- RecyclingList

void RecyclingList::SetScrollView(ScrollView* view) { _view = view; }

void RecyclingList::SetCount(int count) {
  _count = std::max(0, count);
  UpdateRows();
}

void RecyclingList::LateUpdate() { UpdateRows(); }

// Gives the content the height of all rows but keeps objects only for those in view, handing rows
// that scroll out to the indices that scroll in. Does nothing until view, content, viewport and
// factory are all there.
void RecyclingList::UpdateRows() {
  ScrollView* view = _view.Get();
  RectTransform* content = view ? view->Content() : nullptr;
  RectTransform* viewport = view ? view->Viewport() : nullptr;
  if (!content || !viewport || !_factory) return;
  // At least 1, so that the divisions below hold even with no row height set.
  const float pitch = std::max(1.0f, rowHeight + spacing);
  // No spacing follows the last row: 10 rows at pitch 22 with spacing 2 take 218.
  const float height = _count > 0 ? static_cast<float>(_count) * pitch - spacing : 0.0f;
  // Hung from the top edge across the full width, so a change of count moves the bottom and not
  // the rows in view.
  content->SetAnchors({0.0f, 1.0f}, {1.0f, 1.0f});
  content->SetPivot({0.5f, 1.0f});
  content->SetSizeDelta({0.0f, height});
  const float offset = std::max(0.0f, view->ScrollOffsetFromTop());
  const float viewHeight = viewport->Size().y;
  // Rows partly in view count: offset 50, view height 100 and pitch 20 give first 2 and last 8,
  // thus rows 2 to 7.
  int first = static_cast<int>(std::floor(offset / pitch));
  int last = static_cast<int>(std::ceil((offset + viewHeight) / pitch));
  first = std::clamp(first, 0, _count);
  // The end is exclusive; MaxShownRows bounds the row objects however tall the view is.
  last = std::clamp(last, first, std::min(_count, first + MaxShownRows));
  // Rows leaving the window become spare.
  for (auto& [index, row] : _rows) {
    // Index -1 marks a spare row: inactive, but kept for reuse.
    if (index >= 0 && (index < first || index >= last)) index = -1;
    if (GameObject* object = row.Get(); object && index < 0) object->SetActive(false);
  }
  // Rows destroyed elsewhere are forgotten, so their indices are filled again below.
  std::erase_if(_rows, [](const auto& entry) { return !entry.second.Get(); });
  for (int i = first; i < last; ++i) {
    // A row already showing this index is not bound again; after a change of data, Refresh or
    // RefreshIndex has to be called.
    if (std::any_of(_rows.begin(), _rows.end(), [i](const auto& entry) { return entry.first == i; })) continue;
    auto spare = std::find_if(_rows.begin(), _rows.end(), [](const auto& entry) { return entry.first < 0; });
    GameObject* row = nullptr;
    if (spare != _rows.end()) {
      spare->first = i;
      row = spare->second.Get();
    } else {
      row = _factory(*content->Owner());
      // A factory that returns null ends this pass; the next LateUpdate tries again.
      if (!row) return;
      _rows.emplace_back(i, row);
    }
    row->SetActive(true);
    RectTransform* rect = RectOf(*row);
    rect->SetAnchors({0.0f, 1.0f}, {1.0f, 1.0f});
    rect->SetPivot({0.5f, 1.0f});
    rect->SetSizeDelta({0.0f, rowHeight});
    // The row's top lies i pitches below the content's top: row 3 at pitch 20 sits at -60.
    rect->SetAnchoredPosition({0.0f, -static_cast<float>(i) * pitch});
    if (_binder) _binder(*row, i);
  }
}

void RecyclingList::Refresh() {
  for (auto& [index, row] : _rows) {
    if (index >= 0 && row.Get() && _binder) _binder(*row.Get(), index);
  }
}

void RecyclingList::RefreshIndex(int index) {
  for (auto& [shown, row] : _rows) {
    if (shown == index && row.Get() && _binder) _binder(*row.Get(), index);
  }
}

// Brings the row's top to the view's top; near the end ScrollBy's clamping stops earlier. From
// offset 150 to a row at 200 the content moves up by 50. The rows are updated at once, so the row
// is there on return.
void RecyclingList::ScrollToIndex(int index) {
  ScrollView* view = _view.Get();
  if (!view || !view->Content()) return;
  const float pitch = std::max(1.0f, rowHeight + spacing);
  const float target = static_cast<float>(std::clamp(index, 0, std::max(0, _count - 1))) * pitch;
  view->ScrollBy({0.0f, target - view->ScrollOffsetFromTop()});
  UpdateRows();
}

std::vector<std::pair<int, GameObject*>> RecyclingList::ShownRows() const {
  std::vector<std::pair<int, GameObject*>> out;
  for (const auto& [index, row] : _rows) {
    if (index >= 0 && row.Get()) out.emplace_back(index, row.Get());
  }
  // Recycling leaves _rows in no particular order, so the result is sorted by index.
  std::sort(out.begin(), out.end());
  return out;
}

// ---- TextInput

char32_t TextInput::LetterOrDigit(const std::u32string&, size_t, char32_t c) {
  const bool ascii = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return ascii || (c > 0x7F && c != 0x3000 && c != 0xFFFD) ? c : 0;
}

char32_t TextInput::Digits(const std::u32string&, size_t, char32_t c) { return c >= '0' && c <= '9' ? c : 0; }

std::string TextInput::Text() const { return Utf32ToUtf8(_text); }

void TextInput::SetText(const std::string& text) {
  const std::u32string before = _text;
  SetTextWithoutNotify(text);
  // Compared after the limit has cut the text, so a longer text that ends up the same fires
  // nothing.
  if (_text != before) onValueChanged.Invoke(Text());
}

// The limit counts code points, not bytes: with a limit of 3, "abcd" becomes "abc". The validator
// is not asked here, only in Type.
void TextInput::SetTextWithoutNotify(const std::string& text) {
  _text = DecodeUtf8(text);
  if (characterLimit > 0 && _text.size() > static_cast<size_t>(characterLimit)) {
    _text.resize(static_cast<size_t>(characterLimit));
  }
  _caret = std::min(_caret, _text.size());
  Changed(false);
}

void TextInput::SetTextLabel(Label* label) {
  _label = label;
  // Typed markup has to show as typed.
  if (label) label->SetRichText(false);
  Changed(false);
}

void TextInput::SetPlaceholder(Graphic* placeholder) {
  _placeholder = placeholder;
  Changed(false);
}

void TextInput::SetCaretPosition(size_t position) {
  _caret = std::min(position, _text.size());
  UpdateCaret();
}

void TextInput::Focus() {
  if (_focused || !_interactable) return;
  _focused = true;
  _caret = _text.size();
  Input::StartTextInput();
  UpdateCaret();
}

void TextInput::Unfocus() {
  if (!_focused) return;
  // Cleared before onEndEdit fires, so a listener that unfocuses or disables the control does not
  // end the edit twice.
  _focused = false;
  Input::StopTextInput();
  UpdateCaret();
  onEndEdit.Invoke(Text());
}

// Ends the edit without onEndEdit, unlike Unfocus.
void TextInput::OnDisable() {
  if (_focused) {
    _focused = false;
    Input::StopTextInput();
  }
  UpdateCaret();
}

void TextInput::OnPointerClick(PointerEvent&) { Focus(); }

// Inserts at the caret, skipping control characters. The validator sees the text with the
// characters accepted so far and may replace one. With a limit of 5 and "abc" present, "xyz" adds
// only x and y. However long the input, listeners hear one change.
void TextInput::Type(const std::string& utf8) {
  bool changed = false;
  for (char32_t c : DecodeUtf8(utf8)) {
    if (c == '\n' || c == '\r' || c < 0x20) continue;
    if (characterLimit > 0 && _text.size() >= static_cast<size_t>(characterLimit)) break;
    const char32_t accepted = validator ? validator(_text, _caret, c) : c;
    if (accepted == 0) continue;
    _text.insert(_text.begin() + static_cast<ptrdiff_t>(_caret), accepted);
    ++_caret;
    changed = true;
  }
  if (changed) Changed(true);
}

void TextInput::Paste() { Type(Clipboard::Get()); }

void TextInput::Update() {
  if (!_focused) return;
  // A press elsewhere ends the edit.
  if (Input::PointerDown()) {
    Graphic* hit = PointerRouter::TopmostAt(Input::PointerPosition());
    bool inside = false;
    // Inside means that the topmost graphic belongs to this object or a descendant; hitting
    // nothing counts as outside.
    for (GameObject* o = hit ? hit->Owner() : nullptr; o && !inside; o = o->Parent()) inside = o == Owner();
    if (!inside) {
      Unfocus();
      // Keys of the same frame no longer reach the text.
      return;
    }
  }
  if (!Input::InputString().empty()) Type(Input::InputString());
  if (Input::GetKeyDown(KeyCode::Backspace) && _caret > 0) {
    _text.erase(_caret - 1, 1);
    --_caret;
    Changed(true);
  }
  // The caret is unsigned, so 0 must not be lowered; moving right needs no test, as
  // SetCaretPosition stops at the end.
  if (Input::GetKeyDown(KeyCode::Left) && _caret > 0) SetCaretPosition(_caret - 1);
  if (Input::GetKeyDown(KeyCode::Right)) SetCaretPosition(_caret + 1);
  if (Input::GetKeyDown(KeyCode::Return)) Unfocus();
  // Asked again because Return, or a listener, may have ended the edit above; blinking would then
  // show the caret once more.
  if (_focused) {
    // The caret blinks twice a second.
    if (GameObject* caret = _caretObject.Get()) {
      // Unscaled time keeps the caret blinking while the game's time is slowed or stopped.
      const bool on = std::fmod(GetWorld().Clock().UnscaledTime(), 1.0) < 0.5;
      // Written only on a flip, because a change of activity makes the canvas redo its whole tree.
      if (caret->ActiveSelf() != on) caret->SetActive(on);
    }
  }
}

// The label gets its text before UpdateCaret, which reads the label's layout; listeners come last
// and find everything up to date.
void TextInput::Changed(bool notify) {
  if (Label* label = _label.Get()) label->SetText(Text());
  if (Graphic* placeholder = _placeholder.Get()) placeholder->SetEnabled(_text.empty());
  UpdateCaret();
  if (notify) onValueChanged.Invoke(Text());
}

// Creates the caret at the first focus with a label, as the label's child, so that glyph positions
// serve as its coordinates. Without focus it is only hidden and kept.
void TextInput::UpdateCaret() {
  Label* label = _label.Get();
  if (!label || !Owner()) return;
  GameObject* caret = _caretObject.Get();
  if (!caret && _focused) {
    caret = GetWorld().CreateObject("Caret", label->Owner());
    auto* image = caret->AddComponent<Image>();
    image->SetColor(label->GetColor());
    image->SetRaycastTarget(false);
    _caretObject = caret;
  }
  if (!caret) return;
  caret->SetActive(_focused);
  if (!_focused) return;
  const TextLayoutResult& layout = label->Layout();
  const Rect r = label->GetRectTransform()->GetRect();
  float x = 0.0f;
  float baseline = layout.lines.empty() ? r.height * 0.5f : layout.lines.front().baseline;
  // The caret stands before the glyph of its position, or after the last one.
  bool found = false;
  for (const PlacedGlyph& g : layout.glyphs) {
    // At or past the caret, not equal: a character without a glyph of its own puts the caret
    // before the next glyph.
    if (g.source >= _caret) {
      x = g.x0;
      found = true;
      break;
    }
  }
  if (!found && !layout.glyphs.empty()) x = layout.glyphs.back().x1;
  if (layout.glyphs.empty()) {
    // With no glyph to go by, the alignment modulo 3 picks the left edge, the middle or the right
    // edge.
    const int column = static_cast<int>(label->Alignment()) % 3;
    x = column == 0 ? 0.0f : column == 1 ? r.width * 0.5f : r.width;
  }
  const float size = label->UsedFontSize();
  RectTransform* rect = RectOf(*caret);
  rect->SetAnchors({0.0f, 0.0f}, {0.0f, 0.0f});
  rect->SetPivot({0.0f, 0.0f});
  // At font size 20 the caret is 1.6 wide and 24 high, and starts 5 below the baseline.
  rect->SetSizeDelta({std::max(1.0f, size * 0.08f), size * 1.2f});
  rect->SetAnchoredPosition({x, baseline - size * 0.25f});
}

// ---- Dropdown

void Dropdown::OnDisable() { Hide(); }

void Dropdown::AddOptions(const std::vector<std::string>& options) {
  _options.insert(_options.end(), options.begin(), options.end());
  RefreshShownValue();
}

// The value is kept, so the caption stays blank until options are added that reach it again.
void Dropdown::ClearOptions() {
  _options.clear();
  RefreshShownValue();
}

void Dropdown::SetValue(int value) { Set(value, true); }
void Dropdown::SetValueWithoutNotify(int value) { Set(value, false); }

void Dropdown::Set(int value, bool notify) {
  // Without options the upper bound is 0, so the value becomes 0 instead of -1.
  value = std::clamp(value, 0, std::max(0, static_cast<int>(_options.size()) - 1));
  if (value == _value) return;
  _value = value;
  RefreshShownValue();
  if (notify) onValueChanged.Invoke(value);
}

void Dropdown::SetCaption(Label* label) {
  _caption = label;
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  Label* caption = _caption.Get();
  if (!caption) return;
  const bool inRange = _value >= 0 && static_cast<size_t>(_value) < _options.size();
  caption->SetText(inRange ? _options[static_cast<size_t>(_value)] : std::string());
}

void Dropdown::OnPointerClick(PointerEvent&) {
  if (!_interactable || !IsActiveAndEnabled()) return;
  if (IsShown()) {
    Hide();
  } else {
    Show();
  }
}

// Builds the list afresh from the current options at each opening. It hangs under the canvas's own
// object, so masks and layouts around the dropdown do not clip or move it.
void Dropdown::Show() {
  if (IsShown() || !Owner()) return;
  Canvas* canvas = CanvasOf(Owner());
  if (!canvas) return;
  World& world = GetWorld();
  GameObject* root = canvas->Owner();
  // A blocker over the whole canvas closes the list when pressed beside it.
  GameObject* blocker = world.CreateObject("Dropdown Blocker", root);
  RectOf(*blocker)->SetStretched();
  auto* shade = blocker->AddComponent<Image>();
  // Fully transparent, there only to be hit by the pointer.
  shade->SetColor({0.0f, 0.0f, 0.0f, 0.0f});
  auto* close = blocker->AddComponent<Button>();
  Handle<Dropdown> self(this);
  close->onClick.AddBinding([self] {
    if (Dropdown* d = self.Get()) d->Hide();
  });
  // The handle is to the blocker, the parent of all the rest, so Hide removes everything through
  // it.
  _list = blocker;

  RectTransform* own = RectOf(*Owner());
  const std::array<glm::vec3, 4> corners = own->WorldCorners();
  RectTransform* rootRect = RectOf(*root);
  // The dropdown's corners in the canvas's space, so that the list matches its width and each row
  // its height.
  const glm::vec2 lowerLeft = rootRect->WorldToRect(corners[0]);
  const glm::vec2 upperRight = rootRect->WorldToRect(corners[2]);
  const float width = upperRight.x - lowerLeft.x;
  const float rowHeight = std::max(1.0f, upperRight.y - lowerLeft.y);
  GameObject* list = world.CreateObject("Dropdown List", blocker);
  RectTransform* listRect = RectOf(*list);
  // The list's top left corner is put on the dropdown's lower left, so it opens downwards; three
  // rows of 30 make it 90 high.
  listRect->SetPivot({0.0f, 1.0f});
  listRect->SetFixed({0.5f, 0.5f}, lowerLeft, {width, rowHeight * static_cast<float>(_options.size())});
  auto* background = list->AddComponent<Image>();
  background->SetColor({0.12f, 0.12f, 0.16f, 0.96f});
  auto* stack = list->AddComponent<VerticalStack>();
  stack->forceExpandWidth = true;
  const Label* caption = _caption.Get();
  for (size_t i = 0; i < _options.size(); ++i) {
    GameObject* row = world.CreateObject("Item " + std::to_string(i), list);
    RectOf(*row)->SetSizeDelta({width, rowHeight});
    auto* image = row->AddComponent<Image>();
    image->SetColor(static_cast<int>(i) == _value ? Color{0.3f, 0.4f, 0.7f, 1.0f} : Color{0.0f, 0.0f, 0.0f, 0.0f});
    auto* button = row->AddComponent<Button>();
    const int index = static_cast<int>(i);
    button->onClick.AddBinding([self, index] {
      if (Dropdown* d = self.Get()) {
        // Closed before the value is set, so listeners find the list gone. Picking the current
        // option only closes it.
        d->Hide();
        d->SetValue(index);
      }
    });
    GameObject* text = world.CreateObject("Label", row);
    RectOf(*text)->SetStretched({8.0f, 0.0f}, {-8.0f, 0.0f});
    auto* label = text->AddComponent<Label>();
    // Leaves the row's image, with the button beside it, as what the pointer hits.
    label->SetRaycastTarget(false);
    label->SetRichText(false);
    if (caption) {
      label->SetFont(caption->Font());
      label->SetFontSize(caption->FontSize());
      label->SetColor(caption->GetColor());
    }
    label->SetAlignment(TextAnchor::MiddleLeft);
    label->SetText(_options[i]);
  }
  // Stacks the rows now instead of at the canvas's next update.
  RebuildLayout(*listRect);
}

void Dropdown::Hide() {
  if (GameObject* list = _list.Get()) {
    // Made inactive first, so it disappears at once, whenever the destruction itself takes effect.
    list->SetActive(false);
    list->Destroy();
  }
  _list.Reset();
}

std::vector<Button*> Dropdown::OptionButtons() const {
  std::vector<Button*> out;
  GameObject* blocker = _list.Get();
  if (!blocker || blocker->Children().empty()) return out;
  // The blocker's first child is the list, and the list's children are the rows.
  for (GameObject* row : blocker->Children().front()->Children()) {
    if (auto* button = row->GetComponent<Button>()) out.push_back(button);
  }
  return out;
}

// ---- Clipboard

std::string Clipboard::Get() {
  // SDL's clipboard needs its video part running; without it, or with no text there, the process's
  // own copy answers.
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText()) {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    // SDL hands the text over to the caller, so it is copied and then freed with SDL's own
    // function.
    SDL_free(text);
    return out;
  }
  return g_clipboard;
}

void Clipboard::Set(const std::string& text) {
  // Kept in any case, so Get returns it even where SDL's video never started.
  g_clipboard = text;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(text.c_str());
}

}  // namespace platform::ui
