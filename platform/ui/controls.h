#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/color.h"
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/ui_event.h"

namespace platform::ui {

class Graphic;
class Image;
class Label;
class RectTransform;

// A control the pointer can use while interactable: it tints its target graphic by state
// (normal, pressed, disabled), over the graphic's own colour; the graphic on its own object
// unless another is set.
class Selectable : public Component, public PointerHandler {
 public:
  void Start() override;
  bool Interactable() const { return _interactable; }
  void SetInteractable(bool interactable);
  Graphic* TargetGraphic() const { return _target.Get(); }
  void SetTargetGraphic(Graphic* graphic);
  Color normalColor = Color::White();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  uint32_t HandledKinds() const override { return Down | Up; }
  void OnPointerDown(PointerEvent& event) override;
  void OnPointerUp(PointerEvent& event) override;

 protected:
  void RefreshTint();
  bool _interactable = true;
  bool _pressed = false;
  Handle<Graphic> _target;
};

// Runs onClick when clicked while interactable.
class Button : public Selectable {
 public:
  UiEvent<> onClick;
  uint32_t HandledKinds() const override { return Down | Up | Click; }
  void OnPointerClick(PointerEvent& event) override;
  // As a click does.
  void Press();
};

class ToggleGroup;

// On or off; a click flips it. Its graphic (a check mark) shows while on. Setting the value it
// has reports nothing; in a group, turning one on turns the others off first.
class Toggle : public Selectable {
 public:
  void OnDestroy() override;
  bool IsOn() const { return _isOn; }
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  ToggleGroup* Group() const { return _group.Get(); }
  void SetGroup(ToggleGroup* group);
  Graphic* CheckGraphic() const { return _check.Get(); }
  void SetCheckGraphic(Graphic* graphic);

  UiEvent<bool> onValueChanged;
  uint32_t HandledKinds() const override { return Down | Up | Click; }
  void OnPointerClick(PointerEvent& event) override;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);
  void ShowCheck();
  bool _isOn = false;
  Handle<ToggleGroup> _group;
  Handle<Graphic> _check;
};

// At most one of its toggles is on; without allowSwitchOff one must stay on once any is. When
// one turns on, the others that were on are switched off and reported before it.
class ToggleGroup final : public Component {
 public:
  bool allowSwitchOff = false;
  void Register(Toggle* toggle);
  void Unregister(Toggle* toggle);
  std::vector<Toggle*> Toggles() const;
  bool AnyOn() const;
  void SetAllOff();

 private:
  friend class Toggle;
  // Whether `toggle` may change to `on`; switches the others off first when it turns on.
  bool Changing(Toggle* toggle, bool on, bool notify);
  std::vector<Handle<Toggle>> _toggles;
};

// A value between minValue and maxValue set by pressing or dragging along its rectangle (left to
// right); the fill rectangle grows to it and the handle follows. Setting the value it has
// reports nothing.
class Slider final : public Selectable {
 public:
  void Start() override;
  float MinValue() const { return _min; }
  float MaxValue() const { return _max; }
  void SetRange(float min, float max);
  bool wholeNumbers = false;
  float Value() const { return _value; }
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  float NormalizedValue() const;
  void SetFillRect(RectTransform* rect);
  void SetHandleRect(RectTransform* rect);

  UiEvent<float> onValueChanged;
  uint32_t HandledKinds() const override { return Down | Up | BeginDrag | Drag; }
  void OnPointerDown(PointerEvent& event) override;
  void OnDrag(PointerEvent& event) override;

 private:
  void Set(float value, bool notify);
  void FromPointer(const PointerEvent& event);
  void UpdateVisuals();
  float _min = 0.0f;
  float _max = 1.0f;
  float _value = 0.0f;
  Handle<RectTransform> _fill;
  Handle<RectTransform> _handle;
};

// A vertical bar: value 0 (bottom) to 1 (top), a handle of `size` (fraction of the bar) moved by
// dragging it or pressing the bar.
class Scrollbar final : public Selectable {
 public:
  void Start() override;
  float Value() const { return _value; }
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  float Size() const { return _size; }
  void SetSize(float size);
  void SetHandleRect(RectTransform* rect);

  UiEvent<float> onValueChanged;
  uint32_t HandledKinds() const override { return Down | Up | BeginDrag | Drag; }
  void OnPointerDown(PointerEvent& event) override;
  void OnDrag(PointerEvent& event) override;

 private:
  void FromPointer(const PointerEvent& event);
  void UpdateVisuals();
  float _value = 1.0f;
  float _size = 0.2f;
  float _grab = 0.5f;  // where in the handle it was taken
  Handle<RectTransform> _handle;
};

// Content larger than its viewport (a RectMask clips it), moved by dragging and by the wheel,
// kept within its bounds. The normalised position is 0 at the bottom (left) and 1 at the top
// (right); a vertical scrollbar follows it and moves it.
class ScrollView final : public Component, public PointerHandler {
 public:
  void Start() override;
  void LateUpdate() override;
  bool vertical = true;
  bool horizontal = false;
  float scrollSensitivity = 30.0f;  // units per wheel step
  RectTransform* Content() const { return _content.Get(); }
  void SetContent(RectTransform* content);
  RectTransform* Viewport() const;
  void SetViewport(RectTransform* viewport);
  void SetVerticalScrollbar(Scrollbar* scrollbar);
  Scrollbar* VerticalScrollbar() const { return _scrollbar.Get(); }

  glm::vec2 NormalizedPosition();
  void SetNormalizedPosition(glm::vec2 position);
  float VerticalNormalizedPosition() { return NormalizedPosition().y; }
  void SetVerticalNormalizedPosition(float y);
  // Moves the content by canvas units, within bounds.
  void ScrollBy(glm::vec2 delta);
  // How far the content's top is above the viewport's top (0 at the top).
  float ScrollOffsetFromTop();

  UiEvent<glm::vec2> onValueChanged;
  uint32_t HandledKinds() const override { return BeginDrag | Drag | EndDrag | Scroll; }
  void OnDrag(PointerEvent& event) override;
  void OnScroll(PointerEvent& event) override;

 private:
  struct Extents {
    glm::vec2 contentMin, contentMax, viewMin, viewMax;
  };
  Extents Measure();
  void Clamp();
  void SyncScrollbar();
  float PixelsPerUnit() const;
  Handle<RectTransform> _content;
  Handle<RectTransform> _viewport;
  Handle<Scrollbar> _scrollbar;
  glm::vec2 _lastReported{-1.0f};
};

// A vertical list of `count` rows in a scroll view, with row objects only for the rows in view:
// rows that scroll out are reused for those that scroll in and bound again by index.
class RecyclingList final : public Component {
 public:
  // However tall the viewport, no more rows than this are made.
  static constexpr int MaxShownRows = 256;
  using RowFactory = std::function<GameObject*(GameObject& content)>;
  using RowBinder = std::function<void(GameObject& row, int index)>;

  void LateUpdate() override;
  void SetScrollView(ScrollView* view);
  void SetRowFactory(RowFactory factory) { _factory = std::move(factory); }
  void SetRowBinder(RowBinder binder) { _binder = std::move(binder); }
  float rowHeight = 40.0f;
  float spacing = 0.0f;
  int Count() const { return _count; }
  void SetCount(int count);
  // Binds every shown row again, or the one of `index` when it is shown.
  void Refresh();
  void RefreshIndex(int index);
  void ScrollToIndex(int index);
  // The shown rows: index and object.
  std::vector<std::pair<int, GameObject*>> ShownRows() const;
  // Lays the rows out now.
  void UpdateRows();

 private:
  Handle<ScrollView> _view;
  RowFactory _factory;
  RowBinder _binder;
  int _count = 0;
  std::vector<std::pair<int, Handle<GameObject>>> _rows;  // index -1: spare
};

// A one-line text field: a click focuses it (text entry starts), typed text goes in at the caret
// through the validator, within characterLimit code points (0: none); Backspace, Left, Right;
// Return ends the edit. The label shows the text, the placeholder shows while it is empty.
class TextInput final : public Selectable {
 public:
  // Returns the character to insert, or 0 to refuse it.
  using Validator = std::function<char32_t(const std::u32string& text, size_t position, char32_t c)>;
  static char32_t LetterOrDigit(const std::u32string& text, size_t position, char32_t c);
  static char32_t Digits(const std::u32string& text, size_t position, char32_t c);

  void Update() override;
  void OnDisable() override;
  std::string Text() const;
  void SetText(const std::string& text);
  void SetTextWithoutNotify(const std::string& text);
  int characterLimit = 0;
  Validator validator;
  void SetTextLabel(Label* label);
  void SetPlaceholder(Graphic* placeholder);
  size_t CaretPosition() const { return _caret; }
  void SetCaretPosition(size_t position);
  bool Focused() const { return _focused; }
  void Focus();
  void Unfocus();
  // Types the text at the caret as if typed; Paste types the clipboard.
  void Type(const std::string& utf8);
  void Paste();

  UiEvent<const std::string&> onValueChanged;
  UiEvent<const std::string&> onEndEdit;
  uint32_t HandledKinds() const override { return Down | Up | Click; }
  void OnPointerClick(PointerEvent& event) override;

 private:
  void Changed(bool notify);
  void UpdateCaret();
  std::u32string _text;
  size_t _caret = 0;
  bool _focused = false;
  Handle<Label> _label;
  Handle<Graphic> _placeholder;
  Handle<GameObject> _caretObject;
};

// A caption showing the chosen option; a click opens the list of options over everything on
// the canvas, a choice (or a click beside the list) closes it. Changing the options keeps the
// value, even past the list.
class Dropdown final : public Selectable {
 public:
  void OnDisable() override;
  const std::vector<std::string>& Options() const { return _options; }
  void AddOptions(const std::vector<std::string>& options);
  void ClearOptions();
  int Value() const { return _value; }
  void SetValue(int value);
  void SetValueWithoutNotify(int value);
  void SetCaption(Label* label);
  void RefreshShownValue();
  bool IsShown() const { return static_cast<bool>(_list); }
  void Show();
  void Hide();
  // The list's option buttons while shown.
  std::vector<Button*> OptionButtons() const;

  UiEvent<int> onValueChanged;
  uint32_t HandledKinds() const override { return Down | Up | Click; }
  void OnPointerClick(PointerEvent& event) override;

 private:
  void Set(int value, bool notify);
  std::vector<std::string> _options;
  int _value = 0;
  Handle<Label> _caption;
  Handle<GameObject> _list;
};

// Text shared with other programs through the window system, or within the process when there
// is none (headless).
class Clipboard {
 public:
  static std::string Get();
  static void Set(const std::string& text);
};

}  // namespace platform::ui
