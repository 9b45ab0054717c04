#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "services/analytics_service.h"

namespace services {

// What a store kit reports. Called on the main thread; none after ShutDown.
struct StoreCallbacks {
  std::function<void(std::vector<StoreProduct>)> onSetUp;
  std::function<void(const std::string& error)> onSetUpFailed;
  std::function<void(const StoreProduct&)> onPurchased;  // carries the receipt
  std::function<void(const std::string& productId, const std::string& error)> onPurchaseFailed;
};

// The platform's purchase service. A completed purchase stays pending until Confirm, and a
// pending one is reported again by the next SetUp.
class IStoreKit {
 public:
  virtual ~IStoreKit() = default;
  virtual void SetUp(const std::vector<std::string>& productIds, StoreCallbacks callbacks) = 0;
  virtual void Purchase(const std::string& productId) = 0;
  virtual void Confirm(const StoreProduct& product) = 0;
  // Drops the callbacks: a kit replaced by a new one must not report a purchase twice.
  virtual void ShutDown() = 0;
};

// The desktop without a test store key: set-up always fails.
class NullStoreKit : public IStoreKit {
 public:
  void SetUp(const std::vector<std::string>& productIds, StoreCallbacks callbacks) override;
  void Purchase(const std::string& productId) override;
  void Confirm(const StoreProduct&) override {}
  void ShutDown() override { _callbacks = {}; }

 private:
  StoreCallbacks _callbacks;
};

// A store for trying the shop on the desktop. A purchase waits for the user's yes (asked through
// `ask`, which the app shows as a dialog), then hands over a receipt the loopback backend checks:
// {"json": {orderId, productId, purchaseToken} as text, "signature": Base64 HMAC-SHA256 of that
// text under the key}. It credits nothing itself. Unconfirmed purchases are kept, owner-only, in
// `pendingFile` and come again at the next set-up.
class DesktopTestStore : public IStoreKit {
 public:
  static constexpr const char* PendingFileName = "store_pending.json";
  static constexpr size_t MaxReceiptBytes = 64 * 1024;
  static constexpr size_t MaxPending = 100;
  using Ask = std::function<void(const std::string& productId, std::function<void(bool yes)> answer)>;

  struct Options {
    std::string key;
    std::filesystem::path pendingFile;
    std::string price = "0.99";
    std::string currencyCode = "USD";
    // The price of a product by its id (decimal text, as the backend lists it); the others cost
    // `price`.
    std::map<std::string, std::string> prices;
  };

  DesktopTestStore(Options options, Ask ask);
  ~DesktopTestStore() override;
  DesktopTestStore(const DesktopTestStore&) = delete;
  DesktopTestStore& operator=(const DesktopTestStore&) = delete;

  void SetUp(const std::vector<std::string>& productIds, StoreCallbacks callbacks) override;
  void Purchase(const std::string& productId) override;
  void Confirm(const StoreProduct& product) override;
  void ShutDown() override;

  // The purchases not yet confirmed, oldest first.
  const std::vector<StoreProduct>& Pending() const { return _pending; }
  // A receipt signed as this store signs them.
  static std::string MakeReceipt(const std::string& key, const std::string& orderId, const std::string& productId,
                                 const std::string& purchaseToken);
  // The order id of a receipt; empty when it is not one.
  static std::string OrderIdOf(const std::string& receipt);

 private:
  StoreProduct ProductFor(const std::string& productId) const;
  void LoadPending();
  bool SavePending();

  Options _options;
  Ask _ask;
  StoreCallbacks _callbacks;
  std::vector<std::string> _productIds;
  std::vector<StoreProduct> _pending;
  bool _setUp = false;
  // Answers given after ShutDown or destruction see it expired and are dropped.
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

// The desktop's store: the test store when services.json sets "test_store_key" (its pending
// purchases in `dataFolder`, its products at `prices`), else the null one.
std::unique_ptr<IStoreKit> MakeDesktopStoreKit(const std::string& testStoreKey, const std::filesystem::path& dataFolder,
                                               DesktopTestStore::Ask ask,
                                               std::map<std::string, std::string> prices = {});

// The scriptable store of tests: set-up answers with `catalogue` (or fails with `setUpError`), a
// purchase is held until the test completes or fails it.
class FakeStoreKit : public IStoreKit {
 public:
  void SetUp(const std::vector<std::string>& productIds, StoreCallbacks callbacks) override;
  void Purchase(const std::string& productId) override { purchases.push_back(productId); }
  void Confirm(const StoreProduct& product) override;
  void ShutDown() override {
    callbacks = {};
    shutDown = true;
    if (onShutDown) onShutDown();
  }

  // Finishes the latest purchase of `productId` with `receipt`; it stays pending until confirmed.
  void Complete(const std::string& productId, const std::string& receipt);
  void Fail(const std::string& productId, const std::string& error);

  std::vector<StoreProduct> catalogue;
  std::string setUpError;  // non-empty: set-up fails with it
  std::vector<std::string> setUpIds;
  std::vector<std::string> purchases;
  std::vector<StoreProduct> pending;
  std::vector<std::string> confirmed;  // receipts
  StoreCallbacks callbacks;
  int setUps = 0;
  bool shutDown = false;
  std::function<void()> onShutDown;  // the owner may destroy the kit right after
};

}  // namespace services
