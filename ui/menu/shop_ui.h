#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sprite_renderer.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "ui/i18n_text.h"
#include "ui/menu/countdown_label_ui.h"

namespace platform {
class GameObject;
}  // namespace platform

namespace ui::menu {

enum class ShopTab : int { Rubies = 0, Tickets = 1, Exchange = 2 };

enum class ShopCurrency : int { Ruby = 0, Ticket = 1 };

// One shop tile: a store pack or an exchange.
struct ShopProduct {
  ShopTab tab = ShopTab::Rubies;
  ShopCurrency currency = ShopCurrency::Ruby;
  std::string price;  // the store's localised price, or the exchange's cost ("50 pt")
  int64_t amount = 0;  // a pack's amount and bonus together
  bool hot = false;
  std::function<void()> onBuy;
};

// One tile: price, amount line and icon; a tap on its button runs `_onClick`.
class ShopItemUI final : public platform::Component {
 public:
  // "Price" and "Info" (labels), "Icon" (image); the button on its own object taps it.
  void Awake() override;
  void SetPrice(const std::string& price);
  void SetAmount(int64_t amount);
  void SetIcon(const std::optional<platform::Sprite>& sprite);
  void OnClick();

  platform::ui::Label* Price() {
    Bind();
    return _price.Get();
  }
  platform::ui::Label* Info() {
    Bind();
    return _info.Get();
  }
  platform::ui::Image* Icon() {
    Bind();
    return _icon.Get();
  }

  std::string _currency;  // key of the amount format, "{0}" for the amount
  std::function<void()> _onClick;

 private:
  void Bind();
  bool _bound = false;
  platform::Handle<platform::ui::Label> _price;
  platform::Handle<platform::ui::Label> _info;
  platform::Handle<platform::ui::Image> _icon;
};

// The large banner of a tab's hot deal.
class ShopHotDealUI final : public platform::Component {
 public:
  // "Price" and "Title" (labels); the button on its own object taps it.
  void Awake() override;
  void SetPrice(const std::string& price);
  void SetAmount(int64_t amount);
  void OnClick();

  platform::ui::Label* Price() {
    Bind();
    return _price.Get();
  }
  platform::ui::Label* Title() {
    Bind();
    return _title.Get();
  }

  std::string _currency;
  std::function<void()> _onClick;

 private:
  void Bind();
  bool _bound = false;
  platform::Handle<platform::ui::Label> _price;
  platform::Handle<platform::ui::Label> _title;
};

// The exchange tab's panel for earning points: the balance and a button.
class ShopEarnPointsUI final : public platform::Component {
 public:
  // "Points" (label), "Button" (button) with "Button/Label" as its caption key.
  void Awake() override;
  void OnEnable() override;
  void SetPoints(int64_t points);
  void OnClick();

  platform::ui::Label* Points() {
    Bind();
    return _points.Get();
  }
  platform::ui::Label* ButtonText() {
    Bind();
    return _buttonText.Get();
  }

  std::function<void()> _onClick;

 private:
  void Bind();
  bool _bound = false;
  platform::Handle<platform::ui::Label> _points;
  platform::Handle<platform::ui::Label> _buttonText;
};

// The currency header: ruby and ticket balances and the ticket refill countdown. The menu uses
// it outside the shop too. Virtual so that tests can watch what the menu asks of it.
class ShopHeaderUI : public platform::Component {
 public:
  // "RubyBtn" and "TicketBtn" (the sections), "RubyBtn/Value" and "TicketBtn/Value" (labels),
  // "TicketBtn/Timer" (countdown).
  void Awake() override;
  virtual void SetVisible(bool visible);
  virtual void ShowRubies(bool shown);
  virtual void ShowTickets(bool shown);
  virtual void SetRubies(int rubies);
  virtual void SetTickets(int tickets);
  virtual void SetTicketTimer(int seconds);

  platform::GameObject* RubyRect() const { return _rubyRect.Get(); }
  platform::GameObject* TicketRect() const { return _ticketRect.Get(); }
  platform::ui::Label* Rubies() {
    Bind();
    return _ruby.Get();
  }
  platform::ui::Label* Tickets() {
    Bind();
    return _ticket.Get();
  }
  CountdownLabelUI* Counter() const { return _counter.Get(); }

 private:
  void Bind();
  bool _bound = false;
  platform::Handle<platform::ui::Label> _ruby;
  platform::Handle<platform::ui::Label> _ticket;
  platform::Handle<platform::GameObject> _rubyRect;
  platform::Handle<platform::GameObject> _ticketRect;
  platform::Handle<CountdownLabelUI> _counter;
};

// The shop page: tabs of rubies, tickets and exchange, tiles rebuilt from the product list
// whenever the tab or the list changes, and a hot-deal banner on the store tabs. Virtual so that
// tests of the menu can stand a fake in its place.
class ShopUI : public platform::Component {
 public:
  enum class Template : int { RubyItem = 0, TicketItem, RubyExchangeItem, TicketExchangeItem };
  // Makes one copy of a tile template under a parent.
  using TileFactory = std::function<platform::GameObject*(platform::GameObject& parent)>;

  // "Title" (label), "Content", "Tabs/Rubies", "Tabs/Tickets", "Tabs/Exchange" (toggles),
  // "RubyHotDeal", "TicketHotDeal" (banners), "EarnPoints" (panel). Templates, icons and the
  // header come from the layout kind.
  void Awake() override;
  void OnEnable() override;
  void Start() override;

  virtual void SetVisible(bool visible);
  virtual bool IsVisible() const;
  virtual void SelectTab(ShopTab tab);
  virtual void SetPoints(int points);
  virtual void SetProducts(const std::vector<ShopProduct>& products);
  virtual void SetEarnPointsAction(std::function<void()> action);

  void OnTabRubies() { UpdateProducts(ShopTab::Rubies); }
  void OnTabTickets() { UpdateProducts(ShopTab::Tickets); }
  void OnTabExchange() { UpdateProducts(ShopTab::Exchange); }

  void SetTemplate(Template which, TileFactory factory) { _templates[static_cast<int>(which)] = std::move(factory); }
  void SetIcons(std::vector<platform::Sprite> rubyIcons, std::vector<platform::Sprite> ticketIcons) {
    _rubyIcons = std::move(rubyIcons);
    _ticketIcons = std::move(ticketIcons);
  }
  void SetHeader(ShopHeaderUI* header) { _shopHeader = header; }

  ShopTab Tab() const { return _tab; }
  std::vector<ShopItemUI*> Tiles() const;
  platform::GameObject* Content() {
    Bind();
    return _content.Get();
  }
  platform::GameObject* PrototypeRoot() const { return _prototypeRoot.Get(); }
  ShopHotDealUI* RubyHotDeal() {
    Bind();
    return _rubyHotDeal.Get();
  }
  ShopHotDealUI* TicketHotDeal() {
    Bind();
    return _ticketHotDeal.Get();
  }
  ShopEarnPointsUI* EarnPoints() {
    Bind();
    return _earnPoints.Get();
  }
  platform::ui::Toggle* TabToggle(ShopTab tab);

 private:
  void Bind();
  void EnsurePrototypeRoot();
  void UpdateHeader(ShopTab tab);
  void UpdateProducts(ShopTab tab);
  void CollectLocalization(platform::GameObject& node);
  ShopItemUI* MakeTile(Template which);

  bool _bound = false;
  platform::Handle<platform::ui::Label> _title;
  platform::Handle<platform::GameObject> _content;
  platform::Handle<platform::ui::Toggle> _rubiesTab;
  platform::Handle<platform::ui::Toggle> _ticketsTab;
  platform::Handle<platform::ui::Toggle> _exchangeTab;
  platform::Handle<ShopHotDealUI> _rubyHotDeal;
  platform::Handle<ShopHotDealUI> _ticketHotDeal;
  platform::Handle<ShopEarnPointsUI> _earnPoints;
  platform::Handle<ShopHeaderUI> _shopHeader;
  std::array<TileFactory, 4> _templates;
  std::vector<platform::Sprite> _rubyIcons;
  std::vector<platform::Sprite> _ticketIcons;

  std::optional<std::vector<std::pair<platform::Handle<platform::ui::Label>, I18nText>>> _localizedTexts;
  std::optional<std::vector<ShopProduct>> _products;
  ShopTab _tab = ShopTab::Rubies;
  platform::Handle<platform::GameObject> _prototypeRoot;
};

}  // namespace ui::menu
