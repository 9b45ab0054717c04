#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui/controls.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"

namespace platform {
class GameObject;
class Texture;
namespace ui {
class Image;
class Label;
class ScrollView;
}  // namespace ui
}  // namespace platform

namespace ui::menu {

// One season to show, built by the caller.
struct SeasonEntry {
  std::string id;
  std::string title;
  platform::Texture* image = nullptr;  // none: black
  std::function<void()> onSelect;
};

// One season tile: picture, title and selection frame; the selected tile ignores taps.
class SeasonItemUI final : public platform::Component {
 public:
  // "TitleRect" holding "TitleRect/Title" (label), "Selection", "Image"; the button on its own
  // object taps it.
  void Awake() override;
  void SetTitle(const std::optional<std::string>& title);
  void SetPicture(platform::Texture* texture);
  void SetSelected(bool selected);
  bool Selected() const { return _selected; }
  void OnClick();

  platform::ui::Label* Title() const { return _title.Get(); }
  platform::ui::Image* Picture() const { return _image.Get(); }
  platform::GameObject* TitleRect() const { return _titleRect.Get(); }

  std::function<void()> _onClick;

 private:
  void Bind();
  bool _bound = false;
  platform::Handle<platform::GameObject> _titleRect;
  platform::Handle<platform::GameObject> _selectionRect;
  platform::Handle<platform::ui::Label> _title;
  platform::Handle<platform::ui::Image> _image;
  bool _selected = false;
};

// The season page: up to three tiles in a fixed area, more in a scroll view scrolled to the top
// at the end of the frame; the current season's tile is marked and its mark survives rebuilds.
class SeasonSelectionUI final : public platform::Component {
 public:
  // Makes one tile from the page's template under a parent.
  using TileFactory = std::function<platform::GameObject*(platform::GameObject& parent)>;

  // "Title" (label), "Content", "Scroll" (scroll view), "BackBtn", "CloseBtn".
  void Awake() override;
  void OnEnable() override;
  void SetTileFactory(TileFactory factory) { _factory = std::move(factory); }

  void SetSeasons(const std::optional<std::vector<SeasonEntry>>& seasons);
  void Select(const std::string& id);
  void SetVisible(bool visible);
  void SetBackVisible(bool visible);
  void SetClosable(bool closable);
  // Closing the menu's pages hides the page's object without a word to it.
  bool Visible() const;
  bool Closable() const { return _closable; }
  void ScrollTo();

  const std::string& SelectedId() const { return _selectedId; }
  std::vector<SeasonItemUI*> Tiles() const;
  platform::GameObject* Content() const { return _content.Get(); }
  platform::ui::ScrollView* Scroll() const { return _scroll.Get(); }

 private:
  struct SeasonItemLink {
    std::string id;
    platform::Handle<SeasonItemUI> tile;
  };
  void Bind();
  platform::Routine ScrollAtEndOfFrame();

  bool _bound = false;
  platform::Handle<platform::ui::Label> _title;
  platform::Handle<platform::GameObject> _content;
  platform::Handle<platform::ui::ScrollView> _scroll;
  platform::Handle<platform::GameObject> _backBtn;
  platform::Handle<platform::GameObject> _closeBtn;
  TileFactory _factory;
  std::vector<SeasonItemLink> _links;
  std::string _selectedId;
  bool _visible = false;
  bool _closable = false;
};

}  // namespace ui::menu
