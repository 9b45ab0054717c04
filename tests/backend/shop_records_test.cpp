/*
 * Fixes the wire form of the shop, purchase, minigame and chapter report messages. A request is an
 * array of maps, and where order matters its exact bytes are compared. Where only content matters,
 * an independent JSON library reads or builds the MessagePack, so a mistake shared by the encoder
 * and decoder here would not cancel out. The tests also cover values that setters turn into text,
 * ids that the wire cannot change, and replies that are short, reordered or carry unknown parts.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend/message_pack_codec.h"
#include "backend/records/minigame_records.h"
#include "backend/records/purchase_records.h"
#include "backend/records/shop_records.h"
#include "tests/backend/test_support.h"

namespace {

using namespace backend;
using backend_test::Concat;
using backend_test::Hex;
using backend_test::Str;
using backend_test::ToHex;
using Json = nlohmann::json;

// The ready-made last element of several requests below, kept as raw bytes so that the expectation
// does not depend on the encoder under test.
const std::vector<std::byte> CommonHeader = Hex("82 a2 69 64 a6 30 35 30 30 30 31 a6 30 31 31 30 30 32 c0");

// The smallest parameter map: one entry that holds nothing but the id code.
std::vector<std::byte> IdMap(std::string_view code) { return Concat({Hex("81"), Str("id"), Str(code)}); }

// Encodes with the default resolver and parses the result with the JSON library. Comparing the
// parsed values ignores key order, so tests that care about order compare hex text instead.
template <class T>
Json AsJson(const T& record) {
  const std::vector<std::byte> bytes = Encode(record);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return Json::from_msgpack(data, data + bytes.size());
}

// The JSON library keeps object keys sorted, so the order in which a test lists them does not
// reach the bytes: "050001" goes out before "060006" however it is written. Returns empty if the
// record decodes as nil.
template <class T>
std::optional<T> FromJson(const Json& value) {
  const std::vector<uint8_t> bytes = Json::to_msgpack(value);
  // The span only borrows the bytes, which live until the function returns.
  return Decode<T>(std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
}

TEST(ShopRecords, RequestsWithoutSettersHaveTheirFixedBytes) {
  // Nothing is set on these requests, so any change in the bytes comes from the declarations. The
  // leading 92 or 91 counts the elements, which shows which requests carry the common header and
  // which do not.
  EXPECT_EQ(ToHex(Encode(ShopAssetsRequest{})), ToHex(Concat({Hex("92"), IdMap("060001"), IdMap("060002")})));
  EXPECT_EQ(ToHex(Encode(MinigameStartRequest{})), ToHex(Concat({Hex("92"), IdMap("013001"), CommonHeader})));
  EXPECT_EQ(ToHex(Encode(MinigameAdBonusRequest{})), ToHex(Concat({Hex("92"), IdMap("013002"), CommonHeader})));
  EXPECT_EQ(ToHex(Encode(ChapterReportRequest{})), ToHex(Concat({Hex("91"), IdMap("011003")})));
  // A list that was never set is still written, as nil under its key.
  EXPECT_EQ(ToHex(Encode(PurchaseTransactionsRequest{})),
            ToHex(Concat({Hex("91 82"), Str("id"), Str("060008"), Str("transaction_ids"), Hex("c0")})));
}

TEST(ShopRecords, PurchaseTransactionsRequestCarriesTheListAsOneElement) {
  PurchaseTransactionsRequest request;
  // The whole list becomes a single value under transaction_ids (92 for two texts) and does not
  // spread into elements of the request.
  request.SetTransactionIds(std::vector<std::string>{"t-1", "t-2"});
  EXPECT_EQ(ToHex(Encode(request)), ToHex(Concat({Hex("91 82"), Str("id"), Str("060008"), Str("transaction_ids"),
                                                  Hex("92"), Str("t-1"), Str("t-2")})));
}

TEST(DecimalAmount, KeepsItsScaleInTheText) {
  // An amount is a whole number and a count of decimals: {150, 2} is 1.50. The cases cover what is
  // easily lost: trailing zeros, the padding in 0.005, the sign of -0.5 whose whole part is zero,
  // and INT64_MIN, whose positive counterpart does not fit in 64 bits.
  const struct {
    DecimalAmount amount;
    const char* text;
  } cases[] = {{{150, 2}, "1.50"}, {{-150, 2}, "-1.50"}, {{-5, 1}, "-0.5"}, {{0, 2}, "0.00"},
               {{7, 0}, "7"},      {{5, 3}, "0.005"},   {{INT64_MIN, 0}, "-9223372036854775808"}};
  for (const auto& c : cases) EXPECT_EQ(c.amount.InvariantText(), c.text);
  // The scale comes from the digits given, so "-0.50" keeps its last zero on the way back.
  EXPECT_EQ(DecimalAmount::Parse("4.99")->InvariantText(), "4.99");
  EXPECT_EQ(DecimalAmount::Parse("-0.50")->InvariantText(), "-0.50");
  // A point needs digits on both sides, and commas, exponents and double signs are refused. The
  // last text has 19 digits and is refused although its value would fit in 64 bits.
  for (const char* bad : {"", "1.", ".5", "1,50", "1e3", "--1", "1234567890123456789"}) {
    EXPECT_FALSE(DecimalAmount::Parse(bad)) << bad;
  }
}

TEST(ShopRecords, ReceiptRequestWritesItsFieldsInOrder) {
  Receipt060006Request request;
  request.SetReceipt("{r}");
  request.SetCurrencyCode("EUR");
  // The price is sent as the text "1.50" and not as a number, so its two decimals survive.
  request.SetLocalizedPrice({150, 2});
  EXPECT_EQ(ToHex(Encode(request)),
            ToHex(Concat({Hex("92 84"), Str("id"), Str("060006"), Str("receipt"), Str("{r}"), Str("currency_code"),
                          Str("EUR"), Str("localized_price"), Str("1.50"), CommonHeader})));
  // The receipt is never set here, so its key is expected with null as its value.
  Receipt060005Request other;
  other.SetLocalizedPrice({-250, 2});
  const Json json = AsJson(other);
  EXPECT_EQ(json[0]["id"], "060005");
  EXPECT_EQ(json[0]["localized_price"], "-2.50");
  EXPECT_TRUE(json[0]["receipt"].is_null());
}

TEST(ShopRecords, ExchangeParamsAndOfferNameTheCostDifferently) {
  // The setters take numbers, but the fields are text on the wire; -1 has to become "-1".
  ExchangeRequest request;
  request.SetAssetId(3);
  request.SetAssetNum(25);
  request.SetExchangeAssetGroupId(2);
  request.SetExchangeAssetNum(-1);
  const Json json = AsJson(request);
  EXPECT_EQ(json[0], (Json{{"id", "060004"}, {"asset_id", "3"}, {"asset_num", "25"}, {"exchange_asset_group_id", "2"},
                           {"exchange_asset_num", "-1"}}));
  EXPECT_EQ(json[1]["id"], "050001");

  // The offer shortens its cost keys to ex_, while the request above spells out exchange_. Using
  // one name for both would break one of the two directions.
  ExchangeRecord offer;
  offer.ex_asset_group_id = AssetGroup::Ruby;
  offer.ex_asset_num = 5;
  const Json written = AsJson(offer);
  EXPECT_TRUE(written.contains("ex_asset_group_id"));
  EXPECT_TRUE(written.contains("ex_asset_num"));
  EXPECT_FALSE(written.contains("exchange_asset_num"));

  ShopProductRequest product;
  product.SetShopProductId(17);
  EXPECT_EQ(AsJson(product)[0], (Json{{"id", "060003"}, {"shop_product_id", "17"}}));
}

TEST(ShopRecords, ParamsKeepTheirOwnCode) {
  // The incoming "999999" is ignored while asset_id from the same map is taken, so skipping the id
  // does not disturb its neighbours.
  const auto exchange = FromJson<ExchangeParams>(Json{{"id", "999999"}, {"asset_id", "4"}});
  ASSERT_TRUE(exchange);
  EXPECT_EQ(exchange->id, "060004");
  EXPECT_EQ(exchange->asset_id, "4");
  // Here the incoming id is the code of another message, and the record still reports its own.
  const auto purchase = FromJson<LocalPurchaseParams>(Json{{"id", "060001"}});
  ASSERT_TRUE(purchase);
  EXPECT_EQ(purchase->id, "080002");
}

TEST(ShopRecords, ShortProductRecordsGiveZeros) {
  // The two lists differ in shape: products are arrays read by index, exchange offers are maps
  // read by key. The product stops after five elements, so price, amount, bonus and hotDeal have
  // nothing to read. The keys "zzz" and "more" are unknown and skipped.
  const auto list = FromJson<ShopAssetsResponse>(
      Json{{"zzz", 1}, {"060002", Json::array({Json{{"desc", "d"}, {"ex_asset_num", 5}, {"asset_id", 9}, {"more", true}}})},
           {"060001", Json::array({Json::array({1, 3, "T", "D", "store.id"})})}});
  ASSERT_TRUE(list && list->products && list->exchanges);
  const ShopProductRecord& product = list->products->at(0);
  EXPECT_EQ(product.assetGroup, AssetGroup::Ticket);
  EXPECT_EQ(product.storeProductId, "store.id");
  EXPECT_FALSE(product.price);
  EXPECT_EQ(product.amount, 0);
  EXPECT_EQ(product.bonus, 0);
  EXPECT_FALSE(product.hotDeal);
  const ExchangeRecord& offer = list->exchanges->at(0);
  EXPECT_EQ(offer.asset_id, 9);
  EXPECT_EQ(offer.ex_asset_num, 5);
  EXPECT_EQ(offer.desc, "d");
  EXPECT_FALSE(offer.title);

  // Ten elements are given; the surplus text at the end is skipped.
  const auto nine = FromJson<LocalProductRecord>(Json::array({1, "key", 0, 42, 101, 2, 12, 3, 2, "surplus"}));
  ASSERT_TRUE(nine);
  EXPECT_EQ(nine->productKey, "key");
  EXPECT_EQ(nine->chapterId, 2);
  EXPECT_EQ(nine->purchaseCount, 2);
  // Four elements end before the episode, so the later numbers are 0.
  const auto short4 = FromJson<LocalProductRecord>(Json::array({1, "key", 0, 42}));
  ASSERT_TRUE(short4);
  EXPECT_EQ(short4->episodeId, 0);
  EXPECT_EQ(short4->purchaseCount, 0);
}

TEST(ShopRecords, ResponsesAreWrittenInTheirKeyOrder) {
  Receipt060006Response receipt;
  receipt.transactionIds = std::vector<std::string>{"t"};
  // Set so that the second member has a real value; its content is not checked here.
  receipt.userStatus = UserStatus{};
  const auto bytes = Encode(receipt);
  // Guards the range below, which would run past the end of a shorter result.
  ASSERT_GT(bytes.size(), 8u);
  // Only the start is compared: one map header byte and seven for the text "060006" make 8. That
  // is enough to show that the transaction ids come before the user status.
  EXPECT_EQ(ToHex({bytes.begin(), bytes.begin() + 8}), ToHex(Concat({Hex("82"), Str("060006")})));

  // Unset members are written as nil. The user status comes first here, unlike in the receipt and
  // minigame replies, so the order has to be fixed for each type.
  LocalPurchaseResponse local;
  EXPECT_EQ(ToHex(Encode(local)), ToHex(Concat({Hex("82"), Str("050001"), Hex("c0"), Str("080001"), Hex("c0")})));
  MinigameStartResponse start;
  EXPECT_EQ(ToHex(Encode(start)), ToHex(Concat({Hex("82"), Str("013001"), Hex("c0"), Str("050001"), Hex("c0")})));
  MinigameAdBonusResponse bonus;
  EXPECT_EQ(ToHex(Encode(bonus)), ToHex(Concat({Hex("82"), Str("013002"), Hex("c0"), Str("050001"), Hex("c0")})));
  // Two replies without members: one is an empty array (90), the other an empty map (80).
  EXPECT_EQ(ToHex(Encode(PurchaseTransactionsResponse{})), "90");
  EXPECT_EQ(ToHex(Encode(ChapterReportResponse{})), "80");
}

TEST(ShopRecords, ResponsesDecodeReorderedUnknownAndMissingKeys) {
  // Only two of the status keys are given, as a partial status must be accepted inside a larger
  // reply.
  const Json status{{"ruby", 7}, {"identifier", "u"}};
  // Sorted keys put the status first, the reverse of the order in which this reply is written,
  // with an unknown key at the end.
  const auto receipt = FromJson<Receipt060006Response>(
      Json{{"050001", status}, {"xyz", Json::array({1})}, {"060006", Json::array({"a", "b"})}});
  ASSERT_TRUE(receipt && receipt->userStatus && receipt->transactionIds);
  EXPECT_EQ(receipt->userStatus->ruby, 7);
  EXPECT_EQ(*receipt->transactionIds, (std::vector<std::string>{"a", "b"}));
  // The reply holds no status at all, which must stay distinguishable from a status full of zeros.
  const auto other = FromJson<Receipt060005Response>(Json{{"060005", Json::array({"c"})}});
  ASSERT_TRUE(other && other->transactionIds);
  EXPECT_FALSE(other->userStatus);

  // is_available and available_at are not given and must read as false and 0.
  const auto start = FromJson<MinigameStartResponse>(
      Json{{"050001", status}, {"013001", Json{{"adnetwork", "n"}, {"prize", 3}, {"point", -5}, {"ad", 1}}}});
  ASSERT_TRUE(start && start->result);
  EXPECT_EQ(start->result->prize, 3);
  EXPECT_EQ(start->result->point, -5);
  EXPECT_FALSE(start->result->is_available);
  EXPECT_EQ(start->result->available_at, 0);

  const auto local = FromJson<LocalPurchaseResponse>(
      Json{{"080001", Json::array({Json::array({1, "k", 0, 42, 101, 1, 12, 2, 1})})}});
  ASSERT_TRUE(local && local->products);
  EXPECT_FALSE(local->userStatus);
  EXPECT_EQ(local->products->at(0).rubyPrice, 12);

  // A reply without members accepts elements or keys of any content, as long as the outer shape is
  // right.
  EXPECT_TRUE(FromJson<PurchaseTransactionsResponse>(Json::array({1, "x", Json::object()})));
  EXPECT_TRUE(FromJson<ChapterReportResponse>(Json{{"a", 1}, {"b", Json::array()}}));
  const auto bonus = FromJson<MinigameAdBonusResponse>(Json{{"013002", Json{{"point", 10}}}});
  ASSERT_TRUE(bonus && bonus->bonus);
  EXPECT_EQ(bonus->bonus->point, 10);
}

TEST(LocalPurchaseRequest, DramaAndEpisodeFillBothParams) {
  LocalPurchaseRequest request;
  request.SetDramaId(7);
  // The second call must replace the first in both parameter maps; a 7 left in either one would
  // show in the bytes below.
  request.SetDramaId(42);
  request.SetEpisodeId(101);
  // The setters for drama and episode fill the purchase map (86, six entries) and the list map
  // (83, three entries). Product key, chapter and product number belong to the purchase map alone
  // and are nil until set.
  EXPECT_EQ(ToHex(Encode(request)),
            ToHex(Concat({Hex("93 86"), Str("id"), Str("080002"), Str("product_key"), Hex("c0"), Str("drama_id"),
                          Str("42"), Str("episode_id"), Str("101"), Str("chapter_id"), Hex("c0"), Str("product_num"),
                          Hex("c0"), Hex("83"), Str("id"), Str("080001"), Str("drama_id"), Str("42"),
                          Str("episode_id"), Str("101"), CommonHeader})));
  request.SetProductKey("rose");
  request.SetProductNum(1);
  request.SetChapterId(2);
  const Json json = AsJson(request);
  EXPECT_EQ(json[0]["product_key"], "rose");
  EXPECT_EQ(json[0]["product_num"], "1");
  EXPECT_EQ(json[0]["chapter_id"], "2");

  // The three maps are matched by position, and the fourth element is surplus. Members missing
  // from a map do not prevent the others from being read.
  const auto read = FromJson<LocalPurchaseRequest>(
      Json::array({Json{{"product_key", "x"}}, Json{{"episode_id", "9"}}, Json{{"id", "050001"}}, "surplus"}));
  ASSERT_TRUE(read && read->purchase && read->list && read->header);
  EXPECT_EQ(read->purchase->product_key, "x");
  EXPECT_EQ(read->list->episode_id, "9");
}

TEST(ChapterReportRequest, KeepsInsertionOrderAndReplacesNothingWithCounts) {
  ChapterReportRequest request;
  request.SetDramaId(42);
  request.SetEpisodeId(101);
  request.SetChapterId(2);
  request.SetDesc("slow");
  // "drama_id" and "id" are already present, so their counts 9 and 5 must be dropped; only a and b
  // are added, as the texts "1" and "-2".
  const std::map<std::string, int32_t> counts{{"a", 1}, {"b", -2}, {"drama_id", 9}, {"id", 5}};
  request.MergeCounts(&counts);
  // A null map is accepted and adds nothing.
  request.MergeCounts(nullptr);
  request.SetDramaId(43);  // keeps its place
  const auto bytes = Encode(request);
  // Seven entries (87): the id, four set by hand and the two merged counts, in the order they were
  // first added. The late change to 43 appears in the old place of drama_id.
  EXPECT_EQ(ToHex(bytes), ToHex(Concat({Hex("91 87"), Str("id"), Str("011003"), Str("drama_id"), Str("43"),
                                        Str("episode_id"), Str("101"), Str("chapter_id"), Str("2"), Str("desc"),
                                        Str("slow"), Str("a"), Str("1"), Str("b"), Str("-2")})));

  // A decoded report has an id only if the bytes did.
  const auto read = Decode<ChapterReportRequest>(Concat({Hex("91 82"), Str("x"), Str("1"), Str("y"), Str("2")}));
  ASSERT_TRUE(read && read->params);
  // Unlike the fixed parameter records above, this open map is replaced by what was read, so the
  // id a new request starts with does not remain.
  EXPECT_FALSE(read->params->Contains("id"));
  EXPECT_EQ(read->params->begin()->first, "x");
}

}  // namespace
