// The loopback backend reads an API body only for a caller with a token, refuses bodies that
// nest deeper than it reads, without a crash, and bodies longer than its limit, unread.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <cstring>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tools/loopback_backend.h"

namespace {

using Json = nlohmann::json;

// MessagePack of `depth` arrays, each holding the next, around a nil.
std::string NestedArrays(int depth) {
  std::string body(static_cast<size_t>(depth), '\x91');  // fixarray of one element
  body += '\xc0';
  return body;
}

class LoopbackBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = server.Start();
    httplib::Client client("127.0.0.1", port);
    const httplib::Params form = {{"grant_type", "password"}, {"scope", "*"}, {"client_id", "1"},
                                  {"client_secret", "narrio-loopback-secret"}, {"username", "u"},
                                  {"password", "p"}};
    const auto answer = client.Post("/oauth/token", form);
    ASSERT_TRUE(answer);
    token = Json::parse(answer->body).at("access_token").get<std::string>();
  }

  // The X-Status of an API post of `body` with `bearer` as its token.
  std::string Post(const std::string& body, const std::string& bearer) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);
    const auto answer = client.Post("/api", {{"Authorization", "Bearer " + bearer}}, body, "application/x-msgpack");
    if (!answer) return "no answer";
    return answer->get_header_value("X-Status");
  }

  tools::LoopbackBackend server;
  uint16_t port = 0;
  std::string token;
};

// A connection that sends exactly the bytes given: a client that does not stop when answered.
class RawConnection {
 public:
  explicit RawConnection(uint16_t port) : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    _connected = ::connect(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { ::close(_fd); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool Connected() const { return _connected; }
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }
  // One whole answer (headers and a body of its Content-Length), or what came before the
  // connection ended or `seconds` passed.
  std::string Answer(double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
      const size_t end = _pending.find("\r\n\r\n");
      if (end != std::string::npos) {
        size_t length = 0;
        const size_t at = _pending.find("Content-Length: ");
        if (at != std::string::npos && at < end) length = std::stoul(_pending.substr(at + 16));
        if (_pending.size() >= end + 4 + length) {
          std::string answer = _pending.substr(0, end + 4 + length);
          _pending.erase(0, end + 4 + length);
          return answer;
        }
      }
      if (!Wait(deadline)) return std::exchange(_pending, "");
      char buffer[4096];
      const ssize_t got = ::recv(_fd, buffer, sizeof buffer, 0);
      if (got <= 0) return std::exchange(_pending, "");
      _pending.append(buffer, static_cast<size_t>(got));
    }
  }
  // Keeps sending filler until the server ends the connection; the bytes it took before that.
  size_t SendUntilClosed(size_t most) {
    const std::string filler(64 << 10, 'x');
    size_t sent = 0;
    while (sent < most && Send(filler)) sent += filler.size();
    return sent;
  }

 private:
  bool Wait(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd poll{_fd, POLLIN, 0};
    return ::poll(&poll, 1, static_cast<int>(left.count())) > 0;
  }

  int _fd;
  bool _connected = false;
  std::string _pending;
};

std::string Envelope() {
  const std::vector<uint8_t> envelope = Json::to_msgpack(Json::array({nullptr}));
  return std::string(envelope.begin(), envelope.end());
}

std::string ChunkOf(const std::string& data) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

// The limit guarded here is the one that ships.
const uint64_t MaxBody = tools::LoopbackBackend::Options{}.maxBodyBytes;

TEST_F(LoopbackBodyTest, TheTokenIsCheckedBeforeTheBodyIsRead) {
  EXPECT_EQ(Post(NestedArrays(100'000), "not-a-token"), "4");
  ASSERT_EQ(server.ApiRequests().size(), 1u);
  EXPECT_EQ(server.ApiRequests()[0].json, "") << "a body read for a caller without a token";
  const std::vector<uint8_t> envelope = Json::to_msgpack(Json::array({nullptr}));
  EXPECT_EQ(Post(std::string(envelope.begin(), envelope.end()), token), "1");
  EXPECT_EQ(server.ApiRequests()[1].json, "[null]");
}

TEST_F(LoopbackBodyTest, DeepNestingIsRefusedAsABadRequest) {
  for (const int depth : {65, 8'000, 100'000}) {
    SCOPED_TRACE(depth);
    EXPECT_EQ(Post(NestedArrays(depth), token), "2");
  }
  EXPECT_EQ(Post(NestedArrays(64), token), "2");  // reads, but is no envelope of calls
  EXPECT_NE(server.ApiRequests().back().json, "");
}

// A caller without a token gets its usual answer before a byte of a long body is read: the test
// sends a few kilobytes of what it declares and no more, and the connection is ended after the
// answer, so that the rest is never read either.
TEST_F(LoopbackBodyTest, LongBodiesWithoutATokenAreAnsweredUnread) {
  struct Case {
    const char* name;
    std::string headers;
    std::string start;  // of the body
  };
  const std::string some(4096, 'x');
  const Case cases[] = {
      {"20 MB declared", "Content-Length: 20971520\r\n", some},
      {"1 GB declared", "Content-Length: 1073741824\r\n", some},
      {"1 GB declared, waiting for 100 Continue", "Content-Length: 1073741824\r\nExpect: 100-continue\r\n", ""},
      {"chunked", "Transfer-Encoding: chunked\r\n", ChunkOf(some)},
      {"chunked, bearer of no token", "Transfer-Encoding: chunked\r\nAuthorization: Bearer nothing\r\n", ChunkOf(some)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = server.ApiRequestCount();
    RawConnection connection(port);
    ASSERT_TRUE(connection.Connected());
    ASSERT_TRUE(connection.Send("POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-msgpack\r\n" +
                                c.headers + "\r\n" + c.start));
    const std::string answer = connection.Answer();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_NE(answer.find("X-Status: 4\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    EXPECT_LT(connection.SendUntilClosed(size_t{256} << 20), size_t{256} << 20) << "the rest of the body was read";
    ASSERT_EQ(server.ApiRequestCount(), before + 1);
    EXPECT_EQ(server.ApiRequests().back().body, "") << "a body kept for a caller without a token";
  }
}

TEST_F(LoopbackBodyTest, BodiesOverTheLimitAreAnswered413) {
  EXPECT_GE(MaxBody, uint64_t{32} << 20) << "well above the app's largest request";
  struct Case {
    const char* name;
    std::string request;
    std::string body;  // sent after the request's head
  };
  const std::string bearer = "Authorization: Bearer " + token + "\r\n";
  std::string chunked;  // one chunk past the limit, in pieces of 1 MB
  const std::string piece(1 << 20, 'x');
  for (uint64_t sent = 0; sent <= MaxBody; sent += piece.size()) chunked += ChunkOf(piece);
  chunked += "0\r\n\r\n";
  const Case cases[] = {
      {"declared one byte over", "POST /api HTTP/1.1\r\n" + bearer + "Content-Length: " + std::to_string(MaxBody + 1) + "\r\n", ""},
      {"declared over, to the token route", "POST /oauth/token HTTP/1.1\r\nContent-Length: " + std::to_string(MaxBody + 1) + "\r\n", ""},
      {"chunked past the limit", "POST /api HTTP/1.1\r\n" + bearer + "Transfer-Encoding: chunked\r\n", chunked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(port);
    ASSERT_TRUE(connection.Connected());
    ASSERT_TRUE(connection.Send(c.request + "Host: 127.0.0.1\r\n\r\n"));
    (void)connection.Send(c.body);  // the server may end the connection before all of it
    const std::string answer = connection.Answer();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer.substr(0, 200);
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer.substr(0, 200);
  }
  for (const auto& recorded : server.ApiRequests()) EXPECT_LE(recorded.body.size(), MaxBody);
}

// What the app sends still works: short bodies with and without a token, one after the other on
// one connection, chunked or not, and a body just at the limit.
TEST_F(LoopbackBodyTest, RequestsWithinTheLimitAreAnsweredOnAKeptConnection) {
  RawConnection connection(port);
  ASSERT_TRUE(connection.Connected());
  const std::string envelope = Envelope();
  const auto post = [&](const std::string& headers, const std::string& body) {
    EXPECT_TRUE(connection.Send("POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n" + body));
    return connection.Answer();
  };
  const std::string length = "Content-Length: " + std::to_string(envelope.size()) + "\r\n";
  const std::string bearer = "Authorization: Bearer " + token + "\r\n";
  std::string answer = post(length, envelope);
  EXPECT_NE(answer.find("X-Status: 4\r\n"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << answer;
  answer = post(bearer + length, envelope);
  EXPECT_NE(answer.find("X-Status: 1\r\n"), std::string::npos) << answer;
  answer = post(bearer + "Transfer-Encoding: chunked\r\n", ChunkOf(envelope) + "0\r\n\r\n");
  EXPECT_NE(answer.find("X-Status: 1\r\n"), std::string::npos) << answer;
  EXPECT_EQ(server.ApiRequests().back().json, "[null]");
  // Just at the limit: read whole (it is no envelope of calls, so the answer is status 2).
  answer = post(bearer + "Content-Length: " + std::to_string(MaxBody) + "\r\n", std::string(MaxBody, '\xc0'));
  EXPECT_NE(answer.find("X-Status: 2\r\n"), std::string::npos) << answer.substr(0, 200);
  EXPECT_EQ(server.ApiRequests().back().body.size(), MaxBody);
}

}  // namespace
