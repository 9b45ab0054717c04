/*
 * Feeds literal inputs to the token answer reader and to the status header reader, with no server
 * involved. A token answer ends as a token, an OAuth error text or a failure text, and the tables
 * check that these do not mix. A status header value ends as a status plus an error text, which is
 * empty when the status is Ok.
 */
#include "backend/access_token.h"

#include <gtest/gtest.h>

#include "backend/response_status.h"

namespace {

using backend::ReadTokenAnswer;

TEST(AccessToken, TokenAnswers) {
  struct Case {
    const char* body;
    // When this is false, the two numbers of the row are filler and are not compared.
    bool token;
    int32_t expiresIn;
    int32_t isInit;
  };
  // The first rows show what is tolerated: a number may come as text, a string field may be null
  // as long as its key is present, and a missing is_init reads as 0. In the failing rows
  // 4294967296 is 2^32, which does not fit int32_t.
  const Case cases[] = {
      {R"({"token_type":"Bearer","expires_in":3600,"access_token":"a","refresh_token":"r"})", true, 3600, 0},
      {R"({"token_type":"Bearer","expires_in":"3600","access_token":"a","refresh_token":"r","is_init":"1"})", true,
       3600, 1},
      {R"({"token_type":null,"expires_in":-5,"access_token":null,"refresh_token":null,"is_init":2})", true, -5, 2},
      // Each of these fails as a whole.
      {R"({"token_type":"Bearer","expires_in":3600,"access_token":"a"})", false, 0, 0},
      {R"({"token_type":"Bearer","access_token":"a","refresh_token":"r"})", false, 0, 0},
      {R"({"token_type":"Bearer","expires_in":null,"access_token":"a","refresh_token":"r"})", false, 0, 0},
      {R"({"token_type":"Bearer","expires_in":"1h","access_token":"a","refresh_token":"r"})", false, 0, 0},
      {R"({"token_type":"Bearer","expires_in":3600.5,"access_token":"a","refresh_token":"r"})", false, 0, 0},
      {R"({"token_type":"Bearer","expires_in":4294967296,"access_token":"a","refresh_token":"r"})", false, 0, 0},
      {R"({"token_type":"Bearer","expires_in":1,"access_token":7,"refresh_token":"r"})", false, 0, 0},
      {R"({"token_type":{},"expires_in":1,"access_token":"a","refresh_token":"r"})", false, 0, 0},
      {R"({"token_type":"B","expires_in":1,"access_token":"a","refresh_token":"r","is_init":null})", false, 0, 0},
      {R"({"error":null})", false, 0, 0},
      {R"([1,2])", false, 0, 0},
      {R"({"access_token":"sekrit-in-a-torn-body)", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto answer = ReadTokenAnswer(c.body);
    EXPECT_EQ(answer.token.has_value(), c.token);
    EXPECT_FALSE(answer.oauthError);
    if (c.token) {
      EXPECT_EQ(answer.token->expiresIn, c.expiresIn);
      EXPECT_EQ(answer.token->isInit, c.isInit);
    } else {
      EXPECT_FALSE(answer.failure.empty());
      EXPECT_EQ(answer.failure.find("sekrit"), std::string::npos) << "a failure never quotes the body";
    }
  }
  // A null refresh_token satisfies the check for the key but leaves the field without a value.
  const auto full = ReadTokenAnswer(R"({"token_type":"Bearer","expires_in":1,"access_token":"a","refresh_token":null})");
  ASSERT_TRUE(full.token);
  EXPECT_EQ(full.token->tokenType, "Bearer");
  EXPECT_EQ(full.token->accessToken, "a");
  EXPECT_FALSE(full.token->refreshToken);
}

// An error value wins over an access_token in the same body. A value that is not a string is given
// as its JSON text, so {"code":3} comes out as written.
TEST(AccessToken, AnOAuthErrorCarriesTheTextOfItsValue) {
  EXPECT_EQ(ReadTokenAnswer(R"({"error":"invalid_grant","access_token":"a"})").oauthError, "invalid_grant");
  EXPECT_EQ(ReadTokenAnswer(R"({"error":{"code":3}})").oauthError, R"({"code":3})");
  EXPECT_FALSE(ReadTokenAnswer(R"({"error":"x"})").token);
}

TEST(ResponseStatus, StatusHeaderValues) {
  struct Case {
    const char* value;  // null: no header
    backend::ResponseStatus status;
    const char* error;
  };
  using S = backend::ResponseStatus;
  // Only plain digits count as a number, so "+4" and "4 " are refused and quoted back unchanged.
  // 127 is the code of BadResponse itself, which is why its text names the status and does not
  // start with "Incorrect".
  for (const Case& c : {Case{nullptr, S::Ok, ""}, Case{"", S::Ok, ""}, Case{"1", S::Ok, ""},
                        Case{"2", S::ServerError, "X_RESPONSE_STATUS: ServerError"},
                        Case{"126", S::NetworkError, "X_RESPONSE_STATUS: NetworkError"},
                        Case{"127", S::BadResponse, "X_RESPONSE_STATUS: BadResponse"},
                        Case{"0", S::BadResponse, "Incorrect X_RESPONSE_STATUS: 0"},
                        Case{"-4", S::BadResponse, "Incorrect X_RESPONSE_STATUS: -4"},
                        Case{"+4", S::BadResponse, "Incorrect X_RESPONSE_STATUS: +4"},
                        Case{"4 ", S::BadResponse, "Incorrect X_RESPONSE_STATUS: 4 "},
                        Case{"99999999999", S::BadResponse, "Incorrect X_RESPONSE_STATUS: 99999999999"}}) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    // Must outlive the call below, which takes its address; a null pointer stands for the absent
    // header, distinct from an empty value.
    const std::string text = c.value ? c.value : "";
    const auto verdict = backend::ReadStatusHeader(c.value ? &text : nullptr);
    EXPECT_EQ(verdict.status, c.status);
    EXPECT_EQ(verdict.error, c.error);
  }
}

}  // namespace
