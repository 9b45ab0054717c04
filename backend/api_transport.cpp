#include "backend/api_transport.h"

#include <utility>

#include "backend/decimal_text.h"
#include "platform/log.h"
#include "platform/routine.h"
#include "platform/routine_runner.h"
#include "platform/world.h"

namespace backend {

std::unique_ptr<RequestRunner> ApiTransport::_runner;

namespace {

constexpr const char* Tag = "backend";
constexpr int64_t MaxResponseBytes = 16 * 1024 * 1024;

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space becomes "+".
void AppendFormValue(std::string& out, std::string_view text) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(Digits[byte >> 4]);
      out.push_back(Digits[byte & 0x0F]);
    }
  }
}

platform::Routine Wait(double seconds, std::function<void()> onRetry) {
  // Real time: a paused or slowed game must not hold a request back.
  co_await platform::WaitSecondsRealtime{seconds};
  onRetry();
}

}  // namespace

struct ApiTransport::SendState {
  std::shared_ptr<ApiTransport> transport;
  platform::HttpHeaders headers;
  SharedBytes body;
  OnResult onResult;
  OnFailure onFailure;
  int32_t retryCount = 2;
  double waitTime = 0.0;
};

ApiTransport::ApiTransport(std::string packageName, std::string apiUrl, std::string tokenUrl, std::string clientId,
                           std::string clientSecret, std::string username, std::string password, int32_t appTypeId,
                           platform::WebRequestSettings webSettings)
    : _packageName(std::move(packageName)),
      _apiUrl(std::move(apiUrl)),
      _tokenUrl(std::move(tokenUrl)),
      _clientId(std::move(clientId)),
      _clientSecret(std::move(clientSecret)),
      _username(std::move(username)),
      _password(std::move(password)),
      _appTypeId(appTypeId),
      _webSettings(std::move(webSettings)),
      _grantAllowed(AllowsPasswordGrant(_tokenUrl)) {
  // API answers are small records; anything past this is a broken or hostile server.
  if (_webSettings.maxBodyBytes <= 0) _webSettings.maxBodyBytes = MaxResponseBytes;
}

bool ApiTransport::AllowsPasswordGrant(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  const std::string_view name = url.substr(0, scheme);
  if (platform::HttpHeaders::NamesEqual(name, "https")) return true;
  if (!platform::HttpHeaders::NamesEqual(name, "http")) return false;
  std::string_view authority = url.substr(scheme + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // "http://127.0.0.1@elsewhere/" names the host after the "@".
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  if (host.starts_with("[")) {
    host = host.substr(0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return platform::WebRequest::IsLoopbackHost(host);
}

RequestRunner& ApiTransport::EnsureRunner() {
  if (!_runner) {
    _runner = std::make_unique<RequestRunner>();
    _runner->maxConcurrent = 1;
  }
  return *_runner;
}

void ApiTransport::SendRequest(std::optional<platform::HttpHeaders> headers, SharedBytes body, OnResult onResult,
                               OnFailure onFailure) {
  auto state = std::make_shared<SendState>();
  state->transport = shared_from_this();
  state->headers = headers ? std::move(*headers) : platform::HttpHeaders{};
  state->headers.Set("Content-Type", "application/x-msgpack");
  // The answers are MessagePack all the same; the backend expects this value.
  state->headers.Set("Accept", "application/json");
  state->body = std::move(body);
  state->onResult = std::move(onResult);
  state->onFailure = std::move(onFailure);
  state->retryCount = 2;
  state->waitTime = 0.0;
  SendRequestWithRetry(state);
}

void ApiTransport::SendRequestWithRetry(const std::shared_ptr<SendState>& state) {
  if (!_token) {
    RequestOauth([state] {
      ApiTransport& self = *state->transport;
      if (self._token) {
        self.SendRequestWithRetry(state);
        return;
      }
      const int32_t r = state->retryCount--;
      if (r < 1) {
        state->onFailure(ResponseStatus::Unauthorized, "Oauth failed", nullptr);
      } else {
        self.WaitAndRetry(state);
      }
    });
    return;
  }
  state->headers.Set("Authorization", "Bearer " + _token->accessToken.value_or(std::string()));
  EnsureRunner().Request(
      _apiUrl, state->body, &state->headers,
      [state](Bytes body, platform::HttpHeaders headers) {
        const StatusVerdict verdict = ReadStatusHeader(headers.Find("X-Status"));
        if (verdict.status == ResponseStatus::Ok) {
          state->onResult(std::move(body), headers);
          return;
        }
        if (verdict.status == ResponseStatus::Unauthorized) state->transport->_token.reset();
        state->onFailure(verdict.status, verdict.error, &headers);
      },
      [state](std::string error) {
        const int32_t r = state->retryCount--;
        if (r < 1) {
          state->onFailure(ResponseStatus::NetworkError, std::move(error), nullptr);
        } else {
          state->transport->WaitAndRetry(state);
        }
      },
      _webSettings);
}

void ApiTransport::WaitAndRetry(const std::shared_ptr<SendState>& state) {
  state->waitTime += 1.0;
  auto retry = [state] { state->transport->SendRequestWithRetry(state); };
  if (!platform::World::Current()) {
    retry();
    return;
  }
  platform::RoutineRunner::Run(Wait(state->waitTime, std::move(retry)));
}

std::string ApiTransport::TokenForm() const {
  std::string form;
  const auto field = [&form](std::string_view name, std::string_view value) {
    if (!form.empty()) form.push_back('&');
    AppendFormValue(form, name);
    form.push_back('=');
    AppendFormValue(form, value);
  };
  field("grant_type", "password");
  field("client_id", _clientId);
  field("client_secret", _clientSecret);
  field("username", _username);
  field("password", _password);
  field("package_name", _packageName);
  field("app_type_id", DecimalText(_appTypeId));
  field("scope", "*");
  return form;
}

void ApiTransport::RequestOauth(std::function<void()> onFinished) {
  if (_token) {
    onFinished();
    return;
  }
  RequestRunner& runner = EnsureRunner();
  if (!_grantAllowed) {
    platform::Log::Error(Tag, "The token address must use https unless it is on this machine; the password grant "
                              "was not sent");
    onFinished();
    return;
  }
  const std::string form = TokenForm();
  const auto* begin = reinterpret_cast<const std::byte*>(form.data());
  auto body = std::make_shared<const Bytes>(begin, begin + form.size());
  platform::HttpHeaders headers;
  headers.Set("Content-Type", "application/x-www-form-urlencoded");
  auto self = shared_from_this();
  runner.Request(
      _tokenUrl, std::move(body), &headers,
      [self, onFinished](Bytes answerBody, platform::HttpHeaders) {
        const std::string_view text(reinterpret_cast<const char*>(answerBody.data()), answerBody.size());
        TokenAnswer answer = ReadTokenAnswer(text);
        if (answer.oauthError) {
          platform::Log::Error(Tag, "Oauth error: " + *answer.oauthError);
        } else if (!answer.token) {
          platform::Log::Error(Tag, answer.failure);
        }
        self->_token = std::move(answer.token);
        onFinished();
      },
      [self, onFinished](std::string error) {
        self->_token.reset();
        platform::Log::Warning(Tag, error);
        onFinished();
      },
      _webSettings);
}

}  // namespace backend
