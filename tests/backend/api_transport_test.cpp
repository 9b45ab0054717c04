/*
 * Tests the transport below the API client: token fetching, the retry schedule, the limit on
 * parallel requests and the exact bytes sent. A request gets up to three attempts, with waits of 1
 * s and 2 s between them, and a failed token request uses up an attempt just like a failed
 * transfer. An answer that carries a status header is final and is not retried. Each test sends,
 * pumps until the transfers are idle, advances the clock past a wait and then checks the outcome
 * together with the server's counters, which add up over the whole test.
 */
#include "backend/api_transport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/backend/loopback_fixture.h"

namespace {

using backend::ApiTransport;
using backend::ResponseStatus;
using Fault = tools::LoopbackBackend::Fault;
using TokenFault = tools::LoopbackBackend::TokenFault;

// What one SendRequest delivered.
struct Outcome {
  int results = 0;
  int failures = 0;
  // Starts as Ok, so any other value must have come from the failure callback.
  ResponseStatus status = ResponseStatus::Ok;
  std::string error;
  // Tells whether the failure came with answer headers: true when a status header was judged,
  // false when attempts ran out on network or token failures.
  bool hadHeaders = false;
  backend::Bytes body;
  int calls() const { return results + failures; }
};

class ApiTransportTest : public backend_test::LoopbackTest {
 protected:
  // An empty address means the loopback server, so a test can redirect the API and the token
  // endpoint separately.
  std::shared_ptr<ApiTransport> MakeTransport(std::string apiUrl = {}, std::string tokenUrl = {}) {
    return std::make_shared<ApiTransport>(Package, apiUrl.empty() ? server.ApiUrl() : apiUrl,
                                          tokenUrl.empty() ? server.TokenUrl() : tokenUrl, "1",
                                          "narrio-loopback-secret", UserName, Password, 1, web);
  }
  // The callbacks hold a reference to outcome, so it must outlive the request. The body 0x91 0xC0
  // is a MessagePack array holding one nil.
  void Send(ApiTransport& transport, Outcome& outcome, std::optional<platform::HttpHeaders> headers = std::nullopt) {
    auto body = std::make_shared<const backend::Bytes>(backend::Bytes{std::byte{0x91}, std::byte{0xC0}});
    transport.SendRequest(
        std::move(headers), body,
        [&outcome](backend::Bytes answer, const platform::HttpHeaders&) {
          ++outcome.results;
          outcome.body = std::move(answer);
        },
        [&outcome](ResponseStatus status, std::string error, const platform::HttpHeaders* answerHeaders) {
          ++outcome.failures;
          outcome.status = status;
          outcome.error = std::move(error);
          outcome.hadHeaders = answerHeaders != nullptr;
        });
  }
  // A port on 127.0.0.1 that refuses connections: bound, never listening.
  struct RefusingPort {
    int fd = -1;
    uint16_t port = 0;
    RefusingPort() {
      fd = ::socket(AF_INET, SOCK_STREAM, 0);
      // Zeroing leaves the port at 0, which lets the system choose a free one; getsockname then
      // reads back which it was. Keeping the socket open holds the port, so no other program can
      // start listening on it during the test.
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t size = sizeof address;
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
      port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd); }
  };
};

TEST_F(ApiTransportTest, TwoFailedAttemptsThenSuccessWaitOneThenTwoSecondsOfRealTime) {
  auto transport = MakeTransport();
  server.SetFault(Fault::Http500, 2);
  Outcome outcome;
  Send(*transport, outcome);
  // Active() falls to 0 although the request is not finished: a request waiting for its retry
  // holds no place in the runner.
  ASSERT_TRUE(Pump([&] { return server.ApiRequestCount() == 1 && Active() == 0; }));
  EXPECT_EQ(server.TokenRequestCount(), 1u);

  // A paused game must not hold the retry back: the wait runs on the unscaled clock.
  world->Clock().SetTimeScale(0.0f);
  Advance(0.5);
  Settle();
  EXPECT_EQ(server.ApiRequestCount(), 1u) << "the second attempt came before 1 s";
  Advance(0.5);
  ASSERT_TRUE(Pump([&] { return server.ApiRequestCount() == 2 && Active() == 0; }));

  Advance(1.5);
  Settle();
  EXPECT_EQ(server.ApiRequestCount(), 2u) << "the third attempt came before 2 s";
  Advance(0.5);
  ASSERT_TRUE(Pump([&] { return outcome.calls() == 1; }));
  EXPECT_EQ(outcome.results, 1);
  EXPECT_EQ(server.ApiRequestCount(), 3u);
  EXPECT_EQ(server.TokenRequestCount(), 1u) << "a network failure keeps the token";
}

TEST_F(ApiTransportTest, ThreeFailedAttemptsGiveNetworkErrorWithTheLastText) {
  RefusingPort refusing;
  struct Case {
    const char* name;
    bool refused;
    const char* text;
  };
  for (const Case& c : {Case{"refused", true, "Couldn't connect to server"},
                        Case{"HTTP 500", false, "HTTP/1.1 500 Internal Server Error"}}) {
    SCOPED_TRACE(c.name);
    // The server's count carries over from one case to the next, so only the difference belongs to
    // this case.
    const size_t before = server.ApiRequestCount();
    auto transport = c.refused ? MakeTransport("http://127.0.0.1:" + std::to_string(refusing.port) + "/api")
                               : MakeTransport();
    if (!c.refused) server.SetFault(Fault::Http500, -1);
    Outcome outcome;
    Send(*transport, outcome);
    ASSERT_TRUE(Pump([&] { return Active() == 0 && server.TokenRequestCount() > 0; }));
    Advance(1.0);
    ASSERT_TRUE(Pump([&] { return Active() == 0; }));
    Settle();
    Advance(2.0);
    ASSERT_TRUE(Pump([&] { return outcome.calls() == 1; }));
    // Well past both waits, so that a fourth attempt or a second callback would have shown up
    // before the counts are read.
    Advance(10.0);
    Settle();
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.status, ResponseStatus::NetworkError);
    // The texts come from different layers: libcurl's own message when no connection is made, and
    // the status line when the server answers 500.
    EXPECT_EQ(outcome.error, c.text);
    // Even the 500 answer hands over no headers, as it counts as a network failure and not as an
    // answer with a status.
    EXPECT_FALSE(outcome.hadHeaders);
    // The refused case never reaches the server, so its count says nothing there.
    if (!c.refused) {
      EXPECT_EQ(server.ApiRequestCount() - before, 3u) << "no fourth attempt";
    }
    server.SetFault(Fault::None);
  }
}

TEST_F(ApiTransportTest, AnAnswerWithXStatusIsNeverRetried) {
  struct Case {
    Fault fault;
    ResponseStatus status;
    const char* text;
  };
  const Case cases[] = {
      {Fault::ServerError, ResponseStatus::ServerError, "X_RESPONSE_STATUS: ServerError"},
      {Fault::UpdateRequired, ResponseStatus::UpdateRequired, "X_RESPONSE_STATUS: UpdateRequired"},
      {Fault::Unauthorized, ResponseStatus::Unauthorized, "X_RESPONSE_STATUS: Unauthorized"},
      {Fault::Maintenance, ResponseStatus::Maintenance, "X_RESPONSE_STATUS: Maintenance"},
      {Fault::UnknownStatus, ResponseStatus::BadResponse, "Incorrect X_RESPONSE_STATUS: 5"},
      // Not a number at all: still exactly one callback, and the runner's count goes down.
      {Fault::NonNumericStatus, ResponseStatus::BadResponse, "Incorrect X_RESPONSE_STATUS: abc"},
  };
  // One transport serves all rows. The Unauthorized row drops the token, so the Maintenance row
  // after it also has to fetch a new one.
  auto transport = MakeTransport();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    server.SetFault(c.fault, 1);
    const size_t before = server.ApiRequestCount();
    Outcome outcome;
    Send(*transport, outcome);
    ASSERT_TRUE(Pump([&] { return outcome.calls() == 1; }));
    // Longer than the 1 s and 2 s waits together, so a retry would have been counted by now.
    Advance(5.0);
    Settle();
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.error, c.text);
    EXPECT_TRUE(outcome.hadHeaders);
    EXPECT_EQ(server.ApiRequestCount() - before, 1u);
    EXPECT_EQ(Active(), 0);
    // Unauthorized is the only one of these statuses that drops the token; the others keep it for
    // the next request.
    EXPECT_EQ(transport->Token().has_value(), c.status != ResponseStatus::Unauthorized);
  }
}

TEST_F(ApiTransportTest, AfterUnauthorizedTheNextRequestAsksForANewToken) {
  auto transport = MakeTransport();
  server.SetFault(Fault::Unauthorized, 1);
  Outcome first, second;
  Send(*transport, first);
  ASSERT_TRUE(Pump([&] { return first.calls() == 1; }));
  EXPECT_EQ(first.status, ResponseStatus::Unauthorized);
  EXPECT_FALSE(transport->Token());
  EXPECT_EQ(server.ApiRequestCount(), 1u) << "the refused request is not resent";

  Send(*transport, second);
  ASSERT_TRUE(Pump([&] { return second.calls() == 1; }));
  EXPECT_EQ(second.results, 1);
  EXPECT_EQ(server.TokenRequestCount(), 2u);
  const auto requests = server.ApiRequests();
  // The server issues a different token each time, so differing values show that the second
  // request did not reuse the refused one.
  EXPECT_NE(*requests[0].Header("Authorization"), *requests[1].Header("Authorization"));
}

TEST_F(ApiTransportTest, AFailedTokenRequestCountsAsAnAttempt) {
  {
    SCOPED_TRACE("no refresh_token, then a good answer a second later");
    auto transport = MakeTransport();
    // The first token answer lacks refresh_token and is rejected as a whole. No API request goes
    // out, and the next attempt comes after the usual 1 s wait.
    server.SetTokenFault(TokenFault::NoRefreshToken, 1);
    Outcome outcome;
    Send(*transport, outcome);
    ASSERT_TRUE(Pump([&] { return server.TokenRequestCount() == 1 && Active() == 0; }));
    EXPECT_TRUE(log.Contains("Oauth answer has no refresh_token"));
    EXPECT_EQ(server.ApiRequestCount(), 0u);
    Advance(1.0);
    ASSERT_TRUE(Pump([&] { return outcome.calls() == 1; }));
    EXPECT_EQ(outcome.results, 1);
    EXPECT_EQ(server.TokenRequestCount(), 2u);
  }
  {
    SCOPED_TRACE("an error every time");
    // The block above already made two token requests, so this one counts from there: before + 1,
    // + 2 and + 3 for its three attempts.
    const size_t before = server.TokenRequestCount();
    auto transport = MakeTransport();
    server.SetTokenFault(TokenFault::Error, -1);
    Outcome outcome;
    Send(*transport, outcome);
    ASSERT_TRUE(Pump([&] { return Active() == 0 && server.TokenRequestCount() == before + 1; }));
    Advance(1.0);
    ASSERT_TRUE(Pump([&] { return Active() == 0 && server.TokenRequestCount() == before + 2; }));
    Advance(2.0);
    ASSERT_TRUE(Pump([&] { return outcome.calls() == 1; }));
    // When the last attempt fails at the token, the outcome is Unauthorized and not NetworkError,
    // with a fixed text; the server's own error goes to the log only.
    EXPECT_EQ(outcome.status, ResponseStatus::Unauthorized);
    EXPECT_EQ(outcome.error, "Oauth failed");
    EXPECT_FALSE(outcome.hadHeaders);
    EXPECT_EQ(server.TokenRequestCount(), before + 3);
    EXPECT_TRUE(log.Contains("Oauth error: invalid_grant"));
    server.SetTokenFault(TokenFault::None);
  }
}

// The token request goes to the loopback server while the API request goes to a witness that keeps
// the raw bytes, so escaping and header lines can be compared exactly.
TEST_F(ApiTransportTest, TokenFormAndRequestHeaders) {
  backend_test::WireWitness wire;
  server.SetTokenFault(TokenFault::NumbersAsText, 1);
  auto transport = MakeTransport(wire.Url());
  platform::HttpHeaders headers;
  // Set to show that the transport overwrites a caller's Accept; the two headers after it test an
  // empty value and a value with a line break.
  headers.Set("Accept", "text/plain");
  headers.Set("X-referrer", "");
  headers.Set("X-deviceName", "Pixel\r\nX-Injected: 1");
  Outcome outcome;
  Send(*transport, outcome, headers);
  ASSERT_TRUE(Pump([&] { return outcome.calls() == 1; }));
  ASSERT_EQ(outcome.results, 1);

  const auto token = server.TokenRequests().at(0);
  EXPECT_EQ(token.body,
            "grant_type=password&client_id=1&client_secret=narrio-loopback-secret&username=user-4f1c2a"
            "&password=pass-9d7e31-secret&package_name=com.narrio.test&app_type_id=1&scope=*");
  EXPECT_EQ(*token.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(token.Header("Authorization"));
  ASSERT_TRUE(transport->Token());
  EXPECT_EQ(transport->Token()->expiresIn, 3600) << "numbers given as text";
  EXPECT_EQ(transport->Token()->isInit, 1);

  ASSERT_EQ(wire.Requests().size(), 1u);
  const std::vector<std::string> lines = wire.HeaderLines(0);
  // Compares whole lines, so a header with the right name but extra text in its value does not
  // match.
  const auto has = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("X-referrer:")) << "an empty value is still sent";
  EXPECT_TRUE(has("X-deviceName: Pixel%0D%0AX-Injected%3A%201")) << "CR and LF would have started a header";
  EXPECT_TRUE(has("Content-Type: application/x-msgpack"));
  EXPECT_TRUE(has("Accept: application/json")) << "replaces the caller's value";
  EXPECT_TRUE(has("Authorization: Bearer " + *transport->Token()->accessToken));
  for (const std::string& line : lines) {
    EXPECT_FALSE(line.starts_with("X-Injected")) << line;
    // libcurl can add an Expect header of its own to some uploads, which would make the client
    // wait for an interim answer before sending the body.
    EXPECT_FALSE(line.starts_with("Expect")) << line;
  }
  // Six bytes: the four that end the header block, then the two body bytes.
  EXPECT_TRUE(wire.Requests()[0].ends_with(std::string("\r\n\r\n\x91\xC0", 6))) << "the body as given";
}

TEST_F(ApiTransportTest, ThreeRequestsInOneFramePutTwoOnTheWire) {
  auto transport = MakeTransport();
  // The primer fetches the token before the stall is set, so the three requests below need no
  // token request and go straight to the API.
  Outcome primer;
  Send(*transport, primer);
  ASSERT_TRUE(Pump([&] { return primer.calls() == 1; }));

  server.SetFault(Fault::Stall, -1);
  Outcome outcomes[3];
  for (Outcome& outcome : outcomes) Send(*transport, outcome);
  // Two start at once and the third has to wait, as the runner has two places.
  EXPECT_EQ(Active(), 2);
  ASSERT_TRUE(Pump([&] { return server.InFlight() == 2; }));
  Settle();
  EXPECT_EQ(server.InFlight(), 2);
  EXPECT_EQ(server.ApiRequestCount(), 3u) << "the primer and two more";

  // The fault is cleared before the stalled requests are released. The third request starts when a
  // place becomes free and would stall as well if the fault were still set.
  server.SetFault(Fault::None);
  server.ReleaseStalls();
  ASSERT_TRUE(Pump([&] { return outcomes[0].calls() + outcomes[1].calls() + outcomes[2].calls() == 3; }));
  for (const Outcome& outcome : outcomes) EXPECT_EQ(outcome.results, 1);
  EXPECT_EQ(server.MaxInFlight(), 2);
  // One primer and three requests, each sent once.
  EXPECT_EQ(server.ApiRequestCount(), 4u);
}

// Three throwing callbacks are one more than the runner has places. If a throw kept its place, two
// would block the runner, the third request would never start and thrown would stop at 2.
TEST_F(ApiTransportTest, ACallbackThatThrowsGivesItsPlaceInTheRunnerBack) {
  auto transport = MakeTransport();
  auto body = std::make_shared<const backend::Bytes>(backend::Bytes{std::byte{0x90}});
  int thrown = 0;
  for (int i = 0; i < 3; ++i) {
    transport->SendRequest(
        std::nullopt, body,
        [&thrown](backend::Bytes, const platform::HttpHeaders&) {
          ++thrown;
          throw std::runtime_error("caller's bug");
        },
        [](ResponseStatus, std::string, const platform::HttpHeaders*) {});
  }
  ASSERT_TRUE(Pump([&] { return thrown == 3 && Active() == 0; }));
  // The exception does not reach the test; its text ends up in the log.
  EXPECT_TRUE(log.Contains("caller's bug"));
  Outcome after;
  Send(*transport, after);
  ASSERT_TRUE(Pump([&] { return after.calls() == 1; }));
  EXPECT_EQ(after.results, 1) << "traffic goes on";
}

TEST_F(ApiTransportTest, AStalledServerTimesOut) {
  // Set before the transport is built, because web is handed to its constructor. The short limit
  // lets three stalled attempts run out quickly.
  web.transferTimeoutSeconds = 0.25;
  auto transport = MakeTransport();
  // Fetches the token while the server still answers, so the attempts below are API requests only.
  Outcome primer;
  Send(*transport, primer);
  ASSERT_TRUE(Pump([&] { return primer.calls() == 1; }));

  server.SetFault(Fault::Stall, -1);
  Outcome outcome;
  Send(*transport, outcome);
  ASSERT_TRUE(Pump([&] { return Active() == 0; }));
  Advance(1.0);
  // The primer plus two timed-out attempts make 3; the last attempt follows after the 2 s wait.
  ASSERT_TRUE(Pump([&] { return server.ApiRequestCount() == 3 && Active() == 0; }));
  Advance(2.0);
  ASSERT_TRUE(Pump([&] { return outcome.calls() == 1; }));
  EXPECT_EQ(outcome.status, ResponseStatus::NetworkError);
  EXPECT_EQ(outcome.error, "Timeout was reached");
  server.SetFault(Fault::None);
  // Lets go of the requests the server is still holding, although the client has already given up
  // on them.
  server.ReleaseStalls();
}

// The password is sent only when the address passes AllowsPasswordGrant, a check on the text of
// the address alone.
TEST_F(ApiTransportTest, ThePasswordGrantGoesOnlyOverHttpsOrToThisMachine) {
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const Case& c : {Case{"https://auth.example/token", true}, Case{"HTTPS://auth.example/token", true},
                        Case{"http://127.0.0.1:8787/oauth/token", true}, Case{"http://127.1.2.3/t", true},
                        Case{"http://localhost/t", true}, Case{"http://[::1]:80/t", true},
                        Case{"http://auth.example/token", false}, Case{"http://127.0.0.1.example/t", false},
                        Case{"http://127.0.0.1@auth.example/t", false}, Case{"http://10.0.0.1/t", false},
                        Case{"http://127.0.0.256/t", false}, Case{"ftp://127.0.0.1/t", false},
                        Case{"127.0.0.1/t", false}}) {
    EXPECT_EQ(ApiTransport::AllowsPasswordGrant(c.url), c.allowed) << c.url;
  }

  // 0x7f000001 is this machine to libcurl but not in a form the check accepts: nothing is sent.
  auto transport = MakeTransport({}, "http://0x7f000001:" + std::to_string(server.Port()) + "/oauth/token");
  Outcome outcome;
  Send(*transport, outcome);
  // The refusal counts as a failed attempt like any other token failure, so both waits still have
  // to pass before the outcome arrives.
  Settle();
  Advance(1.0);
  Settle();
  Advance(2.0);
  ASSERT_TRUE(Pump([&] { return outcome.calls() == 1; }));
  EXPECT_EQ(outcome.status, ResponseStatus::Unauthorized);
  // The address points at the loopback server itself, so a count of 0 shows that the request was
  // held back and did not merely fail to connect.
  EXPECT_EQ(server.TokenRequestCount(), 0u);
  EXPECT_TRUE(log.Contains("The token address must use https"));
}

}  // namespace
