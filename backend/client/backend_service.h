#pragma once

// The one object through which the app shell talks to the backend. It owns the API client, keeps
// what the login returns (the drama of this app, its episodes, the shop and language lists, the
// constants) and turns backend records into the app's own. One per process; main thread only.
// Every request operation calls exactly one of its two callbacks, or neither when the outcome goes
// to the maintenance or update-required handler. Completions that arrive after the facade is gone
// are dropped.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/analytics_service.h"
#include "backend/api_client.h"
#include "backend/backend_config.h"
#include "backend/client/analytics_bridge.h"
#include "backend/client/facade_records.h"
#include "backend/client/shop_records.h"
#include "backend/client/local_products.h"
#include "backend/client/stored_drama_data.h"
#include "backend/device_queries.h"
#include "backend/records/saved_records.h"
#include "platform/web_request.h"
#include "resources/resource_provider.h"
#include "storage/save_data.h"

namespace backend::client {

struct ContentManifest;

// What the facade takes from the settings ("backend.json"); the defaults are the shipped values.
struct BackendServiceSettings {
  std::string clientId = "1";
  // Packages whose chapters collect no choice metrics.
  std::vector<std::string> metricsOffPackages;
  // The advert network a bonus offer without its own link points to.
  std::string adNetworkId = std::string(DefaultAdNetworkId);
  // Packages starting with this always take the male default player name.
  std::string maleNamePackagePrefix = "olvane";
  platform::WebRequestSettings web = platform::WebRequest::DefaultSettings();

  // The client id, the web settings and those of the above that the configuration gives.
  static BackendServiceSettings From(const BackendConfig& config);
  // The app's social and store pages.
  SocialLinkSettings socialLinks;
};

// The bonus granted for a finished chapter; 0 and 0 when the answer carries none.
struct ChapterBonus {
  int32_t ticket = 0;
  int32_t ruby = 0;
};

class BackendService {
 public:
  using FailureCallback = std::function<void(const std::string& error)>;
  using MaintenanceHandler = ApiClient::MaintenanceHandler;
  using LoginCallback = std::function<void(std::shared_ptr<engine::DramaData> drama, const AppConstants& constants,
                                           const LoginData& loginData, const UserStatusInfo& status)>;

  static constexpr std::string_view ConstantsFileName = "const.dat";
  static constexpr std::string_view DramaFileName = "drama.dat";
  static constexpr std::string_view LanguageFileName = "lang.dat";

  // `constants`, `device` and `crash` are lent for the facade's life; `analytics` and `crash`
  // may be null. Makes the API client, and with it a new process-wide transport.
  BackendService(std::string packageName, std::string userName, std::string password, IAnalyticsService* analytics,
                 IObscuredConstants& constants, IDeviceQueries& device, ICrashMetadata* crash,
                 BackendServiceSettings settings = {});
  ~BackendService();
  BackendService(const BackendService&) = delete;
  BackendService& operator=(const BackendService&) = delete;

  // Replace any earlier handler; a request that ends later uses the one set then.
  void SetOnMaintenance(MaintenanceHandler handler);
  void SetOnUpdateRequired(std::function<void()> handler);

  void GetUserStatus(std::function<void(const UserStatusInfo&)> onFinished, FailureCallback onFailure);
  // None for none (an answer without its user status).
  std::optional<UserStatusInfo> ConvertUserStatus(const std::optional<UserStatus>& status) const;

  // Needs a language chosen first. Reuses "drama.dat" while its hash matches the backend's
  // manifest; otherwise downloads the manifest and the drama file and writes it anew.
  void Login(std::optional<std::string> accountId, std::string packageName, std::optional<std::string> referrer,
             LoginCallback onFinished, FailureCallback onFailure);

  // The titles of the languages offered, from the login's list when it has one.
  void DownloadLanguageList(std::function<void(const std::vector<std::string>&)> onFinished, FailureCallback onError);
  static std::vector<std::string> ConvertLanguageList(const std::vector<LanguageRecord>& languages);
  // `language` is a title, matched exactly. The choice is kept once the call is sent.
  void SetLanguage(std::optional<std::string> language, std::function<void()> onFinished, FailureCallback onError);
  // The current language's text table, from "lang.dat" while its id and version match.
  void DownloadI18N(std::function<void(const std::map<std::string, std::string>&)> onFinished,
                    FailureCallback onFailure);
  // The held text table, else the stored one, else none. Sends nothing.
  std::optional<std::map<std::string, std::string>> GetI18NData();
  // The drama's downloadable resources; needs the login's drama data.
  void DownloadResourcesList(std::function<void(const std::vector<ResourceListItem>&)> onFinished,
                             FailureCallback onError);

  // Shop, purchases, rewards and the menu's banners and links. A status is none when the answer
  // lacked it.
  using StatusCallback = std::function<void(const std::optional<UserStatusInfo>&)>;
  // The login's lists, without a request; a list is none before the login.
  void GetShopProducts(
      std::function<void(const std::optional<std::vector<ShopProduct>>&, const std::optional<std::vector<ExchangeProduct>>&)>
          onFinished,
      FailureCallback onError);
  // Forwards a completed store purchase, then acknowledges the accepted transactions (after
  // onFinished; a failed acknowledgement is only logged). productId is not sent.
  void RequestPurchase(std::string productId, std::string receipt, std::string currencyCode, DecimalAmount localizedPrice,
                       std::function<void(const std::vector<std::string>&, const std::optional<UserStatusInfo>&)> onFinished,
                       FailureCallback onError);
  // `id` is an ExchangeProduct id; blanks around it and a sign are accepted.
  void RequestExchange(const std::string& id, StatusCallback onFinished, FailureCallback onError);
  void GetLocalProducts(std::function<void(const std::vector<LocalProduct>&)> onFinished, FailureCallback onError);
  void RequestLocalPurchase(const std::shared_ptr<ProtectedValue<std::string>>& key, int32_t count,
                            std::function<void(const std::vector<LocalProduct>&, const std::optional<UserStatusInfo>&)> onFinished,
                            FailureCallback onError);
  // The list is none for none.
  static std::optional<std::vector<LocalProductEntry>> ConvertLocalProducts(
      const std::optional<std::vector<LocalProductRecord>>& records);
  static std::optional<std::vector<LocalProduct>> ConvertLocalProducts(
      const std::optional<std::vector<LocalProductEntry>>& entries);
  // The due free tickets: whether they were granted, and the new status.
  void RequestTicketRefill(std::function<void(bool, const std::optional<UserStatusInfo>&)> onFinished,
                           FailureCallback onError);
  // Whether the video bonus was granted, and the new status.
  void RequestVideoBonus(std::function<void(bool, const std::optional<UserStatusInfo>&)> onFinished,
                         FailureCallback onError);
  // One message of the user to a chat of the logged-in drama; an answer without a reply fails.
  void RequestAIChat(std::string conversationId, std::string commandId, std::string profileId, int32_t type,
                     int32_t affection, std::string message, std::function<void(const AiChatReply&)> onFinish,
                     FailureCallback onError);
  void RequestMinigameStart(std::function<void(const MinigameStartResult&, const std::optional<UserStatusInfo>&)> onFinished,
                            FailureCallback onError);
  void RequestMinigameAdBonus(StatusCallback onFinished, FailureCallback onError);
  // Banners of other apps with http or https links and images; none before the login.
  void GetAdBanners(std::function<void(const std::optional<std::vector<AdBannerInfo>>&)> onFinished,
                    FailureCallback onError);
  void GetSocialUrls(std::function<void(const SocialUrls&)> onFinished, FailureCallback onError);
  const std::optional<std::vector<LocalProductEntry>>& LocalProducts() const { return _localProducts; }
  void SetLocalProducts(std::optional<std::vector<LocalProductEntry>> products) { _localProducts = std::move(products); }
  // Progress and chapter navigation. Every call uses save slot 1; each SaveData handed to a
  // success callback is a new record, except SaveGameProgress's, which is the caller's own.
  using SaveDataCallback = std::function<void(const storage::SaveData&)>;
  using SaveDataStatusCallback =
      std::function<void(const storage::SaveData&, const std::optional<UserStatusInfo>& status)>;
  using ConvertCallback = std::function<void(std::optional<storage::SaveData>)>;
  // The stored progress of the episode (the drama's first for an unknown id), else its start.
  void LoadGameProgress(const std::string& episodeId, SaveDataCallback onFinished, FailureCallback onFailure);
  void SaveGameProgress(const std::optional<storage::SaveData>& save, SaveDataCallback onFinished,
                        FailureCallback onFailure);
  // Back to the first chapter of the save's episode, without variables.
  void ResetGameProgress(const storage::SaveData& save, SaveDataCallback onFinished, FailureCallback onFailure);
  void EndChapter(const storage::SaveData& save,
                  std::function<void(const ChapterBonus&, const std::optional<UserStatusInfo>&)> onFinished,
                  FailureCallback onFailure);
  // The next chapter of the same episode, keeping the variables; saved before it is handed over.
  void NextChapter(const storage::SaveData& save, SaveDataStatusCallback onFinished, FailureCallback onFailure);
  // The chapter with the variables as the current chapter began; saved before it is handed over.
  void JumpToChapter(const std::string& chapterId, const storage::SaveData& save, SaveDataStatusCallback onFinished,
                     FailureCallback onFailure);
  // The same chapter from its start. A refused restart of the drama's very first chapter resets
  // the episode instead and succeeds without a status.
  void RestartChapter(const storage::SaveData& save, SaveDataStatusCallback onFinished, FailureCallback onFailure);
  // The drama's first chapter, without variables; nothing is saved.
  void RestartEpisode(const storage::SaveData& save, SaveDataStatusCallback onFinished, FailureCallback onFailure);
  // A stored progress record as the SaveData play continues from; none when it names no chapter
  // of the drama. Legacy records may need the remap table downloaded first.
  void ConvertSaveData(const std::optional<ProgressRecord>& progress, const std::optional<std::string>& nickname,
                       ConvertCallback onResult);
  // The SaveData as the progress records carry it: one JSON object, members in order, nulls kept.
  static std::string SaveDataToJson(const storage::SaveData& save);
  // None for text that is no such object (or nests deeper than a save can).
  static std::optional<storage::SaveData> SaveDataFromJson(std::string_view text);
  int32_t SaveSequence() const { return _saveSequence; }

  ApiClient& Client() { return *_apiClient; }
  const std::optional<std::string>& CurrentLanguage() const { return _currentLanguage; }
  const std::string& PackageName() const { return _packageName; }
  int32_t DramaId() const { return _dramaId; }
  int32_t DramaSerial() const { return _dramaSerial; }
  Sex DramaSex() const { return _dramaSex; }
  const std::optional<std::vector<EpisodeInfo>>& EpisodeList() const { return _episodeList; }
  const std::optional<std::vector<ShopProductRecord>>& ShopProducts() const { return _shopProducts; }
  const std::optional<std::vector<ExchangeRecord>>& ExchangeOffers() const { return _exchangeOffers; }
  const std::optional<std::vector<AdBanner>>& AdBanners() const { return _adBanners; }
  const std::optional<std::vector<LanguageRecord>>& LanguageList() const { return _languageList; }
  const std::optional<std::vector<ResourceListItem>>& ResourceList() const { return _resourceList; }
  const std::optional<std::map<std::string, std::string>>& Constants() const { return _constants; }
  const std::optional<data::I18NData>& I18nData() const { return _i18nData; }
  const std::optional<std::string>& UserId() const { return _userId; }
  const std::optional<data::DramaData>& StoredDrama() const { return _dramaData; }

 private:
  struct LoginRun;
  using Weak = std::weak_ptr<BackendService*>;

  const LanguageRecord* FindLanguage(const std::optional<std::string>& title) const;
  // The status of an answer, kept as the last one known; none for none.
  std::optional<UserStatusInfo> TakeStatus(const std::optional<UserStatus>& status);
  // After an answer that lacked what the call reads or its status: the backend may have acted on
  // the call all the same, so its true status is asked before the caller hears anything.
  void AskStatus(std::function<void(const UserStatus& now)> then, FailureCallback onFailure);
  // Hands the answer's status, or the true one asked for when the answer lacked it.
  void FinishWithStatus(const std::optional<UserStatus>& status, StatusCallback onFinished, FailureCallback onError);
  // Settles a store purchase whose answer lacked its transaction list by the wallet.
  void SettlePurchase(const std::string& productId, const std::optional<UserStatus>& before,
                      std::function<void(const std::vector<std::string>&, const std::optional<UserStatusInfo>&)> onFinished,
                      FailureCallback onError);
  void RequestI18N(int32_t languageId, std::optional<LanguageRecord> remembered,
                   std::function<void(const std::map<std::string, std::string>&)> onFinished,
                   FailureCallback onFailure);
  void RequestResources(const storage::OrderedMap<std::string>& assets,
                        std::function<void(const std::vector<ResourceListItem>&)> onFinished,
                        FailureCallback onError);
  void LoadStoredI18N();

  // Progress: a chapter's place in the drama script model, counted from 0; (-1, -1) for none.
  struct ChapterPosition {
    int episode = -1;
    int chapter = -1;
    bool Found() const { return episode >= 0; }
  };
  const engine::DramaData* Script() const;
  ChapterPosition FindChapter(const std::optional<std::string>& chapterId) const;
  int32_t BackendEpisodeId(ChapterPosition position) const;
  ProgressUpload BuildUpload(const storage::SaveData& save);
  void HandChapterContext(const storage::SaveData& save);
  void SaveThenFinish(storage::SaveData next, std::optional<UserStatusInfo> status, SaveDataStatusCallback onFinished,
                      FailureCallback onFailure);
  void TranslateLegacyCommand(storage::SaveData save, std::string chapterPath, int32_t commandId,
                              ConvertCallback onResult);

  // The login's steps after the answer, each continuing the run.
  void OnLoginAnswer(const std::shared_ptr<LoginRun>& run, LoginResponse response);
  void OnManifest(const std::shared_ptr<LoginRun>& run, std::optional<std::string> text);
  void OnResources(const std::shared_ptr<LoginRun>& run, const std::vector<ResourceListItem>& items);
  void OnDramaFile(const std::shared_ptr<LoginRun>& run, const resources::Bytes* bytes, int32_t size);

  BackendServiceSettings _settings;
  std::unique_ptr<AnalyticsBridge> _bridge;
  std::unique_ptr<ApiClient> _apiClient;
  IAnalyticsService* _analytics = nullptr;
  IDeviceQueries& _device;
  ICrashMetadata* _crash = nullptr;

  std::optional<std::string> _currentLanguage;
  std::string _packageName;
  int32_t _dramaId = -1;
  int32_t _dramaSerial = -1;
  Sex _dramaSex{};
  std::optional<std::vector<EpisodeInfo>> _episodeList;
  std::optional<std::vector<ShopProductRecord>> _shopProducts;
  std::optional<std::vector<ExchangeRecord>> _exchangeOffers;
  std::optional<std::vector<AdBanner>> _adBanners;
  std::optional<std::vector<ResourceListItem>> _resourceList;
  std::optional<std::map<std::string, std::string>> _constants;
  std::optional<std::vector<LanguageRecord>> _languageList;
  std::optional<data::I18NData> _i18nData;
  std::optional<std::string> _userId;
  // The user status of the latest answer that carried one.
  std::optional<UserStatus> _knownStatus;
  std::optional<data::DramaData> _dramaData;
  std::optional<std::vector<LocalProductEntry>> _localProducts;  // of the episode loaded last
  // Progress: the last upload's sequence number.
  int32_t _saveSequence = 0;

  // Completions hold it weakly to find out whether the facade still lives.
  std::shared_ptr<BackendService*> _self;
};

}  // namespace backend::client
