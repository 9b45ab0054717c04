#pragma once

// The backlog: the chapter's text so far in a recycling list of one-line rows, so a long log
// costs one array of chunks plus the rows in view.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/handle.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"

namespace ui {

class DynamicVScrollText final : public platform::Component {
 public:
  // Tags examined when stripping; the rest of a text keeps its tags.
  static constexpr int MaxStrippedTags = 1024;
  // Removes bold, italic, size and colour tags (opening and closing) among the first tags.
  static std::string StripTags(std::string_view text);
  // Runs of 1 to `capacity` code points (at least 1), each ending before white space or the end;
  // white space between them and every line break end a run; a longer word is cut into pieces.
  static std::vector<std::string> Chunk(std::string_view text, int32_t capacity);

  // `measure` gives the rows' font for the width of "T"; rows carry a "Text" label.
  bool Bind(platform::ui::RecyclingList& list, platform::ui::Label& measure, std::string& error);
  void Load(const std::string& text);
  // Code points a row holds: floor(width / 1.5) / advance of "T", at least 1.
  int32_t Capacity();
  const std::vector<std::string>& Lines() const { return _lines; }
  platform::ui::RecyclingList* List() const { return _list.Get(); }

 private:
  platform::Handle<platform::ui::RecyclingList> _list;
  platform::Handle<platform::ui::Label> _measure;
  std::vector<std::string> _lines;
  std::string _fullText;
  int32_t _advance = 0;  // measured once
};

class BacklogUI final : public platform::Component {
 public:
  // "Scroll" (a scroll view with a list), "Scroll/Scrollbar", "Close" and "Measure" below the panel.
  bool Bind(std::string& error);
  void SetVisible(bool visible);
  void UpdateContent(const std::string& text);
  void OnClose() { SetVisible(false); }
  DynamicVScrollText& ScrollText() const { return *_scrollView.Get(); }
  platform::ui::Scrollbar* Bar() const { return _scrollbar.Get(); }

  void Start() override;
  void Update() override;

  std::function<void()> onClosed;

 private:
  void ScrollToEnd();
  void FitFontSize();

  platform::Handle<DynamicVScrollText> _scrollView;
  platform::Handle<platform::ui::Scrollbar> _scrollbar;
  bool _started = false;
  std::optional<std::string> _pendingText;
  bool _scrollPending = false;
  uint64_t _scrollFrame = 0;
};

}  // namespace ui
