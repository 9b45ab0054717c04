/*
 * Builds the shop page from a product list: a tab picks the products, each becomes a tile made by
 * a template factory, and one may also fill a hot-deal banner. Tab toggles, SetProducts and the
 * first Start all lead to UpdateProducts, which clears the content and rebuilds it for one tab.
 * Tiles, banners and the earn-points panel only show what they are given and pass taps to their
 * _onClick. Each component finds its parts by name once, in Bind, so its setters can be called
 * before Awake. Until the hidden prototype root exists, SelectTab merely remembers the tab for
 * Start to apply.
 */
#include "ui/menu/shop_ui.h"

#include <algorithm>
#include <string>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/world.h"
#include "ui/menu/view_parts.h"
#include "ui/placeholder_format.h"
#include "ui/text_util.h"

namespace ui::menu {
namespace {

void DestroyChildren(platform::GameObject* parent) {
  if (!parent) return;
  // Walks a copy of the child list, so the loop does not depend on that list staying unchanged
  // while its objects are being destroyed.
  const std::vector<platform::GameObject*> children = parent->Children();
  for (platform::GameObject* child : children) {
    // Gone from the screen at once; the object itself goes at the end of the frame.
    child->SetActive(false);
    child->Destroy();
  }
}

// Connects the button on the view's own object to its OnClick. The handle is checked at tap time,
// so a tap after the view is gone does nothing. A view without a button is left without a tap.
template <class T>
void TapWith(T* view) {
  if (auto* button = view->Owner()->template GetComponent<platform::ui::Button>()) {
    platform::Handle<T> self(view);
    button->onClick.AddListener([self] {
      if (T* v = self.Get()) v->OnClick();
    });
  }
}

// Looks up the format when called and puts the amount in place of "{0}": a format of "x{0}" with
// 120 gives "x120". The result is plain text, so a language change shows only after the next call.
std::string AmountText(const std::string& formatKey, int64_t amount) {
  return FormatPlaceholders(I18nText(formatKey).Resolve(), {std::to_string(amount)});
}

void ShowNumber(platform::ui::Label* label, int64_t n) {
  if (label) label->SetText(std::to_string(n));
}

}  // namespace

// --- tile ---

void ShopItemUI::Awake() {
  Bind();
  TapWith(this);
}

void ShopItemUI::Bind() {
  if (_bound) return;
  _bound = true;
  _price = FindPart<platform::ui::Label>(*Owner(), "Price");
  _info = FindPart<platform::ui::Label>(*Owner(), "Info");
  _icon = FindPart<platform::ui::Image>(*Owner(), "Icon");
}

void ShopItemUI::SetPrice(const std::string& price) {
  Bind();
  // The spaces are made non-breaking so that a price such as "50 pt" is not split over two lines
  // on the tile.
  if (auto* label = _price.Get()) label->SetText(TextUtil::NoBreakSpaces(price));
}

void ShopItemUI::SetAmount(int64_t amount) {
  Bind();
  // _currency must hold the format key before this call; changing it afterwards does not redraw
  // the line.
  if (auto* label = _info.Get()) label->SetText(AmountText(_currency, amount));
}

void ShopItemUI::SetIcon(const std::optional<platform::Sprite>& sprite) {
  Bind();
  if (auto* icon = _icon.Get()) icon->SetSprite(sprite);
}

void ShopItemUI::OnClick() {
  // _onClick is read at tap time, so it can be set or replaced after Awake has attached the
  // button.
  if (_onClick) _onClick();
}

// --- hot deal ---

void ShopHotDealUI::Awake() {
  Bind();
  TapWith(this);
}

void ShopHotDealUI::Bind() {
  if (_bound) return;
  _bound = true;
  _price = FindPart<platform::ui::Label>(*Owner(), "Price");
  _title = FindPart<platform::ui::Label>(*Owner(), "Title");
}

void ShopHotDealUI::SetPrice(const std::string& price) {
  Bind();
  // The banner has room for the price as the store wrote it.
  if (auto* label = _price.Get()) label->SetText(price);
}

void ShopHotDealUI::SetAmount(int64_t amount) {
  Bind();
  if (auto* label = _title.Get()) label->SetText(AmountText(_currency, amount));
}

void ShopHotDealUI::OnClick() {
  if (_onClick) _onClick();
}

// --- earn points ---

void ShopEarnPointsUI::Awake() {
  Bind();
  if (platform::GameObject* button = FindPartObject(*Owner(), "Button")) {
    if (auto* b = button->GetComponent<platform::ui::Button>()) {
      platform::Handle<ShopEarnPointsUI> self(this);
      b->onClick.AddListener([self] {
        if (ShopEarnPointsUI* panel = self.Get()) panel->OnClick();
      });
    }
  }
}

void ShopEarnPointsUI::Bind() {
  if (_bound) return;
  _bound = true;
  _points = FindPart<platform::ui::Label>(*Owner(), "Points");
  _buttonText = FindPart<platform::ui::Label>(*Owner(), "Button/Label");
}

void ShopEarnPointsUI::OnEnable() {
  Bind();
  // The caption is laid out as a key; once localised, looking it up again leaves it as it is.
  if (auto* label = _buttonText.Get()) label->SetText(TextUtil::NoBreakSpaces(I18nText(label->Text()).Resolve()));
}

void ShopEarnPointsUI::SetPoints(int64_t points) {
  Bind();
  ShowNumber(_points.Get(), points);
}

void ShopEarnPointsUI::OnClick() {
  if (_onClick) _onClick();
}

// --- header ---

void ShopHeaderUI::Awake() {
  Bind();
  // Only the two captions are bound as keys. The "Value" labels hold numbers written by SetRubies
  // and SetTickets.
  for (const char* path : {"RubyBtn/Label", "TicketBtn/Label"}) I18nText::Bind(FindPart<platform::ui::Label>(*Owner(), path));
}

void ShopHeaderUI::Bind() {
  if (_bound) return;
  _bound = true;
  _rubyRect = FindPartObject(*Owner(), "RubyBtn");
  _ticketRect = FindPartObject(*Owner(), "TicketBtn");
  _ruby = FindPart<platform::ui::Label>(*Owner(), "RubyBtn/Value");
  _ticket = FindPart<platform::ui::Label>(*Owner(), "TicketBtn/Value");
  _counter = FindPart<CountdownLabelUI>(*Owner(), "TicketBtn/Timer");
}

void ShopHeaderUI::SetVisible(bool visible) { SetActive(Owner(), visible); }

void ShopHeaderUI::ShowRubies(bool shown) {
  Bind();
  // Hides the whole section, balance included. SetRubies still writes to the hidden label, so the
  // number is current when the section comes back.
  SetActive(_rubyRect.Get(), shown);
}

void ShopHeaderUI::ShowTickets(bool shown) {
  Bind();
  SetActive(_ticketRect.Get(), shown);
}

void ShopHeaderUI::SetRubies(int rubies) {
  Bind();
  ShowNumber(_ruby.Get(), rubies);
}

void ShopHeaderUI::SetTickets(int tickets) {
  Bind();
  ShowNumber(_ticket.Get(), tickets);
}

void ShopHeaderUI::SetTicketTimer(int seconds) {
  Bind();
  if (CountdownLabelUI* counter = _counter.Get()) counter->SetTimer(seconds);
}

// --- page ---

void ShopUI::Awake() {
  Bind();
  // Only the switched-on tab rebuilds: with a group, the tab switched off may tell its change
  // after the new one, and its tiles would win.
  const std::pair<platform::ui::Toggle*, void (ShopUI::*)()> tabs[] = {
      {_rubiesTab.Get(), &ShopUI::OnTabRubies},
      {_ticketsTab.Get(), &ShopUI::OnTabTickets},
      {_exchangeTab.Get(), &ShopUI::OnTabExchange},
  };
  platform::Handle<ShopUI> self(this);
  for (const auto& tab : tabs) {
    platform::ui::Toggle* toggle = tab.first;
    const auto handler = tab.second;  // a copy: this clang cannot capture a structured binding
    if (!toggle) continue;
    toggle->onValueChanged.AddListener([self, handler](bool on) {
      if (ShopUI* page = self.Get(); page && on) (page->*handler)();
    });
  }
}

void ShopUI::Bind() {
  if (_bound) return;
  _bound = true;
  _title = FindPart<platform::ui::Label>(*Owner(), "Title");
  _content = FindPartObject(*Owner(), "Content");
  _rubiesTab = FindPart<platform::ui::Toggle>(*Owner(), "Tabs/Rubies");
  _ticketsTab = FindPart<platform::ui::Toggle>(*Owner(), "Tabs/Tickets");
  _exchangeTab = FindPart<platform::ui::Toggle>(*Owner(), "Tabs/Exchange");
  _rubyHotDeal = FindPart<ShopHotDealUI>(*Owner(), "RubyHotDeal");
  _ticketHotDeal = FindPart<ShopHotDealUI>(*Owner(), "TicketHotDeal");
  _earnPoints = FindPart<ShopEarnPointsUI>(*Owner(), "EarnPoints");
}

void ShopUI::OnEnable() {
  // The labels are gathered only once, on the first enable, while their texts are still keys.
  // After they are resolved, a new search would no longer recognise them.
  if (_localizedTexts) return;
  // The list must exist before the walk, since CollectLocalization appends through the optional
  // without checking it.
  _localizedTexts.emplace();
  CollectLocalization(*Owner());
}

void ShopUI::CollectLocalization(platform::GameObject& node) {
  // Stores the key beside the label, because the label's own text is later overwritten by the
  // translation. Labels whose text is not a known key are left out.
  if (auto* label = node.GetComponent<platform::ui::Label>(); label && I18nText::Has(label->Text())) {
    _localizedTexts->emplace_back(platform::Handle<platform::ui::Label>(label), I18nText(label->Text()));
  }
  for (platform::GameObject* child : node.Children()) CollectLocalization(*child);
}

void ShopUI::Start() {
  Bind();
  EnsurePrototypeRoot();
  // Saved first, because switching the toggles on below can run their listeners, and each of those
  // overwrites _tab through UpdateProducts.
  const ShopTab wanted = _tab;
  for (platform::ui::Toggle* toggle : {_exchangeTab.Get(), _ticketsTab.Get(), _rubiesTab.Get()}) {
    if (toggle) toggle->SetIsOn(true);
  }
  // The loop ends on the rubies toggle. If Exchange was asked for before Start, _tab may now be
  // Rubies, and this call brings Exchange back.
  if (_tab != wanted) SelectTab(wanted);
  I18nText::Bind(_title.Get());
}

// Creates an inactive sibling of the page once and runs each factory that is set with it as
// parent. It is also the mark that the page is ready: SelectTab switches toggles only after this.
// A factory set later still makes tiles but gets no object under this root.
void ShopUI::EnsurePrototypeRoot() {
  if (_prototypeRoot) return;
  platform::GameObject* root = GetWorld().CreateObject("prototype root", Owner()->Parent());
  root->SetActive(false);
  _prototypeRoot = root;
  // The templates themselves stay hidden under the root; their copies start active.
  for (const TileFactory& factory : _templates) {
    if (factory) factory(*root);
  }
}

void ShopUI::SelectTab(ShopTab tab) {
  // Too early to touch the toggles: the tab is only noted, and Start or the first SetProducts will
  // use it.
  if (!_prototypeRoot) {
    _tab = tab;
    return;
  }
  platform::ui::Toggle* toggle = TabToggle(tab);
  // With the listener from Awake, a switch to on rebuilds the tiles. The tab and header are set
  // again below so that they are right even when no toggle was found or no change was raised.
  if (toggle) toggle->SetIsOn(true);
  _tab = tab;
  UpdateHeader(tab);
}

platform::ui::Toggle* ShopUI::TabToggle(ShopTab tab) {
  Bind();
  switch (tab) {
    case ShopTab::Rubies: return _rubiesTab.Get();
    case ShopTab::Tickets: return _ticketsTab.Get();
    case ShopTab::Exchange: return _exchangeTab.Get();
  }
  return nullptr;
}

void ShopUI::UpdateHeader(ShopTab tab) {
  ShopHeaderUI* header = _shopHeader.Get();
  if (!header) return;
  switch (tab) {
    case ShopTab::Rubies:
      header->ShowRubies(true);
      header->ShowTickets(false);
      break;
    case ShopTab::Tickets:
      header->ShowRubies(false);
      header->ShowTickets(true);
      break;
    case ShopTab::Exchange:
      header->ShowRubies(true);
      header->ShowTickets(true);
      break;
  }
}

ShopItemUI* ShopUI::MakeTile(Template which) {
  const TileFactory& factory = _templates[static_cast<int>(which)];
  platform::GameObject* parent = _content.Get();
  if (!factory || !parent) return nullptr;
  platform::GameObject* made = factory(*parent);
  ShopItemUI* tile = made ? made->GetComponent<ShopItemUI>() : nullptr;
  // An object without a ShopItemUI is removed again, so a wrong template leaves no stray child in
  // the content.
  if (!tile && made) made->Destroy();
  if (made && tile) SetActive(made, true);
  return tile;
}

void ShopUI::UpdateProducts(ShopTab tab) {
  Bind();
  EnsurePrototypeRoot();
  UpdateHeader(tab);
  _tab = tab;
  DestroyChildren(_content.Get());
  // No list has been given yet, so the banners and the earn-points panel stay as they are. An
  // empty list is different: it goes on and hides both banners.
  if (!_products) return;

  size_t rubyIcon = 0;
  size_t ticketIcon = 0;
  const ShopProduct* deal = nullptr;
  bool warned = false;
  const bool exchange = tab == ShopTab::Exchange;
  for (const ShopProduct& product : *_products) {
    if (product.tab != tab) continue;
    // The first product of the tab is the fallback deal and a hot one replaces it; with several
    // hot ones the last wins. For A, B (hot), C the deal is B. The choice comes before the tile is
    // made, so a failed tile does not lose the banner.
    if (!deal || product.hot) deal = &product;
    const bool ruby = product.currency == ShopCurrency::Ruby;
    const Template which = exchange ? (ruby ? Template::RubyExchangeItem : Template::TicketExchangeItem)
                                    : (ruby ? Template::RubyItem : Template::TicketItem);
    ShopItemUI* tile = MakeTile(which);
    if (!tile) {
      // Logged once per rebuild, however many tiles fail.
      if (!warned) platform::Log::Warning("ui", "Shop: no place or no template for a tile");
      warned = true;
      continue;
    }
    tile->SetPrice(product.price);
    tile->SetAmount(product.amount);
    tile->_onClick = product.onBuy;
    std::vector<platform::Sprite>& icons = ruby ? _rubyIcons : _ticketIcons;
    size_t& counter = ruby ? rubyIcon : ticketIcon;
    // The last icon repeats for tiles beyond the list.
    if (!icons.empty()) tile->SetIcon(icons[std::min(counter, icons.size() - 1)]);
    ++counter;
  }

  ShopHotDealUI* rubyDeal = _rubyHotDeal.Get();
  ShopHotDealUI* ticketDeal = _ticketHotDeal.Get();
  // Both banners go off first, so one left from the previous tab cannot stay; at most one is
  // switched on again below, by the deal's currency.
  if (rubyDeal) SetActive(rubyDeal->Owner(), false);
  if (ticketDeal) SetActive(ticketDeal->Owner(), false);
  if (ShopEarnPointsUI* panel = _earnPoints.Get()) SetActive(panel->Owner(), exchange);
  if (exchange || !deal) return;
  ShopHotDealUI* banner = deal->currency == ShopCurrency::Ruby ? rubyDeal : ticketDeal;
  if (!banner) return;
  SetActive(banner->Owner(), true);
  banner->SetPrice(deal->price);
  banner->SetAmount(deal->amount);
  banner->_onClick = deal->onBuy;
}

void ShopUI::SetProducts(const std::vector<ShopProduct>& products) {
  // Keeps its own copy, so the caller's vector may go away; later tab changes rebuild from this
  // one.
  _products = products;
  UpdateProducts(_tab);
}

void ShopUI::SetEarnPointsAction(std::function<void()> action) {
  Bind();
  if (ShopEarnPointsUI* panel = _earnPoints.Get()) panel->_onClick = std::move(action);
}

void ShopUI::SetPoints(int points) {
  Bind();
  if (ShopEarnPointsUI* panel = _earnPoints.Get()) panel->SetPoints(points);
}

void ShopUI::SetVisible(bool visible) {
  // Activation comes first, since the first one may be what fills _localizedTexts through
  // OnEnable. The texts are then resolved again from their stored keys.
  SetActive(Owner(), visible);
  if (!visible || !_localizedTexts) return;
  // A language change made while the page was hidden.
  for (auto& [label, text] : *_localizedTexts) {
    if (platform::ui::Label* l = label.Get()) l->SetText(text.Resolve());
  }
}

// Reports the page's own switch; a hidden parent does not make it false.
bool ShopUI::IsVisible() const { return Owner()->ActiveSelf(); }

std::vector<ShopItemUI*> ShopUI::Tiles() const {
  std::vector<ShopItemUI*> tiles;
  if (platform::GameObject* content = _content.Get()) {
    for (platform::GameObject* child : content->Children()) {
      // After a rebuild the old tiles remain children until the end of the frame, so without this
      // check they would be listed beside the new ones.
      if (child->IsDestroyPending()) continue;
      if (auto* tile = child->GetComponent<ShopItemUI>()) tiles.push_back(tile);
    }
  }
  return tiles;
}

}  // namespace ui::menu
