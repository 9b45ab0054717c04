#pragma once

// The login (010001) and the calls batched with it in one request: the drama of this app, the
// advert banners, the constants table, the user status, the minigame state, the language list,
// the two shop lists, the notice and the advert bonus offer, with the analytics upload last.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/api_codes.h"
#include "backend/header_names.h"
#include "backend/records/catalogue_records.h"
#include "backend/records/common_records.h"
#include "backend/records/language_records.h"
#include "backend/records/shop_records.h"
#include "storage/record.h"

namespace backend {

// What an advert bonus offer without a link says, and what the login puts in place of a missing
// one; the facade takes its own from the settings, with this default.
inline constexpr std::string_view DefaultAdNetworkId = "rewarded-video";

struct LoginEndpoint {
  static constexpr std::array<std::string_view, 10> OptionalHeaders = {
      HeaderNames::VersionCheck, HeaderNames::AppVersion, HeaderNames::OsType,     HeaderNames::CountryCode,
      HeaderNames::DeviceName,   HeaderNames::Referrer,   HeaderNames::AppType,    HeaderNames::PackageName,
      HeaderNames::Adid,         HeaderNames::Analytics};
};

struct LoginParams {
  std::string id = std::string(ApiCodes::Login);
  std::optional<std::string> account_id;
};
// Asks for the drama record of the app's own package.
struct DramaByPackageParams {
  std::string id = std::string(ApiCodes::DramaDetail);
  std::optional<std::string> package_name;
};
struct AdBannerListParams {
  std::string id = std::string(ApiCodes::AdBannerList);
};
struct ConstantsParams {
  std::string id = std::string(ApiCodes::Constants);
  std::optional<std::string> version;  // of the stored table, "0" without one
};
struct MinigameStateParams {
  std::string id = std::string(ApiCodes::MinigameState);
};
struct NoticeParams {
  std::string id = std::string(ApiCodes::Notice);
  std::optional<std::string> package_name;
};
struct AdBonusOfferParams {
  std::string id = std::string(ApiCodes::AdBonusOffer);
};
// Has its formatter, but no request of the app carries it.
struct DramaGroupListParams {
  std::string id = std::string(ApiCodes::DramaGroupList);
};

struct LoginRequest : IAnalyticsCarrier {
  std::optional<LoginParams> login = LoginParams{};
  std::optional<DramaByPackageParams> drama = DramaByPackageParams{};
  std::optional<AdBannerListParams> adBanners = AdBannerListParams{};
  std::optional<ConstantsParams> constants = ConstantsParams{};
  std::optional<UserStatusParams> header = UserStatusParams{};
  std::optional<MinigameStateParams> minigame = MinigameStateParams{};
  std::optional<LanguageListParams> languages = LanguageListParams{};
  std::optional<ShopProductListParams> shopProducts = ShopProductListParams{};
  std::optional<ExchangeListParams> exchangeOffers = ExchangeListParams{};
  std::optional<NoticeParams> notice = NoticeParams{};
  std::optional<AdBonusOfferParams> adBonus = AdBonusOfferParams{};
  std::optional<AnalyticsUploadParams> analytics;

  void SetAccountId(std::string accountId);
  // Both the drama and the notice call take it.
  void SetPackageName(std::string packageName);
  void SetConstantsVersion(std::string version);
  void SetAppTypeId(int32_t appTypeId);
  void AttachAnalytics(std::string json) override;
};

struct LoginBonusAmount {
  int32_t ticket = 0;
  int32_t ruby = 0;
};
struct LoginResult {
  std::optional<LoginBonusAmount> bonus;  // none: nothing granted
  bool isNewUser = false;
};

// A banner of another app. A new one has an empty placement list; a decoded one without "at"
// has none.
struct AdBanner {
  std::optional<std::string> url;
  std::optional<std::string> image;
  std::optional<std::string> package_name;
  int32_t weight = 0;
  std::optional<std::vector<std::string>> at = std::vector<std::string>{};
};
struct AdBannerList {
  std::optional<std::vector<AdBanner>> dramas;
};

struct DramaGroup {
  std::optional<std::string> name;
  int32_t type = 0;
  std::optional<std::vector<std::map<std::string, int32_t>>> banner_list;
};
struct DramaGroupList {
  std::optional<std::vector<DramaGroup>> drama_group;
  std::optional<std::vector<DramaInfo>> dmd_list;
};

struct Notice {
  std::optional<std::string> title;
  std::optional<std::string> message;
  std::optional<std::string> action_text;
  std::optional<std::string> deeplink;
  std::optional<std::map<std::string, std::string>> referrer;
};

struct MinigameState {
  std::optional<std::string> game;
  bool badge = false;
  bool is_available = false;
  int32_t available_at = 0;  // Unix seconds; 0: unknown
};

// A new offer links to the advert network; a decoded one without "deeplink" has none.
struct AdBonusOffer {
  int32_t bonus = 0;
  std::optional<std::string> deeplink = std::string(DefaultAdNetworkId);
};

// Three numbers that never go on the wire: an empty array out, any array in.
struct LoginEpisodeRef {
  int32_t episodeId = 0;
  int32_t chapterId = 0;
  int32_t storyId = 0;
};

struct LoginResponse : AnalyticsUploadResponse {
  std::optional<LoginResult> login;                               // "010001"
  std::optional<AdBannerList> adBanners;                          // "010004"
  std::optional<DramaGroupList> dramaGroups;                      // "020004"
  std::optional<DramaInfo> drama;                                 // "020001"
  std::optional<Notice> notice;                                   // "010005"
  std::optional<std::map<std::string, std::string>> constants;    // "010006"
  std::optional<MinigameState> minigame;                          // "013003"
  std::optional<AdBonusOffer> adBonus;                            // "010007"
  std::optional<std::vector<LanguageRecord>> languages;           // "070001"
  std::optional<std::vector<ShopProductRecord>> shopProducts;     // "060001"
  std::optional<std::vector<ExchangeRecord>> exchangeOffers;      // "060002"
  std::optional<UserStatus> userStatus;                           // "050001"
};

}  // namespace backend

#define NARRIO_ID_ONLY_PARAMS(Type)                                                    \
  template <>                                                                          \
  struct storage::RecordInfo<backend::Type> {                                          \
    static constexpr std::string_view fullName = "Narrio.Backend." #Type;              \
    static constexpr auto members = std::tuple{Member<&backend::Type::id>("id").ReadOnly()}; \
  };
NARRIO_ID_ONLY_PARAMS(AdBannerListParams)
NARRIO_ID_ONLY_PARAMS(MinigameStateParams)
NARRIO_ID_ONLY_PARAMS(AdBonusOfferParams)
NARRIO_ID_ONLY_PARAMS(DramaGroupListParams)
#undef NARRIO_ID_ONLY_PARAMS

template <>
struct storage::RecordInfo<backend::LoginParams> {
  using T = backend::LoginParams;
  static constexpr std::string_view fullName = "Narrio.Backend.LoginParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::account_id>("account_id")};
};
template <>
struct storage::RecordInfo<backend::DramaByPackageParams> {
  using T = backend::DramaByPackageParams;
  static constexpr std::string_view fullName = "Narrio.Backend.DramaByPackageParams";
  static constexpr auto members =
      std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::package_name>("package_name")};
};
template <>
struct storage::RecordInfo<backend::ConstantsParams> {
  using T = backend::ConstantsParams;
  static constexpr std::string_view fullName = "Narrio.Backend.ConstantsParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::version>("version")};
};
template <>
struct storage::RecordInfo<backend::NoticeParams> {
  using T = backend::NoticeParams;
  static constexpr std::string_view fullName = "Narrio.Backend.NoticeParams";
  static constexpr auto members =
      std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::package_name>("package_name")};
};
template <>
struct storage::RecordInfo<backend::LoginRequest> {
  using T = backend::LoginRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.LoginRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{
      Member<&T::login>("login").Key(0),         Member<&T::drama>("drama").Key(1),
      Member<&T::adBanners>("adBanners").Key(2), Member<&T::constants>("constants").Key(3),
      Member<&T::header>("header").Key(4),       Member<&T::minigame>("minigame").Key(5),
      Member<&T::languages>("languages").Key(6), Member<&T::shopProducts>("shopProducts").Key(7),
      Member<&T::exchangeOffers>("exchangeOffers").Key(8), Member<&T::notice>("notice").Key(9),
      Member<&T::adBonus>("adBonus").Key(10),    Member<&T::analytics>("analytics").Key(11)};
};
template <>
struct storage::RecordInfo<backend::LoginBonusAmount> {
  using T = backend::LoginBonusAmount;
  static constexpr std::string_view fullName = "Narrio.Backend.LoginBonusAmount";
  static constexpr auto members = std::tuple{Member<&T::ticket>("ticket"), Member<&T::ruby>("ruby")};
};
template <>
struct storage::RecordInfo<backend::LoginResult> {
  using T = backend::LoginResult;
  static constexpr std::string_view fullName = "Narrio.Backend.LoginResult";
  static constexpr auto members = std::tuple{Member<&T::bonus>("bonus"), Member<&T::isNewUser>("isNewUser")};
};
template <>
struct storage::RecordInfo<backend::AdBanner> {
  using T = backend::AdBanner;
  static constexpr std::string_view fullName = "Narrio.Backend.AdBanner";
  static constexpr auto members =
      std::tuple{Member<&T::url>("url"), Member<&T::image>("image"), Member<&T::package_name>("package_name"),
                 Member<&T::weight>("weight"), Member<&T::at>("at")};
};
template <>
struct storage::RecordInfo<backend::AdBannerList> {
  static constexpr std::string_view fullName = "Narrio.Backend.AdBannerList";
  static constexpr auto members = std::tuple{Member<&backend::AdBannerList::dramas>("dramas")};
};
template <>
struct storage::RecordInfo<backend::DramaGroup> {
  using T = backend::DramaGroup;
  static constexpr std::string_view fullName = "Narrio.Backend.DramaGroup";
  static constexpr auto members =
      std::tuple{Member<&T::name>("name"), Member<&T::type>("type"), Member<&T::banner_list>("banner_list")};
};
template <>
struct storage::RecordInfo<backend::DramaGroupList> {
  using T = backend::DramaGroupList;
  static constexpr std::string_view fullName = "Narrio.Backend.DramaGroupList";
  static constexpr auto members =
      std::tuple{Member<&T::drama_group>("drama_group"), Member<&T::dmd_list>("dmd_list")};
};
template <>
struct storage::RecordInfo<backend::Notice> {
  using T = backend::Notice;
  static constexpr std::string_view fullName = "Narrio.Backend.Notice";
  static constexpr auto members =
      std::tuple{Member<&T::title>("title"), Member<&T::message>("message"), Member<&T::action_text>("action_text"),
                 Member<&T::deeplink>("deeplink"), Member<&T::referrer>("referrer")};
};
template <>
struct storage::RecordInfo<backend::MinigameState> {
  using T = backend::MinigameState;
  static constexpr std::string_view fullName = "Narrio.Backend.MinigameState";
  static constexpr auto members = std::tuple{Member<&T::game>("game"), Member<&T::badge>("badge"),
                                             Member<&T::is_available>("is_available"),
                                             Member<&T::available_at>("available_at")};
};
template <>
struct storage::RecordInfo<backend::AdBonusOffer> {
  using T = backend::AdBonusOffer;
  static constexpr std::string_view fullName = "Narrio.Backend.AdBonusOffer";
  static constexpr auto members = std::tuple{Member<&T::bonus>("bonus"), Member<&T::deeplink>("deeplink")};
};
template <>
struct storage::RecordInfo<backend::LoginEpisodeRef> {
  using T = backend::LoginEpisodeRef;
  static constexpr std::string_view fullName = "Narrio.Backend.LoginEpisodeRef";
  static constexpr RecordShape shape = RecordShape::OpaqueArray;
  static constexpr auto members = std::tuple{Member<&T::episodeId>("episodeId"), Member<&T::chapterId>("chapterId"),
                                             Member<&T::storyId>("storyId")};
};
template <>
struct storage::RecordInfo<backend::LoginResponse> {
  using T = backend::LoginResponse;
  static constexpr std::string_view fullName = "Narrio.Backend.LoginResponse";
  using Base = backend::AnalyticsUploadResponse;
  static constexpr auto members = std::tuple{
      Member<&T::login>("010001"),       Member<&T::adBanners>("010004"),    Member<&T::dramaGroups>("020004"),
      Member<&T::drama>("020001"),       Member<&T::notice>("010005"),       Member<&T::constants>("010006"),
      Member<&T::minigame>("013003"),    Member<&T::adBonus>("010007"),      Member<&T::languages>("070001"),
      Member<&T::shopProducts>("060001"), Member<&T::exchangeOffers>("060002"), Member<&T::userStatus>("050001")};
};
