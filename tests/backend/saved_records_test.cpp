/*
 * Tests the records the app keeps on disk or sends as JSON: analytics entries and their
 * size-limited upload, stored tables, an insertion-ordered map and a legacy variables reader.
 * Analytics entries are held through base pointers, so the tests check that the concrete type and
 * the id survive storage. The upload tests work with exact text lengths, which depend on an
 * entry's JSON growing by one character per character of its value.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "backend/records/saved_records.h"
#include "storage/binary_serializer.h"
#include "storage/ordered_map.h"

namespace {

using namespace backend::data;
using Json = nlohmann::json;

TEST(AnalyticsData, EachEntryDrawsItsOwnId) {
  std::set<std::string> ids;
  // With 36 possible characters in 8 places there are about 2.8 trillion ids. If they are drawn
  // evenly, a clash among 20000 has a chance of roughly 7 in 100,000, so a failure points to the
  // drawing and not to luck.
  for (int i = 0; i < 20000; ++i) {
    ReviewAnalyticsData entry;
    ASSERT_EQ(entry.id.size(), 8u);
    for (const char c : entry.id) ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << entry.id;
    ids.insert(entry.id);
  }
  EXPECT_EQ(ids.size(), 20000u);
}

TEST(AnalyticsData, JsonHasTheMembersByName) {
  ReviewAnalyticsData review;
  review.star = 5;
  // Compares parsed objects, so the order of the keys in the text is not fixed by this test.
  EXPECT_EQ(Json::parse(ToJson(review)), (Json{{"id", review.id}, {"type", "review"}, {"star", 5}}));
  // The value is never set and chapter_id stays at 0; both keys are still expected, as null and as
  // 0.
  MetricsAnalyticsData metrics;
  metrics.episode_id = 1;
  metrics.key = "choice";
  EXPECT_EQ(Json::parse(ToJson(metrics)), (Json{{"id", metrics.id}, {"type", "metrics"}, {"episode_id", 1},
                                                {"chapter_id", 0}, {"key", "choice"}, {"value", nullptr}}));
}

// Makes an entry of controllable size: 'x' needs no escaping and the id has a fixed length, so
// valueLength alone decides how long the JSON is.
std::unique_ptr<AnalyticsData> Metric(size_t valueLength) {
  auto entry = std::make_unique<MetricsAnalyticsData>();
  entry->key = "k";
  entry->value = std::string(valueLength, 'x');
  return entry;
}

TEST(AnalyticsUpload, StaysWithinTheLimitAndSkipsEntriesThatCanNeverFit) {
  std::vector<std::unique_ptr<AnalyticsData>> queue;
  queue.push_back(Metric(20000));  // can never fit: reported for removal, blocks nothing
  // Together these hold 16000 characters of value, more than one upload can take, so the batch has
  // to stop partway.
  for (int i = 0; i < 40; ++i) queue.push_back(Metric(400));
  const AnalyticsUpload upload = BuildAnalyticsUpload(queue);
  EXPECT_LE(upload.text.size(), AnalyticsUpload::Limit);
  EXPECT_EQ(upload.unfitIds, std::vector<std::string>{queue[0]->id});
  ASSERT_FALSE(upload.sentIds.empty());
  // The oversized entry at the front is passed over and the next one leads the batch.
  EXPECT_EQ(upload.sentIds.front(), queue[1]->id);
  EXPECT_LT(upload.sentIds.size(), 40u);  // the rest wait for a later request
  const Json parsed = Json::parse(upload.text);
  EXPECT_EQ(parsed["list"].size(), upload.sentIds.size());

  std::vector<std::unique_ptr<AnalyticsData>> lone;
  // 9990 characters and the 11 of the empty list text already make 10001, before the entry's own
  // keys and id. The result is still valid JSON with an empty list.
  lone.push_back(Metric(9990));
  EXPECT_EQ(BuildAnalyticsUpload(lone).text, R"({"list":[]})");
}

TEST(AnalyticsUpload, ATextAtTheLimitLeavesRoomForItsComma) {
  // Sizes chosen so that a test without the comma would let the text reach 10001 characters.
  std::vector<std::unique_ptr<AnalyticsData>> queue;
  queue.push_back(Metric(100));
  const size_t first = ToJson(*queue[0]).size();
  // The length of an entry with an empty value; subtracting it from the room gives the value
  // length that fills the room exactly.
  const size_t overhead = ToJson(*Metric(0)).size();
  // The opening {"list":[ takes 9 characters and the closing ]} takes 2. Both entries with their
  // comma would come to 9 + first + 1 + room + 2 = 10001, so the second has to wait.
  const size_t room = 9998 - 9 - first;  // exactly what the second entry may take without a comma
  queue.push_back(Metric(room - overhead));
  const AnalyticsUpload upload = BuildAnalyticsUpload(queue);
  EXPECT_LE(upload.text.size(), AnalyticsUpload::Limit);
  EXPECT_EQ(upload.sentIds.size(), 1u);
}

TEST(StoredRecords, RoundTripThroughTheBinaryFormat) {
  I18NData table;
  table.languageId = 3;
  table.version = "2";
  table.data = std::map<std::string, std::string>{{"A", "a"}};
  const auto file = storage::BinarySerializer::Serialize(table);
  ASSERT_TRUE(file);
  const auto back = storage::BinarySerializer::Deserialize<I18NData>(*file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->languageId, 3);
  EXPECT_EQ(back->data, table.data);

  // Comes before the queue is stored, because its elements are held by base pointer and the file
  // must bring back the concrete type of each.
  RegisterSavedRecords();
  std::vector<std::unique_ptr<AnalyticsData>> queue;
  queue.push_back(std::make_unique<ReviewAnalyticsData>());
  queue.push_back(Metric(3));
  const auto queueFile = storage::BinarySerializer::Serialize(queue);
  ASSERT_TRUE(queueFile);
  const auto queueBack = storage::BinarySerializer::Deserialize<std::vector<std::unique_ptr<AnalyticsData>>>(*queueFile);
  ASSERT_TRUE(queueBack && queueBack->size() == 2);
  // Type() is asked through the base pointer, so "review" shows that the derived entry was
  // rebuilt.
  EXPECT_EQ((*queueBack)[0]->Type(), "review");
  EXPECT_EQ((*queueBack)[1]->id, queue[1]->id);  // a stored entry keeps its id
}

TEST(OrderedMap, KeepsInsertionOrderThroughTheBinaryFormat) {
  storage::OrderedMap<std::string> assets;
  // "a" is set twice: it stays one entry and keeps its first place. A sorted map would return a,
  // m, z instead.
  for (const char* path : {"z", "a", "m", "a"}) assets.Set(path, std::string("h-") + path);
  const auto file = storage::BinarySerializer::Serialize(assets);
  ASSERT_TRUE(file);
  const auto back = storage::BinarySerializer::Deserialize<storage::OrderedMap<std::string>>(*file);
  ASSERT_TRUE(back);
  std::vector<std::string> order;
  for (const auto& [key, value] : *back) order.push_back(key);
  EXPECT_EQ(order, (std::vector<std::string>{"z", "a", "m"}));
}

TEST(LegacyVarsData, ReadsTheKindsItKnowsAndRefusesNonObjects) {
  // Each group keeps only values of its own kind: the text "x" is dropped from fvar and the number
  // 2 from svar, without failing the rest.
  const auto vars = LegacyVarsData::FromJson(R"({"fvar": {"a": 1.5, "b": "x"}, "svar": {"s": "t", "n": 2}})");
  ASSERT_TRUE(vars && vars->fvar && vars->svar);
  EXPECT_EQ(vars->fvar->size(), 1u);
  EXPECT_FLOAT_EQ(vars->fvar->at("a"), 1.5f);
  EXPECT_EQ(vars->svar->size(), 1u);
  // Unreadable text and a valid document that is not an object both give an empty result and no
  // exception.
  EXPECT_FALSE(LegacyVarsData::FromJson("not json"));
  EXPECT_FALSE(LegacyVarsData::FromJson("[1]"));
}

}  // namespace
