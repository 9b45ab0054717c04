/*
 * Fills the season page with tiles and marks the chosen one. SetSeasons throws the old tiles away,
 * makes new ones through _factory in either the plain row or the scroll view, and records each
 * with its id in _links. Select and Tiles work from those links, and the selected id is remembered
 * apart from them, so it survives a rebuild and may be set before any tiles exist. Methods that
 * touch the named parts call Bind first, so they can be used before Awake.
 */
#include "ui/menu/season_selection_ui.h"

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/texture.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "ui/i18n_text.h"
#include "ui/menu/view_parts.h"
#include "ui/text_util.h"

namespace ui::menu {
namespace {

void DestroyChildren(platform::GameObject* parent) {
  if (!parent) return;
  // Loops over a copy, so the walk does not depend on the parent's own list while its children are
  // being taken down.
  const std::vector<platform::GameObject*> children = parent->Children();
  for (platform::GameObject* child : children) {
    // Gone from the screen at once; the object itself goes at the end of the frame.
    child->SetActive(false);
    child->Destroy();
  }
}

}  // namespace

void SeasonItemUI::Awake() {
  Bind();
  if (auto* button = Owner()->GetComponent<platform::ui::Button>()) {
    platform::Handle<SeasonItemUI> self(this);
    button->onClick.AddListener([self] {
      if (SeasonItemUI* tile = self.Get()) tile->OnClick();
    });
  }
}

// Looks the parts up once. The flag is set first, so a part missing from the template is not
// searched for again and the setters skip it.
void SeasonItemUI::Bind() {
  if (_bound) return;
  _bound = true;
  _titleRect = FindPartObject(*Owner(), "TitleRect");
  _title = FindPart<platform::ui::Label>(*Owner(), "TitleRect/Title");
  _selectionRect = FindPartObject(*Owner(), "Selection");
  _image = FindPart<platform::ui::Image>(*Owner(), "Image");
}

void SeasonItemUI::SetTitle(const std::optional<std::string>& title) {
  Bind();
  // A missing title and an empty one are treated alike: the whole title area is hidden, and the
  // label keeps its old text unseen.
  const bool shown = title && !title->empty();
  SetActive(_titleRect.Get(), shown);
  if (shown) {
    if (auto* label = _title.Get()) label->SetText(TextUtil::NoBreakSpaces(*title));
  }
}

void SeasonItemUI::SetPicture(platform::Texture* texture) {
  Bind();
  auto* image = _image.Get();
  if (!image) return;
  platform::Texture* shown = texture ? texture : platform::Texture2D::BlackTexture();
  image->SetSprite(platform::ui::SpriteOverTexture(shown));
  image->SetPreserveAspect(texture != nullptr);
}

void SeasonItemUI::SetSelected(bool selected) {
  Bind();
  SetActive(_selectionRect.Get(), selected);
  _selected = selected;
}

void SeasonItemUI::OnClick() {
  // Tapping the selected tile does nothing. A tap on another one only reports it; the highlight
  // moves when Select is called.
  if (!_selected && _onClick) _onClick();
}

void SeasonSelectionUI::Awake() {
  Bind();
  I18nText::Bind(_title.Get());
  // The buttons' captions are keys of the table too.
  for (const char* path : {"BackBtn/Label", "CloseBtn/Label"}) I18nText::Bind(FindPart<platform::ui::Label>(*Owner(), path));
}

void SeasonSelectionUI::Bind() {
  if (_bound) return;
  _bound = true;
  _title = FindPart<platform::ui::Label>(*Owner(), "Title");
  _content = FindPartObject(*Owner(), "Content");
  _scroll = FindPart<platform::ui::ScrollView>(*Owner(), "Scroll");
  _backBtn = FindPartObject(*Owner(), "BackBtn");
  _closeBtn = FindPartObject(*Owner(), "CloseBtn");
}

// Needed because ScrollTo gives up on an inactive page: a list set while the page was hidden gets
// its scroll position here.
void SeasonSelectionUI::OnEnable() { ScrollTo(); }

void SeasonSelectionUI::SetSeasons(const std::optional<std::vector<SeasonEntry>>& seasons) {
  Bind();
  _links.clear();
  platform::ui::ScrollView* scroll = _scroll.Get();
  platform::GameObject* scrollContent = scroll && scroll->Content() ? scroll->Content()->Owner() : nullptr;
  // Both containers are emptied, since the previous list may have been of the other size and used
  // the other one.
  DestroyChildren(_content.Get());
  DestroyChildren(scrollContent);
  if (!seasons) return;
  platform::GameObject* parent = nullptr;
  // Three seasons go into the plain row and four into the scroll view. An empty list also takes
  // the row branch and hides the scroll view, whereas no list at all returns above and leaves the
  // scroll view as it was.
  if (seasons->size() > 3) {
    parent = scrollContent;
    if (scroll) SetActive(scroll->Owner(), true);
    ScrollTo();
  } else {
    parent = _content.Get();
    if (scroll) SetActive(scroll->Owner(), false);
  }
  if (!parent || !_factory) {
    platform::Log::Warning("ui", "Seasons: no place or no template for the tiles");
    return;
  }
  for (const SeasonEntry& entry : *seasons) {
    platform::GameObject* made = _factory(*parent);
    SeasonItemUI* tile = made ? made->GetComponent<SeasonItemUI>() : nullptr;
    if (!tile) {
      if (made) made->Destroy();
      platform::Log::Warning("ui", "Seasons: the tile template has no season tile");
      // Stops at the first bad tile, as the same factory makes the rest, so the warning is logged
      // once. Tiles already made stay and still get their selection below.
      break;
    }
    SetActive(made, true);
    tile->SetTitle(entry.title);
    tile->SetPicture(entry.image);
    tile->_onClick = entry.onSelect;
    _links.push_back({entry.id, tile});
  }
  // Puts the remembered choice on the new tiles. The argument is the very member Select assigns
  // to, which std::string allows.
  Select(_selectedId);
}

// An id that matches no tile clears every highlight but is still remembered for the next
// SetSeasons; tiles sharing an id are all marked.
void SeasonSelectionUI::Select(const std::string& id) {
  _selectedId = id;
  for (const SeasonItemLink& link : _links) {
    if (SeasonItemUI* tile = link.tile.Get()) tile->SetSelected(link.id == id);
  }
}

void SeasonSelectionUI::SetVisible(bool visible) {
  Owner()->SetActive(visible);
  _visible = visible;
}

// Both checks matter: MenuUI hides pages by switching off their objects, which leaves _visible
// true.
bool SeasonSelectionUI::Visible() const { return _visible && Owner()->ActiveSelf(); }

void SeasonSelectionUI::SetBackVisible(bool visible) {
  Bind();
  SetActive(_backBtn.Get(), visible);
}

void SeasonSelectionUI::SetClosable(bool closable) {
  Bind();
  SetActive(_closeBtn.Get(), closable);
  _closable = closable;
}

void SeasonSelectionUI::ScrollTo() {
  if (!Owner()->ActiveSelf() || !Owner()->ActiveInHierarchy() || !_scroll) return;
  StartRoutine(ScrollAtEndOfFrame());
}

platform::Routine SeasonSelectionUI::ScrollAtEndOfFrame() {
  // Taken before the wait, because the page may be destroyed during it. After the wait only the
  // pointer from the handle may be used, not this.
  platform::Handle<SeasonSelectionUI> self(this);
  co_await platform::EndOfFrame{};
  SeasonSelectionUI* page = self.Get();
  if (platform::ui::ScrollView* scroll = page ? page->_scroll.Get() : nullptr) {
    scroll->SetVerticalNormalizedPosition(1.0f);
  }
}

std::vector<SeasonItemUI*> SeasonSelectionUI::Tiles() const {
  std::vector<SeasonItemUI*> tiles;
  for (const SeasonItemLink& link : _links) {
    if (SeasonItemUI* tile = link.tile.Get()) tiles.push_back(tile);
  }
  return tiles;
}

}  // namespace ui::menu
