#include "app/shop_wiring.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/application.h"
#include "platform/log.h"
#include "ui/i18n_text.h"
#include "ui/menu/loading_ui.h"
#include "ui/placeholder_format.h"

namespace app {

std::string PackName(const backend::client::ShopProduct& pack) {
  const int64_t amount = int64_t{pack.amount} + int64_t{pack.bonus};
  const char* key = pack.currency == backend::client::CurrencyKind::Ruby ? "SHOP_RUBY_AMOUNT" : "SHOP_TICKET_AMOUNT";
  if (ui::I18nText::Has(key)) return ui::FormatPlaceholders(ui::I18nText(key).Resolve(), {std::to_string(amount)});
  if (pack.title && !pack.title->empty()) return *pack.title;
  return pack.productId.value_or("");
}

std::string TestStoreQuestion(const std::string& packName) {
  if (!ui::I18nText::Has("TEST_STORE_CONFIRM")) return "Buy " + packName + " in the test store?";
  return ui::FormatPlaceholders(ui::I18nText("TEST_STORE_CONFIRM").Resolve(), {packName});
}

ShopFlow* MakeShopFlow(platform::GameObject& host, backend::client::BackendService& backend, MainMenuController& menu,
                       const services::ObscuredConstants& constants, services::AdsService* ads, services::AnalyticsService* analytics,
                       std::function<void(const backend::client::UserStatusInfo&)> updateStatus) {
  // The menu controller lives as long as the main controller, which owns this flow's object.
  MainMenuController* controller = &menu;
  ShopFlow::Host shopHost;
  shopHost.setShopProducts = [controller](std::optional<std::vector<ui::menu::ShopProduct>> items,
                                          std::function<void(std::function<void()>)> retry) {
    controller->SetShopProducts(std::move(items), std::move(retry));
  };
  shopHost.showMessage = [controller](const std::string& key) {
    controller->ShowMessage(std::nullopt, ui::I18nText(key).Resolve(), nullptr);
  };
  shopHost.setLoading = [](bool shown) { ui::menu::LoadingUI::SetHudVisible(shown); };
  shopHost.updateStatus = std::move(updateStatus);
  shopHost.hasPoints = [controller](int64_t points) {
    const int32_t asked = points > INT32_MAX ? INT32_MAX : static_cast<int32_t>(std::max<int64_t>(points, 0));
    return controller->CheckRequiredAssets(0, 0, asked, std::nullopt);
  };
  shopHost.reportPurchase = [ads, analytics](const services::StoreProduct& product) {
    if (ads) {
      char* end = nullptr;
      const double price = std::strtod(product.localizedPrice.c_str(), &end);
      ads->TrackPurchase(product.id, product.currencyCode, end && end != product.localizedPrice.c_str() ? price : 0.0);
    }
    if (analytics) analytics->ReportPurchase(product);
  };
  const std::string key = constants.TestStoreKey();
  shopHost.makeStore = [key, controller](const std::vector<backend::client::ShopProduct>& packs)
      -> std::unique_ptr<services::IStoreKit> {
    // The test store quotes what the backend lists for each pack: a plain non-negative decimal,
    // else its own price. The first listing of a product counts.
    std::map<std::string, std::string> prices;
    std::map<std::string, std::string> names;
    for (const backend::client::ShopProduct& pack : packs) {
      if (pack.productId) names.emplace(*pack.productId, PackName(pack));
      if (!pack.productId || !pack.priceText) continue;
      const auto price = backend::DecimalAmount::Parse(*pack.priceText);
      if (price && price->unscaled >= 0) prices.emplace(*pack.productId, price->InvariantText());
    }
    return services::MakeDesktopStoreKit(
        key, platform::Application::PersistentDataPath(),
        [controller, names = std::move(names)](const std::string& productId, std::function<void(bool)> answer) {
          // The test store buys nothing real: the user says yes to each purchase in the menu.
          const auto named = names.find(productId);
          const std::string shown = TestStoreQuestion(named != names.end() ? named->second : productId);
          // It stands for a store's own sheet, which comes up over the purchase's loading overlay;
          // that overlay comes back while a yes goes on to the backend.
          ui::menu::LoadingUI::SetHudVisible(false);
          controller->ShowConfirm("", shown, [answer = std::move(answer)](bool yes) {
            if (yes) ui::menu::LoadingUI::SetHudVisible(true);
            answer(yes);
          });
        },
        std::move(prices));
  };
  return host.AddComponent<ShopFlow>(backend, std::move(shopHost));
}

}  // namespace app
