/*
 * Declares the plain records of the shop's calls and, after them, the descriptions that give the
 * storage layer each record's name, shape and members. A default request already holds its call
 * codes; its setters then fill in the rest, turning numbers into text where the field is text.
 * Response members are optional and have no value until one is read into them. Record and
 * description must change together, because the description lists the members by pointer and, for
 * arrays, by key. The two receipt calls share one set of templates that take the call's code as
 * parameter.
 */
#pragma once

// The shop's two lists, product offers (060001) and exchange offers (060002), as the login
// carries them, and the shop's calls: one product (060003), an exchange (060004), the store
// receipt uploads (060005, 060006) and the acknowledgement of accepted transactions (060008).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "backend/api_codes.h"
#include "backend/header_names.h"
#include "backend/records/common_records.h"
#include "storage/record.h"

namespace backend {

// The backend's currencies; any value outside 2 to 4 is no currency to the client.
enum class AssetGroup : int32_t { None = 1, Ruby = 2, Ticket = 3, Point = 4 };

// The id is the only field and has a default, so a newly made object is complete and needs no
// setter.
struct ShopProductListParams {
  std::string id = std::string(ApiCodes::ShopProductList);
};
// Built like ShopProductListParams, but a type of its own so that its default id is the code of
// the exchange list.
struct ExchangeListParams {
  std::string id = std::string(ApiCodes::ExchangeList);
};

// One product of the store, array-shaped.
struct ShopProductRecord {
  int32_t shopProductId = 0;
  // Starts as 0, which is not a named member, since None is 1. Code that switches over the
  // currency must expect a value without a name.
  AssetGroup assetGroup{};
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> storeProductId;  // what the platform's store sells it as
  // Kept as text, unlike amount and bonus, so no rounding or reformatting takes place in this
  // record.
  std::optional<std::string> price;
  int32_t amount = 0;
  int32_t bonus = 0;
  bool hotDeal = false;
};

// One exchange offer; the list names its cost ex_*, the exchange call exchange_*.
struct ExchangeRecord {
  int32_t asset_id = 0;
  AssetGroup asset_group_id{};
  int32_t asset_num = 0;
  // The cost side of the offer. With asset_group_id 3, asset_num 5, ex_asset_group_id 2 and
  // ex_asset_num 10, the offer gives 5 Ticket for 10 Ruby.
  AssetGroup ex_asset_group_id{};
  int32_t ex_asset_num = 0;
  std::optional<std::string> title;
  std::optional<std::string> desc;
};

// A decimal amount as the store gives it: unscaled digits and a scale, so 1.50 stays 1.50.
struct DecimalAmount {
  // The amount is unscaled divided by 10 to the power of scale: 150 with scale 2 is 1.50. The same
  // amount can have several forms, as 15 with scale 1 is equal in value but prints as "1.5", so
  // comparing the fields is not comparing the amounts.
  int64_t unscaled = 0;
  int32_t scale = 0;  // digits after the point, 0 to 18

  // Culture-independent text: "-" for negatives, the integer digits, and with a scale a point and
  // exactly `scale` fraction digits; no grouping, no exponent.
  std::string InvariantText() const;
  // Reads such a text ("4.99", "-0.5", "12"); none for anything else.
  static std::optional<DecimalAmount> Parse(std::string_view text);
};

// Endpoint holders: the optional headers each call adds, in this order.
struct ShopAssetsEndpoint {
  // The size is part of the type. A third name does not compile until the 2 is raised, and raising
  // it without adding a name leaves an empty view at the end.
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
struct ShopProductEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
struct ExchangeEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
struct PurchaseTransactionsEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
struct ReceiptEndpoint060005 {
  // Three more names come before the two that the other shop endpoints list.
  static constexpr std::array<std::string_view, 5> OptionalHeaders = {
      HeaderNames::AppVersion, HeaderNames::OsType, HeaderNames::VersionCheck, HeaderNames::Adid,
      HeaderNames::Analytics};
};
struct ReceiptEndpoint060006 {
  // Copied from the other receipt endpoint, so a header added there applies to both uploads; only
  // the size in this type has to follow.
  static constexpr std::array<std::string_view, 5> OptionalHeaders = ReceiptEndpoint060005::OptionalHeaders;
};

// Both lists at once; no common header record.
struct ShopAssetsRequest {
  // Both members start with a value, so a default request names both lists without any further
  // call.
  std::optional<ShopProductListParams> products = ShopProductListParams{};
  std::optional<ExchangeListParams> exchanges = ExchangeListParams{};
};
struct ShopAssetsResponse {
  // No value and an empty vector are different states: the first means that no list was read, the
  // second a list without offers. Test the optional before using it.
  std::optional<std::vector<ShopProductRecord>> products;  // "060001"
  std::optional<std::vector<ExchangeRecord>> exchanges;    // "060002"
};

struct ShopProductParams {
  std::string id = std::string(ApiCodes::ShopProduct);
  // Has no value until SetShopProductId writes the number as text, so that call belongs before the
  // request is sent.
  std::optional<std::string> shop_product_id;
};
struct ShopProductRequest {
  std::optional<ShopProductParams> product = ShopProductParams{};
  // Present by default, in contrast to the requests that carry no common header record.
  std::optional<UserStatusParams> header = UserStatusParams{};

  void SetShopProductId(int32_t id);
};
struct ShopProductResponse {
  // Can be without a value; dereferencing it then is undefined behaviour, so test it first.
  std::optional<UserStatus> userStatus;  // "050001"
};

// The exchange call names the cost exchange_*, where the list record says ex_*.
struct ExchangeParams {
  std::string id = std::string(ApiCodes::Exchange);
  // These four fields are text although the offer in ExchangeRecord holds numbers, hence the
  // setters that convert. The offer's asset_group_id has no counterpart here: only the currency of
  // the cost is passed on.
  std::optional<std::string> asset_id;
  std::optional<std::string> asset_num;
  std::optional<std::string> exchange_asset_group_id;
  std::optional<std::string> exchange_asset_num;
};
// Each setter writes a different field, so their order does not matter, but none checks that the
// others were called. A field whose setter was left out stays without a value.
struct ExchangeRequest {
  std::optional<ExchangeParams> exchange = ExchangeParams{};
  std::optional<UserStatusParams> header = UserStatusParams{};

  void SetAssetId(int32_t id);
  void SetAssetNum(int32_t amount);
  // Takes the number and not an AssetGroup. A scoped enum does not convert by itself, so passing
  // an offer's ex_asset_group_id needs a static_cast to int32_t; Ruby then goes in as 2.
  void SetExchangeAssetGroupId(int32_t group);
  void SetExchangeAssetNum(int32_t amount);
};
struct ExchangeResponse {
  // The exchange's result arrives only as the user's new status; there is no separate field for
  // the assets received.
  std::optional<UserStatus> userStatus;  // "050001"
};

// The two receipt uploads differ only in their code.
template <const std::string_view& Code>
struct ReceiptParamsOf {
  // Code is a reference parameter, so its argument must be a constant with static storage; a
  // literal or a temporary does not compile. Each constant yields a distinct type with its own
  // default id.
  std::string id = std::string(Code);
  std::optional<std::string> receipt;  // exactly as the store reports it
  std::optional<std::string> currency_code;  // ISO 4217
  // Decimal text as SetLocalizedPrice writes it, without a currency sign; the currency stands in
  // currency_code.
  std::optional<std::string> localized_price;
};
template <const std::string_view& Code>
struct ReceiptRequestOf {
  // Starts with a value that already holds the id for Code, so the setters normally only add to
  // it.
  std::optional<ReceiptParamsOf<Code>> receipt = ReceiptParamsOf<Code>{};
  std::optional<UserStatusParams> header = UserStatusParams{};

  // Taken by value and moved in, so a caller can move a long receipt here without a copy. The text
  // is stored unchanged.
  void SetReceipt(std::string text) { Element().receipt = std::move(text); }
  void SetCurrencyCode(std::string code) { Element().currency_code = std::move(code); }
  // Formats through InvariantText, so the device's locale has no influence: 499 with scale 2 is
  // stored as "4.99".
  void SetLocalizedPrice(const DecimalAmount& price) { Element().localized_price = price.InvariantText(); }

 private:
  ReceiptParamsOf<Code>& Element() {
    // If the member was reset, a new one is made with its id in place, so a setter never
    // dereferences an empty optional. Fields set before the reset are gone.
    if (!receipt) receipt.emplace();
    return *receipt;
  }
};
template <const std::string_view& Code>
struct ReceiptResponseOf {
  // The field name is the same for both uploads; the differing wire name comes from Code in the
  // RecordInfo further down.
  std::optional<std::vector<std::string>> transactionIds;  // under the call's own code
  std::optional<UserStatus> userStatus;                    // "050001"
};
using Receipt060005Params = ReceiptParamsOf<ApiCodes::Receipt060005>;
using Receipt060005Request = ReceiptRequestOf<ApiCodes::Receipt060005>;
using Receipt060005Response = ReceiptResponseOf<ApiCodes::Receipt060005>;
using Receipt060006Params = ReceiptParamsOf<ApiCodes::Receipt060006>;
using Receipt060006Request = ReceiptRequestOf<ApiCodes::Receipt060006>;
using Receipt060006Response = ReceiptResponseOf<ApiCodes::Receipt060006>;

struct PurchaseTransactionsParams {
  std::string id = std::string(ApiCodes::PurchaseTransactions);
  // Can be without a value, which is distinct from an empty list; SetTransactionIds can store
  // either.
  std::optional<std::vector<std::string>> transaction_ids;
};
// No common header record.
struct PurchaseTransactionsRequest {
  std::optional<PurchaseTransactionsParams> transactions = PurchaseTransactionsParams{};

  // Takes the list itself.
  void SetTransactionIds(std::optional<std::vector<std::string>> ids);
};
// An empty array; any array reads as it.
struct PurchaseTransactionsResponse {};

}  // namespace backend

template <>
struct storage::EnumInfo<backend::AssetGroup> {
  using E = backend::AssetGroup;
  static constexpr std::string_view fullName = "Narrio.Backend.AssetGroup";
  static constexpr bool flags = false;
  // Written by hand beside the enum, so a new currency has no name here until it is added to this
  // list too.
  static constexpr std::array names = {EnumName<E>{"None", E::None}, EnumName<E>{"Ruby", E::Ruby},
                                       EnumName<E>{"Ticket", E::Ticket}, EnumName<E>{"Point", E::Point}};
};
template <>
struct storage::RecordInfo<backend::ShopProductListParams> {
  static constexpr std::string_view fullName = "Narrio.Backend.ShopProductListParams";
  // The id is marked ReadOnly, as in every parameter record here, because it comes from the
  // default initializer and not from a setter.
  static constexpr auto members = std::tuple{Member<&backend::ShopProductListParams::id>("id").ReadOnly()};
};
template <>
struct storage::RecordInfo<backend::ExchangeListParams> {
  static constexpr std::string_view fullName = "Narrio.Backend.ExchangeListParams";
  static constexpr auto members = std::tuple{Member<&backend::ExchangeListParams::id>("id").ReadOnly()};
};
template <>
struct storage::RecordInfo<backend::ShopProductRecord> {
  using T = backend::ShopProductRecord;
  static constexpr std::string_view fullName = "Narrio.Backend.ShopProductRecord";
  static constexpr RecordShape shape = RecordShape::Array;
  // The keys run from 0 to 8 without gaps. In an array-shaped record the key is the position, so
  // reordering the keys or inserting one in the middle would read values into the wrong fields.
  static constexpr auto members = std::tuple{
      Member<&T::shopProductId>("shopProductId").Key(0), Member<&T::assetGroup>("assetGroup").Key(1),
      Member<&T::title>("title").Key(2),                 Member<&T::description>("description").Key(3),
      Member<&T::storeProductId>("storeProductId").Key(4), Member<&T::price>("price").Key(5),
      Member<&T::amount>("amount").Key(6),               Member<&T::bonus>("bonus").Key(7),
      Member<&T::hotDeal>("hotDeal").Key(8)};
};
template <>
struct storage::RecordInfo<backend::ExchangeRecord> {
  using T = backend::ExchangeRecord;
  static constexpr std::string_view fullName = "Narrio.Backend.ExchangeRecord";
  // No Array shape and no keys here, in contrast to ShopProductRecord: the name strings identify
  // the fields, so they must keep the wire spelling even if a C++ member is renamed.
  static constexpr auto members = std::tuple{
      Member<&T::asset_id>("asset_id"),       Member<&T::asset_group_id>("asset_group_id"),
      Member<&T::asset_num>("asset_num"),     Member<&T::ex_asset_group_id>("ex_asset_group_id"),
      Member<&T::ex_asset_num>("ex_asset_num"), Member<&T::title>("title"),
      Member<&T::desc>("desc")};
};

template <>
struct storage::RecordInfo<backend::ShopAssetsRequest> {
  using T = backend::ShopAssetsRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.ShopAssetsRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  // Products take position 0 and exchanges position 1, the same order as in the struct.
  static constexpr auto members =
      std::tuple{Member<&T::products>("products").Key(0), Member<&T::exchanges>("exchanges").Key(1)};
};
template <>
struct storage::RecordInfo<backend::ShopAssetsResponse> {
  using T = backend::ShopAssetsResponse;
  static constexpr std::string_view fullName = "Narrio.Backend.ShopAssetsResponse";
  // The wire names are the call codes. They begin with a digit and so cannot be C++ identifiers,
  // which is why they differ from the member names.
  static constexpr auto members = std::tuple{Member<&T::products>("060001"), Member<&T::exchanges>("060002")};
};
template <>
struct storage::RecordInfo<backend::ShopProductParams> {
  using T = backend::ShopProductParams;
  static constexpr std::string_view fullName = "Narrio.Backend.ShopProductParams";
  static constexpr auto members =
      std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::shop_product_id>("shop_product_id")};
};
template <>
struct storage::RecordInfo<backend::ShopProductRequest> {
  using T = backend::ShopProductRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.ShopProductRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  // The call's own parameters come first and the common header record second; the exchange and
  // receipt requests keep the same order.
  static constexpr auto members = std::tuple{Member<&T::product>("product").Key(0), Member<&T::header>("header").Key(1)};
};
template <>
struct storage::RecordInfo<backend::ShopProductResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.ShopProductResponse";
  static constexpr auto members = std::tuple{Member<&backend::ShopProductResponse::userStatus>("050001")};
};
template <>
struct storage::RecordInfo<backend::ExchangeParams> {
  using T = backend::ExchangeParams;
  static constexpr std::string_view fullName = "Narrio.Backend.ExchangeParams";
  // The names carry the exchange_ prefix of the call, not the ex_ prefix that ExchangeRecord uses
  // for the same two values.
  static constexpr auto members = std::tuple{
      Member<&T::id>("id").ReadOnly(), Member<&T::asset_id>("asset_id"), Member<&T::asset_num>("asset_num"),
      Member<&T::exchange_asset_group_id>("exchange_asset_group_id"),
      Member<&T::exchange_asset_num>("exchange_asset_num")};
};
template <>
struct storage::RecordInfo<backend::ExchangeRequest> {
  using T = backend::ExchangeRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.ExchangeRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members =
      std::tuple{Member<&T::exchange>("exchange").Key(0), Member<&T::header>("header").Key(1)};
};
template <>
struct storage::RecordInfo<backend::ExchangeResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.ExchangeResponse";
  static constexpr auto members = std::tuple{Member<&backend::ExchangeResponse::userStatus>("050001")};
};

namespace backend::detail {
// Gives the two receipt instantiations separate full names, which one shared template could not do
// with a single literal. It is constexpr so that it can initialize the fullName constants, and the
// returned views point to literals, which live as long as the program.
template <const std::string_view& Code>
constexpr std::string_view ReceiptTypeName(std::string_view what) {
  // Both choices end in a fallback: a code other than 060005 gets the 060006 names, and a word
  // other than "Params" or "Request" gets the Response name. A third receipt code would need its
  // own branch, or it would share the names of 060006.
  return Code == ApiCodes::Receipt060005
             ? (what == "Params" ? "Narrio.Backend.Receipt060005Params"
                                 : what == "Request" ? "Narrio.Backend.Receipt060005Request"
                                                     : "Narrio.Backend.Receipt060005Response")
             : (what == "Params" ? "Narrio.Backend.Receipt060006Params"
                                 : what == "Request" ? "Narrio.Backend.Receipt060006Request"
                                                     : "Narrio.Backend.Receipt060006Response");
}
}  // namespace backend::detail

// A partial specialization, so this one description serves both receipt codes, and a field added
// to the template is described once.
template <const std::string_view& Code>
struct storage::RecordInfo<backend::ReceiptParamsOf<Code>> {
  using T = backend::ReceiptParamsOf<Code>;
  static constexpr std::string_view fullName = backend::detail::ReceiptTypeName<Code>("Params");
  static constexpr auto members =
      std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::receipt>("receipt"),
                 Member<&T::currency_code>("currency_code"), Member<&T::localized_price>("localized_price")};
};
template <const std::string_view& Code>
struct storage::RecordInfo<backend::ReceiptRequestOf<Code>> {
  using T = backend::ReceiptRequestOf<Code>;
  static constexpr std::string_view fullName = backend::detail::ReceiptTypeName<Code>("Request");
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::receipt>("receipt").Key(0), Member<&T::header>("header").Key(1)};
};
template <const std::string_view& Code>
struct storage::RecordInfo<backend::ReceiptResponseOf<Code>> {
  using T = backend::ReceiptResponseOf<Code>;
  static constexpr std::string_view fullName = backend::detail::ReceiptTypeName<Code>("Response");
  // Passing Code as the member's name makes each response look for the transaction list under the
  // code of its own call.
  static constexpr auto members =
      std::tuple{Member<&T::transactionIds>(Code), Member<&T::userStatus>("050001")};
};
template <>
struct storage::RecordInfo<backend::PurchaseTransactionsParams> {
  using T = backend::PurchaseTransactionsParams;
  static constexpr std::string_view fullName = "Narrio.Backend.PurchaseTransactionsParams";
  static constexpr auto members =
      std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::transaction_ids>("transaction_ids")};
};
template <>
struct storage::RecordInfo<backend::PurchaseTransactionsRequest> {
  using T = backend::PurchaseTransactionsRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.PurchaseTransactionsRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  // An array with one element: key 0 holds the parameters, and no second key follows because this
  // call has no common header record.
  static constexpr auto members = std::tuple{Member<&T::transactions>("transactions").Key(0)};
};
template <>
struct storage::RecordInfo<backend::PurchaseTransactionsResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.PurchaseTransactionsResponse";
  static constexpr RecordShape shape = RecordShape::Array;
  // With no members listed, there is no field into which an element could be read.
  static constexpr auto members = std::tuple{};
};
