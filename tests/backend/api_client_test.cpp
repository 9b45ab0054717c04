/*
 * Drives ApiClient against a loopback HTTP server and checks both what the callbacks receive and
 * what the server recorded. A call fetches a token if there is none, posts a MessagePack body and
 * ends in a result callback, a failure callback or a special handler. Nothing completes until the
 * test pumps, so state checked right after a call is what the call itself set. Advance moves the
 * clock past retry waits, and Settle gives unwanted extra traffic a chance to show up before
 * counts are compared. Server faults set with a count of 1 hit one request, while -1 keeps them
 * on.
 */
#include "backend/api_client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/backend/fake_analytics_source.h"
#include "tests/backend/loopback_fixture.h"

namespace {

using backend::ApiClient;
using backend::HeaderNames;
using backend::UserStatusResponse;
using Fault = tools::LoopbackBackend::Fault;
using Json = nlohmann::json;

// Counts results and failures apart, so that total() == 1 also shows that only one of the two
// callbacks ran. Both callbacks capture this, so the object must stay in place until its requests
// have ended.
struct Calls {
  int results = 0;
  int failures = 0;
  std::string error;
  std::optional<UserStatusResponse> response;
  int total() const { return results + failures; }
  std::function<void(UserStatusResponse)> OnResult() {
    return [this](UserStatusResponse r) {
      ++results;
      response = std::move(r);
    };
  }
  ApiClient::FailureCallback OnFailure() {
    return [this](const std::string& text) {
      ++failures;
      error = text;
    };
  }
};

// The X- headers a recorded request carried, in name order.
std::map<std::string, std::string> XHeaders(const tools::LoopbackBackend::Recorded& request) {
  // Keyed by name, so comparisons do not depend on the order on the wire; a repeated name would
  // keep only its last value.
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : request.headers) {
    if (name.starts_with("X-") || name.starts_with("x-")) out[name] = value;
  }
  return out;
}

class ApiClientTest : public backend_test::LoopbackTest {};

// Two calls are posted before any pumping. The queued events must go with the first call only,
// even though they are still in the queue when the second is posted.
TEST_F(ApiClientTest, PostUserStatusGetsATokenPostsMessagePackAndAttachesAnalytics) {
  backend_test::FakeAnalyticsSource queue;
  queue.Add("7", R"({"id":"7","event":"start"})");
  queue.Add("8", R"({"id":"8","event":"choice"})");
  auto client = MakeClient(&queue);
  Calls first, second;
  client->PostUserStatus(first.OnResult(), first.OnFailure());
  client->PostUserStatus(second.OnResult(), second.OnFailure());
  // No pumping has happened yet, so posting alone must have marked the analytics as under way.
  // Without that mark the second call would pick up the same events.
  EXPECT_TRUE(client->AnalyticsInFlight());
  ASSERT_TRUE(Pump([&] { return first.total() + second.total() == 2; }));
  ASSERT_EQ(first.results, 1) << first.error;
  ASSERT_EQ(second.results, 1) << second.error;

  // At least one and not exactly one: both calls start without a token, and the check leaves room
  // for each of them asking for its own.
  ASSERT_GE(server.TokenRequestCount(), 1u);
  EXPECT_NE(server.TokenRequests()[0].body.find("grant_type=password&"), std::string::npos);

  const auto requests = server.ApiRequests();
  ASSERT_EQ(requests.size(), 2u);
  // Which request left first is up to the network; the one with analytics is the first call's.
  const auto& carrier = requests[0].Header("X-analytics") ? requests[0] : requests[1];
  // Compares addresses to pick the other of the two elements; both references point into requests.
  const auto& plain = &carrier == &requests[0] ? requests[1] : requests[0];
  EXPECT_EQ(XHeaders(carrier), (std::map<std::string, std::string>{{"X-analytics", "1"}}));
  EXPECT_TRUE(XHeaders(plain).empty()) << "X-adid is never sent, and analytics ride on one request only";
  for (const auto* request : {&carrier, &plain}) {
    EXPECT_EQ(*request->Header("Content-Type"), "application/x-msgpack");
    EXPECT_EQ(*request->Header("Accept"), "application/json");
    EXPECT_TRUE(request->Header("Authorization")->starts_with("Bearer "));
  }
  // The events travel as a string of JSON inside the JSON body, hence the escaped quotes: events 7
  // and 8 become {"list":[...]} in the "json" field of the second array element. The plain request
  // has null in that place.
  EXPECT_EQ(Json::parse(carrier.json),
            Json::parse(R"([{"id":"050001","011002":null},)"
                        R"({"id":"011002","json":"{\"list\":[{\"id\":\"7\",\"event\":\"start\"},)"
                        R"({\"id\":\"8\",\"event\":\"choice\"}]}"}])"));
  EXPECT_EQ(Json::parse(plain.json), Json::parse(R"([{"id":"050001","011002":null},null])"));
  EXPECT_EQ(server.AnalyticsUploads().size(), 1u);

  ASSERT_TRUE(first.response->userStatus);
  const backend::UserStatus& status = *first.response->userStatus;
  EXPECT_EQ(status.identifier, UserName);
  EXPECT_EQ(status.ruby, 20);
  EXPECT_EQ(status.ticket, 5);
  EXPECT_FALSE(status.email);
  // The mark is cleared while both events are still queued, so they remain available for a later
  // upload.
  EXPECT_FALSE(client->AnalyticsInFlight());
  EXPECT_EQ(queue.Count(), 2u) << "the user status answer acknowledges nothing";
}

TEST_F(ApiClientTest, AcceptedAnalyticsAreAcknowledgedAndXAnalyticsZeroSwitchesThemOff) {
  backend_test::FakeAnalyticsSource queue;
  queue.Add("7", R"({"id":"7"})");
  queue.Add("9", R"({"id":"9"})");
  auto client = MakeClient(&queue);
  int results = 0;
  // The response type is what differs from PostUserStatus here: the same kind of request, read as
  // AnalyticsUploadResponse, acknowledges the events and takes the queue from 2 to 0. A null
  // failure callback is accepted.
  client->SendRequest<backend::UserStatusRequest, backend::AnalyticsUploadResponse>(
      client->FillHeaders(backend::UserStatusEndpoint::OptionalHeaders), {},
      [&](backend::AnalyticsUploadResponse) { ++results; }, nullptr);
  ASSERT_TRUE(Pump([&] { return results == 1; }));
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_FALSE(client->AnalyticsInFlight());

  queue.Add("10", R"({"id":"10"})");
  // This answer turns analytics off. Event 10 has just been queued and a user status answer
  // acknowledges nothing, so the false HasPendingAnalytics below comes from the switch and not
  // from an upload being accepted.
  server.SetFault(Fault::AnalyticsOff, 1);
  Calls calls;
  client->PostUserStatus(calls.OnResult(), calls.OnFailure());
  ASSERT_TRUE(Pump([&] { return calls.total() == 1; }));
  EXPECT_EQ(calls.results, 1);
  EXPECT_FALSE(queue.HasPendingAnalytics());
  client->PostUserStatus(calls.OnResult(), calls.OnFailure());
  ASSERT_TRUE(Pump([&] { return calls.total() == 2; }));
  // The earlier call has already ended, so back() is the request posted after the switch.
  EXPECT_FALSE(server.ApiRequests().back().Header("X-analytics"));
}

// A server error causes a second request, the report to the request log. The wait therefore covers
// the callback, the arrival of the report and the end of all transfers, since the callback alone
// says nothing about the report.
TEST_F(ApiClientTest, AServerErrorIsLoggedAndSentToTheRequestLog) {
  auto client = MakeClient();
  server.SetFault(Fault::ServerError, 1);
  Calls calls;
  client->PostUserStatus(calls.OnResult(), calls.OnFailure());
  ASSERT_TRUE(Pump([&] { return calls.total() == 1 && server.RequestLogs().size() == 1 && Active() == 0; }));
  EXPECT_EQ(calls.error, "X_RESPONSE_STATUS: ServerError");

  const auto requests = server.ApiRequests();
  ASSERT_EQ(requests.size(), 2u);
  // The first request is the one that failed; the second is the report, marked by these two
  // headers.
  EXPECT_EQ(XHeaders(requests[1]),
            (std::map<std::string, std::string>{{"X-ignoreError", "1"}, {"X-report", "1"}}));
  const Json logged = Json::parse(server.RequestLogs()[0]);
  EXPECT_EQ(logged["response"], "X_RESPONSE_STATUS: ServerError");
  // The failed request is logged as a string of JSON inside the report, so it has to be parsed a
  // second time.
  EXPECT_EQ(Json::parse(logged["request"].get<std::string>()),
            Json::parse(R"([{"id":"050001","011002":null},null])"));
  EXPECT_TRUE(log.Contains("Request error: X_RESPONSE_STATUS: ServerError\nwith request:\n[{\"id\":\"050001\""));
}

// With -1 the report itself also gets a server error. If that error were reported too, each report
// would cause another one without end; the count must stay at 2, the call and its single report.
TEST_F(ApiClientTest, AServerErrorOfTheRequestLogIsNotLoggedBack) {
  auto client = MakeClient();
  server.SetFault(Fault::ServerError, -1);
  Calls calls;
  client->PostUserStatus(calls.OnResult(), calls.OnFailure());
  ASSERT_TRUE(Pump([&] { return calls.total() == 1 && server.ApiRequestCount() == 2 && Active() == 0; }));
  // Five seconds is longer than the 1 s and 2 s retry waits together, so a delayed third request
  // would have gone out by now.
  Advance(5.0);
  Settle();
  EXPECT_EQ(server.ApiRequestCount(), 2u);
  size_t requestErrors = 0;
  // Adds 1 for each matching line, as true converts to 1.
  for (const auto& line : log.Lines()) requestErrors += line.text.starts_with("Request error: ");
  EXPECT_EQ(requestErrors, 1u);
}

TEST_F(ApiClientTest, AnswersThatCannotBeUsedGiveBadResponse) {
  struct Case {
    Fault fault;
    std::string error;  // exact, or a prefix when `prefix`
    bool prefix;
  };
  const std::string decode = "Error: unable to decode server response: ";
  // A nil body gives the bare decode text with nothing after the colon and space. The other two
  // undecodable bodies must add some detail after it, which the size comparison in the prefix
  // branch checks.
  const Case cases[] = {
      {Fault::NilBody, decode, false},
      {Fault::TruncatedBody, decode, true},
      {Fault::NotMessagePack, decode, true},
      {Fault::UnknownStatus, "Incorrect X_RESPONSE_STATUS: 5", false},
      {Fault::NonNumericStatus, "Incorrect X_RESPONSE_STATUS: abc", false},
  };
  // One client serves all the cases, so each row also shows that the previous bad answer left it
  // usable.
  auto client = MakeClient();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    server.SetFault(c.fault, 1);
    Calls calls;
    client->PostUserStatus(calls.OnResult(), calls.OnFailure());
    ASSERT_TRUE(Pump([&] { return calls.total() == 1; }));
    EXPECT_EQ(calls.failures, 1);
    if (c.prefix) {
      EXPECT_TRUE(calls.error.starts_with(c.error) && calls.error.size() > c.error.size()) << calls.error;
    } else {
      EXPECT_EQ(calls.error, c.error);
    }
    // An unusable answer is final: no transfer may still hold a place once the callback has run.
    EXPECT_EQ(Active(), 0);
  }
  EXPECT_TRUE(server.RequestLogs().empty()) << "only a server error goes to the request log";
}

TEST_F(ApiClientTest, MaintenanceAndUpdateRequiredGoToTheirHandlers) {
  struct Maintenance {
    int calls = 0;
    // Starts at -1 so that a delivered 0, as for the till "soon", differs from a handler that
    // never ran.
    int32_t till = -1;
    std::optional<std::string> link, linkRu;
  };
  struct Case {
    const char* till;
    std::optional<std::string> fb, vk;
    int32_t expectedTill;
    std::optional<std::string> expectedLink, expectedLinkRu;
  };
  const Case cases[] = {
      {"1700000000", "https://fb.example/p", "https://vk.example/p", 1700000000, "https://fb.example/p",
       "https://vk.example/p"},
      {"1700000000", std::nullopt, std::nullopt, 1700000000, std::nullopt, std::nullopt},
      // A till that is no number: 0 and no links, even with a link present.
      {"soon", "https://fb.example/p", std::nullopt, 0, std::nullopt, std::nullopt},
  };
  auto client = MakeClient();
  Maintenance seen;
  // Captures seen by reference, so resetting seen before each post is enough and the handler can
  // stay installed for the whole loop.
  client->onMaintenance = [&](int32_t till, std::optional<std::string> link, std::optional<std::string> linkRu) {
    ++seen.calls;
    seen.till = till;
    seen.link = std::move(link);
    seen.linkRu = std::move(linkRu);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.till);
    server.SetMaintenance(c.till, c.fb, c.vk);
    server.SetFault(Fault::Maintenance, 1);
    seen = {};
    Calls calls;
    client->PostUserStatus(calls.OnResult(), calls.OnFailure());
    ASSERT_TRUE(Pump([&] { return seen.calls == 1; }));
    // The failure callback would be a mistake here, and it could come after the handler; settling
    // first gives it time to be counted.
    Settle();
    EXPECT_EQ(calls.total(), 0) << "the handler takes the place of the failure callback";
    EXPECT_EQ(seen.till, c.expectedTill);
    EXPECT_EQ(seen.link, c.expectedLink);
    EXPECT_EQ(seen.linkRu, c.expectedLinkRu);
  }

  int updates = 0;
  client->onUpdateRequired = [&] { ++updates; };
  server.SetFault(Fault::UpdateRequired, 1);
  Calls calls;
  client->PostUserStatus(calls.OnResult(), calls.OnFailure());
  ASSERT_TRUE(Pump([&] { return updates == 1; }));
  Settle();
  EXPECT_EQ(calls.total(), 0);

  // With no handler installed the same answer falls back to the failure callback. The counter is
  // still 0 from the update case above, so waiting for 1 is correct.
  client->onMaintenance = nullptr;
  server.SetFault(Fault::Maintenance, 1);
  client->PostUserStatus(calls.OnResult(), calls.OnFailure());
  ASSERT_TRUE(Pump([&] { return calls.total() == 1; }));
  EXPECT_EQ(calls.error, "X_RESPONSE_STATUS: Maintenance");
}

// Follows the token count through four calls. The first client fetches token 1, the new client
// fetches token 2, the third call is refused without a resend, and the fourth fetches token 3.
// That makes three results and one failure.
TEST_F(ApiClientTest, ANewClientDropsTheTokenAndUnauthorizedMakesTheNextCallReauthenticate) {
  auto client = MakeClient();
  Calls calls;
  client->PostUserStatus(calls.OnResult(), calls.OnFailure());
  ASSERT_TRUE(Pump([&] { return calls.total() == 1; }));
  EXPECT_EQ(server.TokenRequestCount(), 1u);

  client = MakeClient();
  // The transport is reached through a static function and not through the client object, so a
  // token could carry over; building a new client must drop it before any request is made.
  EXPECT_FALSE(ApiClient::Transport()->Token());
  client->PostUserStatus(calls.OnResult(), calls.OnFailure());
  ASSERT_TRUE(Pump([&] { return calls.total() == 2; }));
  EXPECT_EQ(server.TokenRequestCount(), 2u);

  server.SetFault(Fault::Unauthorized, 1);
  client->PostUserStatus(calls.OnResult(), calls.OnFailure());
  ASSERT_TRUE(Pump([&] { return calls.total() == 3; }));
  EXPECT_EQ(calls.error, "X_RESPONSE_STATUS: Unauthorized");
  client->PostUserStatus(calls.OnResult(), calls.OnFailure());
  ASSERT_TRUE(Pump([&] { return calls.total() == 4; }));
  EXPECT_EQ(calls.results, 3);
  EXPECT_EQ(server.TokenRequestCount(), 3u);
}

TEST_F(ApiClientTest, FillHeadersGivesEveryNamedHeaderInOrder) {
  auto client = MakeClient();
  // Thirteen names go in and ten headers come out. Adid and Analytics are left out even when
  // named, and the lowercase spelling at the end matches nothing.
  const std::vector<std::string_view> names = {
      HeaderNames::VersionCheck, HeaderNames::AppVersion, HeaderNames::OsType,     HeaderNames::CountryCode,
      HeaderNames::DeviceName,   HeaderNames::Referrer,   HeaderNames::AppType,    HeaderNames::PackageName,
      HeaderNames::Adid,         HeaderNames::Analytics,  HeaderNames::IgnoreError, HeaderNames::Report,
      "x-appversion"};
  // After the names come the referrer, the package name, the device name and the country code. The
  // two nullopt values here are therefore the referrer and the device name, and both still produce
  // a header with an empty value.
  const platform::HttpHeaders headers =
      client->FillHeaders(names, std::nullopt, std::string("com.narrio.test"), std::nullopt, std::string("JP"));
  // Copied into a vector because the order of the fields is part of what is checked.
  std::vector<std::pair<std::string, std::string>> fields(headers.begin(), headers.end());
  EXPECT_EQ(fields, (std::vector<std::pair<std::string, std::string>>{{"X-versionCheck", "1"},
                                                                      {"X-appVersion", "1.2.3"},
                                                                      {"X-osType", "2"},
                                                                      {"X-countryCode", "JP"},
                                                                      {"X-deviceName", ""},
                                                                      {"X-referrer", ""},
                                                                      {"X-appType", "1"},
                                                                      {"X-packagename", "com.narrio.test"},
                                                                      {"X-ignoreError", "1"},
                                                                      {"X-report", "1"}}));
  // A missing device name is an error, a missing referrer is not, and names match exactly.
  EXPECT_TRUE(log.Contains("Header X-deviceName was not set while was required"));
  EXPECT_FALSE(log.Contains("Header X-referrer"));
  EXPECT_TRUE(log.Contains("Header x-appversion was not set while was required"));
}

// Reads the raw header lines of each request, because a parsed view could hide how an empty value
// or a line break was really sent.
TEST_F(ApiClientTest, EmptyAndUnsafeHeaderValuesGoOutAsTheWireNeedsThem) {
  backend_test::WireWitness wire;
  auto client = MakeClient(nullptr, wire.Url());
  const std::vector<std::string_view> names = {HeaderNames::Referrer, HeaderNames::DeviceName};
  int results = 0;
  client->SendRequest<backend::Endpoint012004Request, backend::Endpoint012004Response>(
      client->FillHeaders(names, std::string(), std::nullopt, std::string("Phone\r\nX-Status: 1")), {},
      [&](backend::Endpoint012004Response) { ++results; }, nullptr);
  ASSERT_TRUE(Pump([&] { return results == 1; }));
  std::vector<std::string> xLines;
  for (const std::string& line : wire.HeaderLines(0)) {
    if (line.starts_with("X-")) xLines.push_back(line);
  }
  // An empty value keeps its header line, with nothing after the colon. CR and LF become %0D%0A,
  // and the colon and space after them are escaped too, so the device name stays on one line.
  EXPECT_EQ(xLines, (std::vector<std::string>{"X-referrer:", "X-deviceName: Phone%0D%0AX-Status%3A%201"}));

  // The endpoint without header names carries only the transport's own.
  std::optional<backend::Endpoint012004Response> answer;
  client->PostEndpoint012004([&](backend::Endpoint012004Response r) { answer = std::move(r); }, nullptr);
  ASSERT_TRUE(Pump([&] { return answer.has_value(); }));
  std::vector<std::string> names2;
  for (const std::string& line : wire.HeaderLines(1)) names2.push_back(line.substr(0, line.find(':')));
  // Sorted because only the set of header names matters here, not the order in which the transport
  // writes them.
  std::sort(names2.begin(), names2.end());
  EXPECT_EQ(names2, (std::vector<std::string>{"Accept", "Authorization", "Content-Length", "Content-Type", "Host"}));
}

TEST_F(ApiClientTest, AccountCallsReachTheLoopbackBackend) {
  auto client = MakeClient();
  std::optional<backend::Endpoint012004Response> answer;
  std::optional<backend::PackageUrlResponse> link;
  client->PostEndpoint012004([&](backend::Endpoint012004Response r) { answer = std::move(r); }, nullptr);
  client->PostPackageUrl("com.narrio.other", [&](backend::PackageUrlResponse r) { link = std::move(r); }, nullptr);
  ASSERT_TRUE(Pump([&] { return answer && link; }));
  // Each optional level is asserted before it is dereferenced, so a missing part ends the test
  // with a message and not with undefined behaviour.
  ASSERT_TRUE(answer->answer);
  EXPECT_EQ(answer->answer->size(), 1u);
  ASSERT_TRUE(link->packageUrl && link->packageUrl->url);
  EXPECT_EQ(*link->packageUrl->url, "http://127.0.0.1/packages/com.narrio.other");
}

TEST_F(ApiClientTest, ThreeRefusedAttemptsReachTheFailureCallbackAsNetworkError) {
  server.SetFault(Fault::Http500, -1);
  auto client = MakeClient();
  Calls calls;
  client->PostUserStatus(calls.OnResult(), calls.OnFailure());
  // Three attempts have two gaps, 1 s after the first and 2 s after the second. The clock moves
  // only when no transfer is active, so that each wait has started before its time is added.
  for (double wait : {1.0, 2.0}) {
    ASSERT_TRUE(Pump([&] { return Active() == 0 && server.ApiRequestCount() > 0; }));
    Settle();
    Advance(wait);
  }
  ASSERT_TRUE(Pump([&] { return calls.total() == 1; }));
  EXPECT_EQ(calls.error, "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(server.ApiRequestCount(), 3u);
  // Only a server error status is reported; a network failure is not.
  EXPECT_TRUE(server.RequestLogs().empty());
}

TEST_F(ApiClientTest, ARequestThatEndsAfterItsClientStillCallsItsCallbacks) {
  backend_test::FakeAnalyticsSource queue;
  queue.Add("1", R"({"id":"1"})");
  auto client = MakeClient(&queue);
  Calls calls;
  client->PostUserStatus(calls.OnResult(), calls.OnFailure());
  // The client goes away before its request has been pumped at all. The completion must not depend
  // on the client object, while the queue and the calls object stay alive to the end of the test
  // because the request still uses them.
  client.reset();
  ASSERT_TRUE(Pump([&] { return calls.total() == 1; }));
  EXPECT_EQ(calls.results, 1);
}

}  // namespace
