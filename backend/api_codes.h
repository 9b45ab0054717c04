#pragma once

#include <array>
#include <string_view>

namespace backend {

// The six-digit codes of the backend's API calls, as the `id` of params records and the keys of
// response maps carry them.
struct ApiCodes {
  static constexpr std::string_view PackageUrl = "010003";
  static constexpr std::string_view AnalyticsUpload = "011002";
  static constexpr std::string_view RequestLog = "011004";
  static constexpr std::string_view ErrorReport = "011005";
  static constexpr std::string_view Endpoint012001 = "012001";
  static constexpr std::string_view Endpoint012002 = "012002";
  static constexpr std::string_view Endpoint012004 = "012004";
  static constexpr std::string_view UserStatus = "050001";
  static constexpr std::string_view Login = "010001";
  static constexpr std::string_view AdBannerList = "010004";
  static constexpr std::string_view Notice = "010005";
  static constexpr std::string_view Constants = "010006";
  static constexpr std::string_view AdBonusOffer = "010007";
  static constexpr std::string_view MinigameState = "013003";
  static constexpr std::string_view DramaDetail = "020001";
  static constexpr std::string_view ResourceList = "020002";
  static constexpr std::string_view DramaGroupList = "020004";
  static constexpr std::string_view DramaSearch = "020005";
  static constexpr std::string_view DramaDownload = "020007";
  static constexpr std::string_view SetLanguage = "050007";
  static constexpr std::string_view ShopProductList = "060001";
  static constexpr std::string_view ExchangeList = "060002";
  static constexpr std::string_view LanguageList = "070001";
  static constexpr std::string_view I18n = "070002";
  // Shop, purchase and minigame calls.
  static constexpr std::string_view ShopProduct = "060003";
  static constexpr std::string_view Exchange = "060004";
  static constexpr std::string_view Receipt060005 = "060005";
  static constexpr std::string_view Receipt060006 = "060006";
  static constexpr std::string_view PurchaseTransactions = "060008";
  static constexpr std::string_view LocalProductList = "080001";
  static constexpr std::string_view LocalPurchase = "080002";
  static constexpr std::string_view MinigameStart = "013001";
  static constexpr std::string_view MinigameAdBonus = "013002";
  static constexpr std::string_view ChapterReport = "011003";
  // Progress, chapter navigation, bonuses, AI chat and asset grants.
  static constexpr std::string_view DailyBonus = "040002";
  static constexpr std::string_view SaveProgress = "050004";
  static constexpr std::string_view ProgressList = "050005";
  static constexpr std::string_view ResetProgress = "050006";
  static constexpr std::string_view Endpoint050008 = "050008";
  static constexpr std::string_view RestartChapter = "050009";
  static constexpr std::string_view TicketRefill = "050011";
  static constexpr std::string_view NicknameList = "050014";
  static constexpr std::string_view SaveNickname = "050015";
  static constexpr std::string_view EndChapter = "050017";
  static constexpr std::string_view VideoBonus = "050018";
  static constexpr std::string_view JumpToChapter = "050019";
  static constexpr std::string_view VolumeReport = "011006";
  static constexpr std::string_view AssetGrant = "012003";
  static constexpr std::string_view AiChat = "090001";

  // Every code the client knows.
  static constexpr std::array<std::string_view, 62> All = {
      "010001", "010003", "010004", "010005", "010006", "010007", "020001", "020002", "020003", "020004", "020005",
      "020006", "020007", "030001", "030002", "030003", "040001", "040002", "050001", "050002", "050003", "050004",
      "050005", "050006", "050007", "050008", "050009", "050010", "050011", "050012", "050013", "050014", "050015",
      "050016", "050017", "050018", "050019", "060001", "060002", "060003", "060004", "060005", "060006", "060008",
      "070001", "070002", "080001", "080002", "090001", "011001", "011002", "011003", "011004", "011005", "011006",
      "012001", "012002", "012003", "012004", "013001", "013002", "013003"};
};

}  // namespace backend
