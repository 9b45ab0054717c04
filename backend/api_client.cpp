/*
 * Sends the app's backend calls. A Post method fills a request record, gets its headers from
 * FillHeaders and hands both, with the caller's callbacks, to the SendRequest template.
 * AfterAnswer and HandleFailure then settle what the client itself tracks: whether analytics are
 * in flight, what the analytics source may drop, and whether a maintenance or update handler takes
 * the place of the caller's failure callback. Server errors are also posted back to the backend as
 * a request log and written to the platform log, there cut short and without receipts.
 */
#include "backend/api_client.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "backend/decimal_text.h"
#include "backend/message_pack_json.h"
#include "backend/response_status.h"
#include "platform/log.h"
#include "platform/out_of_memory.h"

namespace backend {

// Shared by the whole class and empty until the first ApiClient is constructed; a later client
// replaces it for everyone who reads it from here.
std::shared_ptr<ApiTransport> ApiClient::_transport;

namespace {

constexpr const char* Tag = "backend";
// The log line quotes at most this much of a failed request: saves, names and ids stay out of it.
constexpr size_t MaxLoggedRequestBytes = 2048;

// Shortens a text for the platform log without splitting a UTF-8 character; a text of exactly the
// limit is still returned whole.
std::string CutForLog(const std::string& text) {
  if (text.size() <= MaxLoggedRequestBytes) return text;
  // `text[size]` is the first byte left out. While it is a continuation byte (10xxxxxx), the cut
  // would fall inside a character, so it moves back. With a two-byte character at 2047 and 2048,
  // byte 2048 is a continuation, size drops to 2047, and the whole character is left out.
  size_t size = MaxLoggedRequestBytes;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  // The count is the full length of the text, not the length of the part shown.
  return text.substr(0, size) + "... (" + std::to_string(text.size()) + " bytes)";
}

// Serves two cases of FillHeaders: a required header without a value, and a listed name it does
// not know. It only logs; the request is not stopped.
void LogMissing(std::string_view name) {
  platform::Log::Error(Tag, "Header " + std::string(name) + " was not set while was required");
}

// A store receipt proves a purchase: the platform log gets none (the request log keeps it).
std::string WithoutReceipts(const std::string& json) {
  // A cheap test first: a request that never mentions the key is returned as it came, without
  // being parsed and written anew.
  if (json.find("\"receipt\"") == std::string::npos) return json;
  // Parsed without exceptions; a text that does not parse cannot be redacted member by member, so
  // the whole request is withheld.
  nlohmann::json value = nlohmann::json::parse(json, nullptr, false);
  if (value.is_discarded()) return "(request not shown: it holds a receipt)";
  // The lambda takes itself as `self`, since a lambda with an `auto` type cannot name itself to
  // recurse.
  const auto redact = [](auto& self, nlohmann::json& node) -> void {
    if (node.is_object()) {
      for (auto& [key, member] : node.items()) {
        // A receipt is replaced whole, whatever its type, without going into it. A null one stays
        // null, so the log still shows that none was given.
        if (key == "receipt" && !member.is_null()) {
          member = "(redacted)";
        } else {
          self(self, member);
        }
      }
    } else if (node.is_array()) {
      // Arrays are searched too, as a receipt may sit in an object inside a list. Numbers, texts
      // and the like fall through both tests unchanged.
      for (nlohmann::json& element : node) self(self, element);
    }
  };
  redact(redact, value);
  return value.dump();
}

}  // namespace

// `_self` holds this object's address behind a shared pointer. Callbacks keep a weak pointer to
// it, by which HandleFailure can tell whether the client is still there, so the address must stay
// that of the living client.
ApiClient::ApiClient(std::string packageName, std::string apiUrl, std::string tokenUrl, std::string clientId,
                     std::string clientSecret, std::string userName, std::string password, std::string appVersion,
                     IAnalyticsSource* analyticsSource, AppType appType, platform::WebRequestSettings webSettings)
    : _appVersion(std::move(appVersion)), _analyticsSource(analyticsSource), _self(std::make_shared<ApiClient*>(this)) {
  const auto type = static_cast<int32_t>(appType);
  // Shifts the enum by one and leaves 0 for a value outside the range: 0, 1 and 2 become 1, 2 and
  // 3, while 3 or -1 becomes 0.
  _appTypeId = type >= 0 && type <= 2 ? type + 1 : 0;
  // Must come after `_appTypeId` is set, because the transport is given the shifted id and not the
  // enum's value. Replacing the pointer leaves the former transport alive for as long as someone
  // else still shares it.
  _transport = std::make_shared<ApiTransport>(std::move(packageName), std::move(apiUrl), std::move(tokenUrl),
                                              std::move(clientId), std::move(clientSecret), std::move(userName),
                                              std::move(password), _appTypeId, std::move(webSettings));
}

// Does not reset the static `_transport`, which stays in place after this client is gone.
ApiClient::~ApiClient() = default;

// Walks an endpoint's list of header names and sets the value for those it knows. The list decides
// what is sent: an argument whose header is not listed is ignored, so a caller passes a value here
// only when its endpoint may ask for it.
platform::HttpHeaders ApiClient::FillHeaders(std::span<const std::string_view> names,
                                             const std::optional<std::string>& referrer,
                                             const std::optional<std::string>& packageName,
                                             const std::optional<std::string>& deviceName,
                                             const std::optional<std::string>& countryCode) const {
  platform::HttpHeaders headers;
  // A missing value is logged, yet the header is still set, with an empty text. A login without a
  // country code, for example, goes out with that header empty if the endpoint lists it.
  const auto required = [&headers](std::string_view name, const std::optional<std::string>& value) {
    if (!value) LogMissing(name);
    headers.Set(name, value.value_or(std::string()));
  };
  for (const std::string_view name : names) {
    if (name == HeaderNames::AppVersion) {
      headers.Set(name, _appVersion);
    } else if (name == HeaderNames::DeviceName) {
      required(name, deviceName);
    } else if (name == HeaderNames::PackageName) {
      required(name, packageName);
    } else if (name == HeaderNames::CountryCode) {
      required(name, countryCode);
    } else if (name == HeaderNames::Referrer) {
      // Unlike the required ones, a missing referrer is no error: the header is set empty and
      // nothing is logged.
      headers.Set(name, referrer.value_or(std::string()));
    } else if (name == HeaderNames::OsType) {
      headers.Set(name, DecimalText(_osType));
    } else if (name == HeaderNames::AppType) {
      headers.Set(name, DecimalText(_appTypeId));
    } else if (name == HeaderNames::VersionCheck || name == HeaderNames::Report || name == HeaderNames::IgnoreError) {
      // These three are plain flags: being listed by the endpoint is enough to set them.
      headers.Set(name, "1");
    } else if (name == HeaderNames::Adid || name == HeaderNames::Analytics) {
      // No value here: X-adid is never sent, X-analytics is set when analytics ride along.
    } else {
      // A name with no branch above gets no header at all. Whoever adds a name to an endpoint's
      // list must add its branch here, or the log reports it as not set.
      LogMissing(name);
    }
  }
  return headers;
}

// Settles the analytics after an answer has come. `acceptedIds` has two levels of absence: a null
// pointer means there is nothing to pass on, so the source is not called, while a pointer to an
// empty optional is passed on and tells the source that nothing was acknowledged.
void ApiClient::AfterAnswer(const Sent& sent, const platform::HttpHeaders& responseHeaders, bool decoded,
                            const std::optional<std::vector<std::string>>* acceptedIds) {
  if (!decoded) {
    // Not read, so nothing is acknowledged; the analytics are no longer in flight all the same.
    if (sent.carriesAnalytics) _analyticsInFlight = false;
    return;
  }
  if (!_analyticsSource) return;
  if (sent.carriesAnalytics) {
    // The source drops the accepted entries before the flag is cleared; the other way round, a
    // send started in between could pick the same entries up again.
    if (acceptedIds) _analyticsSource->AcknowledgeAnalytics(*acceptedIds);
    _analyticsInFlight = false;
  }
  // Checked whether or not this request carried analytics, so the backend can switch them off with
  // any decoded answer.
  if (responseHeaders.Holds(HeaderNames::Analytics, "0")) _analyticsSource->DisableAnalytics();
}

// Static and given a weak pointer, because a failure may arrive after the client is destroyed.
// Without a client the bookkeeping and both handlers are skipped, but the caller's `onFailure` is
// still called. With one, the caller hears nothing when the maintenance or update handler has
// taken the failure.
void ApiClient::HandleFailure(const std::weak_ptr<ApiClient*>& self, const Sent& sent, ResponseStatus status,
                              const std::string& error, const platform::HttpHeaders* responseHeaders,
                              const FailureCallback& onFailure) {
  const std::shared_ptr<ApiClient*> alive = self.lock();
  ApiClient* client = alive ? *alive : nullptr;
  // The client's own bookkeeping first, so that a callback that throws cannot leave analytics
  // marked in flight for good or skip the request log.
  if (client && sent.carriesAnalytics) client->_analyticsInFlight = false;
  // Sends marked as reports are left out: LogServerError itself posts a request, so a failing
  // report could otherwise set off another one. The caller still gets its `onFailure` after the
  // logging.
  if (client && status == ResponseStatus::ServerError && !sent.isReport) client->LogServerError(sent, error);

  // Without a handler set, maintenance is treated as an ordinary failure and falls through to
  // `onFailure`.
  if (client && status == ResponseStatus::Maintenance && client->onMaintenance) {
    // Called through a copy, so a handler that replaces `onMaintenance` or destroys the client
    // does not destroy the function that is running. The same holds for `onUpdateRequired` below.
    const MaintenanceHandler handler = client->onMaintenance;
    const std::string* till = responseHeaders ? responseHeaders->Find(HeaderNames::MaintenanceTill) : nullptr;
    // A header of "3600" calls the handler with 3600 and whichever links came along. An absent
    // header, or one that is not a decimal int32, gives 0 and no links, even if links were sent.
    const std::optional<int32_t> tillValue = till ? ParseDecimalInt32(*till) : std::nullopt;
    if (tillValue) {
      // `tillValue` is set only when `responseHeaders` was given, so these two lookups need no
      // null test.
      const std::string* link = responseHeaders->Find(HeaderNames::MaintenanceFb);
      const std::string* linkRu = responseHeaders->Find(HeaderNames::MaintenanceVk);
      handler(*tillValue, link ? std::optional<std::string>(*link) : std::nullopt,
              linkRu ? std::optional<std::string>(*linkRu) : std::nullopt);
    } else {
      handler(0, std::nullopt, std::nullopt);
    }
    return;
  }
  if (client && status == ResponseStatus::UpdateRequired && client->onUpdateRequired) {
    const std::function<void()> handler = client->onUpdateRequired;
    handler();
    return;
  }
  if (onFailure) onFailure(error);
}

// Reports a failed request twice: in full to the backend's request log, and redacted and cut to
// the platform log.
void ApiClient::LogServerError(const Sent& sent, const std::string& error) {
  try {
    // A request that was never encoded, or encoded to nothing, is logged as an empty text instead
    // of being decoded.
    const std::string json = sent.encoded && !sent.encoded->empty() ? MessagePackToJson(*sent.encoded) : std::string();
    // Gets its own copy of the JSON, so the text is still whole for the line below. The empty
    // callback ignores the answer.
    PostRequestLog(json, error, [](RequestLogResponse) {});
    // Redaction has to come before the cut: JSON cut in the middle no longer parses, and the whole
    // request would be withheld.
    platform::Log::Error(Tag, "Request error: " + error + "\nwith request:\n" + CutForLog(WithoutReceipts(json)));
  } catch (const std::exception&) {
    platform::RethrowOutOfMemory();
    // If decoding, posting or redacting threw, the error text still reaches the log, without the
    // request.
    platform::Log::Error(Tag, "Request error: " + error + "\n");
  }
}

// Shows the steps the other calls follow: headers from the endpoint's list, a filled record, then
// SendRequest with the request and answer types. Callbacks are moved along, so they cannot be used
// here after the send.
void ApiClient::PostUserStatus(std::function<void(UserStatusResponse)> onResult, FailureCallback onFailure) {
  platform::HttpHeaders headers = FillHeaders(UserStatusEndpoint::OptionalHeaders);
  UserStatusRequest request;
  SendRequest<UserStatusRequest, UserStatusResponse>(std::move(headers), std::move(request), std::move(onResult),
                                                     std::move(onFailure));
}

// Takes no failure callback and passes a null one, which HandleFailure tests before calling. A log
// that cannot be delivered is thus not reported to the caller.
void ApiClient::PostRequestLog(std::string requestText, std::string error,
                               std::function<void(RequestLogResponse)> onResult) {
  platform::HttpHeaders headers = FillHeaders(RequestLogEndpoint::OptionalHeaders);
  RequestLogRequest request;
  request.SetRequest(std::move(requestText));
  request.SetResponse(std::move(error));
  SendRequest<RequestLogRequest, RequestLogResponse>(std::move(headers), std::move(request), std::move(onResult),
                                                     nullptr);
}

// The package name travels in the request record; FillHeaders is not given it, unlike in
// PostLogin.
void ApiClient::PostPackageUrl(std::string packageName, std::function<void(PackageUrlResponse)> onResult,
                               FailureCallback onFailure) {
  platform::HttpHeaders headers = FillHeaders(PackageUrlEndpoint::OptionalHeaders);
  PackageUrlRequest request;
  request.SetPackageName(std::move(packageName));
  SendRequest<PackageUrlRequest, PackageUrlResponse>(std::move(headers), std::move(request), std::move(onResult),
                                                     std::move(onFailure));
}

// The three texts are set even when empty; this method filters nothing.
void ApiClient::PostErrorReport(std::string condition, std::string type, std::string trace,
                                std::function<void(ErrorReportResponse)> onResult, FailureCallback onFailure) {
  platform::HttpHeaders headers = FillHeaders(ErrorReportEndpoint::OptionalHeaders);
  ErrorReportRequest request;
  request.SetCondition(std::move(condition));
  request.SetType(std::move(type));
  request.SetTrace(std::move(trace));
  SendRequest<ErrorReportRequest, ErrorReportResponse>(std::move(headers), std::move(request), std::move(onResult),
                                                       std::move(onFailure));
}

// Has no parameters, so `{}` stands for an empty request. Only the type arguments and the header
// list tell this call from the next two, and they have to be changed together.
void ApiClient::PostEndpoint012001(std::function<void(Endpoint012001Response)> onResult, FailureCallback onFailure) {
  SendRequest<Endpoint012001Request, Endpoint012001Response>(FillHeaders(Endpoint012001::OptionalHeaders), {},
                                                             std::move(onResult), std::move(onFailure));
}

void ApiClient::PostEndpoint012002(std::function<void(Endpoint012002Response)> onResult, FailureCallback onFailure) {
  SendRequest<Endpoint012002Request, Endpoint012002Response>(FillHeaders(Endpoint012002::OptionalHeaders), {},
                                                             std::move(onResult), std::move(onFailure));
}

void ApiClient::PostEndpoint012004(std::function<void(Endpoint012004Response)> onResult, FailureCallback onFailure) {
  SendRequest<Endpoint012004Request, Endpoint012004Response>(FillHeaders(Endpoint012004::OptionalHeaders), {},
                                                             std::move(onResult), std::move(onFailure));
}

// Spreads its arguments over headers and record: the referrer, device name and country code go to
// the headers only, the account id and constants version to the record only, and the package name
// to both.
void ApiClient::PostLogin(std::optional<std::string> accountId, std::optional<std::string> packageName,
                          std::optional<std::string> referrer, std::optional<std::string> constantsVersion,
                          std::optional<std::string> deviceName, std::optional<std::string> countryCode,
                          std::function<void(LoginResponse)> onResult, FailureCallback onFailure) {
  // Must run before the record is filled: `packageName` is moved into the record below, and a
  // header read after that would take a moved-from text.
  platform::HttpHeaders headers = FillHeaders(LoginEndpoint::OptionalHeaders, referrer, packageName, deviceName,
                                              countryCode);
  LoginRequest request;
  // An absent argument stays nil in its params record.
  if (accountId) request.SetAccountId(std::move(*accountId));
  if (packageName) request.SetPackageName(std::move(*packageName));
  if (constantsVersion) request.SetConstantsVersion(std::move(*constantsVersion));
  // The shifted id from the constructor, so 0 here means that the app type was out of range.
  request.SetAppTypeId(_appTypeId);
  SendRequest<LoginRequest, LoginResponse>(std::move(headers), std::move(request), std::move(onResult),
                                           std::move(onFailure));
}

void ApiClient::PostDramaDetail(int32_t dramaId, std::function<void(DramaDetailResponse)> onResult,
                                FailureCallback onFailure) {
  DramaDetailRequest request;
  request.SetDramaId(dramaId);
  SendRequest<DramaDetailRequest, DramaDetailResponse>(FillHeaders(DramaDetailEndpoint::OptionalHeaders),
                                                       std::move(request), std::move(onResult), std::move(onFailure));
}

// An absent package name is left unset in the record, while the hash list is set even when it is
// empty.
void ApiClient::PostResourceList(int32_t dramaId, std::optional<std::string> packageName,
                                 std::vector<std::string> hashes, std::function<void(ResourceListResponse)> onResult,
                                 FailureCallback onFailure) {
  ResourceListRequest request;
  request.SetDramaId(dramaId);
  if (packageName) request.SetPackageName(std::move(*packageName));
  request.SetHashList(std::move(hashes));
  SendRequest<ResourceListRequest, ResourceListResponse>(FillHeaders(ResourceListEndpoint::OptionalHeaders),
                                                         std::move(request), std::move(onResult),
                                                         std::move(onFailure));
}

// The keyword goes out as given, with no trimming and no test for an empty text.
void ApiClient::PostDramaSearch(std::string keyword, std::function<void(DramaSearchResponse)> onResult,
                                FailureCallback onFailure) {
  DramaSearchRequest request;
  request.SetKeyword(std::move(keyword));
  SendRequest<DramaSearchRequest, DramaSearchResponse>(FillHeaders(DramaSearchEndpoint::OptionalHeaders),
                                                       std::move(request), std::move(onResult), std::move(onFailure));
}

void ApiClient::PostDramaDownload(int32_t dramaId, int32_t serial, std::function<void(DramaDownloadResponse)> onResult,
                                  FailureCallback onFailure) {
  DramaDownloadRequest request;
  request.SetDramaId(dramaId);
  request.SetSerial(serial);
  SendRequest<DramaDownloadRequest, DramaDownloadResponse>(FillHeaders(DramaDownloadEndpoint::OptionalHeaders),
                                                           std::move(request), std::move(onResult),
                                                           std::move(onFailure));
}

// Here the package name is used only as a header, and the record carries the app type id alone.
void ApiClient::PostLanguageList(std::optional<std::string> packageName,
                                 std::function<void(LanguageListResponse)> onResult, FailureCallback onFailure) {
  platform::HttpHeaders headers =
      FillHeaders(LanguageListEndpoint::OptionalHeaders, std::nullopt, packageName, std::nullopt, std::nullopt);
  LanguageListRequest request;
  request.SetAppTypeId(_appTypeId);
  SendRequest<LanguageListRequest, LanguageListResponse>(std::move(headers), std::move(request), std::move(onResult),
                                                         std::move(onFailure));
}

// Independent of PostSetLanguage, though both take a language id: neither call sets off the other.
void ApiClient::PostI18n(int32_t languageId, std::function<void(I18nResponse)> onResult, FailureCallback onFailure) {
  I18nRequest request;
  request.SetLanguageId(languageId);
  SendRequest<I18nRequest, I18nResponse>(FillHeaders(I18nEndpoint::OptionalHeaders), std::move(request),
                                         std::move(onResult), std::move(onFailure));
}

void ApiClient::PostSetLanguage(int32_t languageId, std::function<void(SetLanguageResponse)> onResult,
                                FailureCallback onFailure) {
  SetLanguageRequest request;
  request.SetLanguageId(languageId);
  SendRequest<SetLanguageRequest, SetLanguageResponse>(FillHeaders(SetLanguageEndpoint::OptionalHeaders),
                                                       std::move(request), std::move(onResult), std::move(onFailure));
}

// Shop, purchase and minigame calls.

void ApiClient::PostShopAssets(std::function<void(ShopAssetsResponse)> onResult, FailureCallback onFailure) {
  SendRequest<ShopAssetsRequest, ShopAssetsResponse>(FillHeaders(ShopAssetsEndpoint::OptionalHeaders), {},
                                                     std::move(onResult), std::move(onFailure));
}

void ApiClient::PostShopProduct(int32_t shopProductId, std::function<void(ShopProductResponse)> onResult,
                                FailureCallback onFailure) {
  ShopProductRequest request;
  request.SetShopProductId(shopProductId);
  SendRequest<ShopProductRequest, ShopProductResponse>(FillHeaders(ShopProductEndpoint::OptionalHeaders),
                                                       std::move(request), std::move(onResult), std::move(onFailure));
}

// Four int32 values in a row, so swapped arguments still compile. The first pair is an asset and
// its amount, the second an asset group and its amount.
void ApiClient::PostExchange(int32_t assetId, int32_t assetNum, int32_t exchangeAssetGroupId, int32_t exchangeAssetNum,
                             std::function<void(ExchangeResponse)> onResult, FailureCallback onFailure) {
  ExchangeRequest request;
  request.SetAssetId(assetId);
  request.SetAssetNum(assetNum);
  request.SetExchangeAssetGroupId(exchangeAssetGroupId);
  request.SetExchangeAssetNum(exchangeAssetNum);
  SendRequest<ExchangeRequest, ExchangeResponse>(FillHeaders(ExchangeEndpoint::OptionalHeaders), std::move(request),
                                                 std::move(onResult), std::move(onFailure));
}

// The price is passed on as a DecimalAmount, with no detour through a float that could round it.
// If this send ends in a server error, members named "receipt" are redacted before the platform
// log line is written.
void ApiClient::PostReceipt060005(std::string receipt, std::string currencyCode, DecimalAmount localizedPrice,
                                  std::function<void(Receipt060005Response)> onResult, FailureCallback onFailure) {
  Receipt060005Request request;
  request.SetReceipt(std::move(receipt));
  request.SetCurrencyCode(std::move(currencyCode));
  request.SetLocalizedPrice(localizedPrice);
  SendRequest<Receipt060005Request, Receipt060005Response>(FillHeaders(ReceiptEndpoint060005::OptionalHeaders),
                                                           std::move(request), std::move(onResult),
                                                           std::move(onFailure));
}

// Takes the same arguments as PostReceipt060005 but has its own request, answer and header list,
// so a change to one does not reach the other.
void ApiClient::PostReceipt060006(std::string receipt, std::string currencyCode, DecimalAmount localizedPrice,
                                  std::function<void(Receipt060006Response)> onResult, FailureCallback onFailure) {
  Receipt060006Request request;
  request.SetReceipt(std::move(receipt));
  request.SetCurrencyCode(std::move(currencyCode));
  request.SetLocalizedPrice(localizedPrice);
  SendRequest<Receipt060006Request, Receipt060006Response>(FillHeaders(ReceiptEndpoint060006::OptionalHeaders),
                                                           std::move(request), std::move(onResult),
                                                           std::move(onFailure));
}

// The optional is passed on as it is, so no list and an empty list stay distinct up to the setter.
// `onResult` takes no argument: the caller learns that the call succeeded and gets no answer
// record.
void ApiClient::PostPurchaseTransactions(std::optional<std::vector<std::string>> transactionIds,
                                         std::function<void()> onResult, FailureCallback onFailure) {
  PurchaseTransactionsRequest request;
  request.SetTransactionIds(std::move(transactionIds));
  SendRequest(FillHeaders(PurchaseTransactionsEndpoint::OptionalHeaders), std::move(request), std::move(onResult),
              std::move(onFailure));
}

// Besides the product and its number, the record names the drama, episode and chapter, which the
// caller must supply as there is no default here.
void ApiClient::PostLocalPurchase(std::string productKey, int32_t productNum, int32_t dramaId, int32_t episodeId,
                                  int32_t chapterId, std::function<void(LocalPurchaseResponse)> onResult,
                                  FailureCallback onFailure) {
  LocalPurchaseRequest request;
  request.SetProductKey(std::move(productKey));
  request.SetProductNum(productNum);
  request.SetDramaId(dramaId);
  request.SetEpisodeId(episodeId);
  request.SetChapterId(chapterId);
  SendRequest<LocalPurchaseRequest, LocalPurchaseResponse>(FillHeaders(LocalPurchaseEndpoint::OptionalHeaders),
                                                           std::move(request), std::move(onResult),
                                                           std::move(onFailure));
}

void ApiClient::PostMinigameStart(std::function<void(MinigameStartResponse)> onResult, FailureCallback onFailure) {
  SendRequest<MinigameStartRequest, MinigameStartResponse>(FillHeaders(MinigameStartEndpoint::OptionalHeaders), {},
                                                           std::move(onResult), std::move(onFailure));
}

void ApiClient::PostMinigameAdBonus(std::function<void(MinigameAdBonusResponse)> onResult,
                                    FailureCallback onFailure) {
  SendRequest<MinigameAdBonusRequest, MinigameAdBonusResponse>(FillHeaders(MinigameAdBonusEndpoint::OptionalHeaders),
                                                               {}, std::move(onResult), std::move(onFailure));
}

// `counts` is borrowed from the caller and handed to MergeCounts, null included, before the
// request is sent.
void ApiClient::PostChapterReport(int32_t dramaId, int32_t episodeId, int32_t chapterId, std::string desc,
                                  const std::map<std::string, int32_t>* counts,
                                  std::function<void(ChapterReportResponse)> onResult, FailureCallback onFailure) {
  ChapterReportRequest request;
  request.SetDramaId(dramaId);
  request.SetEpisodeId(episodeId);
  request.SetChapterId(chapterId);
  request.SetDesc(std::move(desc));
  request.MergeCounts(counts);
  SendRequest<ChapterReportRequest, ChapterReportResponse>(FillHeaders(ChapterReportEndpoint::OptionalHeaders),
                                                           std::move(request), std::move(onResult),
                                                           std::move(onFailure));
}

// Progress, chapter navigation, bonuses, AI chat and asset grants.

void ApiClient::PostSaveProgress(ProgressUpload progress, std::optional<std::string> nickname, float systemVolume, float appVolume,
                                 std::function<void(SaveProgressResponse)> onResult, FailureCallback onFailure) {
  // `progress` is taken by value, which lets its data be moved into the record instead of copied.
  // The nickname is passed on as an optional, with none left for the setter to handle.
  SaveProgressRequest request;
  request.SetDramaId(progress.dramaId);
  request.SetEpisodeId(progress.episodeId);
  request.SetChapterId(progress.chapterId);
  request.SetStoryId(progress.storyId);
  request.SetCommandId(progress.commandId);
  request.SetSaveSlot(progress.saveSlot);
  request.SetData(std::move(progress.data));
  request.SetNickname(std::move(nickname));
  request.SetSystemVolume(systemVolume);
  request.SetAppVolume(appVolume);
  SendRequest<SaveProgressRequest, SaveProgressResponse>(FillHeaders(SaveProgressEndpoint::OptionalHeaders),
                                                         std::move(request), std::move(onResult),
                                                         std::move(onFailure));
}

// Four int32 ids in a fixed order: drama, episode, chapter, slot. PostRestartChapter,
// PostJumpToChapter and PostEndpoint050008 take the same four, so a mix-up between these calls or
// their arguments is not caught by the compiler.
void ApiClient::PostLoadProgress(int32_t dramaId, int32_t episodeId, int32_t chapterId, int32_t saveSlot,
                                 std::function<void(LoadProgressResponse)> onResult, FailureCallback onFailure) {
  LoadProgressRequest request;
  request.SetDramaId(dramaId);
  request.SetEpisodeId(episodeId);
  request.SetChapterId(chapterId);
  request.SetSaveSlot(saveSlot);
  SendRequest<LoadProgressRequest, LoadProgressResponse>(FillHeaders(LoadProgressEndpoint::OptionalHeaders),
                                                         std::move(request), std::move(onResult),
                                                         std::move(onFailure));
}

// Fills the same position, slot and data as PostSaveProgress, but has no nickname or volumes. A
// new member of ProgressUpload has to be set in both places.
void ApiClient::PostEndChapter(ProgressUpload progress, std::function<void(EndChapterResponse)> onResult,
                               FailureCallback onFailure) {
  EndChapterRequest request;
  request.SetDramaId(progress.dramaId);
  request.SetEpisodeId(progress.episodeId);
  request.SetChapterId(progress.chapterId);
  request.SetStoryId(progress.storyId);
  request.SetCommandId(progress.commandId);
  request.SetSaveSlot(progress.saveSlot);
  request.SetData(std::move(progress.data));
  SendRequest<EndChapterRequest, EndChapterResponse>(FillHeaders(EndChapterEndpoint::OptionalHeaders),
                                                     std::move(request), std::move(onResult), std::move(onFailure));
}

// Sends only the position and slot, with no progress data.
void ApiClient::PostRestartChapter(int32_t dramaId, int32_t episodeId, int32_t chapterId, int32_t saveSlot,
                                   std::function<void(RestartChapterResponse)> onResult, FailureCallback onFailure) {
  RestartChapterRequest request;
  request.SetDramaId(dramaId);
  request.SetEpisodeId(episodeId);
  request.SetChapterId(chapterId);
  request.SetSaveSlot(saveSlot);
  SendRequest<RestartChapterRequest, RestartChapterResponse>(FillHeaders(RestartChapterEndpoint::OptionalHeaders),
                                                             std::move(request), std::move(onResult),
                                                             std::move(onFailure));
}

void ApiClient::PostTicketRefill(std::function<void(TicketRefillResponse)> onResult, FailureCallback onFailure) {
  SendRequest<TicketRefillRequest, TicketRefillResponse>(FillHeaders(TicketRefillEndpoint::OptionalHeaders), {},
                                                         std::move(onResult), std::move(onFailure));
}

void ApiClient::PostJumpToChapter(int32_t dramaId, int32_t episodeId, int32_t chapterId, int32_t saveSlot,
                                  std::function<void(JumpToChapterResponse)> onResult, FailureCallback onFailure) {
  JumpToChapterRequest request;
  request.SetDramaId(dramaId);
  request.SetEpisodeId(episodeId);
  request.SetChapterId(chapterId);
  request.SetSaveSlot(saveSlot);
  SendRequest<JumpToChapterRequest, JumpToChapterResponse>(FillHeaders(JumpToChapterEndpoint::OptionalHeaders),
                                                           std::move(request), std::move(onResult),
                                                           std::move(onFailure));
}

void ApiClient::PostEndpoint050008(int32_t dramaId, int32_t episodeId, int32_t chapterId, int32_t saveSlot,
                                   std::function<void(Endpoint050008Response)> onResult, FailureCallback onFailure) {
  Endpoint050008Request request;
  request.SetDramaId(dramaId);
  request.SetEpisodeId(episodeId);
  request.SetChapterId(chapterId);
  request.SetSaveSlot(saveSlot);
  SendRequest<Endpoint050008Request, Endpoint050008Response>(FillHeaders(Endpoint050008::OptionalHeaders),
                                                             std::move(request), std::move(onResult),
                                                             std::move(onFailure));
}

// Takes no chapter, unlike its neighbours: the reset is addressed by drama, episode and slot, so
// the third argument here is the slot.
void ApiClient::PostResetProgress(int32_t dramaId, int32_t episodeId, int32_t saveSlot,
                                  std::function<void(ResetProgressResponse)> onResult, FailureCallback onFailure) {
  ResetProgressRequest request;
  request.SetDramaId(dramaId);
  request.SetEpisodeId(episodeId);
  request.SetSaveSlot(saveSlot);
  SendRequest<ResetProgressRequest, ResetProgressResponse>(FillHeaders(ResetProgressEndpoint::OptionalHeaders),
                                                           std::move(request), std::move(onResult),
                                                           std::move(onFailure));
}

void ApiClient::PostVideoBonus(std::function<void(VideoBonusResponse)> onResult, FailureCallback onFailure) {
  SendRequest<VideoBonusRequest, VideoBonusResponse>(FillHeaders(VideoBonusEndpoint::OptionalHeaders), {},
                                                     std::move(onResult), std::move(onFailure));
}

// `type` and `affection` go out unchecked; this method tests no range, and the caller answers for
// the values.
void ApiClient::PostAiChat(int32_t dramaId, std::string conversationId, std::string commandId, std::string profileId,
                           int32_t type, int32_t affection, std::string message,
                           std::function<void(AiChatResponse)> onResult, FailureCallback onFailure) {
  AiChatRequest request;
  request.SetDramaId(dramaId);
  request.SetConversationId(std::move(conversationId));
  request.SetCommandId(std::move(commandId));
  request.SetProfileId(std::move(profileId));
  request.SetType(type);
  request.SetAffection(affection);
  request.SetMessage(std::move(message));
  SendRequest<AiChatRequest, AiChatResponse>(FillHeaders(AiChatEndpoint::OptionalHeaders), std::move(request),
                                             std::move(onResult), std::move(onFailure));
}

// Nothing is changed on the client's side here; the outcome reaches the caller through `onResult`
// alone.
void ApiClient::PostAssetGrant(int32_t assetId, int32_t assetNum, std::function<void(AssetGrantResponse)> onResult,
                               FailureCallback onFailure) {
  AssetGrantRequest request;
  request.SetAssetId(assetId);
  request.SetAssetNum(assetNum);
  SendRequest<AssetGrantRequest, AssetGrantResponse>(FillHeaders(AssetGrantEndpoint::OptionalHeaders),
                                                     std::move(request), std::move(onResult), std::move(onFailure));
}

}  // namespace backend
