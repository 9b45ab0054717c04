#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shop_products.h"
#include "backend/client/backend_service.h"
#include "platform/component.h"
#include "services/store_kit.h"

namespace app {

// The shop's products and purchases: the backend's two lists, the store set up with the packs,
// a pack bought through the store and confirmed to it only once the backend accepted its
// receipt, and exchanges. What it shows goes through the host. A component, so that requests
// still running when it goes reach nothing.
class ShopFlow : public platform::Component {
 public:
  struct Host {
    // Items and no retry, or no items and the retry the menu runs (with its continuation) when
    // the shop is opened.
    std::function<void(std::optional<std::vector<ui::menu::ShopProduct>>,
                       std::function<void(std::function<void()>)> retry)>
        setShopProducts;
    std::function<void(const std::string& textKey)> showMessage;
    std::function<void(bool)> setLoading;
    std::function<void(const backend::client::UserStatusInfo&)> updateStatus;
    std::function<bool(int64_t points)> hasPoints;  // at least this many points
    std::function<void(const services::StoreProduct&)> reportPurchase;
    // Made for the backend's packs (the test store quotes their listed prices).
    std::function<std::unique_ptr<services::IStoreKit>(const std::vector<backend::client::ShopProduct>& packs)>
        makeStore;
  };

  ShopFlow(backend::client::BackendService& backend, Host host) : _backend(backend), _host(std::move(host)) {}
  ~ShopFlow() override;

  // Calls onFinished on every road, failures included.
  void InitIAP(std::function<void()> onFinished);
  void Purchase(const backend::client::ShopProduct& pack);
  void Exchange(const backend::client::ExchangeProduct& offer);
  void OnPurchaseFailed(const std::string& productId, const std::string& error);
  void TryAgainLater();

 private:
  void OnPurchased(const services::StoreProduct& product);
  void SetLoading(bool shown) {
    if (_host.setLoading) _host.setLoading(shown);
  }
  void Show(const std::string& key) {
    if (_host.showMessage) _host.showMessage(key);
  }

  backend::client::BackendService& _backend;
  Host _host;
  std::unique_ptr<services::IStoreKit> _store;
};

}  // namespace app
