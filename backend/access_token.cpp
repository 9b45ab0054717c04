/*
 * Turns the body of a token answer into one of three outcomes: a token, an OAuth error or a
 * failure message. The helpers check one value at a time and throw TokenFailure, which
 * ReadTokenAnswer turns into the message, so a half-read token never gets out.
 */
#include "backend/access_token.h"

#include <nlohmann/json.hpp>

#include "backend/response_status.h"

namespace backend {
namespace {

using Json = nlohmann::json;

// Raised inside this file only, caught by ReadTokenAnswer.
struct TokenFailure {
  std::string message;
};

// A missing key and a null differ: the first throws, the second gives none.
std::optional<std::string> Text(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) throw TokenFailure{std::string("Oauth answer has no ") + key};
  if (it->is_null()) return std::nullopt;
  if (!it->is_string()) throw TokenFailure{std::string("Oauth answer: ") + key + " is not a text"};
  return it->get<std::string>();
}

int32_t Number(const Json& value, const char* key) {
  std::optional<int32_t> number;
  if (value.is_string()) {
    number = ParseDecimalInt32(value.get_ref<const std::string&>());
  } else if (value.is_number_integer()) {
    const auto wide = value.get<int64_t>();
    // An unsigned value is compared as uint64_t, because one above INT64_MAX turns negative in
    // `wide`: 18446744073709551615 would become -1 and pass the signed range test.
    if (value.is_number_unsigned() ? value.get<uint64_t>() <= INT32_MAX : wide >= INT32_MIN && wide <= INT32_MAX)
      number = static_cast<int32_t>(wide);
  }
  if (!number) throw TokenFailure{std::string("Oauth answer: ") + key + " is not a decimal int32"};
  return *number;
}

}  // namespace

TokenAnswer ReadTokenAnswer(std::string_view body) {
  TokenAnswer answer;
  // No exceptions from the parser: its messages would quote the body.
  const Json object = Json::parse(body.begin(), body.end(), nullptr, false);
  if (object.is_discarded() || !object.is_object()) {
    answer.failure = "Oauth answer is not a JSON object";
    return answer;
  }
  try {
    // Looked for before the token members, so that an error answer need not hold them. An error
    // that is not a string is kept as its JSON text.
    if (const auto error = object.find("error"); error != object.end()) {
      if (error->is_null()) throw TokenFailure{"Oauth answer: error is null"};
      answer.oauthError = error->is_string() ? error->get<std::string>() : error->dump();
      return answer;
    }
    AccessToken token;
    if (const auto isInit = object.find("is_init"); isInit != object.end()) token.isInit = Number(*isInit, "is_init");
    token.tokenType = Text(object, "token_type");
    const auto expiresIn = object.find("expires_in");
    if (expiresIn == object.end()) throw TokenFailure{"Oauth answer has no expires_in"};
    token.expiresIn = Number(*expiresIn, "expires_in");
    token.accessToken = Text(object, "access_token");
    token.refreshToken = Text(object, "refresh_token");
    answer.token = std::move(token);
  } catch (const TokenFailure& failure) {
    answer.failure = failure.message;
  }
  return answer;
}

}  // namespace backend
