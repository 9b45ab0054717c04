/*
 * Shows the backlog as a scrolling list of text rows that opens at its end. BacklogUI::Bind finds
 * the panel's parts and adds a DynamicVScrollText to the scroll object. UpdateContent then strips
 * style tags, has the text cut into rows as wide as the list allows, scrolls to the end and gives
 * the shown rows one common font size. Text that arrives before Start is held until then.
 * Scrolling takes two steps, begun in ScrollToEnd and finished by Update in a later frame.
 */
#include "ui/backlog_ui.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_layout.h"
#include "platform/world.h"
#include "platform/unicode.h"
#include "ui/view_fields.h"

namespace ui {
namespace {

bool IsSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Each of these also counts as IsSpace. Chunk relies on that: a row may end at a break, and the
// break is then skipped before the next row.
bool IsLineBreak(char32_t c) { return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029; }

// Returns a view into the caller's text, valid only while that text is unchanged.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Removes i, b, size and color tags, opening and closing, and keeps the text between them:
// "<color=red>Hi</color> <x>" becomes "Hi <x>". Names are case-sensitive. Kept tags count towards
// MaxStrippedTags as well, and a "<" with no ">" after it ends the search.
std::string DynamicVScrollText::StripTags(std::string_view source) {
  std::string text(source);
  size_t from = 0;
  for (int i = 0; i < MaxStrippedTags; ++i) {
    const size_t open = text.find('<', from);
    if (open == std::string::npos) break;
    const size_t close = text.find('>', open + 1);
    if (close == std::string::npos) break;
    std::string_view name(text.data() + open + 1, close - open - 1);
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    name = Trim(name);
    if (name == "i" || name == "b" || name.starts_with("size") || name.starts_with("color")) {
      text.erase(open, close - open + 1);
      // The text behind the tag has moved up to `open`, so a tag that followed directly now starts
      // here.
      from = open;
    } else {
      from = close + 1;
    }
  }
  return text;
}

// Counts code points, not bytes, so the capacity holds for any script. "hello big world" with a
// capacity of 8 gives "hello", "big", "world"; with 9 it gives "hello big", "world". White space
// between rows is dropped, so blank lines make no rows and empty text gives an empty list.
std::vector<std::string> DynamicVScrollText::Chunk(std::string_view source, int32_t capacity) {
  // At least 1, so that every pass takes a character and the loop ends.
  const size_t cap = static_cast<size_t>(std::max(capacity, 1));
  const std::u32string text = platform::ui::DecodeUtf8(source);
  std::vector<std::string> chunks;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i >= text.size()) break;
    // The longest run that fits, holds no line break and ends before white space or the end.
    size_t limit = i;
    while (limit < text.size() && limit - i < cap && !IsLineBreak(text[limit])) ++limit;
    size_t end = limit;
    while (end > i && end < text.size() && !IsSpace(text[end])) --end;
    // A word longer than a row: cut it, nothing of it is lost.
    if (end == i) end = limit;
    chunks.push_back(platform::Utf32ToUtf8(std::u32string_view(text).substr(i, end - i)));
    i = end;
  }
  return chunks;
}

bool DynamicVScrollText::Bind(platform::ui::RecyclingList& list, platform::ui::Label& measure, std::string& error) {
  _list = &list;
  _measure = &measure;
  // The binder stays with the list and may outlive this component, so it holds a handle and checks
  // it on each call instead of keeping `this`.
  platform::Handle<DynamicVScrollText> self(this);
  list.SetRowBinder([self](platform::GameObject& row, int index) {
    DynamicVScrollText* owner = self.Get();
    if (!owner || index < 0 || static_cast<size_t>(index) >= owner->_lines.size()) return;
    platform::GameObject* textObject = platform::ui::FindByPath(&row, "Text");
    auto* label = textObject ? textObject->GetComponent<platform::ui::Label>() : nullptr;
    if (!label) return;
    const std::string& line = owner->_lines[static_cast<size_t>(index)];
    if (label->Text() != line) label->SetText(line);
  });
  (void)error;
  return true;
}

// Characters per row, estimated from the advance of "T", which is measured once and kept. A width
// of 300 and an advance of 10 give 200 / 10 = 20. The advance falls back to 1 so the division is
// defined, and a missing or zero width still gives 1.
int32_t DynamicVScrollText::Capacity() {
  if (_advance <= 0) {
    if (platform::ui::Label* measure = _measure.Get()) {
      _advance = static_cast<int32_t>(measure->CharacterAdvance(U'T'));
    }
    if (_advance <= 0) _advance = 1;
  }
  auto* rect = Owner()->GetComponent<platform::ui::RectTransform>();
  const float width = rect ? rect->GetRect().width : 0.0f;
  const int32_t chars = static_cast<int32_t>(std::floor(std::max(width, 0.0f) / 1.5f)) / _advance;
  return std::max(chars, 1);
}

void DynamicVScrollText::Load(const std::string& text) {
  _fullText = text;
  platform::ui::Canvas::ForceUpdateCanvases();  // the row width of this frame
  // Must be replaced before the list is told its count, because the row binder reads `_lines`.
  _lines = Chunk(text, Capacity());
  if (platform::ui::RecyclingList* list = _list.Get()) {
    list->SetCount(static_cast<int>(std::min<size_t>(_lines.size(), INT32_MAX)));
    list->UpdateRows();
    list->Refresh();
  }
}

bool BacklogUI::Bind(std::string& error) {
  platform::GameObject& root = *Owner();
  platform::GameObject* scroll = FieldObject(root, "Scroll", error);
  auto* list = Field<platform::ui::RecyclingList>(root, "Scroll", "list", error);
  _scrollbar = Field<platform::ui::Scrollbar>(root, "Scroll/Scrollbar", "scrollbar", error);
  auto* measure = Field<platform::ui::Label>(root, "Measure", "label", error);
  auto* close = Field<platform::ui::Button>(root, "Close", "button", error);
  // The pointers above are used only past this check. `error` has to be empty on entry, since any
  // text in it counts as a failure.
  if (!error.empty()) return false;
  auto* text = scroll->AddComponent<DynamicVScrollText>();
  if (!text->Bind(*list, *measure, error)) return false;
  _scrollView = text;
  platform::Handle<BacklogUI> self(this);
  close->onClick.AddListener([self] {
    if (BacklogUI* panel = self.Get()) panel->OnClose();
  });
  return true;
}

void BacklogUI::SetVisible(bool visible) {
  Owner()->SetActive(visible);
  if (visible) {
    ScrollToEnd();
  } else if (onClosed) {
    // Calls a copy, because the callback may replace or clear `onClosed` while it runs.
    std::function<void()> closed = onClosed;
    closed();
  }
}

void BacklogUI::Start() {
  // Set before UpdateContent is called, which would otherwise store the text as pending again.
  _started = true;
  if (_pendingText) {
    std::string text = std::move(*_pendingText);
    _pendingText.reset();
    UpdateContent(text);
  }
}

void BacklogUI::UpdateContent(const std::string& text) {
  if (!_started) {
    // Only the latest text is kept; an earlier pending one is overwritten.
    _pendingText = text;
    return;
  }
  DynamicVScrollText* scroll = _scrollView.Get();
  if (!scroll) return;
  scroll->Load(DynamicVScrollText::StripTags(text));
  ScrollToEnd();
  // Comes after Load, since it measures the rows that Load has filled.
  FitFontSize();
}

void BacklogUI::ScrollToEnd() {
  if (platform::ui::Scrollbar* bar = _scrollbar.Get()) bar->SetValue(1.0f);
  _scrollPending = true;
  // Remembers the frame of the request, so Update waits for a later one: asked in frame 100, the
  // bar goes to 0 in frame 101 at the earliest. A new request restarts the wait.
  _scrollFrame = GetWorld().Clock().FrameCount();
}

void BacklogUI::Update() {
  // A frame after the new content was laid out, the end is where the bar's 0 is.
  if (!_scrollPending || GetWorld().Clock().FrameCount() == _scrollFrame) return;
  // Cleared so the bar is moved once and the reader can scroll freely afterwards.
  _scrollPending = false;
  if (platform::ui::Scrollbar* bar = _scrollbar.Get()) bar->SetValue(0.0f);
}

// Finds the largest whole size at which every shown row with text fits its width, down to the
// label's minimum. Each row starts from the size the rows before it left: if the first fits at 26,
// the second is tried from 26, and if it needs 22 the third starts at 22.
void BacklogUI::FitFontSize() {
  DynamicVScrollText* scroll = _scrollView.Get();
  platform::ui::RecyclingList* list = scroll ? scroll->List() : nullptr;
  if (!list) return;
  std::vector<platform::ui::Label*> labels;
  for (const auto& [index, row] : list->ShownRows()) {
    if (index < 0 || !row || !row->ActiveInHierarchy()) continue;
    platform::GameObject* textObject = platform::ui::FindByPath(row, "Text");
    if (auto* label = textObject ? textObject->GetComponent<platform::ui::Label>() : nullptr) labels.push_back(label);
  }
  if (labels.empty()) return;
  platform::ui::Canvas::ForceUpdateCanvases();
  int common = labels.front()->MaxSize();
  for (platform::ui::Label* label : labels) {
    if (label->Text().empty()) continue;
    auto* rect = label->Owner()->GetComponent<platform::ui::RectTransform>();
    const float w = rect ? rect->GetRect().width : 0.0f;
    const int minSize = label->MinSize();
    const int maxSize = label->MaxSize();
    for (int size = common; size >= minSize; --size) {
      // Best fit is switched off so the label keeps the size set next.
      label->SetBestFit(false, minSize, maxSize);
      label->SetFontSize(static_cast<float>(size));
      if (label->PreferredWidth() < w) break;
    }
    common = std::min(common, static_cast<int>(label->FontSize()));
  }
  // Rows measured early may still have a larger size than the final one, so all are set again.
  for (platform::ui::Label* label : labels) label->SetFontSize(static_cast<float>(common));
}

}  // namespace ui
