// Store receipts (060005, 060006) and their acknowledgement (060008); the episode's paid choices
// (080001) and their purchase (080002).

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <climits>

#include "tools/loopback_endpoints_internal.h"

namespace tools::loopback {
namespace {

// A receipt larger than this is no store's.
constexpr size_t MaxReceiptBytes = 16 * 1024;

// Receipt recomputes signatures through this and MakeTestReceipt signs with it, so a change of
// digest or encoding reaches both sides together. A SHA-256 digest has 32 bytes, which makes 4 *
// ((32 + 2) / 3) = 44 characters, the last one padding.
std::string Base64HmacSha256(const std::string& key, const std::string& text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest.data(), &size);
  std::string encoded(4 * ((size + 2) / 3), '\0');
  // EVP_EncodeBlock also writes a terminating NUL that its result does not count; it lands on the
  // string's own terminator.
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest.data(),
                                      static_cast<int>(size));
  encoded.resize(static_cast<size_t>(written));
  return encoded;
}

// Parsing with exceptions off gives a discarded value for malformed text. That is no object
// either, so bad JSON and JSON of another type both come back as null and callers need a single
// is_object() test.
Json ParseObject(const std::string& text) {
  Json value = Json::parse(text, nullptr, false);
  return value.is_object() ? value : Json();
}

// The store product's entry of the shop list, or null.
const Json* StoreProduct(const State& state, const std::string& productId) {
  if (!state.drama) return nullptr;
  const auto list = state.drama->config.find("shop_products");
  if (list == state.drama->config.end() || !list->is_array()) return nullptr;
  for (const Json& product : *list) {
    // A product is a row read by position. The size is tested first because a const array must not
    // be indexed past its end.
    if (product.is_array() && product.size() > 4 && product[4].is_string() && product[4].get<std::string>() == productId) {
      return &product;
    }
  }
  return nullptr;
}

// A short row or an element that is no integer counts as 0: a missing group then finds no
// currency, and a missing amount adds nothing.
int64_t ElementInt(const Json& array, size_t index) {
  return array.size() > index && array[index].is_number_integer() ? array[index].get<int64_t>() : 0;
}

// 060005 and 060006: the signature and the product are checked before anything is credited; a
// transaction already credited answers its id again and credits nothing.
std::optional<Json> Receipt(const Json& params, CallContext& context) {
  const std::string receipt = TextOf(params, "receipt");
  State& state = context.state;
  // Without a configured key every receipt is refused. The size is tested here so that oversized
  // text never reaches the parser.
  if (state.testStoreKey.empty() || receipt.empty() || receipt.size() > MaxReceiptBytes) {
    context.refused = true;
    return std::nullopt;
  }
  Json outer = ParseObject(receipt);
  // Two shapes are accepted: the object holding json and signature itself, or a wrapper whose
  // Payload string contains that object. Only one layer is unwrapped, and a payload that is no
  // object becomes null and fails the next test.
  if (outer.is_object() && !(outer.contains("json") && outer.contains("signature")) && outer.contains("Payload") &&
      outer["Payload"].is_string()) {
    outer = ParseObject(outer["Payload"].get<std::string>());
  }
  if (!outer.is_object() || !outer.contains("json") || !outer["json"].is_string() || !outer.contains("signature") ||
      !outer["signature"].is_string()) {
    context.refused = true;
    return std::nullopt;
  }
  // The signature covers the exact bytes of this string, so it is checked against the text as
  // received; JSON parsed and dumped again could differ in spacing or key order.
  const std::string& text = outer["json"].get_ref<const std::string&>();
  const std::string& signature = outer["signature"].get_ref<const std::string&>();
  const std::string expected = Base64HmacSha256(state.testStoreKey, text);
  // CRYPTO_memcmp takes the same time wherever the first difference lies, but it reads the full
  // length from both buffers, so the sizes must be equal first.
  if (signature.size() != expected.size() || CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
    context.refused = true;
    return std::nullopt;
  }
  const Json purchase = ParseObject(text);
  const std::string orderId = purchase.is_object() ? TextOf(purchase, "orderId") : std::string();
  const std::string productId = purchase.is_object() ? TextOf(purchase, "productId") : std::string();
  const Json* product = StoreProduct(state, productId);
  const std::string_view currency = product ? CurrencyOfGroup(ElementInt(*product, 1)) : std::string_view();
  // An unknown product leaves the pointer null and therefore the currency empty, so this refusal
  // is also what allows the product to be dereferenced below.
  if (orderId.empty() || currency.empty()) {
    context.refused = true;
    return std::nullopt;
  }
  // Credited orders are looked up by order id alone, across all users, while the pending ids are
  // kept per user.
  if (!state.creditedTransactions.contains(orderId)) {
    // Elements 6 and 7 are added into one credit: a row with 100 and 20 there pays 120 of the
    // group's currency.
    const int64_t amount = ElementInt(*product, 6) + ElementInt(*product, 7);
    if (amount < 0 || !ChangeBalance(context.user.status, currency, amount)) {
      context.refused = true;
      return std::nullopt;
    }
    // The order is recorded only once the balance has changed, so a refused credit can be sent
    // again. It stays pending until 060008 names it.
    state.creditedTransactions[orderId] = context.userName;
    state.pendingTransactions[context.userName].insert(orderId);
  }
  return Json::array({orderId});
}

// 060008: the user's own ids leave the pending list.
std::optional<Json> AcknowledgeTransactions(const Json& params, CallContext& context) {
  const auto ids = params.find("transaction_ids");
  if (ids != params.end() && ids->is_array()) {
    auto pending = context.state.pendingTransactions.find(context.userName);
    for (const Json& id : *ids) {
      // Erasing an id that is not in the set does nothing, so a repeated or unknown
      // acknowledgement passes quietly.
      if (id.is_string() && pending != context.state.pendingTransactions.end()) pending->second.erase(id.get<std::string>());
    }
    // The erasing above touches only the user's set, so the map iterator is still valid here. An
    // emptied set is dropped together with its user's entry.
    if (pending != context.state.pendingTransactions.end() && pending->second.empty()) {
      context.state.pendingTransactions.erase(pending);
    }
  }
  return Json::array();
}

int64_t IntOf(const Json& value, const char* key) {
  const auto it = value.find(key);
  return it != value.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}
// The list sends this key to the app and the purchase finds the product by it, so both must use
// the same fallback from "key" to "id".
std::string KeyOf(const Json& product) {
  const std::string key = TextOf(product, "key");
  return key.empty() ? TextOf(product, "id") : key;
}

int64_t DramaIdOf(const State& state) {
  const std::optional<Json> drama = DramaRecord(state);
  return drama && drama->is_object() ? IntOf(*drama, "drama_id") : 0;
}

// 080001: the drama's local products of one episode (episode 0: all of them), with the user's
// purchase counts.
std::optional<Json> LocalProductList(const Json& params, CallContext& context) {
  const State& state = context.state;
  const std::optional<int64_t> dramaId = ParseInteger(TextOf(params, "drama_id"));
  const std::optional<int64_t> episodeId = ParseInteger(TextOf(params, "episode_id"));
  Json list = Json::array();
  // Ids that do not parse, or that name another drama, get an empty list and no refusal.
  if (!state.drama || !dramaId || !episodeId || *dramaId != DramaIdOf(state)) return list;
  const auto products = state.drama->config.find("local_products");
  if (products == state.drama->config.end() || !products->is_array()) return list;
  const auto owned = state.localPurchases.find(context.userName);
  int64_t entry = 0;
  for (const Json& product : *products) {
    // Counted before the filters, so a product keeps its number whichever episode is asked for:
    // the third configured product is entry 3 even when it is the only row returned.
    ++entry;
    if (!product.is_object()) continue;
    const int64_t episode = IntOf(product, "episode_id");
    if (*episodeId != 0 && episode != *episodeId) continue;
    const std::string key = KeyOf(product);
    int32_t count = 0;
    if (owned != state.localPurchases.end()) {
      const auto it = owned->second.find(key);
      if (it != owned->second.end()) count = it->second;
    }
    list.push_back(Json::array({entry, key, 0, *dramaId, episode, IntOf(product, "chapter_id"),
                                IntOf(product, "ruby_price"), IntOf(product, "ticket_price"), count}));
  }
  return list;
}

// 080002: costs the ruby price, else the ticket price, per unit; an owned product costs nothing
// and stays as it is.
std::optional<Json> LocalPurchase(const Json& params, CallContext& context) {
  State& state = context.state;
  const std::string key = TextOf(params, "product_key");
  const std::optional<int64_t> count = ParseInteger(TextOf(params, "product_num"));
  const std::optional<int64_t> dramaId = ParseInteger(TextOf(params, "drama_id"));
  const Json* match = nullptr;
  if (state.drama && dramaId && *dramaId == DramaIdOf(state)) {
    const auto products = state.drama->config.find("local_products");
    if (products != state.drama->config.end() && products->is_array()) {
      for (const Json& product : *products) {
        if (product.is_object() && KeyOf(product) == key) {
          match = &product;
          break;
        }
      }
    }
  }
  // A match is only set when the drama is loaded and its id agrees, so this one test covers those
  // cases too.
  if (!match || !count || *count < 1 || *count > 1000) {
    context.refused = true;
    return std::nullopt;
  }
  // The subscript creates a count of 0 for a first purchase, and the reference lets the later
  // lines read and set it in place.
  int32_t& owned = state.localPurchases[context.userName][key];
  if (owned >= 1) return std::nullopt;
  const int64_t ruby = IntOf(*match, "ruby_price");
  const int64_t ticket = IntOf(*match, "ticket_price");
  const bool byRuby = ruby > 0;
  // With a ruby price of 30, a ticket price of 5 and a count of 2 the cost is 60 ruby; with a ruby
  // price of 0 it is 10 tickets. With neither price it is 0.
  const int64_t cost = (byRuby ? ruby : ticket) * *count;
  if (cost < 0 || cost > INT32_MAX || !ChangeBalance(context.user.status, byRuby ? "ruby" : "ticket", -cost)) {
    // Removes the zero entry made by the lookup above, so a refused purchase leaves no count
    // behind. The reference is dead after this and must not be used again.
    if (owned == 0) state.localPurchases[context.userName].erase(key);
    context.refused = true;
    return std::nullopt;
  }
  owned = static_cast<int32_t>(*count);
  return std::nullopt;
}

}  // namespace

// The inner object is dumped once, and that same string is both signed and embedded. The outer
// dump escapes it and parsing restores the same bytes, so Receipt computes the same signature.
// Receipt does not read the purchase token.
std::string MakeTestReceipt(const std::string& key, const std::string& orderId, const std::string& productId,
                            const std::string& purchaseToken) {
  const std::string text = Json{{"orderId", orderId}, {"productId", productId}, {"purchaseToken", purchaseToken}}.dump();
  return Json{{"json", text}, {"signature", Base64HmacSha256(key, text)}}.dump();
}

void AddPurchaseEndpoints(EndpointTable& table) {
  table["060005"] = Receipt;
  table["060006"] = Receipt;
  table["060008"] = AcknowledgeTransactions;
  // Assignment replaces an existing entry, while AddProgressEndpoints uses emplace for this
  // number, so this list wins whichever of the two functions runs first.
  table["080001"] = LocalProductList;
  table["080002"] = LocalPurchase;
}

}  // namespace tools::loopback
