/*
 * Tests AnalyticsService both as a stored queue of records and as the front for the attribution,
 * social and referrer kits. Sent metrics enter the queue, a save delayed by one second writes it
 * to user data, BuildJson turns its head into upload text, and records leave once a backend answer
 * lists their ids. Restarts are played by destroying a service and making another, which reads the
 * same file. Step moves the save delay on, so a test that needs the file must step a full second
 * after the last change.
 */
#include "services/analytics_service.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <random>
#include <thread>

#include "backend/api_client.h"
#include "platform/web_request.h"
#include "storage/binary_serializer.h"
#include "tests/services/service_fakes.h"
#include "tests/services/services_fixture.h"
#include "tools/loopback_backend.h"

namespace {

using backend::data::AnalyticsData;
using backend::data::MetricsAnalyticsData;
using services::AnalyticsService;
using services_test::FakeAttributionKit;
using services_test::FakeReferrerSource;
using services_test::FakeSocialKit;
using Json = nlohmann::json;

class AnalyticsServiceTest : public services_test::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // An empty developer key leaves the attribution kit untouched, so it is set here for all
    // tests. The social kit stays off until a test sets its switch.
    constants.Kits().attributionDevKey = "dev-key-7f3a";
    constants.Kits().storeReceiptKey = "receipt-key-91bc";
    // Counts the saves of the queue.
    storage::UserDataStore::Options options;
    // The name of the temporary file begins with that of the queue file, hence the prefix test.
    // The hook still performs the real write, so that a later service can read the file back. It
    // captures the fixture and must not be called after the fixture is gone.
    options.writeTemporary = [this](const std::filesystem::path& path, std::span<const std::byte> data, bool flush) {
      if (path.filename().string().starts_with(AnalyticsService::FileName)) ++queueWrites;
      return platform::WriteFileFlushed(path, data, flush);
    };
    storage::UserDataStore::Configure(options);
  }

  std::unique_ptr<AnalyticsService> Make(std::string packageId = "com.narrio.player") {
    return std::make_unique<AnalyticsService>(constants, AnalyticsService::Kits{&attribution, &social, &referrer},
                                              std::move(packageId));
  }

  // A wrong index or another record type throws here, so a mistaken lookup fails the test instead
  // of reading a foreign object. The reference is valid while the service keeps the record.
  const MetricsAnalyticsData& MetricAt(const AnalyticsService& service, size_t index) {
    return dynamic_cast<const MetricsAnalyticsData&>(*service.Records().at(index));
  }

  void WriteQueueFile(const std::vector<std::unique_ptr<AnalyticsData>>& records) {
    // Records are written through pointers to their base type, so the concrete types are
    // registered first. A test may call this before it has made any service.
    storage::RegisterRecords<AnalyticsData, MetricsAnalyticsData, backend::data::ReviewAnalyticsData>();
    storage::SerializeOptions options;
    options.compression = storage::Compression::Deflate;
    ASSERT_TRUE(storage::UserDataStore::Write(AnalyticsService::FileName,
                                              *storage::BinarySerializer::Serialize(records, &options)));
  }

  int queueWrites = 0;
  FakeAttributionKit attribution;
  FakeSocialKit social;
  FakeReferrerSource referrer;
};

TEST_F(AnalyticsServiceTest, MetricsAreSavedOnceASecondAfterTheLastChangeAndSurviveARestart) {
  std::vector<std::string> ids;
  {
    auto service = Make();
    EXPECT_FALSE(service->HasPendingAnalytics());
    service->SendMetric("click", {"ch_end_url"});
    Step(0.6);
    service->SendMetric("choice", {"c12"});
    service->SendMetric("choice", {"a", "b", "c"});
    // After 1.2 seconds the first change is older than a second, but the last one is just 0.6 old,
    // so nothing is written. The next 0.5 brings that to 1.1 and triggers the save.
    Step(0.6);
    EXPECT_EQ(queueWrites, 0) << "each change moves the save a second on";
    Step(0.5);
    EXPECT_EQ(queueWrites, 1);
    // With no further change the queue is not written again, however much time passes.
    Step(5.0);
    EXPECT_EQ(queueWrites, 1);
    for (const auto& record : service->Records()) ids.push_back(record->id);
  }
  auto restarted = Make();
  ASSERT_EQ(restarted->QueuedCount(), 3u);
  // The count also shows that destroying the first service wrote nothing, so whatever is younger
  // than the save delay is not saved by the destructor.
  EXPECT_EQ(queueWrites, 1) << "reading is no change";
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(restarted->Records()[i]->id, ids[i]);
  EXPECT_EQ(MetricAt(*restarted, 0).value, "ch_end_url");
  EXPECT_EQ(MetricAt(*restarted, 1).value, "c12");
  // Several values of one metric are joined with semicolons into a single text.
  EXPECT_EQ(MetricAt(*restarted, 2).value, "a;b;c");
  EXPECT_EQ(MetricAt(*restarted, 2).key, "choice");
}

TEST_F(AnalyticsServiceTest, TenThousandMetricsInABurstAreOneWrite) {
  auto service = Make();
  // No frame runs inside the loop, so the save delay starts after the last record and the burst
  // costs one file write.
  for (int i = 0; i < 10000; ++i) service->SendMetric("k", {std::to_string(i)});
  Step(1.0);
  EXPECT_EQ(queueWrites, 1);
}

TEST_F(AnalyticsServiceTest, MetricsCarryTheChapterContextAndTheChoiceMapping) {
  auto service = Make();
  // Sent before the context is set, and it keeps episode 0 and its raw value afterwards: context
  // and mapping are applied when a metric is sent, not when it is uploaded.
  service->SendMetric("choice", {"c12"});
  service->SetChapterContext(2, 3, std::map<std::string, std::string>{{"c12", "took-the-door"}});
  service->SendMetric("choice", {"c12"});
  service->SendMetric("choice", {"c99"});
  // Two values are not mapped one by one. The result stays c12;c13 although c12 alone has a
  // mapping.
  service->SendMetric("choice", {"c12", "c13"});
  service->SendMetric("click", {"c12"});
  service->SendAssetDownload(4, 1500);
  ASSERT_EQ(service->QueuedCount(), 6u);
  EXPECT_EQ(MetricAt(*service, 0).episode_id, 0);
  EXPECT_EQ(MetricAt(*service, 0).value, "c12");
  EXPECT_EQ(MetricAt(*service, 1).episode_id, 2);
  EXPECT_EQ(MetricAt(*service, 1).chapter_id, 3);
  EXPECT_EQ(MetricAt(*service, 1).value, "took-the-door");
  EXPECT_EQ(MetricAt(*service, 2).value, "c99");
  EXPECT_EQ(MetricAt(*service, 3).value, "c12;c13");
  EXPECT_EQ(MetricAt(*service, 4).value, "c12") << "only the choice metric is mapped";
  const auto& download = dynamic_cast<const backend::data::AssetDownloadAnalyticsData&>(*service->Records()[5]);
  EXPECT_EQ(download.episode_id, 2);
  EXPECT_EQ(download.asset_num, 4);
  EXPECT_EQ(download.ms, 1500);
}

TEST_F(AnalyticsServiceTest, UploadTextCountsTheSeparatorAndStopsAtTheFirstRecordThatDoesNotFit) {
  auto service = Make();
  // An empty queue still gives a complete, valid document with an empty list.
  EXPECT_EQ(service->BuildJson(), R"({"list":[]})");
  // Each record's JSON is 4,000 characters and more; two fit, a third would pass the limit.
  const std::string big(3900, 'x');
  service->SendMetric("a", {big});
  service->SendMetric("b", {big});
  service->SendMetric("c", {big});
  service->SendReview(5);
  const std::string text = service->BuildJson();
  EXPECT_LE(text.size(), AnalyticsService::MaxJsonLength);
  const Json upload = Json::parse(text);
  ASSERT_EQ(upload["list"].size(), 2u) << "the review behind the record that does not fit waits";
  EXPECT_EQ(upload["list"][0]["key"], "a");
  EXPECT_EQ(upload["list"][0]["type"], "metrics");

  // Exactly at the limit, separator included.
  auto exact = Make();
  auto first = std::make_unique<backend::data::ReviewAnalyticsData>();
  const size_t reviewLength = backend::data::ToJson(*first).size();
  exact->Add(std::move(first));
  // 9 + review + 1 + metrics == 9998 fits; one character more does not.
  auto metric = std::make_unique<MetricsAnalyticsData>();
  metric->key = "k";
  metric->value = "";
  // Measured with an empty value, not an absent one, so that the quotes are already counted. Each
  // v needs no escape and then adds exactly one character.
  const size_t emptyMetric = backend::data::ToJson(*metric).size();
  // The opening of the document takes 9 characters, its end 2 and the comma 1. With a limit of
  // 10,000 and a review of 100 characters, 9,888 would be left for the metric.
  const size_t room = AnalyticsService::MaxJsonLength - 2 - 9 - reviewLength - 1;
  metric->value = std::string(room - emptyMetric, 'v');
  exact->Add(std::move(metric));
  EXPECT_EQ(exact->BuildJson().size(), AnalyticsService::MaxJsonLength);
  auto over = Make();
  // This reuses the lengths measured above, so it relies on new records of the same kind having
  // JSON of the same length.
  over->Add(std::make_unique<backend::data::ReviewAnalyticsData>());
  auto longer = std::make_unique<MetricsAnalyticsData>();
  longer->key = "k";
  longer->value = std::string(room - emptyMetric + 1, 'v');
  over->Add(std::move(longer));
  EXPECT_EQ(Json::parse(over->BuildJson())["list"].size(), 1u);
}

TEST_F(AnalyticsServiceTest, ARecordThatCanNeverFitIsDroppedAndTheQueueIsCappedOldestFirst) {
  auto service = Make();
  // The value alone nearly fills an upload, and its key and the surrounding text push it over.
  // Since building stops at the first record that does not fit, such a record at the head would
  // block everything behind it, so it is refused on entry.
  service->SendMetric("huge", {std::string(9990, 'x')});
  EXPECT_EQ(service->QueuedCount(), 0u);
  EXPECT_TRUE(log.Contains("can never fit an upload"));
  service->SendReview(4);
  EXPECT_TRUE(service->HasPendingAnalytics());

  // Far more than the file may hold: the oldest go, and the saved file stays readable.
  for (int i = 0; i < 200; ++i) service->SendMetric("k", {std::to_string(i) + std::string(1000, 'y')});
  size_t queued = 0;
  for (const auto& record : service->Records()) queued += backend::data::ToJson(*record).size();
  EXPECT_LE(queued, AnalyticsService::MaxQueuedJson);
  EXPECT_EQ(MetricAt(*service, service->QueuedCount() - 1).value->substr(0, 3), "199");
  EXPECT_TRUE(log.Contains("dropped its"));
  Step(1.0);
  const auto stored = storage::UserDataStore::Read(AnalyticsService::FileName);
  ASSERT_TRUE(stored);
  EXPECT_LE(stored->size(), AnalyticsService::MaxFileBytes);
  // Counted before the service goes, so the restart can be compared with it. An equal count proves
  // that the capped file was accepted on reading and not thrown away as too large.
  const size_t count = service->QueuedCount();
  service.reset();
  EXPECT_EQ(Make()->QueuedCount(), count);
}

TEST_F(AnalyticsServiceTest, ADamagedTooLargeOrNullLedFileGivesAnEmptyQueue) {
  // A null first record.
  std::vector<std::unique_ptr<AnalyticsData>> records;
  // The valid review behind the null is lost as well: the file is rejected as a whole and not
  // repaired record by record.
  records.push_back(nullptr);
  records.push_back(std::make_unique<backend::data::ReviewAnalyticsData>());
  WriteQueueFile(records);
  EXPECT_EQ(Make()->QueuedCount(), 0u);

  // Too large, though well formed.
  records.clear();
  // Random letters keep compression from shrinking the file below the limit. The 180,000 letters
  // carry about 4.7 bits each, so some 105,000 bytes remain at best. The fixed seed gives the same
  // data in each run.
  std::mt19937 noise(7);
  for (int i = 0; i < 45; ++i) {
    auto metric = std::make_unique<MetricsAnalyticsData>();
    // The value is optional and has to hold a string before characters can be appended.
    metric->value.emplace();
    for (int j = 0; j < 4000; ++j) metric->value->push_back(static_cast<char>('a' + noise() % 26));
    records.push_back(std::move(metric));
  }
  WriteQueueFile(records);
  // Without this guard a file that came out small enough would make the next check pass or fail
  // for the wrong reason.
  ASSERT_GT(storage::UserDataStore::Read(AnalyticsService::FileName)->size(), AnalyticsService::MaxFileBytes);
  EXPECT_EQ(Make()->QueuedCount(), 0u);

  // Not the binary object format at all.
  const std::string junk = "not a queue";
  ASSERT_TRUE(storage::UserDataStore::WriteText(AnalyticsService::FileName, junk));
  auto service = Make();
  EXPECT_EQ(service->QueuedCount(), 0u);
  service->SendReview(3);
  Step(1.0);
  service.reset();
  EXPECT_EQ(Make()->QueuedCount(), 1u) << "the next save replaces the damaged file";
}

TEST_F(AnalyticsServiceTest, DisableDropsNewRecordsKeepsTheQueuedOnesAndIsNotStored) {
  auto service = Make();
  service->SendReview(5);
  // The review must reach the file before collection is disabled, because the restart below
  // expects to find it there.
  Step(1.0);
  service->DisableAnalytics();
  // One record is still queued, yet nothing is reported as pending. A carrier that asks first
  // therefore sends nothing while analytics are disabled.
  EXPECT_FALSE(service->HasPendingAnalytics());
  service->SendMetric("k", {"v"});
  EXPECT_EQ(service->QueuedCount(), 1u);
  EXPECT_FALSE(service->WritePending());
  service.reset();
  auto next = Make();
  EXPECT_EQ(next->QueuedCount(), 1u);
  EXPECT_TRUE(next->HasPendingAnalytics()) << "the next start collects again";
}

TEST_F(AnalyticsServiceTest, ThreeMetricsRideARequestToTheLoopbackBackendAndLeaveOnceAcknowledged) {
  // The declaration order matters: the client keeps a raw pointer to the service and talks to the
  // server, so both are declared before it and destroyed after it.
  tools::LoopbackBackend server;
  ASSERT_NE(server.Start(), 0);
  auto service = Make();
  service->SendMetric("click", {"ch_end_url"});
  service->SendMetric("click", {"dr_end_url"});
  service->SendMetric("choice", {"c1"});
  Step(1.0);
  ASSERT_EQ(queueWrites, 1);

  platform::WebRequestSettings web;
  web.connectTimeoutSeconds = 5.0;
  web.transferTimeoutSeconds = 5.0;
  // The request log in shows the same carrier; the user status answer is read as an upload
  // answer, which lists the ids the backend took.
  backend::ApiClient client("com.narrio.test", server.ApiUrl(), server.TokenUrl(), "1", "narrio-loopback-secret",
                            "user-4f1c2a", "pass-9d7e31", "1.2.3", service.get(), backend::AppType::First, web);
  int answers = 0;
  client.SendRequest<backend::UserStatusRequest, backend::AnalyticsUploadResponse>(
      client.FillHeaders(backend::UserStatusEndpoint::OptionalHeaders), {},
      [&](backend::AnalyticsUploadResponse) { ++answers; }, [&](const std::string& error) { FAIL() << error; });
  // The transfer uses a real socket, so the wait is bounded by the real clock and not by stepped
  // time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (answers == 0 && std::chrono::steady_clock::now() < deadline) {
    // A frame of zero length lets answers be delivered without moving the save delay on, which
    // keeps the later write count exact.
    Step(0.0);
    // While a transfer runs, the loop waits for network activity. Otherwise a short sleep keeps it
    // from spinning at full load.
    if (platform::WebRequest::RunningCount() > 0) {
      platform::WebRequest::WaitForActivity(5);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  ASSERT_EQ(answers, 1);
  ASSERT_EQ(server.AnalyticsUploads().size(), 1u);
  const Json upload = Json::parse(server.AnalyticsUploads()[0]);
  ASSERT_EQ(upload["list"].size(), 3u);
  EXPECT_EQ(upload["list"][1]["value"], "dr_end_url");
  EXPECT_EQ(service->QueuedCount(), 0u);
  EXPECT_FALSE(service->HasPendingAnalytics());
  // Removing acknowledged records is a change like any other and is saved after the usual second.
  // Without that save, a restart would load the three metrics and send them again.
  Step(1.0);
  EXPECT_EQ(queueWrites, 2) << "the emptied queue is saved";
  world.reset();
  EXPECT_TRUE(platform::WebRequest::CloseIdleConnections());
  server.Stop();
  EXPECT_EQ(Make()->QueuedCount(), 0u);
}

TEST_F(AnalyticsServiceTest, DeepLinksSetTheReferrerOnlyFromTheirHost) {
  struct Case {
    std::string link;
    std::optional<std::string> referrer;  // after the link, with "before" set first
    bool error;
  };
  // The cases fix the parsing rules. The host is compared without regard to case, a value ends at
  // its second equals sign, so b=c gives b, and a fragment is cut off. A key without a value
  // clears the referrer. A repeated key is an error, while a decoded line break or a value longer
  // than 1,024 characters is turned down without the error line.
  const std::vector<Case> cases = {
      {"narrio://referrer?referrer=abc%20def&x=1", "abc def", false},
      {"narrio://referrer?referrer", std::nullopt, false},
      {"narrio://REFERRER/?referrer=upper", "upper", false},
      {"narrio://other?referrer=abc", "before", false},
      {"narrio://referrer?referrer=a&referrer=b", "before", true},
      {"narrio://referrer?a=b=c", "before", false},
      {"narrio://referrer?referrer=b=c", "b", false},
      {"narrio://referrer??referrer=q#referrer=fragment", "q", false},
      {"not a link", "before", true},
      {"narrio://referrer?referrer=line%0Abreak", "before", false},
      {"narrio://referrer?referrer=" + std::string(1025, 'r'), "before", false},
      {"narrio://referrer?referrer=" + std::string(1024, 'r'), std::string(1024, 'r'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link.substr(0, 60));
    auto service = Make();
    // A known earlier value separates a link that is ignored, which leaves it in place, from one
    // that clears it.
    service->ParseLink("narrio://referrer?referrer=before");
    service->ParseLink(c.link);
    // The source answers just when the link has cleared the referrer, so its text stands for an
    // empty state.
    referrer.referrer = "from-the-source";
    EXPECT_EQ(service->GetReferrer(), c.referrer ? c.referrer : std::optional<std::string>("from-the-source"));
    // The log gathers lines from all cases, so the link is part of the text looked for.
    EXPECT_EQ(log.Contains("Error parsing deeplink: " + c.link), c.error);
  }
  // A link can be valid and still carry no referrer. Refusal is reported apart from validity and
  // covers a carriage return as well as a line feed.
  EXPECT_TRUE(AnalyticsService::ReadDeepLink("x://h?a=b=c").valid);
  EXPECT_TRUE(AnalyticsService::ReadDeepLink("narrio://referrer?referrer=%0D").refused);
}

TEST_F(AnalyticsServiceTest, TheReferrerSourceIsAskedUntilItAnswersAndItsFailureIsLogged) {
  auto service = Make();
  referrer.fail = true;
  // A failing source gives no value, and neither a failure nor an empty answer is remembered. The
  // first text that is not empty is kept, so the source is asked three times for four calls.
  EXPECT_EQ(service->GetReferrer(), std::nullopt);
  EXPECT_TRUE(log.Contains("Install referrer: the platform failed"));
  referrer.fail = false;
  EXPECT_EQ(service->GetReferrer(), "");
  referrer.referrer = "utm_source=shop";
  EXPECT_EQ(service->GetReferrer(), "utm_source=shop");
  referrer.referrer = "changed";
  EXPECT_EQ(service->GetReferrer(), "utm_source=shop");
  EXPECT_EQ(referrer.asked, 3);
}

TEST_F(AnalyticsServiceTest, KitsStartWithTheirSettingsAndTheirFailuresAreLogged) {
  // The store name is taken from the fourth part of the package id, here amazon. An id of three
  // parts falls back to googleplay.
  auto service = Make("com.narrio.player.amazon.x");
  EXPECT_EQ(attribution.developerKey, "dev-key-7f3a");
  EXPECT_EQ(attribution.initializedWith, "com.narrio.player.amazon.x");
  EXPECT_TRUE(attribution.started);
  EXPECT_EQ(attribution.storeName, "amazon");
  EXPECT_EQ(AnalyticsService::GetStoreName("a.b.c"), "googleplay");
  EXPECT_EQ(AnalyticsService::GetStoreName("a.b.c.d.e"), "d");

  service->SendLogin();
  service->SendChapterCompleted("17");
  service->SendEpisodeCompleted("4");
  service->SendChapterMilestone(10);
  ASSERT_EQ(attribution.events.size(), 4u);
  EXPECT_EQ(attribution.events[0].name, services::IAttributionKit::LoginEvent);
  EXPECT_EQ(attribution.events[1].values, (std::map<std::string, std::string>{{"chapterid", "17"}}));
  EXPECT_EQ(attribution.events[2].name, "g_episode_completed");
  EXPECT_EQ(attribution.events[3].name, "g_chapter10_completed");
  // A refused event ends in the log and does not reach the caller, so SendLogin returns normally.
  attribution.failEvents = true;
  service->SendLogin();
  EXPECT_TRUE(log.Contains("event refused"));

  FakeAttributionKit failing;
  failing.failInitialize = true;
  // The other two kits may be null. The service is still constructed after the failure, so a
  // broken kit does not stop the start.
  AnalyticsService broken(constants, {&failing, nullptr, nullptr}, "com.narrio.player");
  EXPECT_TRUE(log.Contains("Attribution kit failed to initialise: no network"));

  FakeAttributionKit untouched;
  // Changed last, since the services above were made from the same constants and needed the key.
  constants.Kits().attributionDevKey.clear();
  AnalyticsService off(constants, {&untouched, nullptr, nullptr}, "com.narrio.player");
  off.SendLogin();
  EXPECT_TRUE(untouched.initializedWith.empty());
  EXPECT_TRUE(untouched.events.empty());
}

TEST_F(AnalyticsServiceTest, TheSocialKitsDeferredLinkCanSetTheReferrer) {
  constants.Kits().socialKitSwitch = "on";
  auto service = Make();
  ASSERT_TRUE(social.pendingInit);
  // The completion runs while the fake still says it is not initialised, which counts as a
  // failure. Exchange empties the slot before the call, so a callback stored meanwhile is not
  // overwritten.
  std::exchange(social.pendingInit, nullptr)();
  EXPECT_TRUE(log.Contains("Social kit failed to initialise"));
  EXPECT_FALSE(social.pendingLink);

  social.initialized = true;
  auto second = Make();
  // A kit that is already initialised is activated during construction and asked for its deferred
  // link at once.
  EXPECT_EQ(social.activations, 1);
  ASSERT_TRUE(social.pendingLink);
  social.pendingLink("narrio://referrer?referrer=campaign-5");
  EXPECT_EQ(second->GetReferrer(), "campaign-5");
  // The link had already supplied the referrer, so the install source was not consulted.
  EXPECT_EQ(referrer.asked, 0);
}

TEST_F(AnalyticsServiceTest, PricesStayDecimalTextRoundedHalfAwayFromZero) {
  // Working on the digits avoids binary fractions: as a double, 1.005 lies just below its decimal
  // value and would round to 1.00, not 1.01. Trailing zeros are dropped, so 4.995 becomes 5.00 and
  // then 5, and a negative amount that rounds to zero loses its sign.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"4.99", "4.99"}, {"4.995", "5"},   {"1.005", "1.01"}, {"0.125", "0.13"}, {"2.50", "2.5"},
      {"10", "10"},     {"-1.005", "-1.01"}, {"-0.001", "0"}, {".5", "0.5"},   {"9.999", "10"},
      {"007.10", "7.1"}, {"abc", std::nullopt}, {"", std::nullopt}, {"1.2.3", std::nullopt}, {"1e3", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(AnalyticsService::FormatPrice(text), expected) << text;
}

TEST_F(AnalyticsServiceTest, PurchasesReachTheKitWithoutTheReceiptEverBeingLogged) {
  constants.Kits().socialKitSwitch = "on";
  social.initialized = true;
  auto service = Make();
  // The receipt's order text carries a marker that the end of the test looks for in each log line.
  // The price of 4.995 reaches the kit as 5, through the same rounding as above.
  services::StoreProduct product{"ruby_pack", "Ruby pack", "4.995", "EUR",
                                 R"({"signature":"sig-3c1d","json":"{\"orderId\":\"GPA.1234-secret\"}"})", "EUR 4.995", true};
  service->ReportPurchase(product);
  ASSERT_EQ(attribution.purchaseReports.size(), 1u);
  EXPECT_EQ(attribution.purchaseReports[0], (std::vector<std::string>{"receipt-key-91bc", "sig-3c1d",
                                                                      R"({"orderId":"GPA.1234-secret"})", "5", "EUR"}));
  ASSERT_EQ(social.purchases.size(), 1u);
  EXPECT_TRUE(social.purchases[0].ends_with(" EUR"));

  // The store's wrapped form: the fields sit in the JSON text under "Payload".
  product.receipt = R"({"Store":"GooglePlay","Payload":"{\"json\":\"data-GPA.1234-secret\",\"signature\":\"sig-2\"}"})";
  service->ReportPurchase(product);
  ASSERT_EQ(attribution.purchaseReports.size(), 2u);
  EXPECT_EQ(attribution.purchaseReports[1][1], "sig-2");

  // Unreadable, too large, or refused by the kit: the predefined purchase event instead.
  for (const std::string& receipt : {std::string("{\"signature\":\"only\"}"), std::string("GPA.1234-secret {"),
                                     std::string(AnalyticsService::MaxReceiptBytes + 1, ' ')}) {
    product.receipt = receipt;
    service->ReportPurchase(product);
  }
  // Now the receipt is readable but the kit refuses it, which adds the fourth event. The two
  // accepted reports sent none, so a purchase is not counted twice.
  attribution.failPurchaseReport = true;
  product.receipt = R"({"signature":"s","json":"GPA.1234-secret"})";
  service->ReportPurchase(product);
  ASSERT_EQ(attribution.events.size(), 4u);
  for (const auto& event : attribution.events) {
    EXPECT_EQ(event.name, services::IAttributionKit::PurchaseEvent);
    EXPECT_EQ(event.values, (std::map<std::string, std::string>{
                                {"currency", "EUR"}, {"revenue", "5"}, {"quantity", "1"}, {"content_type", "Ruby pack"}}));
  }
  EXPECT_TRUE(log.Contains("larger than 64 KB"));
  EXPECT_TRUE(log.Contains("purchase report refused"));
  // Covers the failure paths too, where a parser's or a kit's message could easily carry receipt
  // text into the log.
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find("GPA.1234"), std::string::npos) << line.text;

  // Without a decimal price not even the fallback is sent, so the event count stays at four.
  product.localizedPrice = "free";
  service->ReportPurchase(product);
  EXPECT_EQ(attribution.events.size(), 4u);
  EXPECT_TRUE(log.Contains("the price is not a decimal number"));
}

// Wrong field types, a payload that is not text, a payload holding a list and empty input all give
// no result instead of an exception, so a caller has one failure case to handle.
TEST(AnalyticsReceipt, ReadsBothFormsAndRefusesTheRest) {
  EXPECT_TRUE(AnalyticsService::ReadReceipt(R"({"signature":"a","json":"b"})"));
  EXPECT_FALSE(AnalyticsService::ReadReceipt(R"({"signature":1,"json":"b"})"));
  EXPECT_FALSE(AnalyticsService::ReadReceipt(R"({"Payload":5})"));
  EXPECT_FALSE(AnalyticsService::ReadReceipt(R"({"Payload":"[]"})"));
  EXPECT_FALSE(AnalyticsService::ReadReceipt("[1,2]"));
  EXPECT_FALSE(AnalyticsService::ReadReceipt(""));
}

}  // namespace
