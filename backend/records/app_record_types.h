#pragma once

// Every type the app's resolver answers, once, in type-table order: the collection formatters
// that record members use, then the records endpoint by endpoint. A record type joins the app
// by being listed here; tests walk this list.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backend/record_resolver.h"
#include "backend/records/ai_chat_records.h"
#include "backend/records/app_records.h"
#include "backend/records/asset_grant_records.h"
#include "backend/records/catalogue_records.h"
#include "backend/records/chapter_records.h"
#include "backend/records/common_records.h"
#include "backend/records/language_records.h"
#include "backend/records/local_product_records.h"
#include "backend/records/login_records.h"
#include "backend/records/minigame_records.h"
#include "backend/records/purchase_records.h"
#include "backend/records/navigation_records.h"
#include "backend/records/progress_records.h"
#include "backend/records/shop_records.h"

namespace backend {

using AppRecordTypes = TypeList<
    // Collections.
    std::vector<std::string>, std::map<std::string, std::string>, std::map<std::string, int32_t>,
    std::vector<EpisodeInfo>, std::vector<DramaManifest>, std::vector<ResourceEntry>, std::vector<DramaInfo>,
    std::vector<LanguageRecord>, std::vector<I18nEntry>, std::vector<ShopProductRecord>, std::vector<ExchangeRecord>,
    std::vector<AdBanner>, std::vector<DramaGroup>, std::vector<std::map<std::string, int32_t>>,
    // Enumerations.
    Sex, AssetGroup,
    // UserStatusEndpoint.
    UserStatusParams, UserStatusRequest, UserStatus, UserStatusResponse,
    // AnalyticsUploadEndpoint.
    AnalyticsUploadParams, AnalyticsUploadResponse,
    // RequestLogEndpoint.
    RequestLogParams, RequestLogRequest, RequestLogResponse,
    // Endpoint012001.
    Endpoint012001Params, Endpoint012001Request, Endpoint012001Response,
    // Endpoint012004.
    Endpoint012004Params, Endpoint012004Request, Endpoint012004Response,
    // ErrorReportEndpoint.
    ErrorReportParams, ErrorReportRequest, ErrorReportResponse,
    // Endpoint012002.
    Endpoint012002Params, Endpoint012002Request, Endpoint012002Response,
    // PackageUrlEndpoint.
    PackageUrlParams, PackageUrlRequest, PackageUrlRecord, PackageUrlResponse,
    // DramaDetailEndpoint.
    DramaDetailParams, DramaDetailRequest, EpisodeInfo, DramaInfo, DramaDetailResponse,
    // DramaDownloadEndpoint.
    DramaManifest, DramaDownloadParams, DramaDownloadRequest, DramaDownloadResponse,
    // LanguageListEndpoint.
    LanguageListParams, LanguageListRequest, LanguageRecord, LanguageListResponse,
    // ResourceListEndpoint.
    ResourceListParams, ResourceListRequest, ResourceEntry, ResourceListResponse,
    // SetLanguageEndpoint.
    SetLanguageParams, SetLanguageRequest, SetLanguageResponse,
    // I18nEndpoint.
    I18nParams, I18nRequest, I18nEntry, I18nTableRecord, I18nResponse,
    // ShopAssetsEndpoint: the two lists the login carries.
    ShopProductListParams, ExchangeListParams, ShopProductRecord, ExchangeRecord,
    // LoginEndpoint.
    LoginParams, DramaByPackageParams, AdBannerListParams, ConstantsParams, MinigameStateParams, NoticeParams,
    AdBonusOfferParams, LoginRequest, DramaGroupListParams, LoginBonusAmount, LoginResult, AdBanner, AdBannerList,
    DramaGroup, DramaGroupList, Notice, MinigameState, AdBonusOffer, LoginResponse, LoginEpisodeRef,
    // DramaSearchEndpoint.
    DramaSearchParams, DramaSearchRequest, DramaSearchResponse, DramaSearchResult,
    // Shop, purchase and minigame calls.
    std::vector<LocalProductRecord>, storage::OrderedMap<std::string>,
    // ShopAssetsEndpoint, ShopProductEndpoint, ExchangeEndpoint.
    ShopAssetsRequest, ShopAssetsResponse, ShopProductParams, ShopProductRequest, ShopProductResponse,
    ExchangeParams, ExchangeRequest, ExchangeResponse,
    // ReceiptEndpoint060005, ReceiptEndpoint060006, PurchaseTransactionsEndpoint.
    Receipt060005Params, Receipt060005Request, Receipt060005Response, Receipt060006Params, Receipt060006Request,
    Receipt060006Response, PurchaseTransactionsParams, PurchaseTransactionsRequest, PurchaseTransactionsResponse,
    // LocalPurchaseEndpoint.
    LocalPurchaseParams, LocalProductListParams, LocalPurchaseRequest, LocalProductRecord, LocalPurchaseResponse,
    // MinigameStartEndpoint, MinigameAdBonusEndpoint, ChapterReportEndpoint.
    MinigameStartParams, MinigameStartRequest, MinigameResultRecord, MinigameStartResponse, MinigameAdBonusParams,
    MinigameAdBonusRequest, AdBonusRecord, MinigameAdBonusResponse, ChapterReportRequest, ChapterReportResponse,
    // Progress, chapter navigation, bonuses, AI chat and asset grants.
    std::vector<ProgressRecord>, std::vector<NicknameRecord>,
    // SaveProgressEndpoint.
    SaveProgressParams, SaveNicknameParams, VolumeReportParams, SaveProgressRequest, SaveProgressResponse,
    // LoadProgressEndpoint.
    ProgressRecord, Endpoint050008Params, ProgressListParams, NicknameListParams, LoadProgressRequest,
    NicknameRecord, DailyBonusRecord, LoadProgressResponse,
    // EndChapterEndpoint.
    EndChapterParams, EndChapterRequest, BonusAmountRecord, ChapterBonusRecord, EndChapterResponse,
    // RestartChapterEndpoint.
    RestartChapterParams, RestartChapterRequest, RestartChapterResponse,
    // TicketRefillEndpoint.
    TicketRefillParams, TicketRefillRequest, TicketRefillResponse, EpisodeProgressListParams,
    // JumpToChapterEndpoint.
    JumpToChapterParams, JumpToChapterRequest, JumpToChapterResponse,
    // Endpoint050008.
    Endpoint050008Request, Endpoint050008Response,
    // ResetProgressEndpoint.
    ResetProgressParams, ResetProgressRequest, ResetProgressResponse,
    // VideoBonusEndpoint.
    VideoBonusParams, VideoBonusRequest, VideoBonusResponse,
    // AiChatEndpoint.
    AiChatParams, AiChatRequest, AiChatAnswerRecord, AiChatResponse,
    // AssetGrantEndpoint.
    AssetGrantParams, AssetGrantRequest, AssetGrantResponse>;

}  // namespace backend
