#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace backend {

// The bearer token of the password grant, as the token answer gave it. Only `accessToken` is
// used; the token is never renewed because of its age.
struct AccessToken {
  int32_t isInit = 0;
  std::optional<std::string> tokenType;
  int32_t expiresIn = 0;
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;
};

// What a token answer body says: a token, an OAuth error (the text of its `error` value), or a
// failure message. No message quotes the body: it holds the token.
struct TokenAnswer {
  std::optional<AccessToken> token;
  std::optional<std::string> oauthError;
  std::string failure;
};

// The body must be a JSON object with `token_type`, `expires_in`, `access_token` and
// `refresh_token`; `is_init` is optional. The two numbers may come as JSON numbers or as
// decimal texts; the three texts may be null.
TokenAnswer ReadTokenAnswer(std::string_view body);

}  // namespace backend
