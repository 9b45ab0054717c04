#include "services/store_kit.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/file_io.h"
#include "platform/log.h"

namespace services {
namespace {

using Json = nlohmann::json;
constexpr const char* Tag = "Store";
// The pending file holds at most MaxPending receipts of at most MaxReceiptBytes each.
constexpr size_t MaxPendingFileBytes = DesktopTestStore::MaxPending * (DesktopTestStore::MaxReceiptBytes + 1024);

std::string Base64HmacSha256(const std::string& key, const std::string& text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest.data(), &size);
  std::string encoded(4 * ((size + 2) / 3), '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest.data(), static_cast<int>(size));
  encoded.resize(static_cast<size_t>(std::max(written, 0)));
  return encoded;
}

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) return {};
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : raw) {
    text += Digits[b >> 4];
    text += Digits[b & 15];
  }
  return text;
}

}  // namespace

void NullStoreKit::SetUp(const std::vector<std::string>&, StoreCallbacks callbacks) {
  _callbacks = std::move(callbacks);
  if (_callbacks.onSetUpFailed) _callbacks.onSetUpFailed("no store on this device");
}

void NullStoreKit::Purchase(const std::string& productId) {
  if (_callbacks.onPurchaseFailed) _callbacks.onPurchaseFailed(productId, "no store on this device");
}

DesktopTestStore::DesktopTestStore(Options options, Ask ask) : _options(std::move(options)), _ask(std::move(ask)) {
  LoadPending();
}

DesktopTestStore::~DesktopTestStore() = default;

std::string DesktopTestStore::MakeReceipt(const std::string& key, const std::string& orderId,
                                          const std::string& productId, const std::string& purchaseToken) {
  const std::string text = Json{{"orderId", orderId}, {"productId", productId}, {"purchaseToken", purchaseToken}}.dump();
  return Json{{"json", text}, {"signature", Base64HmacSha256(key, text)}}.dump();
}

std::string DesktopTestStore::OrderIdOf(const std::string& receipt) {
  if (receipt.size() > MaxReceiptBytes) return {};
  const Json outer = Json::parse(receipt, nullptr, false);
  if (!outer.is_object() || !outer.contains("json") || !outer["json"].is_string()) return {};
  const Json inner = Json::parse(outer["json"].get_ref<const std::string&>(), nullptr, false);
  if (!inner.is_object() || !inner.contains("orderId") || !inner["orderId"].is_string()) return {};
  return inner["orderId"].get<std::string>();
}

StoreProduct DesktopTestStore::ProductFor(const std::string& productId) const {
  StoreProduct product;
  product.id = productId;
  product.localizedTitle = productId;
  const auto listed = _options.prices.find(productId);
  product.localizedPrice = listed != _options.prices.end() ? listed->second : _options.price;
  product.currencyCode = _options.currencyCode;
  product.priceLabel = _options.currencyCode + " " + product.localizedPrice;
  return product;
}

void DesktopTestStore::SetUp(const std::vector<std::string>& productIds, StoreCallbacks callbacks) {
  _callbacks = std::move(callbacks);
  _productIds = productIds;
  _setUp = true;
  std::vector<StoreProduct> products;
  products.reserve(productIds.size());
  for (const std::string& id : productIds) products.push_back(ProductFor(id));
  const std::weak_ptr<int> alive = _alive;
  if (_callbacks.onSetUp) {
    auto onSetUp = _callbacks.onSetUp;
    onSetUp(std::move(products));
  }
  // Purchases paid for but never delivered come again, now that someone listens.
  const std::vector<StoreProduct> again = _pending;
  for (const StoreProduct& product : again) {
    if (alive.expired() || !_callbacks.onPurchased) return;
    auto onPurchased = _callbacks.onPurchased;
    onPurchased(product);
  }
}

void DesktopTestStore::Purchase(const std::string& productId) {
  const auto fail = [this](const std::string& id, const std::string& error) {
    if (_callbacks.onPurchaseFailed) {
      auto onFailed = _callbacks.onPurchaseFailed;
      onFailed(id, error);
    }
  };
  if (!_setUp) return fail(productId, "the store is not set up");
  if (std::find(_productIds.begin(), _productIds.end(), productId) == _productIds.end()) {
    return fail(productId, "unknown product");
  }
  if (_pending.size() >= MaxPending) return fail(productId, "too many purchases waiting for delivery");
  if (!_ask) return fail(productId, "cancelled");
  const std::weak_ptr<int> alive = _alive;
  _ask(productId, [this, alive, productId, fail](bool yes) {
    if (alive.expired()) return;
    if (!yes) return fail(productId, "cancelled");
    const std::string orderId = RandomHex(12);
    const std::string token = RandomHex(16);
    if (orderId.empty() || token.empty()) return fail(productId, "no random bytes for the order");
    StoreProduct product = ProductFor(productId);
    product.receipt = MakeReceipt(_options.key, "TEST." + orderId, productId, token);
    _pending.push_back(product);
    if (!SavePending()) {
      _pending.pop_back();
      return fail(productId, "could not keep the purchase");
    }
    if (_callbacks.onPurchased) {
      auto onPurchased = _callbacks.onPurchased;
      onPurchased(product);
    }
  });
}

void DesktopTestStore::Confirm(const StoreProduct& product) {
  const std::string orderId = OrderIdOf(product.receipt);
  const auto found = std::find_if(_pending.begin(), _pending.end(), [&](const StoreProduct& p) {
    return !orderId.empty() && OrderIdOf(p.receipt) == orderId;
  });
  if (found == _pending.end()) return;
  const StoreProduct kept = *found;
  _pending.erase(found);
  if (!SavePending()) {
    // Kept pending: delivering it again is safe, the backend credits each transaction once.
    _pending.push_back(kept);
  }
}

void DesktopTestStore::ShutDown() {
  _callbacks = {};
  _setUp = false;
  _alive = std::make_shared<int>(0);
}

void DesktopTestStore::LoadPending() {
  if (_options.pendingFile.empty()) return;
  std::error_code error;
  if (!std::filesystem::exists(_options.pendingFile, error)) return;
  const auto size = std::filesystem::file_size(_options.pendingFile, error);
  std::optional<std::vector<std::byte>> bytes;
  if (!error && size <= MaxPendingFileBytes) bytes = platform::ReadFile(_options.pendingFile);
  Json list;
  if (bytes) {
    const auto* text = reinterpret_cast<const char*>(bytes->data());
    list = Json::parse(text, text + bytes->size(), nullptr, false);
  }
  if (!list.is_array()) {
    // Set aside, not overwritten: it may hold purchases paid for.
    std::filesystem::path aside = _options.pendingFile;
    aside += ".unreadable";
    std::filesystem::rename(_options.pendingFile, aside, error);
    platform::Log::Error(Tag, "Pending purchases " + _options.pendingFile.string() + " are unreadable; moved to " +
                                  aside.string());
    return;
  }
  for (const Json& entry : list) {
    if (_pending.size() >= MaxPending) break;
    if (!entry.is_object() || !entry.contains("product") || !entry["product"].is_string() ||
        !entry.contains("receipt") || !entry["receipt"].is_string()) {
      platform::Log::Warning(Tag, "A pending purchase entry is malformed; skipped");
      continue;
    }
    const std::string& receipt = entry["receipt"].get_ref<const std::string&>();
    if (OrderIdOf(receipt).empty()) {
      platform::Log::Warning(Tag, "A pending purchase has no readable receipt; skipped");
      continue;
    }
    StoreProduct product = ProductFor(entry["product"].get<std::string>());
    product.receipt = receipt;
    _pending.push_back(std::move(product));
  }
}

bool DesktopTestStore::SavePending() {
  if (_options.pendingFile.empty()) return true;
  Json list = Json::array();
  for (const StoreProduct& product : _pending) list.push_back({{"product", product.id}, {"receipt", product.receipt}});
  const std::string text = list.dump();
  if (!platform::WriteFileAtomic(_options.pendingFile,
                                 {reinterpret_cast<const std::byte*>(text.data()), text.size()},
                                 platform::FileAccess::OwnerOnly)) {
    platform::Log::Error(Tag, "Could not write pending purchases to " + _options.pendingFile.string());
    return false;
  }
  return true;
}

std::unique_ptr<IStoreKit> MakeDesktopStoreKit(const std::string& testStoreKey, const std::filesystem::path& dataFolder,
                                               DesktopTestStore::Ask ask,
                                               std::map<std::string, std::string> prices) {
  if (testStoreKey.empty()) return std::make_unique<NullStoreKit>();
  DesktopTestStore::Options options;
  options.key = testStoreKey;
  options.pendingFile = dataFolder / DesktopTestStore::PendingFileName;
  options.prices = std::move(prices);
  return std::make_unique<DesktopTestStore>(std::move(options), std::move(ask));
}

void FakeStoreKit::SetUp(const std::vector<std::string>& productIds, StoreCallbacks newCallbacks) {
  callbacks = std::move(newCallbacks);
  setUpIds = productIds;
  ++setUps;
  shutDown = false;
  if (!setUpError.empty()) {
    if (callbacks.onSetUpFailed) callbacks.onSetUpFailed(setUpError);
    return;
  }
  if (callbacks.onSetUp) {
    auto onSetUp = callbacks.onSetUp;
    onSetUp(catalogue);
  }
  const std::vector<StoreProduct> again = pending;
  for (const StoreProduct& product : again) {
    if (!callbacks.onPurchased) return;
    auto onPurchased = callbacks.onPurchased;
    onPurchased(product);
  }
}

void FakeStoreKit::Complete(const std::string& productId, const std::string& receipt) {
  StoreProduct product;
  product.id = productId;
  for (const StoreProduct& known : catalogue) {
    if (known.id == productId) product = known;
  }
  product.receipt = receipt;
  pending.push_back(product);
  if (callbacks.onPurchased) {
    auto onPurchased = callbacks.onPurchased;
    onPurchased(product);
  }
}

void FakeStoreKit::Fail(const std::string& productId, const std::string& error) {
  if (callbacks.onPurchaseFailed) {
    auto onFailed = callbacks.onPurchaseFailed;
    onFailed(productId, error);
  }
}

void FakeStoreKit::Confirm(const StoreProduct& product) {
  confirmed.push_back(product.receipt);
  std::erase_if(pending, [&](const StoreProduct& p) { return p.receipt == product.receipt; });
}

}  // namespace services
