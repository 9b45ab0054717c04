/*
 * Takes the player from app start to the playing story as a chain of callbacks: settings, language
 * and texts, login, menu, shop, resource list, saved progress, chapter download, play. A shared
 * Run carries the results from step to step, and a failed request shows an error whose button
 * tries again. Starting over makes a new Run but keeps the backend, the menu and the shop.
 * Callbacks that may run late reach the controller through Guard or a weak `_self`; a plain `this`
 * is passed only where the callee calls back before it returns.
 */
#include "app/app_main_controller.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "app/ad_actions.h"
#include "app/chapter_download.h"
#include "app/find_chapter.h"
#include "app/language_code.h"
#include "app/localize.h"
#include "app/minigame_wiring.h"
#include "app/play_flow.h"
#include "app/resources_setup.h"
#include "app/settings_writer.h"
#include "app/shop_wiring.h"
#include "app/story_screen.h"
#include "backend/backend_config.h"
#include "engine/engine.h"
#include "platform/application.h"
#include "platform/frame_clock.h"
#include "platform/log.h"
#include "platform/world.h"
#include "ui/i18n_text.h"
#include "ui/menu/loading_ui.h"
#include "ui/menu/menu_ui.h"

namespace app {
namespace {

using backend::client::AppConstants;
using backend::client::LoginData;
using backend::client::UserStatusInfo;
using ui::menu::LoadingUI;


void InstallTable(const std::map<std::string, std::string>& table) {
  ui::I18nText::Table texts;
  texts.reserve(table.size());
  for (const auto& [key, value] : table) texts.emplace_back(key, value);
  ui::I18nText::SetI18N(texts);
}

// The blocking screen: its button runs the action, and the dialog comes back every time.
void ShowModal(const std::string& title, const std::string& message, std::function<void()> action) {
  LoadingUI::ShowMessage(title, message, [title, message, action] {
    if (action) action();
    ShowModal(title, message, action);
  });
}

void ServerNotAvailable(const std::string& title, const std::string& message, std::function<void()> action) {
  LoadingUI::SetScreenVisible(true);
  LoadingUI::SetHudVisible(false);
  ShowModal(title, message, std::move(action));
}

// A maintenance ends: its button (after opening the link, if any) starts again from the first
// step, as a failed step's button repeats it. While the maintenance lasts the backend answers the
// same, and this screen comes back.
void ShowMaintenance(const std::string& title, const std::string& message, std::function<void()> link,
                     std::function<void()> retry) {
  LoadingUI::SetScreenVisible(true);
  LoadingUI::SetHudVisible(false);
  LoadingUI::ShowMessage(title, message, [link = std::move(link), retry = std::move(retry)] {
    if (link) link();
    if (retry) retry();
  });
}

// A list entry without a title (a null record) names no language that can be chosen.
std::vector<std::string> TitledLanguages(const std::vector<std::string>& titles) {
  // Order and duplicates are kept: a list of "English", an empty title and "日本語" becomes the two
  // named ones in that order.
  std::vector<std::string> titled;
  for (const std::string& title : titles) {
    if (!title.empty()) titled.push_back(title);
  }
  return titled;
}

}  // namespace

// What one start sequence carries from step to step.
struct AppMainController::Run {
  std::string package;
  storage::LocalUserSettings settings;
  std::vector<std::string> languages;
  // Holds no Run, so that a finished run is freed.
  std::function<void(const Run&)> onLocalized;
  // Checked for null in AfterLogin, which then uses an empty package name. The run shares
  // ownership, so the drama stays alive while one of its chapters is being downloaded.
  std::shared_ptr<engine::DramaData> drama;
  AppConstants constants;
  LoginData loginData;
  UserStatusInfo status;
  std::shared_ptr<resources::WebResourceProvider> provider;
  storage::SaveData save;
};

// A failure costs only what it touches: with no file the settings are returned as they were made,
// and a value that is no text is logged and leaves its own field alone while the others are still
// read.
AppMainController::Settings AppMainController::Settings::Load() {
  Settings settings;
  const auto file = platform::Application::PersistentDataPath() / "services.json";
  std::ifstream in(file, std::ios::binary);
  if (!in) return settings;
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions turned off, broken JSON gives a discarded value, which is no object, so the
  // defaults are returned.
  const nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
  if (json.is_object()) {
    const std::pair<const char*, std::string*> texts[] = {
        {"store_page_address", &settings.storePageAddress},
        {"fixed_name_package", &settings.fixedNamePackage},
        {"link_package_segment", &settings.linkPackageSegment},
    };
    for (const auto& [key, value] : texts) {
      auto found = json.find(key);
      if (found != json.end() && found->is_string()) {
        *value = found->get<std::string>();
      } else if (found != json.end()) {
        platform::Log::Error("app", std::string("services.json: ") + key + " is no text");
      }
    }
  }
  return settings;
}

AppMainController::AppMainController(AppServices& services, Settings settings)
    : _services(services), _settings(std::move(settings)), _self(std::make_shared<AppMainController*>(this)) {
  const backend::BackendConfig config = backend::BackendConfig::Load(backend::BackendConfig::DefaultFile());
  _backend = std::make_unique<backend::client::BackendService>(
      platform::Application::Identifier(), services.signIn.Uuid(), services.signIn.Guid(), &services.analytics,
      services.constants, services.deviceBridge, &services.crashMetadata,
      backend::client::BackendServiceSettings::From(config));
  _hook = std::make_unique<platform::AppLifecycleHook>(
      nullptr, Guard([](AppMainController& c) { c.Tick(); }), nullptr,
      Guard([](AppMainController& c, bool paused) { c.ProcessApplicationPause(paused); }));
  // Comes last: the sequence runs within this call as far as the language request, so `_backend`
  // and `_self` must already be there.
  StartSequence();
}

AppMainController::~AppMainController() {
  // The last steps read wait for their write: on quitting they are kept, and the backlog after them.
  if (_progressStore) _progressStore->Flush();
  // The shop's flow holds on to the backend: it goes first, its store shut down.
  if (ShopFlow* shop = _shop.Get()) shop->GetWorld().Destroy(shop);
  // The minigame's host holds a plain pointer to the backend, so it is let go before the backend
  // is.
  _minigame.reset();
  _settingsWrite.reset();
  _backend.reset();
  _playController.reset();
  _storyScreen.reset();
  if (_hook) _hook->Destroy();
}

// Also called to start over, after a maintenance or a change of language. Each call makes its own
// Run, so a late callback of an earlier sequence writes into the old record, not the new one.
void AppMainController::StartSequence() {
  auto run = std::make_shared<Run>();
  run->package = platform::Application::Identifier();
  RunFrom(run, 1);
}

// Each case starts one step and returns; the step's callback stores its result in `run` and goes
// on with the next. Entering at 3 logs in again but keeps the settings and the languages already
// found, which is how the later steps recover.
void AppMainController::RunFrom(const std::shared_ptr<Run>& run, int step) {
  switch (step) {
    case 1:
      LoadSettings([this, run](storage::LocalUserSettings settings) {
        run->settings = std::move(settings);
        RunFrom(run, 2);
      });
      return;
    case 2:
      Localize(run->package, run->settings, Guard([run](AppMainController& c, const std::vector<std::string>& list) {
                 run->languages = TitledLanguages(list);
                 c.RunFrom(run, 3);
               }));
      return;
    case 3:
      Login(run->package, Guard([run](AppMainController& c, std::shared_ptr<engine::DramaData> drama,
                                      const AppConstants& constants, const LoginData& loginData,
                                      const UserStatusInfo& status) {
              run->drama = std::move(drama);
              run->constants = constants;
              run->loginData = loginData;
              run->status = status;
              c.AfterLogin(run);
            }));
      return;
    default:
      return;
  }
}

// Runs the steps after the login one inside the other's callback: menu, shop, resource list,
// progress, seasons, chapter choice, download, play. The order matters, as the chapter is found
// from the save, and the download needs both the chapter and the provider. `run`, captured at each
// level, keeps the results alive between them.
void AppMainController::AfterLogin(const std::shared_ptr<Run>& run) {
  InitUI(run->loginData, run->status, run->constants, run->settings, run->languages, [this, run] {
    InitIAP(Guard([run](AppMainController& c) {
      const std::string package = run->drama ? run->drama->package : std::string();
      SetupResourcesProvider(
          package,
          [weak = std::weak_ptr<AppMainController*>(c._self)](auto onList, auto onError) {
            // Once the controller is gone the request is simply not made, and neither callback is
            // called.
            if (auto self = weak.lock()) (*self)->_backend->DownloadResourcesList(std::move(onList), std::move(onError));
          },
          ResourcesSetupView{[](bool visible) { LoadingUI::SetScreenVisible(visible); },
                             [](const std::string& error, std::function<void()> onOk) { ShowError(error, onOk); }},
          c.Guard([run](AppMainController& self, std::shared_ptr<resources::WebResourceProvider> provider) {
            run->provider = std::move(provider);
            // LoadLocalProgress calls back before it returns, so `&self` is still valid there;
            // SetupSeasons gets a guarded callback instead.
            self.LoadLocalProgress(run->status.identifier.value_or(""), run->settings.language.value_or(""),
                                   [&self, run] {
                                     self.SetupSeasons(run->drama, self.Guard([run](AppMainController& c2,
                                                                                    const storage::SaveData& save) {
                                       run->save = save;
                                       const engine::DramaData::Chapter* chapter = FindPlayableChapter(
                                           run->drama.get(), save.episodeId.value_or(""), save.chapterId.value_or(""));
                                       if (!chapter) {
                                         // A drama without chapters: ask for it again.
                                         ShowError("chapter data load error", c2.Guard([run](AppMainController& c3) {
                                                     // Step 3 logs in again, and a login brings a new
                                                     // drama record; trying again from here would search
                                                     // the same one.
                                                     c3.RunFrom(run, 3);
                                                   }));
                                         return;
                                       }
                                       LoadResources(run->provider, *chapter, c2.LoadingScreenView(),
                                                     c2.Guard([run](AppMainController& c3) {
                                                       c3.Play(run->provider, run->drama,
                                                               run->settings.language.value_or(""));
                                                     }));
                                     }));
                                   });
          }),
          c.Guard([run](AppMainController& self) { self.RunFrom(run, 3); }));
    }));
  });
}

// LoadingUI is reached through static calls, so those entries need no controller; the analytics
// entry does, and is guarded. showMessage takes a text key, while showError takes either a key or
// raw text.
ChapterDownloadView AppMainController::LoadingScreenView() {
  ChapterDownloadView view;
  view.setScreenVisible = [](bool visible) { LoadingUI::SetScreenVisible(visible); };
  view.setDataSize = [](int32_t size, int32_t total) { LoadingUI::SetDataSize(size, total); };
  view.setProgress = [](float fraction) { LoadingUI::SetProgress(fraction); };
  view.showMessage = [](const std::string& key, std::function<void()> onOk) {
    LoadingUI::ShowMessage("", LocalizedText(key), std::move(onOk));
  };
  view.showError = [](const std::string& error, std::function<void()> onOk) { ShowError(error, std::move(onOk)); };
  view.sendAssetDownload = Guard([](AppMainController& c, int32_t count, int32_t milliseconds) {
    c._services.analytics.SendAssetDownload(count, milliseconds);
  });
  return view;
}

// Reads the file and calls back in the same call. RunFrom passes a plain `this` on the strength of
// it, so reading later would need a guarded callback there.
void AppMainController::LoadSettings(std::function<void(storage::LocalUserSettings)> onLoaded) {
  onLoaded(storage::LocalUserSettings::Read(storage::LocalUserSettings::DefaultFileName));
}

// Signs in, then logs in to the backend with the player id, which may be none. A backend failure
// repeats both after the button, so the retry asks for the player id anew rather than using the
// old one.
void AppMainController::Login(const std::string& packageName, LoginDone onDone) {
  _uploadEnabled = false;
  _services.signIn.SignIn(Guard([packageName, onDone](AppMainController& c, std::optional<std::string> playerId) {
    c._backend->Login(
        playerId, packageName, c._services.analytics.GetReferrer(),
        c.Guard([onDone](AppMainController& self, std::shared_ptr<engine::DramaData> drama,
                         const AppConstants& constants, const LoginData& loginData, const UserStatusInfo& status) {
          self.UpdateRefillTimers(status);
          self.ScheduleWeeklyReminder();
          self._services.analytics.SendLogin();
          onDone(std::move(drama), constants, loginData, status);
        }),
        c.Guard([packageName, onDone](AppMainController& self, const std::string& error) {
          ShowError(error, self.Guard([packageName, onDone](AppMainController& again) {
            again.Login(packageName, onDone);
          }));
        }));
  }));
}

// The function handed to the store gives the story's variables: none without an engine, otherwise
// a copy, so that later changes in the story do not reach what the store was given.
std::unique_ptr<storage::LocalProgressStore> AppMainController::NewProgressStore() {
  return std::make_unique<storage::LocalProgressStore>([]() -> std::optional<storage::VariableMap> {
    if (!engine::Engine::Instance()) return std::nullopt;
    storage::VariableMap copy;
    for (const auto& [name, value] : engine::Engine::EditVariables()) copy.emplace(name, value);
    return copy;
  });
}

void AppMainController::LoadLocalProgress(const std::string& identifier, const std::string& language,
                                          std::function<void()> onDone) {
  // Made on first use and reused by later sequences, which give it their player and language
  // through Load. An empty language gives an empty code, as there is no title to look up.
  if (!_progressStore) _progressStore = NewProgressStore();
  // File names need a code; the settings keep the title the backend matches.
  _progressStore->Load(identifier, language.empty() ? std::string() : LanguageFileCode(language));
  onDone();
}

// A known key is translated for both the log and the dialog. Any other text goes to the log as it
// is, and the player reads the NETWORK_DEFAULT_ERROR text. So "Language list is empty", if the
// table has no such key, is logged but not shown.
void AppMainController::ShowError(const std::string& errorTextOrKey, std::function<void()> onOk) {
  std::string message;
  if (ui::I18nText::Has(errorTextOrKey)) {
    message = LocalizedText(errorTextOrKey);
    platform::Log::Error("app", message);
  } else {
    platform::Log::Error("app", errorTextOrKey);
    message = LocalizedText("NETWORK_DEFAULT_ERROR");
  }
  LoadingUI::ShowMessage("", message, std::move(onOk));
}

void AppMainController::Tick() {
  if (!_progressStore) return;
  platform::World* world = platform::World::Current();
  _progressStore->Tick(world ? static_cast<float>(world->Clock().DeltaTime()) : 0.0f);
}

// --- the language -------------------------------------------------------------------------

void AppMainController::Localize(const std::string& packageName, storage::LocalUserSettings& settings,
                                 std::function<void(const std::vector<std::string>&)> onFinished) {
  auto run = std::make_shared<Run>();
  run->package = packageName;
  run->settings = settings;
  // The caller's record is the run's: write the choice back when the language is settled.
  storage::LocalUserSettings* target = &settings;
  // The pointer outlives this call: `onFinished`, as RunFrom passes it, holds the Run that owns
  // the settings, and is itself held here until the language is settled.
  run->onLocalized = [target, onFinished](const Run& done) {
    target->language = done.settings.language;
    onFinished(done.languages);
  };
  LocalizeFrom(run);
}

void AppMainController::LocalizeFrom(const std::shared_ptr<Run>& run) {
  if (auto table = _backend->GetI18NData()) {
    InstallTable(*table);
  } else {
    InstallTable(BuiltInLanguageTable());
  }
  // Both handlers are set before the language list is requested, so that its answer can already
  // report an update or a maintenance. They capture the package and the language, not the run,
  // which the backend would otherwise keep alive with them.
  _backend->SetOnUpdateRequired(Guard([package = run->package](AppMainController& c) {
    ServerNotAvailable("", LocalizedText("FORCE_UPDATE_MESSAGE"), c.Guard([package](AppMainController& self) {
                         self.OpenStoreURL(package);
                       }));
  }));
  const std::string language = run->settings.language.value_or("");
  auto retry = Guard([](AppMainController& c) {
    if (c._menuController) c._menuController->CloseMenu();
    c.StartSequence();
  });
  _backend->SetOnMaintenance([language, retry](int32_t till, std::optional<std::string> linkEn,
                                               std::optional<std::string> linkRu) {
    // Below 1 there is no time to show, so a `till` of 0 gets the plain message and no link; from
    // 1 on the time is put into MAINTENANCE_MESSAGE2.
    if (till < 1) {
      ShowMaintenance("", LocalizedText("MAINTENANCE_MESSAGE"), nullptr, retry);
      return;
    }
    const std::string time = FormatShortTime(till);
    const std::string link = ChooseMaintenanceLink(language, linkEn.value_or(""), linkRu.value_or(""));
    std::function<void()> action;
    if (!link.empty()) action = [link] { platform::Application::OpenUrl(link); };
    ShowMaintenance(LocalizedText("MAINTENANCE_TITLE"), FormatText(LocalizedText("MAINTENANCE_MESSAGE2"), time), action,
                    retry);
  });
  _backend->DownloadLanguageList(
      Guard([run](AppMainController& c, const std::vector<std::string>& list) {
        run->languages = TitledLanguages(list);
        const std::string stored = run->settings.language.value_or("");
        // A stored language also goes through SetLanguage: the backend still has to be told and
        // the texts downloaded, while the settings file is left alone there because the title has
        // not changed.
        switch (ChooseLanguage(stored, run->languages)) {
          case LanguageChoice::Stored:
            c.SetLanguage(run, stored);
            return;
          case LanguageChoice::Ask:
            c.ShowLanguageSelect(run);
            return;
          case LanguageChoice::TakeOnly:
            c.SetLanguage(run, list.front());
            return;
          case LanguageChoice::Empty:
            ShowError("Language list is empty", c.Guard([run](AppMainController& self) { self.LocalizeFrom(run); }));
            return;
        }
      }),
      Guard([run](AppMainController& c, const std::string& error) {
        ShowError(error, c.Guard([run](AppMainController& self) { self.LocalizeFrom(run); }));
      }));
}

void AppMainController::ShowLanguageSelect(const std::shared_ptr<Run>& run) {
  LoadingUI::ShowList(LocalizedText("CHOOSE_LANGUAGE"), run->languages,
                      Guard([run](AppMainController& c, std::optional<std::string> choice) {
                        if (choice) {
                          c.SetLanguage(run, *choice);
                        } else {
                          // A list closed without a choice is shown again, as the sequence cannot
                          // go on without a language.
                          c.ShowLanguageSelect(run);
                        }
                      }));
}

void AppMainController::SetLanguage(const std::shared_ptr<Run>& run, const std::string& language) {
  _japaneseMode = language == "日本語";
  if (_playController) _playController->SetLanguage(language);
  // The backend is told first; only its success writes the settings here and downloads the texts,
  // so a failed call leaves the run's stored language as it was.
  _backend->SetLanguage(
      language,
      Guard([run, language](AppMainController& c) {
        // The file is written only for a change, and a failed write is logged without stopping the
        // start: the run still carries the language.
        if (run->settings.language.value_or("") != language) {
          run->settings.language = language;
          if (!run->settings.Write()) platform::Log::Error("app", "cannot write the settings");
        }
        c.DownloadI18N(run);
      }),
      Guard([run, language](AppMainController& c, const std::string& error) {
        ShowError(error, c.Guard([run, language](AppMainController& self) { self.SetLanguage(run, language); }));
      }));
}

void AppMainController::DownloadI18N(const std::shared_ptr<Run>& run) {
  _backend->DownloadI18N(Guard([run](AppMainController&, const std::map<std::string, std::string>& table) {
                           InstallTable(table);
                           // Taken out of the run, the callback lives only for this call, and its
                           // hold on the caller's Run ends with it. It must not be called a second
                           // time from the same run.
                           auto finished = std::move(run->onLocalized);
                           finished(*run);
                         }),
                         Guard([run](AppMainController& c, const std::string& error) {
                           ShowError(error, c.Guard([run](AppMainController& self) { self.DownloadI18N(run); }));
                         }));
}

void AppMainController::OpenStoreURL(const std::string& packageName) {
  const std::string url = StorePageUrl(_settings.storePageAddress, packageName);
  // The forced-update button ends here too: without an address a press only writes to the log, and
  // ShowModal brings the dialog back.
  if (url.empty()) {
    platform::Log::Info("app", "no store page address: the store page is not opened");
    return;
  }
  platform::Application::OpenUrl(url);
}

// --- the seams of the later steps -----------------------------------------------------------

void AppMainController::InitUI(const LoginData& loginData, const UserStatusInfo& status,
                               const AppConstants& constants, const storage::LocalUserSettings& settings,
                               const std::vector<std::string>& languages, std::function<void()> onDone) {
  // Made once and kept over later start sequences; the values and actions that follow are set
  // again on the same menu at each start.
  if (!_menuController) {
    _menuController = std::make_unique<MainMenuController>(&_services.analytics);
    _playMenu = std::make_unique<MenuPlayMenu>(*_menuController);
  }
  MainMenuController& menu = *_menuController;
  const std::string package = platform::Application::Identifier();
  if (!_settings.fixedNamePackage.empty() && package == _settings.fixedNamePackage) menu.SetFixedName();
  UpdateStatus(status, nullptr);
  menu.languages = languages;
  menu.settings = settings;
  engine::Engine::ApplySettings(&settings);
  // The empty check is needed, since find with an empty segment returns 0 and would match every
  // package. This is a plain substring search: "abc" is also found in "org.abcd", at position 4.
  if (!_settings.linkPackageSegment.empty() && package.find(_settings.linkPackageSegment) != std::string::npos) {
    const auto logged = [](const std::string& error) { platform::Log::Error("app", error); };
    // The start does not wait for the links or the banners, and a failure to get either is only
    // logged.
    _backend->GetSocialUrls(Guard([](AppMainController& c, const backend::client::SocialUrls& urls) {
                              if (c._menuController) c._menuController->SetSocialUrls(urls);
                            }),
                            logged);
    _backend->GetAdBanners(
        Guard([](AppMainController& c, const std::optional<std::vector<backend::client::AdBannerInfo>>& banners) {
          if (c._menuController) c._menuController->adBanners = banners;
        }),
        logged);
  }
  menu.ShowLoginBonus(loginData.loginBonusTicket, loginData.loginBonusRuby, nullptr);
  menu.appOpenTimeout = constants.appOpenTimeout;
  // The story waits while a page of the menu is open, and goes on once the menu closes (after
  // the advert screen when the user closed it).
  menu.SetPageOpenedAction(Guard([](AppMainController& c) { c.SetEnginePaused(true); }));
  menu.OnMenuClosed(Guard([](AppMainController& c, bool byUser) {
    if (byUser && c._menuController) {
      // The story goes on from the advert's callback, not before; the callback's argument is
      // ignored, so either value lets the story go on.
      c._menuController->ShowAd(2, c.Guard([](AppMainController& self, bool) { self.SetEnginePaused(false); }));
    } else {
      c.SetEnginePaused(false);
    }
  }));
  menu.SetExitAction([] { platform::Application::Quit(); });
  {
    const std::string store = StorePageUrl(_settings.storePageAddress, platform::Application::Identifier());
    menu.reviewUrl = store.empty() ? std::nullopt : std::optional<std::string>(store);
  }
  // One write a second after the last change; a new run starts with none pending.
  _settingsWrite = std::make_unique<DelayedSettingsWrite>();
  menu.onSettingsChanged = Guard([](AppMainController& c, const storage::LocalUserSettings& changed) {
    if (c._settingsWrite) c._settingsWrite->Changed(changed);
    engine::Engine::ApplySettings(&changed);
  });
  menu.onLanguageSelected = Guard([](AppMainController& c, const std::string& language) {
    if (!c._menuController || language.empty() || language == c._menuController->settings.language) return;
    c._menuController->settings.language = language;
    // Written at once and not through `_settingsWrite`: StartSequence below reads the settings
    // back from the file before it returns, so a delayed write would come too late.
    if (!c._menuController->settings.Write()) platform::Log::Error("app", "cannot write the settings");
    c._menuController->CloseMenu();
    c.StartSequence();
  });
  AdActionsHost adHost;
  adHost.backend = _backend.get();
  adHost.menu = &menu;
  adHost.ads = &_services.ads;
  adHost.updateStatus = Guard(
      [](AppMainController& c, const std::optional<UserStatusInfo>& s, std::function<void()> then) {
        c.UpdateStatus(s, std::move(then));
      });
  // An advert covers the story as the game does; only a story that plays is stopped.
  adHost.setEngineActive = Guard([](AppMainController& c, bool active) {
    if (c._storyStarted) engine::Engine::SetEnabled(active);
  });
  adHost.setEnginePaused = Guard([](AppMainController& c, bool paused) {
    if (c._storyStarted) c.SetEnginePaused(paused);
  });
  // There must be an answer even when the controller is gone: it is then false, so not paused.
  adHost.enginePaused = [weak = std::weak_ptr<AppMainController*>(_self)] {
    auto self = weak.lock();
    return self && (*self)->_enginePaused;
  };
  // With an adBonus of 0 or less the video action is not set, but the offer wall still is.
  InstallAdActions(std::move(adHost), loginData.adBonus);
  _services.ads.isNewUser = loginData.isNewUser;
  MinigameWiring::Host minigame;
  minigame.backend = _backend.get();
  minigame.menu = &menu;
  minigame.ads = &_services.ads;
  minigame.updateStatus = Guard([](AppMainController& c, const std::optional<UserStatusInfo>& s) {
    c.UpdateStatus(s, nullptr);
  });
  // The game takes the screen from the story: its per-frame work stops while the game shows,
  // and only a story that plays has any.
  minigame.setEngineActive = Guard([](AppMainController& c, bool active) {
    if (c._storyStarted) engine::Engine::SetEnabled(active);
  });
  minigame.setEnginePaused = Guard([](AppMainController& c, bool paused) {
    if (c._storyStarted) c.SetEnginePaused(paused);
  });
  // A new run's game state replaces the old one's.
  _minigame = MinigameWiring::Install(std::move(minigame), loginData);
  // Called before InitUI returns, which AfterLogin relies on by capturing a plain `this`. The menu
  // is set up by now, so the shop step that follows can use it.
  onDone();
}

// Keeps its own record of the pause, which the advert bonus reads to hold back while a dialog has
// the story. It is a flag and not a count: after two pauses a single resume clears it.
void AppMainController::SetEnginePaused(bool paused) {
  _enginePaused = paused;
  engine::Engine::SetPaused(paused);
}

void AppMainController::InitIAP(std::function<void()> onDone) {
  ui::menu::MenuUI* menuUi = ui::menu::MenuUI::Instance();
  // Without a menu controller or a MenuUI the shop is left out and the sequence goes on at once.
  if (!_menuController || !menuUi) {
    onDone();
    return;
  }
  // The flow is made once and reused, so a later start only runs its InitIAP again. It takes
  // `onDone` along, so the next step waits for the shop to call it.
  if (!_shop) {
    _shop = MakeShopFlow(*menuUi->Owner(), *_backend, *_menuController, _services.constants, &_services.ads,
                         &_services.analytics, Guard([](AppMainController& c, const UserStatusInfo& status) {
                           c.UpdateStatus(status, nullptr);
                         }));
  }
  _shop->InitIAP(std::move(onDone));
}


}  // namespace app
