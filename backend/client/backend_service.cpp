#include "backend/client/backend_service.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "backend/client/catalogue_fetch_internal.h"
#include "backend/client/content_manifest.h"
#include "engine/drama_script_loader.h"
#include "platform/log.h"
#include "storage/binary_serializer.h"
#include "storage/user_data_store.h"
#include "platform/out_of_memory.h"

namespace backend::client {
namespace {

constexpr const char* Tag = "backend";
constexpr const char* InvalidResponse = "invalid response data";
// The crash reporter keeps at most this many bytes of the user id.
constexpr size_t MaxCrashUserIdBytes = 1024;

void Fail(const BackendService::FailureCallback& onFailure, const std::string& error) {
  if (onFailure) onFailure(error);
}

// A stored record, or none when the file is missing or does not decode: a damaged body counts as
// no file at all.
template <class T>
std::optional<T> ReadStored(std::string_view name) {
  const std::optional<std::vector<std::byte>> bytes = storage::UserDataStore::Read(name);
  if (!bytes) return std::nullopt;
  try {
    return storage::BinarySerializer::Deserialize<T>(*bytes);
  } catch (const std::exception& failure) {
    platform::RethrowOutOfMemory();
    platform::Log::Warning(Tag, "Stored " + std::string(name) + " does not decode, ignored: " + failure.what());
    return std::nullopt;
  }
}

template <class T>
void WriteStored(std::string_view name, const T& value) {
  storage::SerializeOptions options;
  options.compression = storage::Compression::Deflate;
  std::optional<std::vector<std::byte>> bytes;
  try {
    bytes = storage::BinarySerializer::Serialize(value, &options);
  } catch (const std::exception& failure) {
    platform::RethrowOutOfMemory();
    platform::Log::Error(Tag, "Unable to encode " + std::string(name) + ": " + failure.what());
    return;
  }
  // A failed write leaves the previous file; the next run downloads again.
  (void)storage::WriteEncoded(name, bytes, name);
}

// At most `limit` bytes, cut back to the start of a UTF-8 sequence.
std::optional<std::string> CutUtf8(const std::optional<std::string>& text, size_t limit) {
  if (!text || text->size() <= limit) return text;
  size_t size = limit;
  while (size > 0 && (static_cast<unsigned char>((*text)[size]) & 0xC0) == 0x80) --size;
  return text->substr(0, size);
}

BackendService* Alive(const std::weak_ptr<BackendService*>& weak) {
  const std::shared_ptr<BackendService*> self = weak.lock();
  return self ? *self : nullptr;
}

}  // namespace

BackendServiceSettings BackendServiceSettings::From(const BackendConfig& config) {
  BackendServiceSettings settings;
  settings.clientId = config.clientId;
  settings.web = config.web;
  settings.metricsOffPackages = config.metricsOffPackages;
  if (config.adNetworkId) settings.adNetworkId = *config.adNetworkId;
  if (config.maleNamePackagePrefix) settings.maleNamePackagePrefix = *config.maleNamePackagePrefix;
  return settings;
}

struct BackendService::LoginRun {
  std::string packageName;
  LoginCallback onFinished;
  FailureCallback onFailure;
  std::optional<UserStatus> status;
  LoginData loginData;
  AppConstants constants;
  DramaManifest manifest;
  std::optional<ContentManifest> content;
  std::string dataFile;
  // Built while the files come in; installed only once the drama is in hand.
  data::DramaData pending;
  std::vector<ResourceListItem> resources;
};

BackendService::BackendService(std::string packageName, std::string userName, std::string password,
                               IAnalyticsService* analytics, IObscuredConstants& constants, IDeviceQueries& device,
                               ICrashMetadata* crash, BackendServiceSettings settings)
    : _settings(std::move(settings)),
      _analytics(analytics),
      _device(device),
      _crash(crash),
      _packageName(packageName),
      _self(std::make_shared<BackendService*>(this)) {
  // Drama files and "drama.dat" name the script model's records.
  engine::DramaScriptLoader::RegisterRecords();
  if (_analytics) _bridge = std::make_unique<AnalyticsBridge>(*_analytics);
  _apiClient = std::make_unique<ApiClient>(std::move(packageName), constants.BackendRequestAddress(),
                                           constants.BackendTokenAddress(), _settings.clientId,
                                           constants.BackendClientSecret(), std::move(userName), std::move(password),
                                           _device.AppVersion(), _bridge.get(), AppType::First, _settings.web);
}

BackendService::~BackendService() = default;

void BackendService::SetOnMaintenance(MaintenanceHandler handler) {
  if (!handler) {
    _apiClient->onMaintenance = nullptr;
    return;
  }
  _apiClient->onMaintenance = [handler = std::move(handler)](int32_t till, std::optional<std::string> link,
                                                             std::optional<std::string> linkRu) {
    handler(till, std::move(link), std::move(linkRu));
  };
}

void BackendService::SetOnUpdateRequired(std::function<void()> handler) {
  _apiClient->onUpdateRequired = std::move(handler);
}

void BackendService::GetUserStatus(std::function<void(const UserStatusInfo&)> onFinished, FailureCallback onFailure) {
  const Weak weak = _self;
  _apiClient->PostUserStatus(
      [weak, onFinished = std::move(onFinished), onFailure](UserStatusResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        const std::optional<UserStatusInfo> info = self->TakeStatus(response.userStatus);
        if (!info) return Fail(onFailure, InvalidResponse);
        if (onFinished) onFinished(*info);
      },
      onFailure);
}

std::optional<UserStatusInfo> BackendService::TakeStatus(const std::optional<UserStatus>& status) {
  if (status) _knownStatus = status;
  return ConvertUserStatus(status);
}

void BackendService::AskStatus(std::function<void(const UserStatus& now)> then, FailureCallback onFailure) {
  platform::Log::Warning(Tag, "An answer lacked what the call reads; asking the backend for the user status");
  const Weak weak = _self;
  _apiClient->PostUserStatus(
      [weak, then = std::move(then), onFailure](UserStatusResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        if (!response.userStatus) return Fail(onFailure, InvalidResponse);
        self->_knownStatus = response.userStatus;
        if (then) then(*response.userStatus);
      },
      onFailure);
}

std::optional<UserStatusInfo> BackendService::ConvertUserStatus(const std::optional<UserStatus>& status) const {
  if (!status) return std::nullopt;
  UserStatusInfo info;
  info.identifier = status->identifier;
  if (_languageList) {
    for (const LanguageRecord& language : *_languageList) {
      if (language.id == status->lang) {
        info.languageTitle = language.title;
        break;
      }
    }
  }
  info.point = status->point;
  info.ticket = status->ticket;
  info.ruby = status->ruby;
  info.freeTicketTimeStamp = status->free_ticket_time_stamp;
  info.videoBonusTimeStamp = status->video_bonus_time_stamp;
  return info;
}

// Login.

void BackendService::Login(std::optional<std::string> accountId, std::string packageName,
                           std::optional<std::string> referrer, LoginCallback onFinished, FailureCallback onFailure) {
  if (!_currentLanguage) return Fail(onFailure, "Language not set before login");
  if (packageName != _packageName) {
    // The language is registered again for the new package before the login goes out.
    _packageName = packageName;
    const Weak weak = _self;
    SetLanguage(
        _currentLanguage,
        [weak, accountId, packageName, referrer, onFinished, onFailure] {
          if (BackendService* self = Alive(weak)) self->Login(accountId, packageName, referrer, onFinished, onFailure);
        },
        onFailure);
    return;
  }
  _resourceList.reset();
  if (!_constants) _constants = ReadStored<std::map<std::string, std::string>>(ConstantsFileName);
  std::string constantsVersion = "0";
  if (_constants) {
    if (const auto version = _constants->find("constants_version"); version != _constants->end())
      constantsVersion = version->second;
  }
  auto run = std::make_shared<LoginRun>();
  run->packageName = packageName;
  run->onFinished = std::move(onFinished);
  run->onFailure = onFailure;
  const Weak weak = _self;
  _apiClient->PostLogin(
      std::move(accountId), std::move(packageName), std::move(referrer), std::move(constantsVersion),
      _device.DeviceName(), _device.CountryCode(),
      [weak, run](LoginResponse response) {
        if (BackendService* self = Alive(weak)) self->OnLoginAnswer(run, std::move(response));
      },
      std::move(onFailure));
}

void BackendService::OnLoginAnswer(const std::shared_ptr<LoginRun>& run, LoginResponse r) {
  // Without the drama, its manifest or the user status there is nothing to log in to: nothing
  // of the answer is kept.
  if (!r.drama || !r.drama->manifest_list || r.drama->manifest_list->empty() || !r.userStatus) {
    platform::Log::Error(Tag, "Login answer lacks the drama, its manifest or the user status");
    return Fail(run->onFailure, InvalidResponse);
  }
  _userId = r.userStatus->identifier;
  if (_crash) _crash->SetUserId(CutUtf8(_userId, MaxCrashUserIdBytes));
  _packageName = run->packageName;
  _dramaId = r.drama->drama_id;
  _dramaSerial = r.drama->serial;
  _episodeList = std::move(r.drama->episode_list);
  _dramaSex = r.drama->sex;
  _shopProducts = std::move(r.shopProducts);
  _exchangeOffers = std::move(r.exchangeOffers);
  _adBanners = r.adBanners ? std::move(r.adBanners->dramas) : std::nullopt;
  _languageList = std::move(r.languages);
  run->manifest = r.drama->manifest_list->front();
  run->status = std::move(r.userStatus);
  _knownStatus = run->status;

  LoginData& login = run->loginData;
  if (r.login) {
    if (r.login->bonus) {
      login.loginBonusTicket = r.login->bonus->ticket;
      login.loginBonusRuby = r.login->bonus->ruby;
    }
    login.isNewUser = r.login->isNewUser;
  }
  login.adBonus = r.adBonus ? r.adBonus->bonus : 0;
  login.adBonusLink = r.adBonus && r.adBonus->deeplink ? r.adBonus->deeplink : _settings.adNetworkId;
  if (r.minigame) {
    login.minigameName = r.minigame->game;
    login.minigameBadge = r.minigame->badge ? 1 : 0;
    login.minigameAvailable = r.minigame->is_available;
    login.minigameAvailableAt = r.minigame->available_at;
  }

  if (r.constants) {
    _constants = std::move(r.constants);
    if (_constants->contains("constants_version")) WriteStored(ConstantsFileName, *_constants);
  }
  run->constants = AppConstants::From(_constants ? &*_constants : nullptr);

  std::optional<data::DramaData> stored = ReadStored<data::DramaData>(DramaFileName);
  if (stored && stored->hash && stored->hash == run->manifest.hash && stored->assets && stored->drama) {
    _dramaData = std::move(stored);
    if (run->onFinished) run->onFinished(_dramaData->drama, run->constants, run->loginData, *ConvertUserStatus(run->status));
    return;
  }

  const std::string hash = run->manifest.hash.value_or(std::string());
  const Weak weak = _self;
  detail::LoadCatalogueText({hash, hash, run->manifest.url.value_or(std::string()), run->manifest.key},
                            [weak, run](std::optional<std::string> text) {
                              if (BackendService* self = Alive(weak)) self->OnManifest(run, std::move(text));
                            });
}

void BackendService::OnManifest(const std::shared_ptr<LoginRun>& run, std::optional<std::string> text) {
  if (!text || text->empty()) return Fail(run->onFailure, "CDN_ERROR");
  run->content = ContentManifest::ParseManifest(*text);
  if (!run->content) return Fail(run->onFailure, "Unable to parse manifest");
  data::DramaData& pending = run->pending;
  pending.hash = run->manifest.hash;
  pending.assets.emplace();
  const std::vector<ManifestAsset> assets = run->content->CollectAssets();
  pending.assets->reserve(assets.size());
  for (const ManifestAsset& asset : assets) pending.assets->Set(std::string(*asset.path), std::string(asset.hash.value_or("")));
  const auto& off = _settings.metricsOffPackages;
  if (std::find(off.begin(), off.end(), run->packageName) == off.end()) {
    pending.choiceMetrics.emplace();
  } else {
    pending.choiceMetrics.reset();
  }
  run->dataFile = std::string(run->content->data.value_or(""));
  if (run->dataFile.empty()) return Fail(run->onFailure, "Drama data must be converted first.");
  const Weak weak = _self;
  RequestResources(
      *pending.assets,
      [weak, run](const std::vector<ResourceListItem>& items) {
        if (BackendService* self = Alive(weak)) self->OnResources(run, items);
      },
      run->onFailure);
}

void BackendService::OnResources(const std::shared_ptr<LoginRun>& run, const std::vector<ResourceListItem>& items) {
  const auto item = std::find_if(items.begin(), items.end(), [&](const ResourceListItem& candidate) {
    return candidate.name && *candidate.name == run->dataFile;
  });
  if (item == items.end()) return Fail(run->onFailure, "Unable to find drama data asset.");
  // Kept for the drama it lists, which is installed only if the rest of the login succeeds.
  run->resources = items;
  const Weak weak = _self;
  detail::LoadCatalogueData(
      {run->dataFile, item->hash.value_or(std::string()), item->url.value_or(std::string()), item->key},
      [weak, run](resources::Bytes* bytes, int32_t size, std::function<void()> release) {
        // The bytes are lent until released, whatever comes of them.
        struct Release {
          std::function<void()>& action;
          ~Release() {
            if (action) action();
          }
        } releaseOnExit{release};
        if (BackendService* self = Alive(weak)) self->OnDramaFile(run, bytes, size);
      });
}

void BackendService::OnDramaFile(const std::shared_ptr<LoginRun>& run, const resources::Bytes* bytes, int32_t size) {
  if (!bytes) return Fail(run->onFailure, "CDN_ERROR");
  std::optional<engine::DramaData> drama;
  try {
    const size_t length = std::min(bytes->size(), static_cast<size_t>(std::max(size, 0)));
    drama = storage::BinarySerializer::Deserialize<engine::DramaData>(std::span(bytes->data(), length));
  } catch (const std::exception& failure) {
    platform::RethrowOutOfMemory();
    platform::Log::Error(Tag, std::string("Drama file does not decode: ") + failure.what());
  }
  if (!drama) return Fail(run->onFailure, "Unable to parse drama data");

  data::DramaData& pending = run->pending;
  pending.drama = std::make_shared<engine::DramaData>(std::move(*drama));
  engine::DramaData& model = *pending.drama;
  if (model.defaultPlayerName.empty() && _i18nData && _i18nData->data) {
    const bool male = (!_settings.maleNamePackagePrefix.empty() && run->packageName.starts_with(_settings.maleNamePackagePrefix)) ||
                      _dramaSex == Sex::Male;
    const auto text = _i18nData->data->find(male ? "DEFAULT_MALE_NAME" : "DEFAULT_FEMALE_NAME");
    if (text != _i18nData->data->end()) model.defaultPlayerName = text->second;
  }
  if (pending.choiceMetrics && run->content->episodes) {
    // Manifest and drama are matched by position; collecting stops where the drama ends.
    const auto& episodes = *run->content->episodes;
    bool more = true;
    for (size_t i = 0; more && i < episodes.size(); ++i) {
      if (!episodes[i].chapters) continue;
      const auto& chapters = *episodes[i].chapters;
      for (size_t j = 0; j < chapters.size(); ++j) {
        if (i >= model.episodes.size() || !model.episodes[i] || j >= model.episodes[i]->chapters.size() ||
            !model.episodes[i]->chapters[j]) {
          more = false;
          break;
        }
        if (!chapters[j].metrics) continue;
        std::map<std::string, std::string> metrics;
        for (const ManifestMetric& metric : *chapters[j].metrics) {
          if (metric.key) metrics[std::string(*metric.key)] = std::string(metric.value.value_or(""));
        }
        (*pending.choiceMetrics)[model.episodes[i]->chapters[j]->id] = std::move(metrics);
      }
    }
  }
  _dramaData = std::move(pending);
  _resourceList = std::move(run->resources);
  WriteStored(DramaFileName, *_dramaData);
  if (run->onFinished) run->onFinished(_dramaData->drama, run->constants, run->loginData, *ConvertUserStatus(run->status));
}

// Languages.

std::vector<std::string> BackendService::ConvertLanguageList(const std::vector<LanguageRecord>& languages) {
  std::vector<std::string> titles;
  titles.reserve(languages.size());
  for (const LanguageRecord& language : languages) titles.push_back(language.title.value_or(std::string()));
  return titles;
}

void BackendService::DownloadLanguageList(std::function<void(const std::vector<std::string>&)> onFinished,
                                          FailureCallback onError) {
  if (_languageList && !_languageList->empty()) {
    if (onFinished) onFinished(ConvertLanguageList(*_languageList));
    return;
  }
  const Weak weak = _self;
  _apiClient->PostLanguageList(
      _packageName,
      [weak, onFinished = std::move(onFinished), onError](LanguageListResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        if (!response.languages) return Fail(onError, InvalidResponse);
        self->_languageList = std::move(response.languages);
        if (onFinished) onFinished(ConvertLanguageList(*self->_languageList));
      },
      onError);
}

const LanguageRecord* BackendService::FindLanguage(const std::optional<std::string>& title) const {
  if (!title || !_languageList) return nullptr;
  for (const LanguageRecord& language : *_languageList) {
    if (language.title && *language.title == *title) return &language;
  }
  return nullptr;
}

void BackendService::SetLanguage(std::optional<std::string> language, std::function<void()> onFinished,
                                 FailureCallback onError) {
  const LanguageRecord* record = FindLanguage(language);
  if (!record) return Fail(onError, "Language not found: " + language.value_or(std::string()));
  _currentLanguage = std::move(language);
  _resourceList.reset();
  _apiClient->PostSetLanguage(
      record->id,
      [onFinished = std::move(onFinished)](SetLanguageResponse) {
        if (onFinished) onFinished();
      },
      std::move(onError));
}

void BackendService::LoadStoredI18N() { _i18nData = ReadStored<data::I18NData>(LanguageFileName); }

void BackendService::DownloadI18N(std::function<void(const std::map<std::string, std::string>&)> onFinished,
                                  FailureCallback onFailure) {
  if (const LanguageRecord* record = FindLanguage(_currentLanguage)) {
    RequestI18N(record->id, *record, std::move(onFinished), std::move(onFailure));
    return;
  }
  const Weak weak = _self;
  _apiClient->PostSetLanguage(
      1,
      [weak, onFinished = std::move(onFinished), onFailure](SetLanguageResponse) {
        if (BackendService* self = Alive(weak)) self->RequestI18N(1, std::nullopt, onFinished, onFailure);
      },
      onFailure);
}

void BackendService::RequestI18N(int32_t languageId, std::optional<LanguageRecord> remembered,
                                 std::function<void(const std::map<std::string, std::string>&)> onFinished,
                                 FailureCallback onFailure) {
  if (!_i18nData) LoadStoredI18N();
  if (_i18nData && _i18nData->languageId == languageId && remembered && _i18nData->version == remembered->version) {
    if (onFinished) onFinished(_i18nData->data.value_or(std::map<std::string, std::string>{}));
    return;
  }
  const Weak weak = _self;
  _apiClient->PostI18n(
      languageId,
      [weak, onFinished = std::move(onFinished), onFailure](I18nResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        if (!response.table || !response.table->entries) return Fail(onFailure, InvalidResponse);
        data::I18NData table;
        table.languageId = response.table->languageId;
        table.version = response.table->version;
        auto& texts = table.data.emplace();
        for (I18nEntry& entry : *response.table->entries) {
          if (entry.key) texts[*entry.key] = entry.text.value_or(std::string());
        }
        self->_i18nData = std::move(table);
        WriteStored(LanguageFileName, *self->_i18nData);
        if (onFinished) onFinished(*self->_i18nData->data);
      },
      onFailure);
}

std::optional<std::map<std::string, std::string>> BackendService::GetI18NData() {
  if (!_i18nData) LoadStoredI18N();
  if (!_i18nData) return std::nullopt;
  return _i18nData->data;
}

// Resources.

void BackendService::DownloadResourcesList(std::function<void(const std::vector<ResourceListItem>&)> onFinished,
                                           FailureCallback onError) {
  if (_resourceList) {
    if (onFinished) onFinished(*_resourceList);
    return;
  }
  if (!_dramaData || !_dramaData->assets)
    return Fail(onError, "Unable to download resources list: drama data is not loaded");
  const Weak weak = _self;
  RequestResources(
      *_dramaData->assets,
      [weak, onFinished = std::move(onFinished)](const std::vector<ResourceListItem>& items) {
        BackendService* self = Alive(weak);
        if (!self) return;
        self->_resourceList = items;
        if (onFinished) onFinished(*self->_resourceList);
      },
      std::move(onError));
}

void BackendService::RequestResources(const storage::OrderedMap<std::string>& assets,
                                      std::function<void(const std::vector<ResourceListItem>&)> onFinished,
                                      FailureCallback onError) {
  std::vector<std::string> hashes;
  std::unordered_set<std::string_view> seen;
  for (const auto& [path, hash] : assets) {
    if (seen.insert(hash).second) hashes.push_back(hash);
  }
  const Weak weak = _self;
  _apiClient->PostResourceList(
      _dramaId, _packageName, std::move(hashes),
      [weak, assets, onFinished = std::move(onFinished), onError](ResourceListResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        if (!response.resources) return Fail(onError, InvalidResponse);
        // A hash listed twice: the first entry stands.
        std::unordered_map<std::string_view, const ResourceEntry*> byHash;
        for (const ResourceEntry& entry : *response.resources) {
          if (entry.hash) byHash.try_emplace(*entry.hash, &entry);
        }
        std::vector<ResourceListItem> items;
        for (const auto& [path, hash] : assets) {
          const auto found = byHash.find(hash);
          if (found == byHash.end()) continue;
          const ResourceEntry& entry = *found->second;
          items.push_back(ResourceListItem{path, hash, entry.url, entry.key, entry.sizeKb});
        }
        if (onFinished) onFinished(items);
      },
      onError);
}

}  // namespace backend::client
