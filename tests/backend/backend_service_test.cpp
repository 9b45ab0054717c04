#include "backend/client/backend_service.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "backend/device_identity_store.h"
#include "platform/application.h"
#include "storage/binary_serializer.h"
#include "storage/user_data_store.h"
#include "tests/backend/loopback_fixture.h"
#include "tests/common/temp_dir.h"
#include "tools/loopback_files.h"

namespace {

namespace fs = std::filesystem;
using backend::client::AppConstants;
using backend::client::BackendService;
using backend::client::BackendServiceSettings;
using backend::client::LoginData;
using backend::client::ResourceListItem;
using backend::client::UserStatusInfo;
using Json = nlohmann::json;
using Backend = tools::LoopbackBackend;

constexpr const char* Package = "com.narrio.test";

struct FakeConstants : backend::IObscuredConstants {
  std::string api, token;
  std::string BackendRequestAddress() override { return api; }
  std::string BackendTokenAddress() override { return token; }
  std::string BackendClientSecret() override { return "narrio-loopback-secret"; }
};

struct FakeDevice : backend::IDeviceQueries {
  std::string AppVersion() override { return "1.2.3"; }
  std::optional<std::string> DeviceName() override { return "Test Device"; }
  std::optional<std::string> CountryCode() override { return "DE"; }
};

// Queues two entries; records what the facade acknowledges and switches off.
struct FakeAnalytics : backend::IAnalyticsService {
  bool enabled = true;
  std::vector<std::string> queued = {"zz000001", "aa000002"};
  std::vector<std::optional<std::vector<std::string>>> acknowledged;
  bool HasPendingAnalytics() override { return enabled && !queued.empty(); }
  std::string GetAnalyticsPayload() override {
    std::string text = R"({"list":[)";
    for (size_t i = 0; i < queued.size(); ++i) text += (i ? "," : "") + std::string(R"({"id":")") + queued[i] + R"("})";
    return text + "]}";
  }
  void AcknowledgeAnalytics(const std::optional<std::vector<std::string>>& ids) override {
    acknowledged.push_back(ids);
    if (ids) std::erase_if(queued, [&](const std::string& id) { return std::count(ids->begin(), ids->end(), id) > 0; });
  }
  void DisableAnalytics() override { enabled = false; }
  void SendMetric(const std::string&, const std::vector<std::string>&) override {}
  void SendAssetDownload(int32_t, int32_t) override {}
  void SendReview(int32_t) override {}
  void SendLogin() override {}
  void SendChapterCompleted(const std::string&) override {}
  void SendEpisodeCompleted(const std::string&) override {}
  void SendChapterMilestone(int32_t) override {}
  std::optional<std::string> GetReferrer() override { return std::nullopt; }
  void SetChapterContext(int32_t, int32_t, std::optional<std::map<std::string, std::string>>) override {}
};

struct FakeCrash : backend::ICrashMetadata {
  std::vector<std::optional<std::string>> ids;
  void SetUserId(const std::optional<std::string>& userId) override { ids.push_back(userId); }
};

using testing_support::ReadText;
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
void Replace(const fs::path& path, const std::string& from, const std::string& to) {
  std::string text = ReadText(path);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  WriteText(path, text);
}
std::string Md5Of(const fs::path& path) { return backend::DeviceIdentityStore::GetHashString(ReadText(path)); }

// A copy of the drama fixture, served by a loopback backend of its own.
struct DramaSite {
  testing_support::TempDir dir;
  fs::path folder = dir / "drama";
  std::shared_ptr<tools::LoopbackFiles> files;
  std::unique_ptr<Backend> backend;

  explicit DramaSite(const std::function<void(const fs::path&)>& edit = {},
                     const fs::path& source = fs::path(NARRIO_TEST_DATA_DIR) / "drama") {
    fs::copy(source, folder, fs::copy_options::recursive);
    if (edit) edit(folder);
    files = std::make_shared<tools::LoopbackFiles>(tools::LoopbackFiles::Options{.folder = folder});
    Backend::Options options;
    options.dramaDir = folder.string();
    options.files = files;
    backend = std::make_unique<Backend>(options);
    EXPECT_NE(backend->Start(), 0) << backend->LastError();
  }
  // The API codes of the requests so far, each request's codes joined by ",".
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const auto& request : backend->ApiRequests()) {
      const Json envelope = Json::parse(request.json, nullptr, false);
      std::string codes;
      for (const Json& params : envelope) {
        if (!params.is_object()) continue;
        if (!codes.empty()) codes += ",";
        codes += params.value("id", "?");
      }
      calls.push_back(codes);
    }
    return calls;
  }
  // Requests that were exactly this code.
  long Count(const std::string& codes) const {
    const auto calls = Calls();
    return std::count(calls.begin(), calls.end(), codes);
  }
  Json LastParams(const std::string& code) const {
    const auto requests = backend->ApiRequests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
      for (const Json& params : Json::parse(it->json, nullptr, false)) {
        if (params.is_object() && params.value("id", "") == code) return params;
      }
    }
    return nullptr;
  }
};

struct LoginResult {
  bool done = false;
  std::optional<std::string> error;
  std::shared_ptr<engine::DramaData> drama;
  AppConstants constants;
  LoginData data;
  UserStatusInfo status;
};

class BackendServiceTest : public backend_test::LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    platform::Application::Configure({data.Path(), {}});
  }
  void TearDown() override {
    services.clear();
    LoopbackTest::TearDown();
    platform::Application::Configure({});
  }

  BackendService& Make(DramaSite& site, BackendServiceSettings settings = {},
                       backend::IAnalyticsService* analytics = nullptr) {
    constants.api = site.backend->ApiUrl();
    constants.token = site.backend->TokenUrl();
    settings.web = web;
    services.push_back(std::make_unique<BackendService>(Package, UserName, Password, analytics, constants, device,
                                                        &crash, settings));
    return *services.back();
  }

  std::optional<std::string> Languages(BackendService& service, std::vector<std::string>* titles = nullptr) {
    bool done = false;
    std::optional<std::string> error;
    service.DownloadLanguageList(
        [&](const std::vector<std::string>& list) {
          if (titles) *titles = list;
          done = true;
        },
        [&](const std::string& text) {
          error = text;
          done = true;
        });
    EXPECT_TRUE(Pump([&] { return done; }));
    return error;
  }
  std::optional<std::string> Choose(BackendService& service, std::optional<std::string> title) {
    bool done = false;
    std::optional<std::string> error;
    service.SetLanguage(title, [&] { done = true; }, [&](const std::string& text) {
      error = text;
      done = true;
    });
    EXPECT_TRUE(Pump([&] { return done; }));
    return error;
  }
  std::pair<std::optional<std::string>, std::map<std::string, std::string>> Texts(BackendService& service) {
    bool done = false;
    std::optional<std::string> error;
    std::map<std::string, std::string> texts;
    service.DownloadI18N(
        [&](const std::map<std::string, std::string>& table) {
          texts = table;
          done = true;
        },
        [&](const std::string& text) {
          error = text;
          done = true;
        });
    EXPECT_TRUE(Pump([&] { return done; }));
    return {error, texts};
  }
  LoginResult Login(BackendService& service, std::string package = Package) {
    LoginResult result;
    service.Login(
        "account-1", std::move(package), "utm_source=test",
        [&](std::shared_ptr<engine::DramaData> drama, const AppConstants& values, const LoginData& login,
            const UserStatusInfo& status) {
          result.drama = std::move(drama);
          result.constants = values;
          result.data = login;
          result.status = status;
          result.done = true;
        },
        [&](const std::string& text) {
          result.error = text;
          result.done = true;
        });
    EXPECT_TRUE(Pump([&] { return result.done; }));
    return result;
  }
  // Languages, English, its texts, then the login.
  LoginResult Session(BackendService& service) {
    EXPECT_EQ(Languages(service), std::nullopt);
    EXPECT_EQ(Choose(service, "English"), std::nullopt);
    EXPECT_EQ(Texts(service).first, std::nullopt);
    return Login(service);
  }

  testing_support::TempDir data;
  FakeConstants constants;
  FakeDevice device;
  FakeCrash crash;
  std::vector<std::unique_ptr<BackendService>> services;
};

TEST_F(BackendServiceTest, LanguagesTextsAndLoginWriteTheThreeFilesAndReturnTheDrama) {
  DramaSite site;
  BackendService& service = Make(site);
  std::vector<std::string> titles;
  EXPECT_EQ(Languages(service, &titles), std::nullopt);
  EXPECT_EQ(titles, (std::vector<std::string>{"English", "Deutsch", "日本語"}));
  EXPECT_EQ(Choose(service, "English"), std::nullopt);
  EXPECT_EQ(service.CurrentLanguage(), "English");
  const auto [error, texts] = Texts(service);
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(texts.at("DEFAULT_FEMALE_NAME"), "Ann");

  const LoginResult result = Login(service);
  ASSERT_EQ(result.error, std::nullopt);
  ASSERT_TRUE(result.drama);
  ASSERT_EQ(result.drama->episodes.size(), 2u);
  EXPECT_EQ(result.drama->episodes[1]->chapters[1]->id, "ep2-ch2");
  EXPECT_EQ(result.drama->defaultPlayerName, "Ann");  // a drama of sex 1 takes the female name
  EXPECT_EQ(result.constants.maxNameSize, 12);
  EXPECT_FLOAT_EQ(result.constants.appOpenTimeout, 2.5f);
  EXPECT_EQ(result.constants.downloadLimit, 0);      // "abc"
  EXPECT_EQ(result.constants.requiredFreeSpace, 1);  // "nan"
  EXPECT_EQ(result.data.adBonus, 5);
  EXPECT_EQ(result.data.adBonusLink, std::string(backend::DefaultAdNetworkId));
  EXPECT_EQ(result.data.minigameName, "slots");
  EXPECT_TRUE(result.data.minigameAvailable);
  EXPECT_TRUE(result.data.isNewUser);
  EXPECT_EQ(result.status.ruby, 20);
  EXPECT_EQ(result.status.ticket, 5);
  EXPECT_EQ(result.status.languageTitle, "English");
  EXPECT_EQ(result.status.identifier, UserName);
  EXPECT_EQ(service.UserId(), UserName);
  EXPECT_EQ(crash.ids.back(), UserName);
  EXPECT_EQ(service.DramaId(), 42);
  EXPECT_EQ(service.DramaSerial(), 3);
  ASSERT_TRUE(service.EpisodeList());
  EXPECT_EQ(service.EpisodeList()->at(1).episode_id, 102);
  ASSERT_TRUE(service.ShopProducts() && service.ExchangeOffers() && service.AdBanners());
  EXPECT_EQ(service.ShopProducts()->size(), 4u);  // the fixture's four store packs

  // The drama's assets in manifest order, and the choice metrics of the chapters that have them.
  const auto& stored = service.StoredDrama();
  ASSERT_TRUE(stored && stored->assets && stored->choiceMetrics);
  EXPECT_EQ(stored->hash, Md5Of(site.folder / "manifest.xml"));
  EXPECT_EQ(stored->assets->begin()->first, "images/ep1.png");
  EXPECT_EQ(stored->choiceMetrics->at("ep1-ch1").at("leave"), "ep1_left");
  EXPECT_TRUE(stored->choiceMetrics->at("ep1-ch2").empty());
  EXPECT_EQ(stored->choiceMetrics->at("ep2-ch1").at("shelter"), "ep2_sheltered");
  EXPECT_FALSE(stored->choiceMetrics->contains("ep2-ch2"));
  for (const auto name : {BackendService::ConstantsFileName, BackendService::DramaFileName, BackendService::LanguageFileName})
    EXPECT_TRUE(storage::UserDataStore::Read(name)) << name;
  EXPECT_EQ(site.files->RequestCount(), 2u);  // the manifest and the drama file

  // What the login sent: the account, the package twice, the stored constants' version, the app type.
  const Json login = site.LastParams("010001");
  EXPECT_EQ(login["account_id"], "account-1");
  EXPECT_EQ(site.LastParams("020001")["package_name"], Package);
  EXPECT_EQ(site.LastParams("010005")["package_name"], Package);
  EXPECT_EQ(site.LastParams("010006")["version"], "0");
  EXPECT_EQ(site.LastParams("070001")["app_type_id"], "1");
  const auto requests = site.backend->ApiRequests();
  const auto& loginRequest = *std::find_if(requests.begin(), requests.end(), [](const Backend::Recorded& r) {
    return r.json.find("\"010001\"") != std::string::npos;
  });
  EXPECT_EQ(*loginRequest.Header("X-referrer"), "utm_source=test");
  EXPECT_EQ(*loginRequest.Header("X-deviceName"), "Test Device");
  EXPECT_EQ(*loginRequest.Header("X-countryCode"), "DE");

  // A fresh facade in a new session: the stored constants' version goes out, the backend keeps
  // its table back, and the stored drama serves without a download.
  services.clear();
  BackendService& again = Make(site);
  const LoginResult second = Session(again);
  ASSERT_EQ(second.error, std::nullopt);
  EXPECT_EQ(site.LastParams("010006")["version"], "7");
  EXPECT_EQ(second.constants.maxNameSize, 12);
  EXPECT_FALSE(second.data.isNewUser);
  EXPECT_EQ(site.files->RequestCount(), 2u);
  ASSERT_TRUE(second.drama);
  EXPECT_EQ(second.drama->episodes.size(), 2u);

  // A stored drama of another manifest is downloaded again.
  auto changed = *again.StoredDrama();
  changed.hash = "0123456789abcdef0123456789abcdef";
  storage::SerializeOptions deflate;
  deflate.compression = storage::Compression::Deflate;
  ASSERT_TRUE(storage::UserDataStore::Write(BackendService::DramaFileName,
                                            *storage::BinarySerializer::Serialize(changed, &deflate)));
  services.clear();
  const LoginResult third = Session(Make(site));
  ASSERT_EQ(third.error, std::nullopt);
  EXPECT_EQ(site.files->RequestCount(), 4u);
}

// The app's start test drama: one language, one episode of two chapters, every asset listed.
TEST_F(BackendServiceTest, TheTinyDramaHasOneLanguageOneEpisodeAndItsAssets) {
  DramaSite site({}, fs::path(NARRIO_TEST_DATA_DIR) / ".." / "app" / "tiny-drama");
  BackendService& service = Make(site);
  std::vector<std::string> titles;
  EXPECT_EQ(Languages(service, &titles), std::nullopt);
  EXPECT_EQ(titles, std::vector<std::string>{"English"});
  EXPECT_EQ(Choose(service, "English"), std::nullopt);
  EXPECT_EQ(Texts(service).first, std::nullopt);
  const LoginResult result = Login(service);
  ASSERT_EQ(result.error, std::nullopt);
  ASSERT_TRUE(result.drama);
  EXPECT_EQ(result.drama->package, "tiny-drama");
  ASSERT_EQ(result.drama->episodes.size(), 1u);
  ASSERT_EQ(result.drama->episodes[0]->chapters.size(), 2u);
  EXPECT_EQ(result.drama->episodes[0]->chapters[1]->id, "ep1-ch2");

  bool done = false;
  std::vector<ResourceListItem> items;
  service.DownloadResourcesList(
      [&](const std::vector<ResourceListItem>& list) {
        items = list;
        done = true;
      },
      [&](const std::string& text) {
        ADD_FAILURE() << text;
        done = true;
      });
  ASSERT_TRUE(Pump([&] { return done; }));
  std::vector<std::string> names;
  for (const ResourceListItem& item : items) names.push_back(item.name.value_or(""));
  EXPECT_EQ(names, (std::vector<std::string>{"images/ep1.png", "ep1/ch1.bytes", "ep1/ch1.scene", "images/harbour.png",
                                              "ep1/ch2.bytes", "ep1/ch2.scene", "sounds/gulls.ogg", "drama.bytes"}));
  for (const ResourceListItem& item : items) EXPECT_TRUE(item.hash && item.url && item.sizeKb > 0) << *item.name;
}

TEST_F(BackendServiceTest, LoginNeedsALanguageAndRegistersItAgainForANewPackage) {
  DramaSite site;
  BackendService& service = Make(site);
  EXPECT_EQ(Login(service).error, "Language not set before login");
  EXPECT_EQ(site.backend->ApiRequestCount(), 0u);

  EXPECT_EQ(Languages(service), std::nullopt);
  EXPECT_EQ(Choose(service, "english"), "Language not found: english");  // titles match exactly
  EXPECT_EQ(Choose(service, std::nullopt), "Language not found: ");
  EXPECT_EQ(service.CurrentLanguage(), std::nullopt);
  EXPECT_EQ(Choose(service, "Deutsch"), std::nullopt);
  EXPECT_EQ(Texts(service).first, std::nullopt);
  const size_t before = site.Calls().size();
  const LoginResult result = Login(service, "com.narrio.other");
  ASSERT_EQ(result.error, std::nullopt);
  const auto calls = site.Calls();
  ASSERT_GE(calls.size(), before + 2);
  EXPECT_EQ(calls[before], "050007,050001");
  EXPECT_EQ(calls[before + 1].substr(0, 6), "010001");
  EXPECT_EQ(site.LastParams("020001")["package_name"], "com.narrio.other");
  EXPECT_EQ(service.PackageName(), "com.narrio.other");
  EXPECT_EQ(result.status.languageTitle, "Deutsch");
  EXPECT_EQ(result.drama->defaultPlayerName, "Lena");
}

TEST_F(BackendServiceTest, AnswersWithoutTheirRecordsFailAndChangeNothing) {
  DramaSite site;
  BackendService& service = Make(site);

  site.backend->SetOmit("070001");
  std::vector<std::string> titles;
  EXPECT_EQ(Languages(service, &titles), "invalid response data");
  EXPECT_FALSE(service.LanguageList());

  site.backend->SetOmit("050001");
  bool done = false;
  std::string error;
  service.GetUserStatus([&](const UserStatusInfo&) { done = true; }, [&](const std::string& text) {
    error = text;
    done = true;
  });
  ASSERT_TRUE(Pump([&] { return done; }));
  EXPECT_EQ(error, "invalid response data");

  EXPECT_EQ(Languages(service), std::nullopt);
  EXPECT_EQ(Choose(service, "English"), std::nullopt);
  for (const char* code : {"020001", "050001"}) {
    site.backend->SetOmit(code);
    EXPECT_EQ(Login(service).error, "invalid response data") << code;
    EXPECT_EQ(service.DramaId(), -1) << code;
    EXPECT_FALSE(service.EpisodeList()) << code;
    EXPECT_FALSE(service.UserId()) << code;
  }
  site.backend->SetFault(Backend::Fault::TruncatedBody);
  const LoginResult cut = Login(service);
  ASSERT_TRUE(cut.error);
  EXPECT_EQ(cut.error->rfind("Error: unable to decode server response: ", 0), 0u) << *cut.error;
  EXPECT_EQ(service.DramaId(), -1);

  site.backend->SetOmit("020002");
  EXPECT_EQ(Login(service).error, "invalid response data");
  EXPECT_FALSE(service.StoredDrama());  // the drama data is installed only once the drama is in hand
  EXPECT_FALSE(storage::UserDataStore::Read(BackendService::DramaFileName));

  ASSERT_EQ(Login(service).error, std::nullopt);
  const auto list = service.ResourceList();
  ASSERT_TRUE(list);
  // A cached list answers at once; after a new language choice the backend is asked again.
  const size_t before = site.backend->ApiRequestCount();
  bool answered = false;
  service.DownloadResourcesList([&](const std::vector<ResourceListItem>&) { answered = true; }, nullptr);
  EXPECT_TRUE(answered);
  EXPECT_EQ(site.backend->ApiRequestCount(), before);
  EXPECT_EQ(Choose(service, "English"), std::nullopt);
  EXPECT_FALSE(service.ResourceList());
  site.backend->SetOmit("020002");
  done = false;
  service.DownloadResourcesList([&](const std::vector<ResourceListItem>&) { done = true; },
                                [&](const std::string& text) {
                                  error = text;
                                  done = true;
                                });
  ASSERT_TRUE(Pump([&] { return done; }));
  EXPECT_EQ(error, "invalid response data");
}

TEST_F(BackendServiceTest, ContentThatCannotBeUsedFailsTheLoginWithItsText) {
  struct Case {
    const char* error;
    std::function<void(const fs::path&)> edit;
  };
  const std::vector<Case> cases = {
      {"CDN_ERROR", [](const fs::path& f) { WriteText(f / "manifest.xml", ""); }},
      {"Unable to parse manifest", [](const fs::path& f) { WriteText(f / "manifest.xml", "<ContentManifest"); }},
      {"Drama data must be converted first.",
       [](const fs::path& f) { Replace(f / "manifest.xml", "data=\"drama.bytes\"", "data=\"\""); }},
      {"Unable to find drama data asset.",
       [](const fs::path& f) { Replace(f / "manifest.xml", "data=\"drama.bytes\"", "data=\"missing.bytes\""); }},
      {"Unable to parse drama data",
       [](const fs::path& f) {
         const std::string old = Md5Of(f / "drama.bytes");
         std::string bytes = ReadText(f / "drama.bytes");
         bytes.resize(bytes.size() / 2);  // the header stands, the body is cut
         WriteText(f / "drama.bytes", bytes);
         Replace(f / "manifest.xml", old, Md5Of(f / "drama.bytes"));
       }},
  };
  for (const Case& c : cases) {
    DramaSite site(c.edit);
    BackendService& service = Make(site);
    EXPECT_EQ(Session(service).error, c.error);
    EXPECT_FALSE(service.StoredDrama()) << c.error;
    EXPECT_FALSE(storage::UserDataStore::Read(BackendService::DramaFileName)) << c.error;
    // Nothing of the drama that was never installed is kept, its resource list neither.
    EXPECT_FALSE(service.ResourceList()) << c.error;
    services.clear();
  }
}

TEST_F(BackendServiceTest, DamagedStoredFilesCountAsAbsent) {
  DramaSite site;
  std::vector<std::byte> junk(BackendService::DramaFileName.size() + 40, std::byte{0x5A});
  for (size_t i = 0; i < 4; ++i) junk[i] = storage::BinarySerializer::Signature[i];
  for (const auto name : {BackendService::ConstantsFileName, BackendService::DramaFileName, BackendService::LanguageFileName})
    ASSERT_TRUE(storage::UserDataStore::Write(name, junk));
  BackendService& service = Make(site);
  EXPECT_FALSE(service.GetI18NData());
  const LoginResult result = Session(service);
  ASSERT_EQ(result.error, std::nullopt);
  EXPECT_EQ(site.LastParams("010006")["version"], "0");
  EXPECT_EQ(site.files->RequestCount(), 2u);
}

TEST_F(BackendServiceTest, ChoiceMetricsAndDefaultNamesFollowTheSettingsAndTheDrama) {
  {
    // More episodes in the manifest than in the drama: the matching ones are collected.
    DramaSite site([](const fs::path& f) {
      Replace(f / "manifest.xml", "  </episodes>",
              "    <Episode><chapters><Chapter path=\"x\" canvas=\"y\"><metrics><Metric k=\"a\" v=\"b\"/></metrics>"
              "</Chapter></chapters></Episode>\n  </episodes>");
      Replace(f / "loopback.json", "\"sex\": 1", "\"sex\": 2");
    });
    const LoginResult result = Session(Make(site));
    ASSERT_EQ(result.error, std::nullopt);
    EXPECT_EQ(services.back()->StoredDrama()->choiceMetrics->size(), 3u);
    EXPECT_EQ(result.drama->defaultPlayerName, "Tom");
    services.clear();
  }
  {
    DramaSite site;
    BackendServiceSettings settings;
    settings.metricsOffPackages = {Package};
    settings.maleNamePackagePrefix = "com.narrio";
    const LoginResult result = Session(Make(site, settings));
    ASSERT_EQ(result.error, std::nullopt);
    EXPECT_FALSE(services.back()->StoredDrama()->choiceMetrics);
    EXPECT_EQ(result.drama->defaultPlayerName, "Tom");
  }
}

TEST_F(BackendServiceTest, TheResourceListAsksEachHashOnceAndGivesEveryPathOfAListedHash) {
  std::string h1;
  DramaSite site([&](const fs::path& f) {
    h1 = Md5Of(f / "images/harbour.png");
    Replace(f / "manifest.xml", "<Asset hash=\"" + Md5Of(f / "images/ep1.png") + "\" path=\"images/ep1.png\"/>",
            "<Asset hash=\"" + h1 + "\" path=\"a\"/><Asset hash=\"ffffffffffffffffffffffffffffffff\" path=\"b\"/>"
            "<Asset hash=\"" + h1 + "\" path=\"c\"/>");
  });
  BackendService& service = Make(site);
  ASSERT_EQ(Session(service).error, std::nullopt);
  const Json hashes = site.LastParams("020002")["hash_list"];
  ASSERT_GE(hashes.size(), 2u);
  EXPECT_EQ(hashes[0], h1);
  EXPECT_EQ(hashes[1], "ffffffffffffffffffffffffffffffff");
  EXPECT_EQ(std::count(hashes.begin(), hashes.end(), Json(h1)), 1);
  EXPECT_EQ(site.LastParams("020002")["drama_id"], 42);
  std::vector<std::string> names;
  for (const ResourceListItem& item : *service.ResourceList()) names.push_back(*item.name);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"a", "c", "images/harbour.png"}));
  const ResourceListItem& first = service.ResourceList()->front();
  EXPECT_EQ(first.hash, h1);
  EXPECT_NE(first.url->find("/files/images/harbour.png"), std::string::npos);
  EXPECT_EQ(first.sizeKb, 1);
}

TEST_F(BackendServiceTest, TextTablesComeFromTheDeviceWhileIdAndVersionMatch) {
  DramaSite site([](const fs::path& f) {
    Replace(f / "loopback.json", "\"languages\": [",
            "\"languages\": [{\"id\": 9, \"title\": \"Empty\", \"version\": \"1\", \"iso\": \"xx\", \"texts\": {}},");
  });
  BackendService& service = Make(site);
  EXPECT_FALSE(service.GetI18NData());
  // No language chosen: language 1 is registered and its table always downloaded.
  for (int round = 0; round < 2; ++round) {
    const auto [error, texts] = Texts(service);
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(texts.at("DEFAULT_MALE_NAME"), "Tom");
  }
  EXPECT_EQ(site.LastParams("050007")["language_id"], "1");
  EXPECT_EQ(site.Count("070002"), 2);
  EXPECT_EQ(service.CurrentLanguage(), std::nullopt);

  EXPECT_EQ(Languages(service), std::nullopt);
  EXPECT_EQ(Choose(service, "English"), std::nullopt);
  EXPECT_EQ(Texts(service).first, std::nullopt);  // id 1 and version 3 now match the table held
  EXPECT_EQ(site.Count("070002"), 2);

  // A fresh facade reads the stored table; a newer version downloads and replaces it.
  services.clear();
  BackendService& fresh = Make(site);
  ASSERT_TRUE(fresh.GetI18NData());
  EXPECT_EQ(Languages(fresh), std::nullopt);
  EXPECT_EQ(Choose(fresh, "English"), std::nullopt);
  EXPECT_EQ(Texts(fresh).first, std::nullopt);
  EXPECT_EQ(site.Count("070002"), 2);
  auto older = *fresh.I18nData();
  older.version = "2";
  storage::SerializeOptions deflate;
  deflate.compression = storage::Compression::Deflate;
  ASSERT_TRUE(storage::UserDataStore::Write(BackendService::LanguageFileName,
                                            *storage::BinarySerializer::Serialize(older, &deflate)));
  services.clear();
  BackendService& newer = Make(site);
  EXPECT_EQ(Languages(newer), std::nullopt);
  EXPECT_EQ(Choose(newer, "English"), std::nullopt);
  EXPECT_EQ(Texts(newer).first, std::nullopt);
  EXPECT_EQ(site.Count("070002"), 3);
  EXPECT_EQ(newer.I18nData()->version, "3");

  // An empty table is a table.
  EXPECT_EQ(Choose(newer, "Empty"), std::nullopt);
  const auto [error, texts] = Texts(newer);
  EXPECT_EQ(error, std::nullopt);
  EXPECT_TRUE(texts.empty());
  ASSERT_TRUE(newer.GetI18NData());
  EXPECT_TRUE(newer.GetI18NData()->empty());
}

TEST_F(BackendServiceTest, TheLoginCarriesAndAcknowledgesAnalyticsAndMaintenanceGoesToItsHandler) {
  DramaSite site;
  FakeAnalytics analytics;
  BackendService& service = Make(site, {}, &analytics);
  ASSERT_EQ(Session(service).error, std::nullopt);
  // The language list carried them first; its answer acknowledges nothing, the login's does.
  ASSERT_FALSE(analytics.acknowledged.empty());
  EXPECT_EQ(analytics.acknowledged.back(), (std::vector<std::string>{"aa000002", "zz000001"}));  // sorted
  EXPECT_TRUE(analytics.queued.empty());
  EXPECT_EQ(site.backend->AnalyticsUploads().size(), 1u);

  std::optional<std::tuple<int32_t, std::optional<std::string>, std::optional<std::string>>> maintenance;
  service.SetOnMaintenance([&](int32_t till, std::optional<std::string> link, std::optional<std::string> linkRu) {
    maintenance.emplace(till, link, linkRu);
  });
  bool updateAsked = false;
  service.SetOnUpdateRequired([&] { updateAsked = true; });
  site.backend->SetMaintenance("1700000000", "https://fb.example.invalid", std::nullopt);
  site.backend->SetFault(Backend::Fault::Maintenance);
  bool called = false;
  service.GetUserStatus([&](const UserStatusInfo&) { called = true; }, [&](const std::string&) { called = true; });
  ASSERT_TRUE(Pump([&] { return maintenance.has_value(); }));
  EXPECT_EQ(std::get<0>(*maintenance), 1700000000);
  EXPECT_EQ(std::get<1>(*maintenance), "https://fb.example.invalid");
  EXPECT_EQ(std::get<2>(*maintenance), std::nullopt);
  site.backend->SetFault(Backend::Fault::UpdateRequired);
  service.GetUserStatus([&](const UserStatusInfo&) { called = true; }, [&](const std::string&) { called = true; });
  ASSERT_TRUE(Pump([&] { return updateAsked; }));
  Settle();
  EXPECT_FALSE(called);

  backend::UserStatus status;
  status.lang = 99;
  status.ruby = 7;
  status.free_ticket_time_stamp = 123;
  const auto info = service.ConvertUserStatus(status);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->languageTitle, std::nullopt);
  EXPECT_EQ(info->ruby, 7);
  EXPECT_EQ(info->freeTicketTimeStamp, 123);
  EXPECT_FALSE(service.ConvertUserStatus(std::nullopt));
}

TEST(BackendServiceRecords, ConstantsParseByKindAndLinksEscapeTheirValues) {
  const std::map<std::string, std::string> table = {{"max_name_size", "12"},  {"app_open_timeout", "2.5"},
                                                    {"download_limit", "abc"}, {"required_free_buffer", "2.5"},
                                                    {"required_free_space", " 3"}};
  const AppConstants constants = AppConstants::From(&table);
  EXPECT_EQ(constants.maxNameSize, 12);
  EXPECT_FLOAT_EQ(constants.appOpenTimeout, 2.5f);
  EXPECT_EQ(constants.downloadLimit, 0);
  EXPECT_EQ(constants.requiredFreeBuffer, 1);
  EXPECT_EQ(constants.requiredFreeSpace, 1);
  for (const char* text : {"nan", "inf", "-inf", "1e40", "x1"}) {
    const std::map<std::string, std::string> odd = {{"app_open_timeout", text}};
    EXPECT_FLOAT_EQ(AppConstants::From(&odd).appOpenTimeout, 1.0f) << text;
  }
  EXPECT_EQ(AppConstants::From(nullptr).maxNameSize, 10);

  backend::client::QueryStringBuilder link("https://example.invalid/more?x=1");
  link.Add("lang", "en").Add("userid", std::nullopt).Add(std::nullopt, "v").Add("q", "a b&c=d/é");
  EXPECT_EQ(link.ToString(), "https://example.invalid/more?x=1&lang=en&q=a%20b%26c%3Dd%2F%C3%A9");
}

}  // namespace
