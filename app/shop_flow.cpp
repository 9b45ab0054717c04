/*
 * Fetches the backend's two lists, sets up a store with the packs and turns its answer into menu
 * tiles, whose taps lead back into Purchase and Exchange. A purchase travels from the store to
 * OnPurchased, on to the backend, and back to the store as a confirmation. A failed set-up leaves
 * the menu a retry that runs the same set-up again. Callbacks hold a handle to the flow and test
 * it before use, since an answer can arrive after the flow has gone.
 */
#include "app/shop_flow.h"

#include "platform/handle.h"
#include "platform/log.h"

namespace app {
namespace {
constexpr const char* Tag = "Shop";
}

using backend::client::ExchangeProduct;
using backend::client::ShopProduct;

ShopFlow::~ShopFlow() {
  if (_store) _store->ShutDown();
}

void ShopFlow::InitIAP(std::function<void()> onFinished) {
  const platform::Handle<ShopFlow> self(this);
  // Shared because the failure, set-up and list callbacks all need the same continuation,
  // whichever of them comes to run it.
  auto finished = std::make_shared<std::function<void()>>(std::move(onFinished));
  // The retry is handed to the menu before finished runs, so the continuation already finds it
  // there. With the flow gone the error is dropped, but finished still runs.
  const auto fail = [self, finished](const std::string& error) {
    if (ShopFlow* shop = self.Get()) {
      platform::Log::Error(Tag, error);
      shop->TryAgainLater();
    }
    if (*finished) (*finished)();
  };
  _backend.GetShopProducts(
      [self, finished, fail](const std::optional<std::vector<ShopProduct>>& packs,
                             const std::optional<std::vector<ExchangeProduct>>& exchanges) {
        ShopFlow* shop = self.Get();
        if (!shop) {
          if (*finished) (*finished)();
          return;
        }
        // One missing list fails the whole set-up even when the other came; a list that is present
        // but empty is accepted.
        if (!packs || !exchanges) return fail("the shop lists are not there");
        // The old store stops listening before a new one starts, so no purchase counts twice.
        if (shop->_store) shop->_store->ShutDown();
        shop->_store = shop->_host.makeStore ? shop->_host.makeStore(*packs) : nullptr;
        if (!shop->_store) return fail("failed to init purchasing: no store");
        // Packs without an id cannot be asked for: of three packs with one lacking it, two ids go
        // to the store.
        std::vector<std::string> ids;
        for (const ShopProduct& pack : *packs) {
          if (pack.productId) ids.push_back(*pack.productId);
        }
        services::StoreCallbacks callbacks;
        // The lists are copied into the callback, as the store may answer after these references
        // have ended.
        callbacks.onSetUp = [self, finished, packs = *packs, exchanges = *exchanges](
                                std::vector<services::StoreProduct> store) {
          if (ShopFlow* live = self.Get()) {
            auto tiles = BuildShopProducts(
                packs, exchanges, store, [self](const ShopProduct& p) { if (self) self->Purchase(p); },
                [self](const ExchangeProduct& x) { if (self) self->Exchange(x); });
            if (live->_host.setShopProducts) live->_host.setShopProducts(std::move(tiles), {});
          }
          if (*finished) (*finished)();
        };
        callbacks.onSetUpFailed = [fail](const std::string& error) { fail("failed to init purchasing: " + error); };
        callbacks.onPurchased = [self](const services::StoreProduct& product) {
          if (self) self->OnPurchased(product);
        };
        callbacks.onPurchaseFailed = [self](const std::string& id, const std::string& error) {
          if (self) self->OnPurchaseFailed(id, error);
        };
        shop->_store->SetUp(ids, std::move(callbacks));
      },
      fail);
}

// The retry shows the loading overlay, runs InitIAP, then hides the overlay before the menu's
// continuation. A further failure comes back here through InitIAP, so the retry can be repeated.
void ShopFlow::TryAgainLater() {
  if (!_host.setShopProducts) return;
  const platform::Handle<ShopFlow> self(this);
  _host.setShopProducts(std::nullopt, [self](std::function<void()> then) {
    ShopFlow* shop = self.Get();
    if (!shop) return;
    shop->SetLoading(true);
    shop->InitIAP([self, then = std::move(then)] {
      if (self) self->SetLoading(false);
      if (then) then();
    });
  });
}

void ShopFlow::Purchase(const ShopProduct& pack) {
  // Leaving before SetLoading matters: with no purchase started, no answer would come to hide the
  // overlay.
  if (!_store || !pack.productId) return;
  SetLoading(true);
  _store->Purchase(*pack.productId);
}

void ShopFlow::OnPurchased(const services::StoreProduct& product) {
  // No store's receipt is this large; it is not sent, and stays unconfirmed.
  if (product.receipt.size() > services::DesktopTestStore::MaxReceiptBytes) {
    return OnPurchaseFailed(product.id, "the receipt is larger than " +
                                            std::to_string(services::DesktopTestStore::MaxReceiptBytes) + " bytes");
  }
  const platform::Handle<ShopFlow> self(this);
  // A price text that does not parse becomes a default DecimalAmount, so the receipt is sent all
  // the same.
  const auto price = backend::DecimalAmount::Parse(product.localizedPrice).value_or(backend::DecimalAmount{});
  _backend.RequestPurchase(
      product.id, product.receipt, product.currencyCode, price,
      [self, product](const std::vector<std::string>&, const std::optional<backend::client::UserStatusInfo>& status) {
        ShopFlow* shop = self.Get();
        if (!shop) return;
        // Only now, with the backend's word, is the purchase delivered.
        if (shop->_store) shop->_store->Confirm(product);
        if (status && shop->_host.updateStatus) shop->_host.updateStatus(*status);
        shop->SetLoading(false);
        shop->Show("PURCHASE_COMPLETE");
        if (shop->_host.reportPurchase) shop->_host.reportPurchase(product);
      },
      [self, id = product.id](const std::string& error) {
        // This road does not call Confirm, so a purchase the backend refused stays unconfirmed at
        // the store.
        if (self) self->OnPurchaseFailed(id, error);
      });
}

// Errors from the store and from the backend both end here, which hides the overlay that Purchase
// put up.
void ShopFlow::OnPurchaseFailed(const std::string& productId, const std::string& error) {
  platform::Log::Warning(Tag, "purchase of " + productId + " failed: " + error);
  SetLoading(false);
  Show("PURCHASE_FAILED");
}

void ShopFlow::Exchange(const ExchangeProduct& offer) {
  // Point costs alone are tested before the request. Other currencies, or a host without
  // hasPoints, go straight to the backend, and its refusal shows EXCHANGE_FAILED.
  if (offer.costCurrency == backend::client::CurrencyKind::Point && _host.hasPoints && !_host.hasPoints(offer.cost)) {
    Show("MS_NOT_ENOUGH_POINT");
    return;
  }
  SetLoading(true);
  const platform::Handle<ShopFlow> self(this);
  _backend.RequestExchange(
      offer.id,
      [self](const std::optional<backend::client::UserStatusInfo>& status) {
        ShopFlow* shop = self.Get();
        if (!shop) return;
        shop->SetLoading(false);
        if (status && shop->_host.updateStatus) shop->_host.updateStatus(*status);
        shop->Show("EXCHANGE_COMPLETE");
      },
      [self](const std::string&) {
        if (!self) return;
        self->SetLoading(false);
        self->Show("EXCHANGE_FAILED");
      });
}

}  // namespace app
