/*
 * Two helpers for tests that talk to a server on this machine. WireWitness is a bare socket server
 * whose thread stores the text of requests it receives and gives them one fixed answer, so a test
 * can look at the headers as sent. LoopbackTest starts a platform world and a loopback backend,
 * hands out clients wired to them, and steps the world by hand. Its teardown ends the routines
 * before stopping the server, then searches the log for credentials and checks that no request is
 * still counted as active.
 */
#include "tests/backend/loopback_fixture.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/web_request.h"
#include "tools/loopback_backend.h"

namespace backend_test {

WireWitness::WireWitness() {
  _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port in address is still zero, so bind takes a free one, and getsockname is how its number
  // is learned.
  if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(_listener, 8) == 0 &&
      ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    _port = ntohs(address.sin_port);
  // Started last, because Serve uses the listening socket at once.
  _thread = std::thread([this] { Serve(); });
}

WireWitness::~WireWitness() {
  // The flag goes first, then the join, and the socket is closed last, since Serve may still be
  // polling it until the thread has ended.
  _stop = true;
  _thread.join();
  ::close(_listener);
}

void WireWitness::Serve() {
  // Bounded: it stops with the test, and each read waits at most a second.
  while (!_stop) {
    pollfd waiting{_listener, POLLIN, 0};
    // The 20 ms limit lets the loop look at the stop flag even when no client comes.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int client = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string request;
    // The largest size_t stands for a length not yet known, which keeps the loop reading until the
    // headers are complete.
    size_t expected = std::string::npos;
    char buffer[4096];
    while (request.size() < expected) {
      pollfd readable{client, POLLIN, 0};
      if (::poll(&readable, 1, 1000) <= 0) break;
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
      const size_t end = request.find("\r\n\r\n");
      if (end != std::string::npos && expected == std::string::npos) {
        size_t length = 0;
        const size_t at = request.find("Content-Length: ");
        // The header name with its colon and space is 16 characters long. The position must lie
        // before the blank line, so the same words in a body do not count.
        if (at != std::string::npos && at < end) length = std::stoul(request.substr(at + 16));
        // With the blank line at 100 and a body of 5 bytes, the request is whole at 109 bytes.
        expected = end + 4 + length;
      }
    }
    {
      // Stored before the answer is sent, so a client that has its answer can already find its
      // request here. A request cut short by a timeout or a closed connection is stored too, as
      // far as it came.
      std::lock_guard lock(_mutex);
      _requests.push_back(request);
    }
    const char answer[] = "HTTP/1.1 200 OK\r\nX-Status: 1\r\nContent-Type: application/x-msgpack\r\n"
                          "Content-Length: 1\r\nConnection: close\r\n\r\n\x80";
    (void)::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
    ::close(client);
  }
}

std::vector<std::string> WireWitness::Requests() const {
  // The lock covers the copy, as the server thread may be appending at the same time.
  std::lock_guard lock(_mutex);
  return _requests;
}

std::vector<std::string> WireWitness::HeaderLines(size_t index) const {
  const std::string request = Requests().at(index);
  std::vector<std::string> lines;
  // Begins after the first line break, which leaves out the request line. The last header ends at
  // the blank line, so start then lies past end and the loop stops.
  size_t start = request.find("\r\n") + 2;
  const size_t end = request.find("\r\n\r\n");
  while (start < end) {
    const size_t next = request.find("\r\n", start);
    lines.push_back(request.substr(start, next - start));
    start = next + 2;
  }
  return lines;
}

void LoopbackTest::SetUp() {
  world = std::make_unique<platform::World>();
  ASSERT_NE(server.Start(), 0) << "the loopback backend could not bind 127.0.0.1";
  web.connectTimeoutSeconds = 5.0;
  web.transferTimeoutSeconds = 5.0;
}

void LoopbackTest::TearDown() {
  world.reset();  // ends the routines and with them their requests
  // With no kept-alive connection left the server stops at once.
  EXPECT_TRUE(platform::WebRequest::CloseIdleConnections());
  server.Stop();
  std::vector<std::string> secrets = {UserName, Password, "narrio-loopback-secret"};
  // The token is issued during the test, so it joins the fixed secrets here, just before the log
  // is searched.
  if (const auto& transport = backend::ApiClient::Transport(); transport && transport->Token() &&
                                                               transport->Token()->accessToken)
    secrets.push_back(*transport->Token()->accessToken);
  for (const auto& line : log.Lines()) {
    for (const std::string& secret : secrets) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
  }
  EXPECT_EQ(Active(), 0) << "a request kept its place in the runner";
}

bool LoopbackTest::Pump(const std::function<bool()>& done, double limitSeconds) {
  return PumpWorld(*world, done, limitSeconds);
}

void LoopbackTest::Settle(int frames) { SettleWorld(*world, frames); }

void LoopbackTest::Advance(double seconds) { world->Step(seconds); }

// An empty apiUrl means the fixture's own backend. Another address redirects the API calls alone;
// tokens still come from the fixture's server.
std::unique_ptr<backend::ApiClient> LoopbackTest::MakeClient(backend::IAnalyticsSource* analytics, std::string apiUrl) {
  return std::make_unique<backend::ApiClient>(Package, apiUrl.empty() ? server.ApiUrl() : apiUrl, server.TokenUrl(), "1",
                                              "narrio-loopback-secret", UserName, Password, "1.2.3", analytics,
                                              backend::AppType::First, web);
}

int32_t LoopbackTest::Active() {
  const backend::RequestRunner* runner = backend::ApiTransport::Runner();
  return runner ? runner->activeRequests : 0;
}

}  // namespace backend_test
