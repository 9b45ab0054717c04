// The loopback backend reads an API body only for a caller with a token, and refuses bodies that
// nest deeper than it reads, without a crash.
#include <gtest/gtest.h>

#include <httplib.h>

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

}  // namespace
