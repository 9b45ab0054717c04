#pragma once

// The records the facade's shop, purchase, reward and menu operations hand to the app shell.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/client/local_products.h"
#include "backend/protected_value.h"
#include "backend/records/minigame_records.h"
#include "backend/records/shop_records.h"

namespace backend::client {

// The app's currencies; a product without one carries -1.
enum class CurrencyKind : int32_t { Ruby = 0, Ticket = 1, Point = 2 };
inline constexpr CurrencyKind NoCurrency = static_cast<CurrencyKind>(-1);

// Groups 2, 3 and 4 give Ruby, Ticket and Point; every other group none.
CurrencyKind Convert(AssetGroup group);

struct ShopProduct {
  std::optional<std::string> productId;  // what the platform's store sells it as
  CurrencyKind currency = NoCurrency;
  int32_t amount = 0;
  int32_t bonus = 0;
  bool hotDeal = false;
  // The shell shows the store's price; the backend's texts are kept for a shop without a store.
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> priceText;
};

struct ExchangeProduct {
  std::string id;  // the offer's position in the list, as decimal text
  CurrencyKind currency = NoCurrency;      // given
  int32_t amount = 0;
  CurrencyKind costCurrency = NoCurrency;  // paid
  int32_t cost = 0;
  std::optional<std::string> title;
  std::optional<std::string> description;
};

// A paid choice of a chapter. A view shares its holders with the facade's entry.
enum class AdPlacement : int32_t { AtLaunch = 0, AtStart = 1, AtMenu = 2, AtBack = 3, AtSlot = 4, Unknown = 5 };
// Exact, case-sensitive names; anything else is Unknown.
AdPlacement ConvertPlacement(std::string_view text);

struct AdBannerInfo {
  std::string url;    // http or https with a host
  std::string image;  // http or https with a host
  std::optional<std::string> packageName;
  int32_t weight = 0;
  std::optional<std::vector<AdPlacement>> placements;
};

struct SocialUrls {
  std::optional<std::string> appListUrl;
  std::optional<std::string> facebookUrl;
  std::optional<std::string> facebookAppUrl;
  std::optional<std::string> instagramUrl;
  std::optional<std::string> instagramAppUrl;
  std::optional<std::string> twitterUrl;
  std::optional<std::string> twitterAppUrl;
  std::optional<std::string> vkUrl;
  std::optional<std::string> storeUrl;
};

// The app's pages, one set per audience; settings of "backend.json" (key "social_links").
struct SocialPageSettings {
  std::string facebookUrl;
  std::string facebookPageId;
  std::string instagramUrl;
  std::string instagramAppUrl;
  std::string twitterUrl;
  std::string twitterAppUrl;
};
struct SocialLinkSettings {
  // Packages starting with this get the BL pages and app list.
  std::string blPackagePrefix = "olvane";
  SocialPageSettings bl{"https://www.facebook.com/narrio.bl", "", "https://www.instagram.com/narrio.bl",
                        "", "https://twitter.com/narrio_bl", ""};
  SocialPageSettings male{"https://www.facebook.com/narrio.male", "100000000000001",
                          "https://www.instagram.com/narrio.male", "instagram://user?username=narrio.male",
                          "https://twitter.com/narrio_male", "twitter://user?screen_name=narrio_male"};
  SocialPageSettings female{"https://www.facebook.com/narrio.stories", "100000000000002",
                            "https://www.instagram.com/narrio.stories", "", "https://twitter.com/narrio_stories", ""};
  std::string facebookAppPrefix = "fb://page/";
  std::string vkUrl = "https://vk.com/narrio";
  std::string storeAppPrefix = "https://play.google.com/store/apps/details?id=";

  // The "social_links" object of the file: a missing file, key or member keeps its default; a
  // member of the wrong kind is logged by name and keeps it too.
  static SocialLinkSettings Load(const std::filesystem::path& file);
};

struct MinigameStartResult {
  int32_t points = 0;  // never negative
  std::optional<std::string> symbol;
  int32_t ad = 0;
  bool isAvailable = false;
  int32_t availableAt = 0;  // Unix seconds
};

// One answer of the AI chat.
struct AiChatReply {
  std::string message;
  std::string emotion;
  bool finished = false;
};

// The play as the shell shows it: points never below 0, the reel symbol of prizes 1 to 5 (1, 2 and 4
// pick one of two names at random), none for any other prize.
MinigameStartResult ConvertMinigameResult(const MinigameResultRecord& record);

}  // namespace backend::client
