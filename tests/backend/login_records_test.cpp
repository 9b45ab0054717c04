/*
 * Checks the bytes that catalogue, language and login requests encode to, and what their responses
 * decode to. Requests are set up through their setters, encoded, and then compared either as exact
 * hex or through Wire, which reads them back with nlohmann::json. Responses go the other way: a
 * JSON literal passes through Bytes to become MessagePack, and the codec decodes that. An
 * independent library on one side of each trip keeps an error shared by the codec's own reader and
 * writer from cancelling out.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend/message_pack_codec.h"
#include "backend/records/catalogue_records.h"
#include "backend/records/language_records.h"
#include "backend/records/login_records.h"
#include "tests/backend/test_support.h"

namespace {

using namespace backend;
using backend_test::Hex;
using backend_test::ToHex;
using Json = nlohmann::json;

// The library yields uint8_t while the codec reads std::byte, hence the copy. Json objects hold
// their keys sorted, so the bytes follow that order and not the literal's: "011002", written first
// in FullLoginAnswer, goes out after "010007".
std::vector<std::byte> Bytes(const Json& json) {
  const std::vector<uint8_t> raw = Json::to_msgpack(json);
  std::vector<std::byte> out(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) out[i] = static_cast<std::byte>(raw[i]);
  return out;
}

// The request as the loopback backend reads it: by a MessagePack library of its own.
Json Wire(const std::vector<std::byte>& bytes) {
  // from_msgpack is strict by default and throws when bytes are left over, so a comparison through
  // Wire also shows that the encoder wrote exactly one value.
  return Json::from_msgpack(reinterpret_cast<const uint8_t*>(bytes.data()),
                            reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
}

TEST(CatalogueRecords, GoldenBytesAndNumbersAsTextOrAsNumbers) {
  DramaDetailRequest detail;
  detail.SetDramaId(42);
  const auto bytes = Encode(detail);
  // Compared byte for byte because Wire cannot show everything: key order and the width chosen for
  // a length or number are lost once the bytes become Json.
  EXPECT_EQ(ToHex(bytes), "91 82 a2 69 64 a6 30 32 30 30 30 31 a8 64 72 61 6d 61 5f 69 64 a2 34 32");
  EXPECT_EQ(bytes.size(), 24u);

  ResourceListRequest resources;
  resources.SetDramaId(42);
  resources.SetPackageName("com.p");
  resources.SetHashList({"h1", "h2"});
  // Json treats 42 and "42" as different, so this pins drama_id as a number here, while the
  // download request below must send its ids as text, with -7 becoming "-7".
  EXPECT_EQ(Wire(Encode(resources)),
            Json::parse(R"([{"id":"020002","drama_id":42,"package_name":"com.p","hash_list":["h1","h2"]}])"));

  DramaDownloadRequest download;
  download.SetDramaId(-7);
  download.SetSerial(3);
  EXPECT_EQ(Wire(Encode(download)), Json::parse(R"([{"id":"020007","drama_id":"-7","serial":"3"}])"));
}

TEST(LanguageRecords, GoldenBytes) {
  SetLanguageRequest set;
  set.SetLanguageId(1);
  EXPECT_EQ(ToHex(Encode(set)),
            "92 82 a2 69 64 a6 30 35 30 30 30 37 ab 6c 61 6e 67 75 61 67 65 5f 69 64 a1 31 "
            "82 a2 69 64 a6 30 35 30 30 30 31 a6 30 31 31 30 30 32 c0");
  EXPECT_EQ(ToHex(Encode(I18nEntry{"k", "v"})), "92 a1 6b a1 76");
  LanguageListRequest list;
  list.SetAppTypeId(1);
  const auto bytes = Encode(list);
  // 0x91 is the one-byte header of a one-element array. Wire alone would also accept a longer
  // header for the same list.
  EXPECT_EQ(static_cast<int>(bytes.at(0)), 0x91);
  EXPECT_EQ(Wire(bytes), Json::parse(R"([{"id":"070001","app_type_id":"1"}])"));
}

TEST(LoginRequest, BareRequestIsTwelveElementsOfParamsAndNil) {
  const Json wire = Wire(Encode(LoginRequest{}));
  // MessagePack writes an array of up to 15 elements with the single byte 0x90 plus the count, so
  // twelve elements give 0x9C.
  EXPECT_EQ(Encode(LoginRequest{}).at(0), std::byte{0x9C});
  // Members not set are written as nil under their keys and are not left out. The closing nil
  // likewise holds the twelfth place, so the positions stay the same however much of the request
  // is filled.
  EXPECT_EQ(wire, Json::parse(R"([
      {"id":"010001","account_id":null}, {"id":"020001","package_name":null}, {"id":"010004"},
      {"id":"010006","version":null}, {"id":"050001","011002":null}, {"id":"013003"},
      {"id":"070001","app_type_id":null}, {"id":"060001"}, {"id":"060002"},
      {"id":"010005","package_name":null}, {"id":"010007"}, null])"));
}

TEST(LoginRequest, SettersFillTheirElementsAndAnalyticsGoLast) {
  LoginRequest request;
  request.SetAccountId("acc");
  request.SetPackageName("com.p");
  request.SetConstantsVersion("7");
  // The same request is encoded once per id, which shows that a setter replaces the earlier value
  // and that a negative id travels as the text "-1".
  for (const int32_t id : {3, -1}) {
    request.SetAppTypeId(id);
    EXPECT_EQ(Wire(Encode(request))[6]["app_type_id"], std::to_string(id));
  }
  // The second call replaces the first payload: the check on element 11 finds the later text and
  // no trace of "old".
  request.AttachAnalytics("old");
  request.AttachAnalytics(R"({"list":[]})");
  const Json wire = Wire(Encode(request));
  EXPECT_EQ(wire[0]["account_id"], "acc");
  // One SetPackageName call fills two elements, this one and element 9.
  EXPECT_EQ(wire[1], Json::parse(R"({"id":"020001","package_name":"com.p"})"));
  EXPECT_EQ(wire[9], Json::parse(R"({"id":"010005","package_name":"com.p"})"));
  EXPECT_EQ(wire[3]["version"], "7");
  // Analytics take the place of the closing nil. The payload stays a text inside the "json" key,
  // with its quotes escaped, and does not become a nested object.
  EXPECT_EQ(wire[11], Json::parse(R"({"id":"011002","json":"{\"list\":[]}"})"));
}

// Every member of a full login answer, as a backend writes it, in another key order, with keys
// the records do not know.
Json FullLoginAnswer() {
  // The test below depends on the order and gaps in these lists: the first banner has no "at"
  // while the second has, and the second product stops after five of the nine elements that the
  // first one gives.
  return Json::parse(R"({
    "011002": ["a1"],
    "050001": {"identifier": "u", "point": 1, "ticket": 2, "ruby": 3, "lang": 2,
               "free_ticket_time_stamp": 10, "video_bonus_time_stamp": 11, "email": null, "vip": [1, {"x": 2}]},
    "010001": {"isNewUser": true, "bonus": {"ruby": 5, "ticket": 1}},
    "999999": {"anything": [1, 2, 3]},
    "020001": {"manifest_list": [{"drama_id": 42, "url": "http://x/m", "hash": "mh", "key": "", "version": "1",
                                   "serial": 3}],
               "drama_id": 42, "serial": 3, "sex": 2, "title": "T", "version": "1.0", "package_name": "com.p",
               "comment": "c", "desc": "d", "drama_type_id": 1,
               "episode_list": [{"episode_id": 101, "key": "k", "title": "E", "desc": "", "story_id": 1,
                                 "episode_type": 1, "chapter_num": 2, "drama_id": 42}]},
    "010004": {"dramas": [{"url": "u", "image": "i", "package_name": "p", "weight": 3},
                          {"url": "u2", "image": "i2", "package_name": "p2", "weight": 1, "at": ["menu", "nope"]}]},
    "020004": {"drama_group": [{"name": "g", "type": 1, "banner_list": [{"a": 1}]}], "dmd_list": []},
    "010005": {"title": "t", "message": "m", "action_text": "a", "deeplink": "dl", "referrer": {"r": "s"}},
    "010006": {"constants_version": "7", "max_name_size": "12"},
    "013003": {"game": "slots", "badge": true, "is_available": false, "available_at": 1700000000},
    "010007": {"bonus": 5},
    "070001": [{"id": 300, "title": "English", "version": "3", "iso": "en"}],
    "060001": [[1, 2, "t", "d", "store.id", "0.99", 10, 2, true], [2, 3, "t2", "d2", "s2"]],
    "060002": [{"asset_id": 1, "asset_group_id": 3, "asset_num": 1, "ex_asset_group_id": 2, "ex_asset_num": 5,
                "title": "x", "desc": "y"}]
  })");
}

// The presence of the members is asserted in one go first, because the expectations after it
// dereference them and would otherwise read through an empty value.
TEST(LoginResponse, DecodesEveryMemberWhateverTheKeyOrder) {
  const auto r = Decode<LoginResponse>(Bytes(FullLoginAnswer()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetAcceptedAnalyticsIds(), (std::vector<std::string>{"a1"}));
  ASSERT_TRUE(r->userStatus && r->login && r->login->bonus && r->drama && r->adBanners && r->dramaGroups &&
              r->notice && r->constants && r->minigame && r->adBonus && r->languages && r->shopProducts &&
              r->exchangeOffers);
  EXPECT_EQ(r->userStatus->lang, 2);
  EXPECT_TRUE(r->login->isNewUser);
  EXPECT_EQ(r->login->bonus->ruby, 5);
  // The number 2 on the wire is the enumerator's value.
  EXPECT_EQ(r->drama->sex, Sex::Male);
  EXPECT_EQ(r->drama->manifest_list->at(0).hash, "mh");
  EXPECT_EQ(r->drama->episode_list->at(0).episode_id, 101);
  // A banner without "at" has no placement list, though a new banner has an empty one.
  EXPECT_FALSE(r->adBanners->dramas->at(0).at);
  EXPECT_EQ(AdBanner{}.at, std::vector<std::string>{});
  EXPECT_EQ(r->adBanners->dramas->at(1).at, (std::vector<std::string>{"menu", "nope"}));
  // Banners in a group are read as maps with free keys, so the value is looked up by "a" and not
  // through a named member.
  EXPECT_EQ(r->dramaGroups->drama_group->at(0).banner_list->at(0).at("a"), 1);
  EXPECT_EQ(r->notice->referrer->at("r"), "s");
  // Constants are a map of texts: "12" stays text and is not turned into a number.
  EXPECT_EQ(r->constants->at("max_name_size"), "12");
  EXPECT_TRUE(r->minigame->badge);
  EXPECT_EQ(r->minigame->available_at, 1700000000);
  // An offer without "deeplink" has none, though a new offer names the advert network.
  EXPECT_FALSE(r->adBonus->deeplink);
  EXPECT_EQ(AdBonusOffer{}.deeplink, std::string(DefaultAdNetworkId));
  EXPECT_EQ(r->languages->at(0).id, 300);
  EXPECT_EQ(r->shopProducts->at(0).assetGroup, AssetGroup::Ruby);
  EXPECT_TRUE(r->shopProducts->at(0).hotDeal);
  // Five elements only: amount, bonus and hot deal stay at zero.
  EXPECT_EQ(r->shopProducts->at(1).storeProductId, "s2");
  EXPECT_EQ(r->shopProducts->at(1).amount, 0);
  EXPECT_FALSE(r->shopProducts->at(1).hotDeal);
  EXPECT_EQ(r->exchangeOffers->at(0).ex_asset_num, 5);
}

TEST(LoginResponse, MissingKeysLeaveTheirMembersNull) {
  // An empty map still counts as given: userStatus is present with nothing filled in, unlike the
  // members whose keys are absent.
  const auto r = Decode<LoginResponse>(Bytes(Json::parse(R"({"010001": {"isNewUser": false}, "050001": {}})")));
  ASSERT_TRUE(r && r->login && r->userStatus);
  EXPECT_FALSE(r->login->bonus);
  EXPECT_FALSE(r->drama || r->adBanners || r->dramaGroups || r->notice || r->constants || r->minigame ||
               r->adBonus || r->languages || r->shopProducts || r->exchangeOffers);
  EXPECT_FALSE(r->GetAcceptedAnalyticsIds());
  // 0xC0 is nil. As a whole answer it decodes to an empty result and not to a response with empty
  // members.
  EXPECT_FALSE(Decode<LoginResponse>(Hex("c0")));
}

// Each key of what the client sends, with the form the backend expects: text or a number.
TEST(LoginRequest, EveryKeyHasItsForm) {
  LoginRequest request;
  request.SetAccountId("a");
  request.SetPackageName("p");
  request.SetConstantsVersion("0");
  request.SetAppTypeId(1);
  for (const Json& params : Wire(Encode(request))) {
    // No analytics were attached, so the twelfth element is nil and has no keys to check.
    if (params.is_null()) continue;
    for (const auto& [key, value] : params.items()) {
      // A nil is allowed for the "011002" key inside the "050001" element, which none of the
      // setters above fills. Every other value must be text, so the app type id 1 has to arrive as
      // "1".
      EXPECT_TRUE(value.is_string() || (key == "011002" && value.is_null())) << key << " " << value;
    }
  }
  ResourceListRequest resources;
  resources.SetDramaId(5);
  // The counterpart to the rule above: this request sends its drama id as an integer.
  EXPECT_TRUE(Wire(Encode(resources))[0]["drama_id"].is_number_integer());
}

TEST(OpaqueRecords, WriteAnEmptyArrayAndSkipAnyArray) {
  // The values 1, 2 and 3 are not written; the record encodes as an array of no elements, 0x90.
  EXPECT_EQ(ToHex(Encode(LoginEpisodeRef{1, 2, 3})), "90");
  const auto ref = Decode<LoginEpisodeRef>(Bytes(Json::array({1, 2, 3})));
  ASSERT_TRUE(ref);
  // Reading skips the three elements as well, so the members keep their zeros.
  EXPECT_EQ(ref->episodeId + ref->chapterId + ref->storyId, 0);
  EXPECT_FALSE(Decode<LoginEpisodeRef>(Hex("c0")));
  // Elements of mixed kinds, a map, an array and a text, are stepped over whole, and results stays
  // unset.
  const auto search = Decode<DramaSearchResponse>(Bytes(Json::parse(R"([{"drama_id": 1}, [2, 3], "x"])")));
  ASSERT_TRUE(search);
  EXPECT_FALSE(search->results);
  // Skipping applies to the contents of an array. A map in its place is an error, even an empty
  // one.
  EXPECT_THROW(Decode<LoginEpisodeRef>(Bytes(Json::object())), FormatterError);
}

TEST(CatalogueRecords, ShortEntriesAndAnyIntegerForm) {
  // Members are read by position: the third element is the hash. The array ends there, so key
  // stays unset and sizeKb stays zero.
  const auto entry = Decode<ResourceEntry>(Bytes(Json::parse(R"(["u", "x", "h"])")));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->hash, "h");
  EXPECT_FALSE(entry->key);
  EXPECT_EQ(entry->sizeKb, 0);
  // Four MessagePack forms of the number 3: the single-byte integer, then unsigned 8-bit, signed
  // 8-bit and unsigned 16-bit. A backend may pick a wider form than needed, and the id must come
  // out the same.
  for (const char* id : {"03", "cc 03", "d0 03", "cd 00 03"}) {
    const auto language = Decode<LanguageRecord>(backend_test::Concat({Hex("81 a2 69 64"), Hex(id)}));
    ASSERT_TRUE(language) << id;
    EXPECT_EQ(language->id, 3) << id;
  }
  const auto params = Decode<LoginParams>(Bytes(Json::parse(R"({"id": "999999", "account_id": "a"})")));
  ASSERT_TRUE(params);
  // The id on the wire does not overwrite the record's own: "999999" is read past and "010001"
  // stays.
  EXPECT_EQ(params->id, "010001");
  const auto i18n = Decode<I18nEntry>(Bytes(Json::parse(R"(["only-key"])")));
  ASSERT_TRUE(i18n);
  EXPECT_EQ(i18n->key, "only-key");
  EXPECT_FALSE(i18n->text);
}

}  // namespace

namespace {

// One nil entry in a list of records: the answer stands, the entry keeps its place with no
// members given, and the entries around it are read.
TEST(AnswersWithANilListEntry, KeepTheRestOfTheAnswer) {
  {
    // The nil stands first in one list and last in the other, so an entry after it and an entry
    // before it are both checked.
    const auto r = Decode<DramaDetailResponse>(Bytes(Json::parse(
        R"({"020001": {"drama_id": 42, "episode_list": [null, {"episode_id": 102}],
                        "manifest_list": [{"hash": "mh"}, null]}})")));
    ASSERT_TRUE(r && r->drama && r->drama->episode_list && r->drama->manifest_list);
    EXPECT_EQ(r->drama->drama_id, 42);
    // Two entries mean that the nil was not dropped, which would have moved episode 102 to index
    // 0.
    ASSERT_EQ(r->drama->episode_list->size(), 2u);
    EXPECT_EQ(r->drama->episode_list->at(0).episode_id, 0);
    EXPECT_FALSE(r->drama->episode_list->at(0).key);
    EXPECT_EQ(r->drama->episode_list->at(1).episode_id, 102);
    ASSERT_EQ(r->drama->manifest_list->size(), 2u);
    EXPECT_EQ(r->drama->manifest_list->at(0).hash, "mh");
    EXPECT_FALSE(r->drama->manifest_list->at(1).hash);
  }
  {
    // The same lists inside a login answer. userStatus and languages are checked too, so a nil
    // must not upset the members around the list that holds it.
    const auto r = Decode<LoginResponse>(Bytes(Json::parse(
        R"({"050001": {"ruby": 3}, "020001": {"drama_id": 7, "episode_list": [{"episode_id": 1}, null]},
            "070001": [null, {"id": 2, "title": "English"}]})")));
    ASSERT_TRUE(r && r->userStatus && r->drama && r->languages);
    EXPECT_EQ(r->userStatus->ruby, 3);
    ASSERT_EQ(r->drama->episode_list->size(), 2u);
    EXPECT_EQ(r->drama->episode_list->at(0).episode_id, 1);
    ASSERT_EQ(r->languages->size(), 2u);
    EXPECT_FALSE(r->languages->at(0).title);
    EXPECT_EQ(r->languages->at(1).title, "English");
  }
  {
    // These entries are arrays read by position, not maps. Finding "u3" at index 2 shows that the
    // nil used up exactly one place and that reading went on at the right byte.
    const auto r = Decode<ResourceListResponse>(Bytes(Json::parse(R"({"020002": [["u1", "", "h1"], null, ["u3", "", "h3"]]})")));
    ASSERT_TRUE(r && r->resources);
    ASSERT_EQ(r->resources->size(), 3u);
    EXPECT_EQ(r->resources->at(0).hash, "h1");
    EXPECT_FALSE(r->resources->at(1).hash);
    EXPECT_FALSE(r->resources->at(1).url);
    EXPECT_EQ(r->resources->at(2).url, "u3");
  }
  {
    // A nil at the end of the list, with no later entry to show a misread, so the size is what
    // proves it was kept.
    const auto r = Decode<LanguageListResponse>(Bytes(Json::parse(R"({"070001": [{"id": 1, "title": "English"}, null]})")));
    ASSERT_TRUE(r && r->languages);
    ASSERT_EQ(r->languages->size(), 2u);
    EXPECT_EQ(r->languages->at(0).title, "English");
    EXPECT_EQ(r->languages->at(1).id, 0);
  }
}

}  // namespace
