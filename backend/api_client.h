#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "backend/analytics_source.h"
#include "backend/api_transport.h"
#include "backend/formatter_error.h"
#include "backend/header_names.h"
#include "backend/message_pack_codec.h"
#include "backend/records/ai_chat_records.h"
#include "backend/records/app_records.h"
#include "backend/records/asset_grant_records.h"
#include "backend/records/chapter_records.h"
#include "backend/records/catalogue_records.h"
#include "backend/records/common_records.h"
#include "backend/records/language_records.h"
#include "backend/records/login_records.h"
#include "backend/records/minigame_records.h"
#include "backend/records/purchase_records.h"
#include "backend/records/shop_records.h"
#include "backend/records/navigation_records.h"
#include "backend/records/progress_records.h"
#include "platform/http_headers.h"

namespace backend {

// The app type the client reports; the app id sent is the value + 1. The facade passes First.
enum class AppType : int32_t { First = 0, Second = 1, Third = 2 };

// One upload of the player's progress: the save and the chapter end carry it.
struct ProgressUpload {
  int32_t dramaId = 0;
  int32_t episodeId = 0;  // as the drama detail gives it
  int32_t storyId = 0;    // 1-based episode position
  int32_t chapterId = 0;  // 1-based chapter position in the episode
  int32_t commandId = 0;  // the upload sequence number
  int32_t saveSlot = 1;
  std::string data;  // the SaveData as JSON text
};

// As the response type of a call: the answer is not decoded.
struct NoResponse {};

// The app's one way to the backend: an operation per endpoint, each filling the endpoint's
// headers, building its envelope and sending it through the process-wide transport. Failures go
// to the operation's failure callback as text, except maintenance and update-required, which go
// to the app-wide handlers when they are set; a server error is also sent to the request log.
// Main thread only. A request that ends after its client is gone still calls its own callbacks.
class ApiClient {
 public:
  using FailureCallback = std::function<void(const std::string& error)>;
  using MaintenanceHandler =
      std::function<void(int32_t till, std::optional<std::string> link, std::optional<std::string> linkRu)>;

  // Creates a new process-wide transport, so the token of an earlier client is dropped.
  ApiClient(std::string packageName, std::string apiUrl, std::string tokenUrl, std::string clientId,
            std::string clientSecret, std::string userName, std::string password, std::string appVersion,
            IAnalyticsSource* analyticsSource, AppType appType,
            platform::WebRequestSettings webSettings = platform::WebRequest::DefaultSettings());
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  // Called instead of the failure callback; a request that ends later uses the handler set then.
  std::function<void()> onUpdateRequired;
  MaintenanceHandler onMaintenance;

  int32_t AppTypeId() const { return _appTypeId; }
  int32_t OsType() const { return _osType; }
  const std::string& AppVersion() const { return _appVersion; }
  // True while a request carries the pending analytics; no other request carries them then.
  bool AnalyticsInFlight() const { return _analyticsInFlight; }

  static const std::shared_ptr<ApiTransport>& Transport() { return _transport; }

  // The headers the names ask for, in their order. A missing required value is sent empty and
  // logged; X-adid and X-analytics get no value here.
  platform::HttpHeaders FillHeaders(std::span<const std::string_view> names,
                                    const std::optional<std::string>& referrer = std::nullopt,
                                    const std::optional<std::string>& packageName = std::nullopt,
                                    const std::optional<std::string>& deviceName = std::nullopt,
                                    const std::optional<std::string>& countryCode = std::nullopt) const;

  // Attaches pending analytics when the request can carry them, encodes, sends and decodes the
  // answer as Response (not at all for NoResponse).
  template <class Request, class Response>
  void SendRequest(platform::HttpHeaders headers, Request request, std::function<void(Response)> onResult,
                   FailureCallback onFailure);
  template <class Request>
  void SendRequest(platform::HttpHeaders headers, Request request, std::function<void()> onResult,
                   FailureCallback onFailure) {
    SendRequest<Request, NoResponse>(std::move(headers), std::move(request),
                                     [onResult = std::move(onResult)](NoResponse) {
                                       if (onResult) onResult();
                                     },
                                     std::move(onFailure));
  }

  // Endpoints.
  void PostUserStatus(std::function<void(UserStatusResponse)> onResult, FailureCallback onFailure);
  // The client's own failure handling sends it; it has no failure callback.
  void PostRequestLog(std::string request, std::string error, std::function<void(RequestLogResponse)> onResult);
  void PostPackageUrl(std::string packageName, std::function<void(PackageUrlResponse)> onResult,
                      FailureCallback onFailure);
  void PostErrorReport(std::string condition, std::string type, std::string trace,
                       std::function<void(ErrorReportResponse)> onResult, FailureCallback onFailure);
  void PostEndpoint012001(std::function<void(Endpoint012001Response)> onResult, FailureCallback onFailure);
  void PostEndpoint012002(std::function<void(Endpoint012002Response)> onResult, FailureCallback onFailure);
  void PostEndpoint012004(std::function<void(Endpoint012004Response)> onResult, FailureCallback onFailure);
  void PostLogin(std::optional<std::string> accountId, std::optional<std::string> packageName,
                 std::optional<std::string> referrer, std::optional<std::string> constantsVersion,
                 std::optional<std::string> deviceName, std::optional<std::string> countryCode,
                 std::function<void(LoginResponse)> onResult, FailureCallback onFailure);
  void PostDramaDetail(int32_t dramaId, std::function<void(DramaDetailResponse)> onResult, FailureCallback onFailure);
  void PostResourceList(int32_t dramaId, std::optional<std::string> packageName, std::vector<std::string> hashes,
                        std::function<void(ResourceListResponse)> onResult, FailureCallback onFailure);
  void PostDramaSearch(std::string keyword, std::function<void(DramaSearchResponse)> onResult,
                       FailureCallback onFailure);
  void PostDramaDownload(int32_t dramaId, int32_t serial, std::function<void(DramaDownloadResponse)> onResult,
                         FailureCallback onFailure);
  // The package name goes to "X-packagename".
  void PostLanguageList(std::optional<std::string> packageName, std::function<void(LanguageListResponse)> onResult,
                        FailureCallback onFailure);
  void PostI18n(int32_t languageId, std::function<void(I18nResponse)> onResult, FailureCallback onFailure);
  void PostSetLanguage(int32_t languageId, std::function<void(SetLanguageResponse)> onResult,
                       FailureCallback onFailure);

  // Shop, purchase and minigame calls.
  void PostShopAssets(std::function<void(ShopAssetsResponse)> onResult, FailureCallback onFailure);
  void PostShopProduct(int32_t shopProductId, std::function<void(ShopProductResponse)> onResult,
                       FailureCallback onFailure);
  // The group is an AssetGroup value.
  void PostExchange(int32_t assetId, int32_t assetNum, int32_t exchangeAssetGroupId, int32_t exchangeAssetNum,
                    std::function<void(ExchangeResponse)> onResult, FailureCallback onFailure);
  void PostReceipt060005(std::string receipt, std::string currencyCode, DecimalAmount localizedPrice,
                         std::function<void(Receipt060005Response)> onResult, FailureCallback onFailure);
  void PostReceipt060006(std::string receipt, std::string currencyCode, DecimalAmount localizedPrice,
                         std::function<void(Receipt060006Response)> onResult, FailureCallback onFailure);
  // The answer is not read.
  void PostPurchaseTransactions(std::optional<std::vector<std::string>> transactionIds,
                                std::function<void()> onResult, FailureCallback onFailure);
  void PostLocalPurchase(std::string productKey, int32_t productNum, int32_t dramaId, int32_t episodeId,
                         int32_t chapterId, std::function<void(LocalPurchaseResponse)> onResult,
                         FailureCallback onFailure);
  void PostMinigameStart(std::function<void(MinigameStartResponse)> onResult, FailureCallback onFailure);
  void PostMinigameAdBonus(std::function<void(MinigameAdBonusResponse)> onResult, FailureCallback onFailure);
  void PostChapterReport(int32_t dramaId, int32_t episodeId, int32_t chapterId, std::string desc,
                         const std::map<std::string, int32_t>* counts,
                         std::function<void(ChapterReportResponse)> onResult, FailureCallback onFailure);
  // Progress, chapter navigation, bonuses, AI chat and asset grants.
  void PostSaveProgress(ProgressUpload progress, std::optional<std::string> nickname, float systemVolume, float appVolume,
                        std::function<void(SaveProgressResponse)> onResult, FailureCallback onFailure);
  void PostLoadProgress(int32_t dramaId, int32_t episodeId, int32_t chapterId, int32_t saveSlot,
                        std::function<void(LoadProgressResponse)> onResult, FailureCallback onFailure);
  void PostEndChapter(ProgressUpload progress, std::function<void(EndChapterResponse)> onResult,
                      FailureCallback onFailure);
  void PostRestartChapter(int32_t dramaId, int32_t episodeId, int32_t chapterId, int32_t saveSlot,
                          std::function<void(RestartChapterResponse)> onResult, FailureCallback onFailure);
  void PostTicketRefill(std::function<void(TicketRefillResponse)> onResult, FailureCallback onFailure);
  void PostJumpToChapter(int32_t dramaId, int32_t episodeId, int32_t chapterId, int32_t saveSlot,
                         std::function<void(JumpToChapterResponse)> onResult, FailureCallback onFailure);
  void PostEndpoint050008(int32_t dramaId, int32_t episodeId, int32_t chapterId, int32_t saveSlot,
                          std::function<void(Endpoint050008Response)> onResult, FailureCallback onFailure);
  void PostResetProgress(int32_t dramaId, int32_t episodeId, int32_t saveSlot,
                         std::function<void(ResetProgressResponse)> onResult, FailureCallback onFailure);
  void PostVideoBonus(std::function<void(VideoBonusResponse)> onResult, FailureCallback onFailure);
  void PostAiChat(int32_t dramaId, std::string conversationId, std::string commandId, std::string profileId,
                  int32_t type, int32_t affection, std::string message, std::function<void(AiChatResponse)> onResult,
                  FailureCallback onFailure);
  void PostAssetGrant(int32_t assetId, int32_t assetNum, std::function<void(AssetGrantResponse)> onResult,
                      FailureCallback onFailure);

 private:
  // What the completion steps need to know of the request they complete.
  struct Sent {
    SharedBytes encoded;
    bool carriesAnalytics = false;
    bool isReport = false;
  };

  // The analytics steps of an answer that was decoded (or, for NoResponse, not read at all).
  void AfterAnswer(const Sent& sent, const platform::HttpHeaders& responseHeaders, bool decoded,
                   const std::optional<std::vector<std::string>>* acceptedIds);
  static void HandleFailure(const std::weak_ptr<ApiClient*>& self, const Sent& sent, ResponseStatus status,
                            const std::string& error, const platform::HttpHeaders* responseHeaders,
                            const FailureCallback& onFailure);
  void LogServerError(const Sent& sent, const std::string& error);

  int32_t _appTypeId = 0;
  int32_t _osType = 2;
  std::string _appVersion;
  IAnalyticsSource* _analyticsSource = nullptr;
  bool _analyticsInFlight = false;
  // Completions hold it weakly to find out whether the client still lives.
  std::shared_ptr<ApiClient*> _self;

  static std::shared_ptr<ApiTransport> _transport;
};

template <class Request, class Response>
void ApiClient::SendRequest(platform::HttpHeaders headers, Request request, std::function<void(Response)> onResult,
                            FailureCallback onFailure) {
  if constexpr (std::is_base_of_v<IAnalyticsCarrier, Request>) {
    if (_analyticsSource && !_analyticsInFlight && _analyticsSource->HasPendingAnalytics()) {
      _analyticsInFlight = true;
      request.AttachAnalytics(_analyticsSource->GetAnalyticsPayload());
      headers.Set(HeaderNames::Analytics, "1");
    }
  }
  Sent sent;
  sent.carriesAnalytics = headers.Contains(HeaderNames::Analytics);
  sent.isReport = headers.Holds(HeaderNames::Report, "1");
  std::weak_ptr<ApiClient*> self = _self;
  try {
    sent.encoded = std::make_shared<const Bytes>(Encode(request));
  } catch (const FormatterError& failure) {
    // A record no formatter answers: report it like an answer that cannot be read.
    HandleFailure(self, sent, ResponseStatus::BadResponse, std::string("Error: unable to encode request: ") + failure.what(),
                  nullptr, onFailure);
    return;
  }
  _transport->SendRequest(
      std::move(headers), sent.encoded,
      [self, sent, onResult = std::move(onResult), onFailure](Bytes body, const platform::HttpHeaders& responseHeaders) {
        if constexpr (std::is_same_v<Response, NoResponse>) {
          if (auto client = self.lock()) (*client)->AfterAnswer(sent, responseHeaders, false, nullptr);
          if (onResult) onResult(NoResponse{});
        } else {
          std::optional<Response> record;
          std::string decodeError;
          try {
            record = Decode<Response>(body);
          } catch (const FormatterError& failure) {
            decodeError = failure.what();
          }
          if (!record) {
            HandleFailure(self, sent, ResponseStatus::BadResponse,
                          "Error: unable to decode server response: " + decodeError, &responseHeaders, onFailure);
            return;
          }
          if (auto client = self.lock()) {
            if constexpr (std::is_base_of_v<IAnalyticsAck, Response>) {
              (*client)->AfterAnswer(sent, responseHeaders, true, &record->GetAcceptedAnalyticsIds());
            } else {
              (*client)->AfterAnswer(sent, responseHeaders, true, nullptr);
            }
          }
          if (onResult) onResult(std::move(*record));
        }
      },
      [self, sent, onFailure](ResponseStatus status, std::string error, const platform::HttpHeaders* responseHeaders) {
        HandleFailure(self, sent, status, error, responseHeaders, onFailure);
      });
}

}  // namespace backend
