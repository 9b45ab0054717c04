// The progress, chapter, navigation, AI chat and asset grant records on the wire, checked against
// hand-written bytes and against nlohmann's own MessagePack reader and writer.

#include <gtest/gtest.h>

#include <limits>

#include <clocale>
#include <nlohmann/json.hpp>

#include "backend/message_pack_codec.h"
#include "backend/protected_value.h"
#include "backend/records/ai_chat_records.h"
#include "backend/records/asset_grant_records.h"
#include "backend/records/chapter_records.h"
#include "backend/records/navigation_records.h"
#include "backend/records/progress_records.h"
#include "tests/backend/test_support.h"
#include "tests/common/log_capture.h"

namespace {

using namespace backend;
using backend_test::Concat;
using backend_test::Hex;
using backend_test::Str;
using backend_test::ToHex;
using Json = nlohmann::json;

// One MessagePack map of two entries, id "050001" and key "011002" with nil. Several requests
// below append exactly these bytes as one of their records, so a change here shifts the
// expectation of each of them.
const std::vector<std::byte> CommonHeader = Hex("82 a2 69 64 a6 30 35 30 30 30 31 a6 30 31 31 30 30 32 c0");

// Builds the expected bytes of one record by hand, keeping the entries in the order given, so key
// order is part of what the hex comparisons check. An empty optional becomes nil (c0). The count
// is or-ed into a one-byte fixmap header, which holds at most 15 entries; nine give 0x89.
std::vector<std::byte> Map(std::initializer_list<std::pair<std::string_view, std::optional<std::string_view>>> entries) {
  std::vector<std::byte> bytes = {static_cast<std::byte>(0x80 | entries.size())};
  for (const auto& [key, value] : entries) {
    bytes = Concat({bytes, Str(key), value ? Str(*value) : Hex("c0")});
  }
  return bytes;
}

// Reads encoder output with nlohmann's parser, which throws on malformed or leftover bytes and so
// fails the test. The resulting object sorts its keys, so checks made through it say nothing about
// wire order; those need the raw bytes.
Json AsJson(const std::vector<std::byte>& bytes) {
  return Json::from_msgpack(reinterpret_cast<const uint8_t*>(bytes.data()),
                            reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
}

// Feeds the project's decoder with bytes written by nlohmann. T appears only in the return type,
// so callers must name it. Keys reach the decoder in sorted order, whatever order the initializer
// lists them in.
template <class T>
std::optional<T> DecodeJson(const Json& json) {
  const std::vector<uint8_t> bytes = Json::to_msgpack(json);
  return Decode<T>(std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
}

// One set of setters fills three records: the drama id lands in all of them, the episode and
// chapter ids in the first and third. Numbers travel as text, 1.0f as "1", and point has no setter
// call here: chapter 3 yields "2".
TEST(SaveProgressRequest, EncodesTheDocumentedExample) {
  SaveProgressRequest request;
  request.SetDramaId(12);
  request.SetEpisodeId(345);
  request.SetChapterId(3);
  request.SetStoryId(2);
  request.SetCommandId(7);
  request.SetSaveSlot(1);
  request.SetData("D");
  request.SetNickname("N");
  request.SetSystemVolume(1.0f);
  request.SetAppVolume(1.0f);
  EXPECT_EQ(ToHex(Encode(request)),
            ToHex(Concat({Hex("93"),
                          Map({{"id", "050004"}, {"drama_id", "12"}, {"episode_id", "345"}, {"story_id", "2"},
                               {"chapter_id", "3"}, {"command_id", "7"}, {"point", "2"}, {"save_slot", "1"},
                               {"data", "D"}}),
                          Map({{"id", "050015"}, {"drama_id", "12"}, {"nickname", "N"}}),
                          Map({{"id", "011006"}, {"drama_id", "12"}, {"episode_id", "345"}, {"chapter_id", "3"},
                               {"systemvol", "1"}, {"appvol", "1"}})})));
}

// Unset fields keep their key with a nil value, so the maps stay at 9, 3 and 6 entries. The
// derived point is nil as well when there is no chapter to derive it from.
TEST(SaveProgressRequest, WithoutSettersEveryKeyButIdIsNil) {
  const Json json = AsJson(Encode(SaveProgressRequest{}));
  ASSERT_EQ(json.size(), 3u);
  const std::vector<size_t> sizes = {9, 3, 6};
  const std::vector<std::string> ids = {"050004", "050015", "011006"};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(json[i].size(), sizes[i]);
    for (const auto& [key, value] : json[i].items()) {
      if (key == "id") {
        EXPECT_EQ(value, ids[i]);
      } else {
        EXPECT_TRUE(value.is_null()) << key;
      }
    }
  }
}

// Chapter 0 is a real value, distinct from an unset chapter: it is written as "0" and gives point
// "-1", where an unset one gives nil for both.
TEST(SaveProgressRequest, ChapterPositionsAndVolumesAsText) {
  // A locale with a decimal comma must not reach the wire.
  const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  SaveProgressRequest request;
  request.SetChapterId(0);
  request.SetSystemVolume(0.25f);
  request.SetAppVolume(1.0f);
  request.SetDramaId(-1);
  // A second call replaces the first, and all three records must show the later value.
  request.SetDramaId(-7);
  // Encoding has to happen while the comma locale is still active, otherwise the volume checks
  // would prove nothing about it.
  const Json json = AsJson(Encode(request));
  // setlocale returns null when the requested locale is not installed. Nothing was changed then,
  // so there is nothing to reset, and the text checks still run under the current locale. The
  // reset comes before the expectations so that later tests do not inherit the comma.
  if (previous) std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(json[0]["chapter_id"], "0");
  EXPECT_EQ(json[0]["point"], "-1");
  EXPECT_EQ(json[2]["systemvol"], "0.25");
  EXPECT_EQ(json[2]["appvol"], "1");
  EXPECT_EQ(json[0]["drama_id"], "-7");
  EXPECT_EQ(json[1]["drama_id"], "-7");
  EXPECT_EQ(json[2]["drama_id"], "-7");
}

// Two kinds of params differ here. Nickname, save and volume params take their id from the wire
// and leave it empty when the key is missing; the others report their own fixed code even if a
// different id was sent.
TEST(SaveProgressParams, TakesTheDecodedIdOrNull) {
  const auto withId = DecodeJson<SaveNicknameParams>(Json{{"id", "999999"}, {"nickname", "Ann"}});
  ASSERT_TRUE(withId);
  EXPECT_EQ(withId->id, "999999");
  const auto without = DecodeJson<SaveNicknameParams>(Json{{"nickname", "Ann"}});
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->id);
  EXPECT_FALSE(DecodeJson<SaveProgressParams>(Json{{"drama_id", "1"}})->id);
  EXPECT_FALSE(DecodeJson<VolumeReportParams>(Json::object())->id);
  // The read-only codes stay whatever the wire says.
  EXPECT_EQ(DecodeJson<ProgressListParams>(Json{{"id", "050019"}})->id, "050005");
  // The wire ids here and on the next line are codes used by other records, so a decoder that
  // copied the id would be caught with a plausible value.
  EXPECT_EQ(DecodeJson<Endpoint050008Params>(Json{{"id", "050019"}})->id, "050008");
  EXPECT_EQ(DecodeJson<RestartChapterParams>(Json{{"id", "050008"}})->id, "050009");
  EXPECT_EQ(DecodeJson<EndChapterParams>(Json{{"id", "1"}})->id, "050017");
  EXPECT_EQ(DecodeJson<TicketRefillParams>(Json{{"id", "1"}})->id, "050011");
  EXPECT_EQ(DecodeJson<EpisodeProgressListParams>(Json{{"id", "1"}})->id, "050005");
  EXPECT_EQ(DecodeJson<AiChatParams>(Json{{"id", "1"}})->id, "090001");
}

TEST(LoadProgressRequest, FillsItsFiveRecordsAndAsksForEpisodeZeroProducts) {
  LoadProgressRequest request;
  request.SetDramaId(12);
  request.SetEpisodeId(345);
  request.SetChapterId(1);
  request.SetSaveSlot(1);
  const Json json = AsJson(Encode(request));
  // The count is asserted before indexing, since the checks below read up to json[4].
  ASSERT_EQ(json.size(), 5u);
  // Comparing whole objects also catches surplus or missing keys, not just wrong values.
  EXPECT_EQ(json[0], (Json{{"id", "050008"}, {"drama_id", "12"}, {"episode_id", "345"}, {"chapter_id", "1"},
                           {"save_slot", "1"}}));
  EXPECT_EQ(json[1], (Json{{"id", "050001"}, {"011002", nullptr}}));
  // The episode is "0" although 345 was set above; the product record takes only the drama id from
  // the setters.
  EXPECT_EQ(json[2], (Json{{"id", "080001"}, {"drama_id", "12"}, {"episode_id", "0"}}));
  // The progress list is asked for by drama alone, with no episode_id key at all, unlike the jump
  // request, whose 050005 record carries one.
  EXPECT_EQ(json[3], (Json{{"id", "050005"}, {"drama_id", "12"}}));
  EXPECT_EQ(json[4], (Json{{"id", "050014"}, {"drama_id", "12"}}));
}

// The point is the chapter before, for the save and the chapter end alike; at the very bottom
// of the range it stays put instead of wrapping round to the top.
TEST(ProgressPoint, IsTheChapterBeforeAndNeverWraps) {
  // The last two rows expect the same text. The minimum plus one can still be lowered by one and
  // lands on -2147483648; the minimum itself has no int32_t below it, so subtracting would
  // overflow.
  const struct {
    int32_t chapter;
    const char* point;
  } cases[] = {{3, "2"},
               {1, "0"},
               {0, "-1"},
               {std::numeric_limits<int32_t>::max(), "2147483646"},
               {std::numeric_limits<int32_t>::min() + 1, "-2147483648"},
               {std::numeric_limits<int32_t>::min(), "-2147483648"}};
  for (const auto& c : cases) {
    SaveProgressRequest save;
    save.SetChapterId(c.chapter);
    // The save request carries point in its first record, while the chapter end has its own 050017
    // record ahead of that, hence index 1 further down.
    EXPECT_EQ(AsJson(Encode(save))[0]["point"], c.point) << c.chapter;
    EndChapterRequest end;
    end.SetChapterId(c.chapter);
    EXPECT_EQ(AsJson(Encode(end))[1]["point"], c.point) << c.chapter;
  }
}

// The chapter end wraps the same nine-key 050004 record that a save sends, between its own short
// record and the common one. Chapter 3 therefore gives point "2" here too.
TEST(EndChapterRequest, EncodesTheDocumentedExample) {
  EndChapterRequest request;
  request.SetDramaId(12);
  request.SetEpisodeId(345);
  request.SetChapterId(3);
  request.SetStoryId(2);
  request.SetCommandId(8);
  request.SetSaveSlot(1);
  request.SetData("D");
  EXPECT_EQ(ToHex(Encode(request)),
            ToHex(Concat({Hex("93"),
                          Map({{"id", "050017"}, {"drama_id", "12"}, {"episode_id", "345"}, {"chapter_id", "3"}}),
                          Map({{"id", "050004"}, {"drama_id", "12"}, {"episode_id", "345"}, {"story_id", "2"},
                               {"chapter_id", "3"}, {"command_id", "8"}, {"point", "2"}, {"save_slot", "1"},
                               {"data", "D"}}),
                          CommonHeader})));
  const Json bare = AsJson(Encode(EndChapterRequest{}));
  EXPECT_EQ(bare[0], (Json{{"id", "050017"}, {"drama_id", nullptr}, {"episode_id", nullptr}, {"chapter_id", nullptr}}));
  EXPECT_TRUE(bare[1]["point"].is_null());
}

TEST(SmallRequests, EncodeAsTheirBytes) {
  EXPECT_EQ(ToHex(Encode(TicketRefillRequest{})), ToHex(Concat({Hex("92"), Map({{"id", "050011"}}), CommonHeader})));
  EXPECT_EQ(ToHex(Encode(VideoBonusRequest{})), ToHex(Concat({Hex("92"), Map({{"id", "050018"}}), CommonHeader})));
  AssetGrantRequest grant;
  grant.SetAssetId(3);
  // Zero is a set value and must appear as "0", not as nil.
  grant.SetAssetNum(0);
  EXPECT_EQ(ToHex(Encode(grant)),
            ToHex(Concat({Hex("92"), Map({{"id", "012003"}, {"asset_id", "3"}, {"asset_num", "0"}}), CommonHeader})));
  ResetProgressRequest reset;
  reset.SetDramaId(12);
  reset.SetEpisodeId(345);
  reset.SetSaveSlot(1);
  // 91 is an array of one: the reset goes out without the common record that the other requests in
  // this test append.
  EXPECT_EQ(ToHex(Encode(reset)),
            ToHex(Concat({Hex("91"), Map({{"id", "050006"}, {"drama_id", "12"}, {"episode_id", "345"}, {"save_slot", "1"}})})));
  // These responses have no keys of their own to write, so they encode as an empty map (80), while
  // a null pointer becomes nil (c0).
  EXPECT_EQ(ToHex(Encode(ResetProgressResponse{})), "80");
  EXPECT_EQ(ToHex(Encode(SaveProgressResponse{})), "80");
  // A bare nullptr carries no record type, so the cast is what selects the encoding under test.
  EXPECT_EQ(ToHex(Encode(static_cast<const ResetProgressResponse*>(nullptr))), "c0");
}

TEST(JumpToChapterRequest, EncodesFourRecordsAndWithoutSettersNils) {
  JumpToChapterRequest request;
  request.SetDramaId(12);
  request.SetEpisodeId(345);
  request.SetChapterId(3);
  request.SetSaveSlot(1);
  const auto bytes = Encode(request);
  // 94 opens an array of four records and 85 a map of five entries, the first record's size.
  EXPECT_EQ(ToHex({bytes.begin(), bytes.begin() + 2}), "94 85");
  EXPECT_EQ(ToHex(bytes),
            ToHex(Concat({Hex("94"),
                          Map({{"id", "050019"}, {"drama_id", "12"}, {"episode_id", "345"}, {"chapter_id", "3"},
                               {"save_slot", "1"}}),
                          CommonHeader, Map({{"id", "050005"}, {"drama_id", "12"}, {"episode_id", "345"}}),
                          Map({{"id", "050014"}, {"drama_id", "12"}})})));
  const Json bare = AsJson(Encode(JumpToChapterRequest{}));
  EXPECT_EQ(bare[0], (Json{{"id", "050019"}, {"drama_id", nullptr}, {"episode_id", nullptr}, {"chapter_id", nullptr},
                           {"save_slot", nullptr}}));

  Endpoint050008Request chapter;
  chapter.SetDramaId(12);
  chapter.SetEpisodeId(345);
  const Json alone = AsJson(Encode(chapter));
  EXPECT_EQ(alone[0]["id"], "050008");
  // The episode set above must not leak into this record, which holds the drama id only.
  EXPECT_EQ(alone[2], (Json{{"id", "050005"}, {"drama_id", "12"}}));

  RestartChapterRequest restart;
  restart.SetDramaId(4);
  restart.SetEpisodeId(5);
  restart.SetChapterId(6);
  restart.SetSaveSlot(1);
  const Json again = AsJson(Encode(restart));
  EXPECT_EQ(again[0], (Json{{"id", "050009"}, {"drama_id", "4"}, {"episode_id", "5"}, {"chapter_id", "6"}, {"save_slot", "1"}}));
  EXPECT_EQ(again[2], (Json{{"id", "050005"}, {"drama_id", "4"}}));
  EXPECT_EQ(again[3], (Json{{"id", "050014"}, {"drama_id", "4"}}));
}

// Unlike the progress requests, the numeric fields here are MessagePack integers, not text. Small
// ones take a single byte: 7 is 07, and -5 is fb, since 256 - 5 = 251. The conversation id is
// never set and stays as a nil entry, keeping the map at eight.
TEST(AiChatRequest, NumbersAreIntegers) {
  AiChatRequest request;
  request.SetDramaId(7);
  request.SetCommandId("cmd");
  request.SetProfileId("p");
  request.SetType(1);
  request.SetAffection(-5);
  request.SetMessage("hi");
  const auto bytes = Encode(request);
  EXPECT_EQ(ToHex({bytes.begin(), bytes.begin() + 2}), "91 88");
  EXPECT_EQ(ToHex(bytes), ToHex(Concat({Hex("91 88"), Str("id"), Str("090001"), Str("drama_id"), Hex("07"),
                                        Str("conversation_id"), Hex("c0"), Str("command_id"), Str("cmd"),
                                        Str("profile_id"), Str("p"), Str("type"), Hex("01"), Str("affection"),
                                        Hex("fb"), Str("message"), Str("hi")})));
  request.SetAffection(200);
  EXPECT_EQ(AsJson(Encode(request))[0]["affection"], 200);
  const auto again = Encode(request);
  const std::string hex = ToHex(again);
  // 200 is above 127, the largest one-byte positive integer, so it needs the uint8 form cc
  // followed by c8. The bytes are searched because nlohmann would read a wider encoding as the
  // same number.
  EXPECT_NE(hex.find(ToHex(Concat({Str("affection"), Hex("cc c8")}))), std::string::npos);
}

TEST(Responses, DecodeWhatNlohmannWritesInAnyOrder) {
  const Json status{{"ruby", 3}, {"identifier", "u"}, {"ticket", 2}};
  // The extra key is one the record does not know, and its value is an array, so the decoder has
  // to step over a nested value rather than a single scalar.
  const Json progress{{"data", "{}"}, {"command_id", 9}, {"drama_id", 42}, {"episode_id", 101}, {"story_id", 1},
                      {"language_id", 1}, {"chapter_id", 2}, {"save_slot", 1}, {"point", 1},
                      {"last_played_at", "2026-01-01 00:00:00"}, {"serial", 5}, {"version", "1"}, {"extra", {1, 2}}};
  // The outer keys arrive sorted, from 040002 to 999999, and the unknown last one must be skipped
  // without failing the decode.
  const auto load = DecodeJson<LoadProgressResponse>(
      Json{{"040002", {{"available", true}, {"ruby", 5}, {"day", 2}, {"next_ts", 99}}},
           {"080001", Json::array({Json::array({1, "key", 0, 42, 101, 2, 12, 3, 2, "surplus"})})},
           {"050014", Json::array({Json{{"drama_id", 42}, {"nickname", "Ann"}}})},
           {"050005", Json::array({progress})},
           {"999999", "unknown"},
           {"050001", status}});
  ASSERT_TRUE(load);
  ASSERT_TRUE(load->progressList);
  const ProgressRecord& record = load->progressList->front();
  EXPECT_EQ(record.command_id, 9);
  EXPECT_EQ(record.chapter_id, 2);
  EXPECT_EQ(record.data, "{}");
  EXPECT_EQ(record.last_played_at, "2026-01-01 00:00:00");
  EXPECT_EQ(load->nicknameList->front().nickname, "Ann");
  EXPECT_FALSE(load->nicknameList->front().version);
  // A product is a positional array, not a map. Counting from zero, the key is element 1, the ruby
  // price 12 is element 6, the ticket price 3 is element 7 and the purchase count 2 is element 8;
  // the tenth element is surplus and ignored.
  const LocalProductRecord& product = load->localProductList->front();
  EXPECT_EQ(product.productKey, "key");
  EXPECT_EQ(product.rubyPrice, 12);
  EXPECT_EQ(product.ticketPrice, 3);
  EXPECT_EQ(product.purchaseCount, 2);
  EXPECT_TRUE(load->dailyBonus->available);
  EXPECT_EQ(load->dailyBonus->next_ts, 99);
  EXPECT_EQ(load->userStatus->ruby, 3);

  // An empty map is a valid response: decoding succeeds and the lists are simply absent.
  const auto empty = DecodeJson<LoadProgressResponse>(Json::object());
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->progressList);
  EXPECT_FALSE(empty->nicknameList);
  EXPECT_FALSE(DecodeJson<ProgressRecord>(Json{{"drama_id", 1}})->language_id);

  const auto end = DecodeJson<EndChapterResponse>(
      Json{{"050017", {{"bonus", {{"ruby", 0}, {"ticket", 1}}}, {"more", 1}}}, {"050001", status}});
  ASSERT_TRUE(end);
  EXPECT_EQ(end->chapterBonus->bonus->ticket, 1);
  EXPECT_EQ(end->chapterBonus->bonus->ruby, 0);
  // Absence is tracked per level: an empty 050017 map still produces a chapterBonus, and only the
  // bonus inside it is missing.
  EXPECT_FALSE(DecodeJson<EndChapterResponse>(Json{{"050017", Json::object()}})->chapterBonus->bonus);

  const auto refill = DecodeJson<TicketRefillResponse>(Json{{"050011", true}});
  EXPECT_TRUE(refill->refill);
  EXPECT_FALSE(refill->userStatus);
  EXPECT_FALSE(DecodeJson<TicketRefillResponse>(Json::object())->refill);
  EXPECT_TRUE(DecodeJson<VideoBonusResponse>(Json{{"050018", true}})->hasBonus);
  // An empty array counts as a present list, which differs from the missing key tested above.
  EXPECT_TRUE(DecodeJson<RestartChapterResponse>(Json{{"050014", Json::array()}, {"050005", Json::array()}})->progressList);
  const auto jump = DecodeJson<JumpToChapterResponse>(Json{{"050005", Json::array({progress})}});
  EXPECT_FALSE(jump->userStatus);
  EXPECT_EQ(jump->progressList->size(), 1u);
  // The reset response accepts a status with unexpected nested maps, so its content must be
  // skipped in full whatever its depth.
  EXPECT_TRUE(DecodeJson<ResetProgressResponse>(Json{{"050001", {{"deep", {{"a", 1}}}}}}));
  EXPECT_TRUE(DecodeJson<SaveProgressResponse>(Json{{"050001", status}}));
  EXPECT_FALSE(DecodeJson<AssetGrantResponse>(Json::object())->userStatus);

  const auto chat = DecodeJson<AiChatResponse>(
      Json{{"090001", {{"message", "hello"}, {"emotion", "joy"}, {"x", 1}, {"conversation_id", "c1"}}}});
  EXPECT_EQ(chat->answer->message, "hello");
  EXPECT_EQ(chat->answer->conversationId, "c1");
  EXPECT_FALSE(chat->answer->finished);
  EXPECT_FALSE(DecodeJson<AiChatResponse>(Json::object())->answer);
}

// Key order is visible only in the raw bytes. The first eight cover the map header (one byte) and
// the first key (one length byte plus six characters). The chapter end starts with the status code
// 050001, the refill and video responses with their own.
TEST(Responses, WriteUserStatusFirstOrAfterTheirOwnCode) {
  const Json load = AsJson(Encode(LoadProgressResponse{UserStatus{}, {}, {}, {}, {}}));
  // 85 is a map of five: a default response still writes all its keys.
  EXPECT_EQ(ToHex(Encode(LoadProgressResponse{})).substr(0, 2), "85");
  const auto first = Encode(EndChapterResponse{});
  EXPECT_EQ(ToHex({first.begin(), first.begin() + 8}), ToHex(Concat({Hex("82"), Str("050001")})));
  const auto refill = Encode(TicketRefillResponse{});
  EXPECT_EQ(ToHex({refill.begin(), refill.begin() + 8}), ToHex(Concat({Hex("82"), Str("050011")})));
  const auto video = Encode(VideoBonusResponse{});
  EXPECT_EQ(ToHex({video.begin(), video.begin() + 8}), ToHex(Concat({Hex("82"), Str("050018")})));
  EXPECT_TRUE(load.contains("050001"));
}

TEST(ProtectedValue, HoldsComparesAndKeepsNoClearCopy) {
  const ProtectedValue<std::string> key("ep2-unlock");
  const ProtectedValue<int32_t> price(12);
  EXPECT_EQ(key.Value(), "ep2-unlock");
  EXPECT_EQ(price.Value(), 12);
  const ProtectedValue<std::string> same("ep2-unlock");
  const ProtectedValue<std::string> other("ep1-unlock");
  EXPECT_TRUE(key.Equals(&same));
  EXPECT_FALSE(key.Equals(&other));
  EXPECT_FALSE(key.Equals(static_cast<const ProtectedValue<std::string>*>(nullptr)));
  // Scans the object's own bytes. A string this short can be stored inside std::string itself, so
  // a clear copy held as a member could show up here.
  const auto* raw = reinterpret_cast<const char*>(&key);
  EXPECT_EQ(std::string_view(raw, sizeof key).find("ep2-unlock"), std::string_view::npos);
}

TEST(ProtectedValue, ATamperedValueIsLoggedOnce) {
  testing_support::LogCapture log;
  // Not const, unlike the values in the previous test, because its bytes are modified below.
  ProtectedValue<int32_t> price(12);
  // The masked word sits after the mask; flip one of its bits.
  auto* bytes = reinterpret_cast<unsigned char*>(&price);
  // The offset depends on the object's layout, an eight-byte mask followed by the masked word, and
  // must follow any change to it.
  bytes[sizeof(uint64_t)] ^= 0x01;
  // A tampered value is still returned, changed, instead of stopping the caller. This read and the
  // next both meet the mismatch.
  EXPECT_NE(price.Value(), 12);
  (void)price.Value();
  // Two reads but one error entry: the report must not repeat on each access.
  EXPECT_EQ(log.Count(platform::Log::Level::Error), 1u);
}

}  // namespace
