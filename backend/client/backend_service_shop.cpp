// The facade's economy: shop lists, store purchases, exchanges, paid choices, the minigame and
// its advert bonus, and the menu's banners and social links.

#include <algorithm>
#include <charconv>
#include <climits>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <utility>

#include "backend/client/backend_service.h"
#include "backend/decimal_text.h"
#include "platform/log.h"
#include "resources/web_address.h"

namespace backend::client {
namespace {

constexpr const char* Tag = "backend";
constexpr const char* InvalidResponse = "invalid response data";
constexpr int32_t SaveSlot = 1;

// The weak pointer tracks a shared cell holding the service's address, not the service itself.
// Locking it therefore does not keep the service alive; it tells whether the cell still exists.
// Network callbacks call this before touching members, and a null result means they must return
// without using the service.
BackendService* Alive(const std::weak_ptr<BackendService*>& weak) {
  const std::shared_ptr<BackendService*> self = weak.lock();
  return self ? *self : nullptr;
}

// Callers may pass an empty callback, and calling an empty std::function would throw, so errors go
// through this check.
void Fail(const BackendService::FailureCallback& onFailure, const std::string& error) {
  if (onFailure) onFailure(error);
}

// A decimal int32 with optional blanks around it and one leading sign.
std::optional<int32_t> ParseOfferIndex(std::string_view text) {
  // Blanks are trimmed before the sign is looked at, so " -5 " reads as -5, while "- 5" is
  // refused: after the sign the next character has to be a digit.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars accepts a minus of its own, so without this digit check "--5" would lose one sign
  // above, be read as -5 and then be negated to 5.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end must be reached as well: "12a" parses as 12 without an error but stops before the last
  // character. A number too large for int64 comes back as an error code here.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative) value = -value;
  // The range is tested on the signed 64-bit value, which lets "-2147483648" through although its
  // magnitude does not fit an int32, while "2147483648" is refused.
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// One of the names, each with the same chance, from a generator of its own.
std::string Any(std::initializer_list<const char*> names) {
  // The clock is mixed into the random_device value, so the seed does not rest on one source
  // alone. The generator lives for a single call and keeps no state between draws.
  std::mt19937 generator(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         std::random_device{}());
  // Both bounds are inclusive, hence size minus one. The list must not be empty: zero minus one
  // would wrap to the largest size_t and the pick would read outside the list.
  std::uniform_int_distribution<size_t> pick(0, names.size() - 1);
  return *(names.begin() + pick(generator));
}

// Maps a prize number to the symbol shown for it. Prizes 1, 2 and 4 have two names and draw one at
// random, so converting the same record twice may give different symbols. A number outside 1 to 5
// gives no symbol.
std::optional<std::string> SymbolOf(int32_t prize) {
  switch (prize) {
    case 1: return Any({"cherry", "heart"});
    case 2: return Any({"lemon", "rabbit"});
    case 3: return "vantor";
    case 4: return Any({"kun", "chan"});
    case 5: return "seven";
    default: return std::nullopt;
  }
}

// A currency without a case, such as NoCurrency, falls out of the switch and counts as a balance
// of 0, so Gain reports no change for it.
int32_t Balance(const UserStatus& status, CurrencyKind currency) {
  switch (currency) {
    case CurrencyKind::Ruby: return status.ruby;
    case CurrencyKind::Ticket: return status.ticket;
    case CurrencyKind::Point: return status.point;
  }
  return 0;
}

// How much more of the currency the wallet holds now than before.
int64_t Gain(const UserStatus& before, const UserStatus& now, CurrencyKind currency) {
  // One side is widened first so that the subtraction runs in 64 bits; the difference of two int32
  // balances can exceed the int32 range.
  return static_cast<int64_t>(Balance(now, currency)) - Balance(before, currency);
}

// Each currency is tested by itself rather than summed, so a loss in one does not hide a gain in
// another: 5 rubies fewer and 1 ticket more still counts as a gain.
bool AnyGain(const UserStatus& before, const UserStatus& now) {
  return Gain(before, now, CurrencyKind::Ruby) > 0 || Gain(before, now, CurrencyKind::Ticket) > 0 ||
         Gain(before, now, CurrencyKind::Point) > 0;
}

// Absent text, text that Parse refuses and an address with an empty host all give false. After a
// true result the caller may dereference the optional it passed in.
bool IsWebLink(const std::optional<std::string>& text) {
  if (!text) return false;
  const std::optional<resources::WebAddress> address = resources::WebAddress::Parse(*text);
  return address && !address->host.empty();
}

}  // namespace

// Groups 2, 3 and 4 map to the currency values 0, 1 and 2 by subtracting 2; other groups become
// NoCurrency. The two enums are tied by this offset, so reordering or inserting values in either
// one breaks the mapping without a compile error.
CurrencyKind Convert(AssetGroup group) {
  const auto value = static_cast<int32_t>(group);
  return value >= 2 && value <= 4 ? static_cast<CurrencyKind>(value - 2) : NoCurrency;
}

// Negative points are raised to 0, so the caller does not see a play that takes points away. The
// symbol goes through SymbolOf and may be absent; the other fields are carried over as they are.
MinigameStartResult ConvertMinigameResult(const MinigameResultRecord& record) {
  MinigameStartResult result;
  result.points = record.point < 0 ? 0 : record.point;
  result.symbol = SymbolOf(record.prize);
  result.ad = record.ad;
  result.isAvailable = record.is_available;
  result.availableAt = record.available_at;
  return result;
}

// The match is exact and case-sensitive. Unknown lets GetAdBanners leave out a placement name it
// has no value for without dropping the whole banner.
AdPlacement ConvertPlacement(std::string_view text) {
  if (text == "launch") return AdPlacement::AtLaunch;
  if (text == "start") return AdPlacement::AtStart;
  if (text == "menu") return AdPlacement::AtMenu;
  if (text == "back") return AdPlacement::AtBack;
  if (text == "slot") return AdPlacement::AtSlot;
  return AdPlacement::Unknown;
}

// Starts from the defaults of SocialLinkSettings and overwrites just the values the file provides,
// so a missing file, a missing section or a single bad entry leaves the rest usable.
SocialLinkSettings SocialLinkSettings::Load(const std::filesystem::path& file) {
  SocialLinkSettings settings;
  std::ifstream in(file, std::ios::binary);
  if (!in) return settings;
  // The false argument turns parse exceptions off. Malformed text then gives a discarded value,
  // which is not an object, and the next check returns the defaults.
  const nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
  if (!root.is_object() || !root.contains("social_links")) return settings;
  const nlohmann::json& links = root["social_links"];
  if (!links.is_object()) {
    platform::Log::Error(Tag, "backend.json: social_links is not an object, defaults kept");
    return settings;
  }
  // An absent key is normal and passes silently, while a key with another type, null included, is
  // logged under its full path. In both cases the target keeps the value it had.
  const auto take = [](const nlohmann::json& object, const char* key, std::string& into, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end()) return;
    if (it->is_string()) {
      into = it->get<std::string>();
    } else {
      platform::Log::Error(Tag, "backend.json: " + where + key + " is not a text, default kept");
    }
  };
  take(links, "bl_package_prefix", settings.blPackagePrefix, "social_links.");
  take(links, "facebook_app_prefix", settings.facebookAppPrefix, "social_links.");
  take(links, "vk_url", settings.vkUrl, "social_links.");
  take(links, "store_app_prefix", settings.storeAppPrefix, "social_links.");
  // Each name is paired with a pointer into settings, so the loop body fills the three page groups
  // in place. A group that is absent or not an object is skipped without a log line and keeps its
  // defaults.
  for (auto [name, pages] : {std::pair{"bl", &settings.bl}, std::pair{"male", &settings.male},
                             std::pair{"female", &settings.female}}) {
    const auto it = links.find(name);
    if (it == links.end() || !it->is_object()) continue;
    const std::string where = std::string("social_links.") + name + ".";
    take(*it, "facebook_url", pages->facebookUrl, where);
    take(*it, "facebook_page_id", pages->facebookPageId, where);
    take(*it, "instagram_url", pages->instagramUrl, where);
    take(*it, "instagram_app_url", pages->instagramAppUrl, where);
    take(*it, "twitter_url", pages->twitterUrl, where);
    take(*it, "twitter_app_url", pages->twitterAppUrl, where);
  }
  return settings;
}

// Answers from the lists already held, calling onFinished before it returns; no request is sent
// and the failure callback is not used. An absent list is passed on as nullopt, distinct from a
// list that is present but empty.
void BackendService::GetShopProducts(
    std::function<void(const std::optional<std::vector<ShopProduct>>&, const std::optional<std::vector<ExchangeProduct>>&)>
        onFinished,
    FailureCallback) {
  std::optional<std::vector<ShopProduct>> products;
  if (_shopProducts) {
    products.emplace();
    for (const ShopProductRecord& record : *_shopProducts) {
      products->push_back(ShopProduct{record.storeProductId, Convert(record.assetGroup), record.amount, record.bonus,
                                      record.hotDeal, record.title, record.description, record.price});
    }
  }
  std::optional<std::vector<ExchangeProduct>> offers;
  if (_exchangeOffers) {
    offers.emplace();
    for (size_t i = 0; i < _exchangeOffers->size(); ++i) {
      const ExchangeRecord& record = (*_exchangeOffers)[i];
      // The offer's id is its position in the held list, written as decimal text. RequestExchange
      // parses it back into an index, so an id fits just the list it was made from; a replaced or
      // reordered list would give it another meaning.
      offers->push_back(ExchangeProduct{std::to_string(i), Convert(record.asset_group_id), record.asset_num,
                                        Convert(record.ex_asset_group_id), record.ex_asset_num, record.title,
                                        record.desc});
    }
  }
  if (onFinished) onFinished(products, offers);
}

// Shared ending for requests whose result is just the wallet. A status that came with the answer
// is delivered at once; otherwise the status is requested separately and onFinished runs when that
// answer arrives. If the service is gone by then, the success callback is dropped.
void BackendService::FinishWithStatus(const std::optional<UserStatus>& status, StatusCallback onFinished,
                                      FailureCallback onError) {
  if (status) {
    if (onFinished) onFinished(TakeStatus(status));
    return;
  }
  const Weak weak = _self;
  AskStatus(
      [weak, onFinished = std::move(onFinished)](const UserStatus& now) {
        BackendService* self = Alive(weak);
        if (self && onFinished) onFinished(self->ConvertUserStatus(now));
      },
      std::move(onError));
}

void BackendService::RequestPurchase(
    std::string productId, std::string receipt, std::string currencyCode, DecimalAmount localizedPrice,
    std::function<void(const std::vector<std::string>&, const std::optional<UserStatusInfo>&)> onFinished,
    FailureCallback onError) {
  const Weak weak = _self;
  // Copied before the request goes out. Should the answer lack its transactions, SettlePurchase
  // compares the later wallet with this snapshot, which a member read at that time could no longer
  // provide.
  const std::optional<UserStatus> before = _knownStatus;
  _apiClient->PostReceipt060006(
      std::move(receipt), std::move(currencyCode), localizedPrice,
      [weak, productId = std::move(productId), before, onFinished = std::move(onFinished),
       onError](Receipt060006Response response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        // Missing transaction ids do not prove that the purchase failed, so the wallet decides. An
        // empty but present list does not take this path.
        if (!response.transactionIds) return self->SettlePurchase(productId, before, onFinished, onError);
        // The caller hears first, then the accepted transactions are acknowledged.
        auto ids = std::make_shared<std::vector<std::string>>(std::move(*response.transactionIds));
        // The ids sit behind a shared pointer because finish is copied into a later callback and
        // still has to move them out. It is meant to run once: after the acknowledgement the list
        // has been moved from, and a second run would report whatever is left in it.
        const auto finish = [weak, ids, onFinished](const std::optional<UserStatusInfo>& status) {
          if (onFinished) onFinished(*ids, status);
          // The service is looked up again because the caller's callback has just run and may have
          // destroyed it.
          BackendService* alive = Alive(weak);
          if (!alive) return;
          alive->_apiClient->PostPurchaseTransactions(std::move(*ids), nullptr, [](const std::string& error) {
            platform::Log::Error(Tag, "RequestPurchaseComplete Error " + error);
          });
        };
        if (response.userStatus) return finish(self->TakeStatus(response.userStatus));
        self->AskStatus(
            [weak, finish](const UserStatus& now) {
              if (BackendService* alive = Alive(weak)) finish(alive->ConvertUserStatus(now));
            },
            onError);
      },
      onError);
}

void BackendService::SettlePurchase(
    const std::string& productId, const std::optional<UserStatus>& before,
    std::function<void(const std::vector<std::string>&, const std::optional<UserStatusInfo>&)> onFinished,
    FailureCallback onError) {
  // What the pack grants, from the login's list: the wallet must show at least that much more.
  CurrencyKind currency = NoCurrency;
  int64_t amount = 0;
  if (_shopProducts) {
    for (const ShopProductRecord& product : *_shopProducts) {
      if (product.storeProductId != productId) continue;
      currency = Convert(product.assetGroup);
      // Base and bonus are added in 64 bits. A pack of 100 with a bonus of 20 requires a gain of
      // at least 120, so a wallet that held 50 has to show 170 or more.
      amount = static_cast<int64_t>(product.amount) + product.bonus;
      break;
    }
  }
  const Weak weak = _self;
  AskStatus(
      [weak, productId, before, currency, amount, onFinished = std::move(onFinished), onError](const UserStatus& now) {
        BackendService* self = Alive(weak);
        if (!self) return;
        // Every doubt counts as unconfirmed: no earlier snapshot, a product not in the list, a
        // group that is not a currency, or an amount of zero or less. Without the last test an
        // amount of 0 would be confirmed by an unchanged wallet.
        if (!before || currency == NoCurrency || amount <= 0 || Gain(*before, now, currency) < amount) {
          // Not shown as bought: the store keeps the purchase and hands it over again.
          platform::Log::Error(Tag, "The answer to the purchase of " + productId +
                                        " lacked its transactions and the wallet shows no credit for it");
          return Fail(onError, "Purchase not confirmed by the backend");
        }
        // Credited: settled for the caller; without ids there is nothing to acknowledge.
        platform::Log::Warning(Tag, "The answer to the purchase of " + productId +
                                        " lacked its transactions; the wallet shows it credited");
        // The empty id list tells the caller that the purchase is credited but that no transaction
        // ids are known.
        if (onFinished) onFinished({}, self->ConvertUserStatus(now));
      },
      onError);
}

void BackendService::RequestExchange(const std::string& id, StatusCallback onFinished, FailureCallback onError) {
  const std::optional<int32_t> index = ParseOfferIndex(id);
  // The order of the tests matters: the index is dereferenced only once it is known to exist,
  // negatives are refused before the cast to size_t, and the list must be present before its size
  // is read. With three offers, "0" to "2" pass and "3" fails.
  if (!index || *index < 0 || !_exchangeOffers || static_cast<size_t>(*index) >= _exchangeOffers->size()) {
    return Fail(onError, "Product with id " + id + " not Found");
  }
  const ExchangeRecord& offer = (*_exchangeOffers)[static_cast<size_t>(*index)];
  const Weak weak = _self;
  _apiClient->PostExchange(
      offer.asset_id, offer.asset_num, static_cast<int32_t>(offer.ex_asset_group_id), offer.ex_asset_num,
      [weak, onFinished = std::move(onFinished), onError](ExchangeResponse response) {
        // The answer contributes just the status; when it has none, FinishWithStatus asks for it.
        // If the service no longer exists, neither callback is called.
        if (BackendService* self = Alive(weak)) self->FinishWithStatus(response.userStatus, onFinished, onError);
      },
      onError);
}

std::optional<std::vector<LocalProductEntry>> BackendService::ConvertLocalProducts(
    const std::optional<std::vector<LocalProductRecord>>& records) {
  return client::ConvertLocalProducts(records);
}

// Second half of a two-step conversion: the other overload turns backend records into the held
// entries, and this one turns held entries into what callers receive.
std::optional<std::vector<LocalProduct>> BackendService::ConvertLocalProducts(
    const std::optional<std::vector<LocalProductEntry>>& entries) {
  return client::ConvertLocalProducts(entries);
}

void BackendService::GetLocalProducts(std::function<void(const std::vector<LocalProduct>&)> onFinished,
                                      FailureCallback onError) {
  if (!_localProducts) return Fail(onError, "Unable to get local products");
  if (onFinished) onFinished(*ConvertLocalProducts(_localProducts));
}

void BackendService::RequestLocalPurchase(
    const std::shared_ptr<ProtectedValue<std::string>>& key, int32_t count,
    std::function<void(const std::vector<LocalProduct>&, const std::optional<UserStatusInfo>&)> onFinished,
    FailureCallback onError) {
  // A null key is refused before the search because the entries are compared against it. The
  // comparison goes through Equals, not pointer identity, so the caller may pass another object
  // holding the same value.
  if (!key) return Fail(onError, "Invalid local product");
  const LocalProductEntry* found = nullptr;
  if (_localProducts) {
    for (const LocalProductEntry& entry : *_localProducts) {
      if (entry.key && entry.key->Equals(key)) {
        found = &entry;
        break;
      }
    }
  }
  if (!found) return Fail(onError, "Local product not found");
  const Weak weak = _self;
  // Copied out because found points into _localProducts, which may be replaced before the answer
  // arrives; the callbacks must not capture the pointer.
  const int32_t dramaId = found->dramaId;
  const int32_t episodeId = found->episodeId;
  const int32_t chapterId = found->chapterId;
  // The new list replaces the held one only with the backend's own word on it.
  const auto finish = [weak, onFinished](std::vector<LocalProductRecord> products, const UserStatus& status) {
    BackendService* self = Alive(weak);
    if (!self) return;
    self->_localProducts = ConvertLocalProducts(std::optional(std::move(products)));
    const std::optional<std::vector<LocalProduct>> views = ConvertLocalProducts(self->_localProducts);
    if (onFinished) onFinished(views.value_or(std::vector<LocalProduct>{}), self->TakeStatus(status));
  };
  _apiClient->PostLocalPurchase(
      found->key->Value(), count, dramaId, episodeId, chapterId,
      [weak, dramaId, episodeId, chapterId, finish, onError](LocalPurchaseResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        // Both parts are needed. With just one of them the code goes on to the reload below, which
        // fetches the list again even if this answer had it.
        if (response.products && response.userStatus) return finish(std::move(*response.products), *response.userStatus);
        // The purchase may have gone through: the list and the wallet are asked again, through the
        // progress load of the product's chapter, which carries both, so that a paid choice is never
        // left unowned nor the user told a balance that is not theirs.
        platform::Log::Warning(Tag, "Local purchase answer without the local product list or the user status; "
                                    "asking again");
        self->_apiClient->PostLoadProgress(
            dramaId, episodeId, chapterId, SaveSlot,
            [weak, finish, onError](LoadProgressResponse again) {
              BackendService* alive = Alive(weak);
              if (!alive) return;
              if (!again.localProductList) {
                // The held list stays: it keeps what the user owns.
                platform::Log::Error(Tag, "The local product list could not be read after a purchase; the old list is kept");
                return Fail(onError, InvalidResponse);
              }
              // A reload with the list but no status needs one more request. The list is then
              // parked in a shared pointer, since the callback must be copyable, and is moved out
              // when the status arrives.
              if (again.userStatus) return finish(std::move(*again.localProductList), *again.userStatus);
              auto products = std::make_shared<std::vector<LocalProductRecord>>(std::move(*again.localProductList));
              alive->AskStatus([finish, products](const UserStatus& now) { finish(std::move(*products), now); }, onError);
            },
            onError);
      },
      onError);
}

void BackendService::RequestTicketRefill(std::function<void(bool, const std::optional<UserStatusInfo>&)> onFinished,
                                         FailureCallback onError) {
  const Weak weak = _self;
  // Snapshot taken before the request, so that a later wallet can show whether tickets were added
  // if the answer does not say.
  const std::optional<UserStatus> before = _knownStatus;
  _apiClient->PostTicketRefill(
      [weak, before, onFinished = std::move(onFinished), onError](TicketRefillResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        if (response.refill && response.userStatus) {
          if (onFinished) onFinished(*response.refill, self->TakeStatus(response.userStatus));
          return;
        }
        self->AskStatus(
            [weak, before, refill = response.refill, onFinished](const UserStatus& now) {
              BackendService* alive = Alive(weak);
              if (!alive) return;
              // Without the answer's word, the wallet tells whether tickets came.
              const bool granted = refill ? *refill : before && Gain(*before, now, CurrencyKind::Ticket) > 0;
              if (onFinished) onFinished(granted, alive->ConvertUserStatus(now));
            },
            onError);
      },
      onError);
}

void BackendService::RequestVideoBonus(std::function<void(bool, const std::optional<UserStatusInfo>&)> onFinished,
                                       FailureCallback onError) {
  const Weak weak = _self;
  const std::optional<UserStatus> before = _knownStatus;
  _apiClient->PostVideoBonus(
      [weak, before, onFinished = std::move(onFinished), onError](VideoBonusResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        // Both the flag and the status must be present to finish here. If just one is missing the
        // wallet is asked, and the flag, when there is one, is carried along and still decides.
        if (response.hasBonus && response.userStatus) {
          if (onFinished) onFinished(*response.hasBonus, self->TakeStatus(response.userStatus));
          return;
        }
        self->AskStatus(
            [weak, before, hasBonus = response.hasBonus, onFinished](const UserStatus& now) {
              BackendService* alive = Alive(weak);
              if (!alive) return;
              // A rise in any of the three currencies counts as the bonus, unlike the ticket
              // refill, which looks at tickets alone.
              const bool granted = hasBonus ? *hasBonus : before && AnyGain(*before, now);
              if (onFinished) onFinished(granted, alive->ConvertUserStatus(now));
            },
            onError);
      },
      onError);
}

void BackendService::RequestAIChat(std::string conversationId, std::string commandId, std::string profileId,
                                   int32_t type, int32_t affection, std::string message,
                                   std::function<void(const AiChatReply&)> onFinish, FailureCallback onError) {
  const Weak weak = _self;
  _apiClient->PostAiChat(
      _dramaId, std::move(conversationId), std::move(commandId), std::move(profileId), type, affection,
      std::move(message),
      [weak, onFinish = std::move(onFinish), onError](AiChatResponse response) {
        if (!Alive(weak)) return;
        // A missing answer is a failure, but an answer without its message or emotion is still
        // delivered, with empty text in that place.
        if (!response.answer) return Fail(onError, InvalidResponse);
        AiChatReply reply{response.answer->message.value_or(""), response.answer->emotion.value_or(""),
                          response.answer->finished};
        if (onFinish) onFinish(reply);
      },
      onError);
}

void BackendService::RequestMinigameStart(
    std::function<void(const MinigameStartResult&, const std::optional<UserStatusInfo>&)> onFinished,
    FailureCallback onError) {
  const Weak weak = _self;
  const std::optional<UserStatus> before = _knownStatus;
  _apiClient->PostMinigameStart(
      [weak, before, onFinished = std::move(onFinished), onError](MinigameStartResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        // With both parts present the play is reported straight from the record. If just the
        // status is missing, the record is kept for the inner callback and converted once the
        // wallet has arrived.
        if (response.result && response.userStatus) {
          if (onFinished) onFinished(ConvertMinigameResult(*response.result), self->TakeStatus(response.userStatus));
          return;
        }
        self->AskStatus(
            [weak, before, result = response.result, onFinished](const UserStatus& now) {
              BackendService* alive = Alive(weak);
              if (!alive) return;
              MinigameStartResult outcome;
              if (result) {
                outcome = ConvertMinigameResult(*result);
              } else {
                // The play's own record is lost: its points are what the wallet gained, with no
                // symbol, no advert bonus, and the backend left to say when it can be played.
                const int64_t gained = before ? Gain(*before, now, CurrencyKind::Point) : 0;
                // Clamped before the narrowing cast. A wallet going from 120 to 150 points gives
                // 30; a drop, or a missing snapshot, gives 0, and a difference beyond the int32
                // range stops at INT32_MAX.
                outcome.points = static_cast<int32_t>(std::clamp<int64_t>(gained, 0, INT32_MAX));
                outcome.isAvailable = true;
              }
              if (onFinished) onFinished(outcome, alive->ConvertUserStatus(now));
            },
            onError);
      },
      onError);
}

void BackendService::RequestMinigameAdBonus(StatusCallback onFinished, FailureCallback onError) {
  const Weak weak = _self;
  _apiClient->PostMinigameAdBonus(
      [weak, onFinished = std::move(onFinished), onError](MinigameAdBonusResponse response) {
        if (BackendService* self = Alive(weak)) self->FinishWithStatus(response.userStatus, onFinished, onError);
      },
      onError);
}

// Works from the held list without a request. nullopt means no banners were loaded, while an empty
// list means that none passed the filters below.
void BackendService::GetAdBanners(std::function<void(const std::optional<std::vector<AdBannerInfo>>&)> onFinished,
                                  FailureCallback) {
  if (!_adBanners) {
    if (onFinished) onFinished(std::nullopt);
    return;
  }
  std::vector<AdBannerInfo> banners;
  for (const AdBanner& banner : *_adBanners) {
    // The app does not advertise itself. A banner without a package name cannot be matched against
    // the running app and goes on to the link check.
    if (banner.package_name && *banner.package_name == _packageName) continue;
    // The menu opens the link and loads the picture: only web addresses with a host.
    if (!IsWebLink(banner.url) || !IsWebLink(banner.image)) {
      platform::Log::Warning(Tag, "Banner of " + banner.package_name.value_or("(no package)") +
                                      " dropped: its link or image is not an http or https address");
      continue;
    }
    // Both dereferences rely on the check above, which has refused absent links.
    AdBannerInfo info{*banner.url, *banner.image, banner.package_name, banner.weight, std::nullopt};
    // Absent placements and empty placements stay distinct: a banner without the field keeps
    // nullopt, while one naming nothing but unknown places gets an empty list.
    if (banner.at) {
      info.placements.emplace();
      for (const std::string& text : *banner.at) {
        const AdPlacement placement = ConvertPlacement(text);
        if (placement != AdPlacement::Unknown) info.placements->push_back(placement);
      }
    }
    banners.push_back(std::move(info));
  }
  if (onFinished) onFinished(banners);
}

void BackendService::GetSocialUrls(std::function<void(const SocialUrls&)> onFinished, FailureCallback) {
  const SocialLinkSettings& links = _settings.socialLinks;
  enum class Variant { Bl, Male, Female };
  // The empty prefix is excluded first because starts_with matches it for every package, which
  // would turn every app into the Bl variant. The package test outranks the drama's sex, and any
  // value other than Male falls to Female.
  const Variant variant = !links.blPackagePrefix.empty() && _packageName.starts_with(links.blPackagePrefix)
                              ? Variant::Bl
                              : _dramaSex == Sex::Male ? Variant::Male : Variant::Female;
  // Stays null when the list or the current language is missing or no title matches. Then the list
  // address gets no language value and the vk link is not set.
  const LanguageRecord* language = nullptr;
  if (_languageList && _currentLanguage) {
    for (const LanguageRecord& record : *_languageList) {
      if (record.title == _currentLanguage) {
        language = &record;
        break;
      }
    }
  }
  SocialUrls urls;
  const char* listKey = variant == Variant::Bl     ? "APP_LIST_BL_URL"
                        : variant == Variant::Male ? "APP_LIST_MALE_URL"
                                                   : "APP_LIST_FEMALE_URL";
  // The app list address comes from the translation data under the variant's key. Without the data
  // or the key, appListUrl keeps its initial value and the remaining links are still filled.
  if (_i18nData && _i18nData->data) {
    const auto it = _i18nData->data->find(listKey);
    if (it != _i18nData->data->end()) {
      QueryStringBuilder builder(it->second);
      builder.Add(std::string("appname"), _packageName);
      builder.Add(std::string("userid"), _userId);
      builder.Add(std::string("lang"), language ? std::optional<std::string>(DecimalText(language->id)) : std::nullopt);
      urls.appListUrl = builder.ToString();
    }
  }
  const SocialPageSettings& pages = variant == Variant::Bl ? links.bl : variant == Variant::Male ? links.male : links.female;
  urls.facebookUrl = pages.facebookUrl;
  urls.instagramUrl = pages.instagramUrl;
  urls.twitterUrl = pages.twitterUrl;
  // The app links depend on the variant: Bl gets no Facebook app link, and just Male gets the
  // Instagram and Twitter ones. Fields not assigned here keep their initial values, so the
  // receiver has to cope with missing app links.
  if (variant != Variant::Bl) urls.facebookAppUrl = links.facebookAppPrefix + pages.facebookPageId;
  if (variant == Variant::Male) {
    urls.instagramAppUrl = pages.instagramAppUrl;
    urls.twitterAppUrl = pages.twitterAppUrl;
  }
  if (language && language->id == 6) urls.vkUrl = links.vkUrl;
  urls.storeUrl = links.storeAppPrefix + _packageName;
  if (onFinished) onFinished(urls);
}

}  // namespace backend::client
