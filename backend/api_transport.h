#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/access_token.h"
#include "backend/request_runner.h"
#include "backend/response_status.h"
#include "platform/http_headers.h"
#include "platform/web_request.h"

namespace backend {

// Carries the API client's encoded requests to the backend: a POST to the one API address with
// a bearer token that it gets itself by the password grant at the token address, up to three
// attempts 1 s and 2 s apart (real time), and the backend's verdict read from "X-Status".
// Shared by the API client and the requests in flight, which keep it alive until they end.
// Main thread only. It never logs the addresses, the secret, the account, a header or a token.
class ApiTransport : public std::enable_shared_from_this<ApiTransport> {
 public:
  using OnResult = std::function<void(Bytes body, const platform::HttpHeaders& headers)>;
  // `headers` is null when no answer came.
  using OnFailure = std::function<void(ResponseStatus status, std::string error, const platform::HttpHeaders* headers)>;

  ApiTransport(std::string packageName, std::string apiUrl, std::string tokenUrl, std::string clientId,
               std::string clientSecret, std::string username, std::string password, int32_t appTypeId,
               platform::WebRequestSettings webSettings = platform::WebRequest::DefaultSettings());

  // Sets "Content-Type", "Accept" and "Authorization" on the headers and sends `body`; exactly
  // one callback runs, once, on the main thread. An answer carrying "X-Status" is never retried.
  void SendRequest(std::optional<platform::HttpHeaders> headers, SharedBytes body, OnResult onResult,
                   OnFailure onFailure);
  // Gets a token when there is none; `onFinished` runs once either way.
  void RequestOauth(std::function<void()> onFinished);

  const std::optional<AccessToken>& Token() const { return _token; }

  // The process's runner; null until the first token request.
  static RequestRunner* Runner() { return _runner.get(); }

  // The password grant sends the secret and the account: only over https, or to this machine.
  static bool AllowsPasswordGrant(std::string_view url);

 private:
  struct SendState;
  void SendRequestWithRetry(const std::shared_ptr<SendState>& state);
  void WaitAndRetry(const std::shared_ptr<SendState>& state);
  std::string TokenForm() const;
  RequestRunner& EnsureRunner();

  std::optional<AccessToken> _token;
  std::string _packageName;
  std::string _apiUrl;
  std::string _tokenUrl;
  std::string _clientId;
  std::string _clientSecret;
  std::string _username;
  std::string _password;
  int32_t _appTypeId = 0;
  platform::WebRequestSettings _webSettings;
  bool _grantAllowed = false;

  static std::unique_ptr<RequestRunner> _runner;
};

}  // namespace backend
