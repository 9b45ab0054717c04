// The app's start, in process: its screens, then the start sequence against a loopback backend
// serving the tiny drama, frames stepped until the main menu shows.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <span>
#include <thread>

#include "app/app_init.h"
#include "app/app_main_controller.h"
#include "app/find_chapter.h"
#include "app/main_menu_controller.h"
#include "backend/records/saved_records.h"
#include "platform/application.h"
#include "platform/crash_report_metadata.h"
#include "platform/stored_settings.h"
#include "platform/game_object.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"
#include "platform/ui/layout_file.h"
#include "platform/ui/label.h"
#include "platform/web_request.h"
#include "platform/world.h"
#include "resources/web_resource_provider.h"
#include "storage/local_user_settings.h"
#include "storage/user_data_store.h"
#include "tests/common/log_capture.h"
#include "tests/common/pump_world.h"
#include "tools/loopback_backend.h"
#include "ui/built_in_resource_provider.h"
#include "ui/layout_sprites.h"
#include "ui/i18n_text.h"
#include "ui/menu/loading_ui.h"
#include "ui/menu/menu_modal_ui.h"
#include "ui/menu/menu_ui.h"

namespace {

using Json = nlohmann::json;
using ui::menu::LoadingUI;
using ui::menu::MenuUI;

const std::filesystem::path UiDir = NARRIO_SOURCE_DIR "/data/ui";
const std::filesystem::path TinyDrama = NARRIO_TEST_DATA_DIR "/tiny-drama";

// Walks down one child per slash-separated name, so "Modal/Message/OK" takes three steps. A name
// that isn't found ends the walk with null, a null root gives null, and an empty path gives the
// root itself.
platform::GameObject* At(platform::GameObject* root, std::string_view path) {
  platform::GameObject* at = root;
  while (at && !path.empty()) {
    const size_t slash = path.find('/');
    at = at->FindChild(path.substr(0, slash));
    // The last name has no slash, and npos + 1 would wrap to 0 and keep the same path for ever, so
    // that case empties the path by hand.
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at;
}

// Records what the menu's header is told.
class RecordingHeader final : public ui::menu::ShopHeaderUI {
 public:
  void SetRubies(int value) override { rubies = value; }
  void SetTickets(int value) override { tickets = value; }
  // -1 means the header was never told a value, which the boot test tells apart from a real count
  // of 0.
  int rubies = -1;
  int tickets = -1;
};

// Runs the real start against a server in the same process. The order is Serve, then any stored
// language or server fault, then Launch, then Pump until something shows. Close followed by Launch
// acts as a restart of the app over the same stored files.
class AppStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run side by side out of each other's files.
    folder = std::filesystem::temp_directory_path() /
             ("narrio-start-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    platform::Application::Configure({folder / "data", folder / "cache"});
    // Addresses are noted down instead of opened, and true reports success to the caller. The
    // lambda holds this fixture's pointer, so TearDown must replace it before the fixture goes
    // away.
    platform::Application::SetUrlOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    platform::CrashReportMetadata::Clear();
    // The text table and the loading flags are static and would otherwise carry over from the test
    // before.
    ui::I18nText::Reset();
    LoadingUI::ResetFlags();
    world = std::make_unique<platform::World>();
  }

  void TearDown() override {
    // Close steps the world, so it has to run before the world is released. A test may have closed
    // already; resetting empty pointers again does nothing.
    Close();
    world.reset();
    platform::WebRequest::CloseIdleConnections();
    if (server) server->Stop();
    platform::Application::SetUrlOpener({});
    ui::I18nText::Reset();
    LoadingUI::ResetFlags();
    std::filesystem::remove_all(folder);
  }

  // Serves the tiny drama, its loopback answers edited by `edit` when given.
  void Serve(const std::function<void(Json&)>& edit = nullptr) {
    std::filesystem::path drama = TinyDrama;
    if (edit) {
      // Edits go to a copy under the test's folder, so the shared test data stays as it is for the
      // other tests.
      drama = folder / "drama";
      // The recursive copy makes the drama folder itself but not its parent, which must exist
      // first.
      std::filesystem::create_directories(folder);
      std::filesystem::copy(TinyDrama, drama, std::filesystem::copy_options::recursive);
      Json answers = Json::parse(std::ifstream(drama / "loopback.json"));
      edit(answers);
      // The temporary stream is closed at the end of this statement, so the whole file is on disk
      // before the server starts.
      std::ofstream(drama / "loopback.json") << answers.dump();
    }
    tools::LoopbackBackend::Options options;
    options.dramaDir = drama.string();
    server = std::make_unique<tools::LoopbackBackend>(options);
    // Start returns 0 on failure. The assertion leaves Serve alone and records the failure; it
    // doesn't end the calling test.
    ASSERT_NE(server->Start(), 0) << server->LastError();
    std::filesystem::create_directories(folder / "data");
    // The addresses are asked of the started server and written to the data folder, so Serve has
    // to come before Launch.
    Json config = {{"api_address", server->ApiUrl()},
                   {"token_address", server->TokenUrl()},
                   {"connect_timeout_seconds", 5},
                   {"transfer_timeout_seconds", 5}};
    std::ofstream(folder / "data" / "backend.json") << config.dump();
  }

  // The services are made first because Setup takes them by reference. Fresh services on each
  // launch also mean that AssetRecords counts from this start.
  void Launch() {
    services = std::make_unique<app::AppServices>("");
    app::AppMainController::Settings settings;
    settings.storePageAddress = "https://store.example/app";
    shell = app::Init::Setup(*world, nullptr, *services, UiDir, settings);
  }
  // Goes in the reverse order of Launch, since the shell was built on the services. The step then
  // runs one frame of zero length with both gone.
  void Close() {
    shell.reset();
    services.reset();
    world->Step(0.0);
  }

  // Steps frames of a thirtieth of a second until the condition holds or the limit runs out.
  // Callers assert the result, because the lines after it often use objects that exist only once
  // the condition is met.
  bool Pump(const std::function<bool()>& done, double limitSeconds = 20.0) {
    return testing_support::PumpWorld(*world, done, limitSeconds, 1.0 / 30.0);
  }
  // For checks that nothing happens, where there is no condition to wait for. The default 40
  // frames are about 1.3 seconds of world time but at least 80 ms of real time; the sleep gives
  // the server a chance to answer.
  void Settle(int frames = 40) {
    for (int i = 0; i < frames; ++i) {
      world->Step(1.0 / 30.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Null before Launch, after Close and until the start has made the controller, so it can be
  // polled from the first frame on.
  app::AppMainController* Controller() const { return shell ? shell->Controller() : nullptr; }
  // Play began (the tiny drama's chapters are placeholders, so it goes no further).
  bool Played() const { return Controller() && Controller()->PlayCount() > 0; }
  platform::GameObject* LoadingRoot() const { return LoadingUI::Instance() ? LoadingUI::Instance()->Owner() : nullptr; }
  // The loading screen's message dialog, when it is the one on top.
  std::optional<std::string> Message() const {
    // Each stage may still be missing while the screens are being built, and each gives nullopt,
    // so a Pump condition can call this in any frame.
    LoadingUI* loading = LoadingUI::Instance();
    if (!loading || !loading->Modal() || !loading->Modal()->HasModals()) return std::nullopt;
    auto* view = loading->Modal()->MessageView();
    if (!view || !view->Visible()) return std::nullopt;
    return view->MessageLabel()->Text();
  }
  // Unlike Message, this checks nothing on the way, so call it once Message has returned a value.
  std::string Caption() const { return LoadingUI::Instance()->Modal()->MessageView()->CaptionLabel()->Text(); }
  // Presses the component directly and needs the loading screen to exist; wait for Message first.
  void PressOk() { At(LoadingRoot(), "Modal/Message/OK")->GetComponent<platform::ui::Button>()->Press(); }

  // The API codes of every request so far.
  size_t Count(const std::string& code) const {
    // Counts calls, not requests: a body of [{"id":"070001"},{"id":"050007"}] adds one to each of
    // the two codes.
    size_t count = 0;
    for (const auto& request : server->ApiRequests()) {
      // With exceptions off, a body that isn't JSON parses to a discarded value, which the
      // is_object test then passes over.
      for (const Json& params : Json::parse(request.json, nullptr, false)) {
        if (params.is_object() && params.value("id", "") == code) ++count;
      }
    }
    return count;
  }
  size_t AssetRecords() const {
    size_t count = 0;
    for (const auto& record : services->analytics.Records()) {
      if (dynamic_cast<const backend::data::AssetDownloadAnalyticsData*>(record.get())) ++count;
    }
    return count;
  }
  std::optional<std::string> StoredLanguage() const {
    // Reads the stored file and not the running app's memory, so a language shows here once it has
    // been written.
    return storage::LocalUserSettings::Read(storage::LocalUserSettings::DefaultFileName).language;
  }
  void StoreLanguage(const std::string& title) {
    // Reads the present settings first so that just the language changes and the other stored
    // values survive the write.
    storage::LocalUserSettings settings = storage::LocalUserSettings::Read(storage::LocalUserSettings::DefaultFileName);
    settings.language = title;
    ASSERT_TRUE(settings.Write());
  }

  std::filesystem::path folder;
  std::unique_ptr<tools::LoopbackBackend> server;
  std::unique_ptr<platform::World> world;
  std::unique_ptr<app::AppServices> services;
  std::unique_ptr<app::Init> shell;
  // Addresses the app asked to open, in order. They pile up over a whole test unless it clears
  // them.
  std::vector<std::string> opened;
  testing_support::LogCapture log;
};

TEST_F(AppStartTest, BootsToTheMainMenuAndASecondStartDownloadsNothing) {
  Serve();
  Launch();
  // The loading screen is made first, the menu in a later frame, the controller after both.
  EXPECT_TRUE(LoadingUI::Instance());
  // Setup alone makes the loading screen; the menu must wait for the first step below.
  EXPECT_FALSE(MenuUI::Instance());
  EXPECT_FALSE(Controller());
  world->Step(0.0);
  EXPECT_TRUE(MenuUI::Instance());
  // Attached before the start runs on, so that it hears the counts the start hands to the menu.
  RecordingHeader* header = MenuUI::Instance()->Owner()->AddComponent<RecordingHeader>();
  MenuUI::Instance()->SetShopHeader(header);
  ASSERT_TRUE(Pump([&] { return Played(); }));
  EXPECT_EQ(shell->LoadedScenes(), 3u);  // loading, menu, jackpot

  EXPECT_EQ(StoredLanguage(), "English");
  // All four calls must have gone out by the time play begins; other tests count the language list
  // as 070001, the language sent as 050007 and the login as 010001.
  for (const char* code : {"070001", "050007", "010001", "020002"}) EXPECT_GE(Count(code), 1u) << code;
  EXPECT_GE(server->TokenRequestCount(), 1u);
  // The first "data" is the folder given to Configure, the second is the app's own, with one
  // folder per drama package below it.
  const std::filesystem::path cache = folder / "data" / "data" / "tiny-drama";
  ASSERT_TRUE(std::filesystem::is_directory(cache));
  EXPECT_FALSE(std::filesystem::is_empty(cache));
  ui::menu::LoadingScreenUI* screen = LoadingUI::Instance()->Screen();
  EXPECT_NE(screen->DataSize()->Text().find("MB / "), std::string::npos) << screen->DataSize()->Text();
  EXPECT_FLOAT_EQ(screen->ProgressBar()->Value(), 1.0f);
  EXPECT_EQ(AssetRecords(), 1u);
  EXPECT_GE(header->rubies, 0);
  EXPECT_GE(header->tickets, 0);
  const auto status = Controller()->MenuController()->Status();
  ASSERT_TRUE(status);
  EXPECT_EQ(header->rubies, status->ruby);
  EXPECT_EQ(header->tickets, status->ticket);
  EXPECT_TRUE(Controller()->ProgressStore());

  // The stored contents are kept whole, so the second start is caught if it changes any setting,
  // not just the language.
  const auto settingsFile = storage::UserDataStore::Read(storage::LocalUserSettings::DefaultFileName);
  ASSERT_TRUE(settingsFile);

  // A warm start: nothing to fetch, no download record, the settings untouched.
  Close();
  // The file count alone would miss a file fetched again over itself; the check for zero download
  // records covers that.
  const size_t files = std::distance(std::filesystem::directory_iterator(cache), {});
  Launch();
  ASSERT_TRUE(Pump([&] { return Played(); }));
  EXPECT_EQ(AssetRecords(), 0u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache), {}), static_cast<long>(files));
  EXPECT_EQ(storage::UserDataStore::Read(storage::LocalUserSettings::DefaultFileName), settingsFile);
}

TEST_F(AppStartTest, ARefusedLoginIsRetriedByTheDialogButton) {
  Serve();
  Launch();
  // The drama's language table is in: the login goes out next.
  ASSERT_TRUE(Pump([&] { return ui::I18nText::Has("DEFAULT_MALE_NAME"); }));
  EXPECT_EQ(Count("010001"), 0u);
  // Set between two frames, after the language table but before the login, so the login is the
  // first call to be refused. The fault given with -1 lasts through repeated calls until None is
  // set.
  server->SetFault(tools::LoopbackBackend::Fault::ServerError, -1);
  for (int refusal = 1; refusal <= 2; ++refusal) {
    ASSERT_TRUE(Pump([&] { return Message().has_value(); })) << refusal;
    EXPECT_EQ(*Message(), "Something went wrong. Please try again later.");
    EXPECT_EQ(Count("010001"), static_cast<size_t>(refusal));
    EXPECT_EQ(Count("020002"), 0u);
    EXPECT_FALSE(Played());
    // Lifted before the second press, so the logins go refused, refused, accepted: 3 in all, as
    // checked below.
    if (refusal == 2) server->SetFault(tools::LoopbackBackend::Fault::None);
    PressOk();
  }
  ASSERT_TRUE(Pump([&] { return Played(); }));
  EXPECT_EQ(Count("010001"), 3u);
  // The retries repeat the login only: the language was sent once.
  EXPECT_EQ(Count("050007"), 1u);
}

TEST_F(AppStartTest, MaintenanceBlocksTheStartWithItsTimeAndLink) {
  struct Case {
    std::string till;
    std::optional<std::string> linkEn;
    std::optional<std::string> linkRu;
    std::string storedLanguage;
    const char* caption;
    std::vector<std::string> opens;
  };
  // The rows are, in order: no end time, which gives the plain message and opens no link; the
  // English link when no language is stored; an empty Russian link, for which the English one
  // stands in; and a link that isn't a web address, which is not opened.
  const Case cases[] = {
      {"0", std::string("https://news.example/en"), std::nullopt, "", "", {}},
      {"1900000000", std::string("https://news.example/en"), std::string("https://news.example/ru"), "",
       "Maintenance Underway!", {"https://news.example/en"}},
      {"1900000000", std::string("https://news.example/en"), std::string(""), "Русский", "Maintenance Underway!",
       {"https://news.example/en"}},
      {"1900000000", std::string("javascript:alert(1)"), std::nullopt, "", "Maintenance Underway!", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.till + " " + c.storedLanguage);
    Serve();
    if (!c.storedLanguage.empty()) StoreLanguage(c.storedLanguage);
    server->SetMaintenance(c.till, c.linkEn, c.linkRu);
    server->SetFault(tools::LoopbackBackend::Fault::Maintenance, -1);
    Launch();
    ASSERT_TRUE(Pump([&] { return Message().has_value(); }));
    if (c.till == "0") {
      EXPECT_EQ(*Message(), "Sorry, We are under maintenance.");
    } else {
      // With an end time the text must have its placeholder filled in, so no "{0}" may be left.
      // The time itself isn't compared.
      EXPECT_NE(Message()->find("back online by "), std::string::npos) << *Message();
      EXPECT_EQ(Message()->find("{0}"), std::string::npos);
    }
    EXPECT_EQ(Caption(), c.caption);
    opened.clear();
    // Taken before the press, because a visible message could still be the old dialog. The wait
    // below also asks for a further language list, which proves that the start ran again.
    const size_t languageLists = Count("070001");
    PressOk();
    // The button tries again from the start; while the maintenance lasts the screen comes back.
    ASSERT_TRUE(Pump([&] { return Count("070001") > languageLists && Message().has_value(); }));
    EXPECT_TRUE(LoadingUI::ScreenShown());
    EXPECT_EQ(opened, c.opens);
    EXPECT_FALSE(Played());
    // Once it is over, the next press goes on to the story.
    server->SetFault(tools::LoopbackBackend::Fault::None);
    PressOk();
    ASSERT_TRUE(Pump([&] { return Played(); }));
    Close();
    server->Stop();
    server.reset();
    // Drops the stored language and the downloaded drama. Without this the Russian of the third
    // row would still be in force in the fourth.
    std::filesystem::remove_all(folder / "data");
  }
}

TEST_F(AppStartTest, AnOldAppIsSentToTheStorePage) {
  Serve();
  server->SetFault(tools::LoopbackBackend::Fault::UpdateRequired, -1);
  Launch();
  ASSERT_TRUE(Pump([&] { return Message().has_value(); }));
  EXPECT_EQ(*Message(), "Seems like you are using an older app version. Update now for an improved new version!");
  PressOk();
  // The dialog is meant to stay up, so there is no change to wait for, and a few frames are
  // stepped instead.
  Settle(3);
  PressOk();
  Settle(3);
  // Two presses give two equal entries: the button keeps working, and each press adds the app's
  // identifier to the configured address.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example/app?id=" + platform::Application::Identifier(),
                                              "https://store.example/app?id=" + platform::Application::Identifier()}));
  EXPECT_TRUE(Message().has_value());
}

TEST_F(AppStartTest, LanguageCases) {
  struct Case {
    std::vector<std::optional<std::string>> offered;  // none: a null entry
    std::string stored;
    bool asks;
    std::optional<std::string> after;  // the stored title once settled
  };
  // A single real language is taken without asking, even over another stored one. With several, a
  // stored title that is among them is kept silently, and one that isn't brings up the list.
  const Case cases[] = {
      {{"English"}, "", false, "English"},
      {{"English"}, "Deutsch", false, "English"},
      {{"English", "Русский"}, "Deutsch", true, "Русский"},
      {{"English", "Русский"}, "Русский", false, "Русский"},
      // A null entry names no language: it is neither offered nor counted.
      {{"English", std::nullopt}, "", false, "English"},
      {{std::nullopt, "English", "Русский"}, "Deutsch", true, "Русский"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + " of " + std::to_string(c.offered.size()));
    Serve([&](Json& answers) {
      // A copy, because the next line empties the array it comes from. It serves as the pattern
      // for each offered language, with just the id and title replaced.
      Json base = answers["languages"][0];
      answers["languages"] = Json::array();
      int id = 1;
      for (const std::optional<std::string>& title : c.offered) {
        if (!title) {
          // A null entry uses up no id, so in {null, English, Русский} the two languages get ids 1
          // and 2.
          answers["languages"].push_back(nullptr);
          continue;
        }
        Json language = base;
        language["id"] = id++;
        language["title"] = *title;
        answers["languages"].push_back(language);
      }
    });
    if (!c.stored.empty()) StoreLanguage(c.stored);
    // Read before the start, for the rows where the language stays the same; the file must then
    // come out of the start unchanged.
    const auto before = storage::UserDataStore::Read(storage::LocalUserSettings::DefaultFileName);
    Launch();
    if (c.asks) {
      ASSERT_TRUE(Pump([&] {
        auto* modal = LoadingUI::Instance() ? LoadingUI::Instance()->Modal() : nullptr;
        return modal && modal->List() && modal->List()->Visible();
      }));
      auto* list = LoadingUI::Instance()->Modal()->List();
      // The choice can't be skipped: the close button is hidden and closing from code is refused
      // as well.
      EXPECT_FALSE(At(LoadingRoot(), "Modal/List/CloseBtn")->ActiveSelf());
      EXPECT_FALSE(LoadingUI::Instance()->Modal()->TryCloseTopmost());
      // Index 1 is Русский in both asking rows. In the row that begins with a null, it would be
      // English if the null took up a place in the list.
      list->DropDown()->SetValue(1);
      At(LoadingRoot(), "Modal/List/OK")->GetComponent<platform::ui::Button>()->Press();
    }
    ASSERT_TRUE(Pump([&] { return Played(); }));
    EXPECT_EQ(StoredLanguage(), c.after);
    if (c.stored == c.after) {
      EXPECT_EQ(storage::UserDataStore::Read(storage::LocalUserSettings::DefaultFileName), before);
    }
    Close();
    server->Stop();
    server.reset();
    // The copied drama has to go too, since Serve copies without overwriting and would throw on
    // the files of the row before.
    std::filesystem::remove_all(folder);
  }
}

// A language picked in the settings is stored at once and the whole start runs again in it; the
// one already in use changes nothing.
TEST_F(AppStartTest, ALanguagePickedInTheSettingsRunsTheStartAgainInIt) {
  Serve([](Json& answers) {
    Json second = answers["languages"][0];
    second["id"] = 2;
    second["title"] = "Русский";
    answers["languages"].push_back(second);
  });
  StoreLanguage("English");
  Launch();
  ASSERT_TRUE(Pump([&] { return Played(); }));
  ASSERT_EQ(StoredLanguage(), "English");
  app::MainMenuController* menu = Controller()->MenuController();
  // The test calls the menu's callback directly, in place of going through the settings screen.
  ASSERT_TRUE(menu && menu->onLanguageSelected);
  const size_t logins = Count("010001");
  const size_t lists = Count("070001");
  const int32_t plays = Controller()->PlayCount();

  // Neither the language in use nor an empty title may start anything, so the logins and plays
  // must stand still over the next frames.
  menu->onLanguageSelected("English");
  menu->onLanguageSelected("");
  Settle(10);
  EXPECT_EQ(Count("010001"), logins);
  EXPECT_EQ(Controller()->PlayCount(), plays);

  menu->onLanguageSelected("Русский");
  // No frame has been stepped since the call, so the write must happen inside the callback itself.
  EXPECT_EQ(StoredLanguage(), "Русский") << "written before the start runs again";
  // The play count goes on from its old value across the restart, so the wait is for more than
  // before and not for the first play.
  ASSERT_TRUE(Pump([&] { return Controller()->PlayCount() > plays; }));
  EXPECT_GT(Count("070001"), lists);
  EXPECT_GT(Count("010001"), logins);
  EXPECT_EQ(Controller()->MenuController(), menu) << "the menu controller is made once";
  EXPECT_EQ(StoredLanguage(), "Русский");
}

TEST_F(AppStartTest, AnEmptyLanguageListIsAnErrorItsButtonAsksAgain) {
  Serve([](Json& answers) { answers["languages"] = Json::array(); });
  Launch();
  ASSERT_TRUE(Pump([&] { return Message().has_value(); }));
  EXPECT_EQ(*Message(), "Something went wrong. Please try again later.");
  // The player sees the general error text, and the actual cause goes to the log.
  EXPECT_TRUE(log.Contains("Language list is empty"));
  // The same dialog comes back after the press, so a further request is what shows that the list
  // was asked for again.
  const size_t asked = Count("070001");
  PressOk();
  ASSERT_TRUE(Pump([&] { return Count("070001") > asked && Message().has_value(); }));
  EXPECT_FALSE(Played());
}

TEST(AppShowError, AKeyShowsLocalisedOtherTextIsLogged) {
  platform::World world;
  ui::I18nText::Reset();
  LoadingUI::ResetFlags();
  testing_support::LogCapture log;
  // NO_USER is a key in this table and shows its own text. "socket closed" is not, so the dialog
  // shows the text of NETWORK_DEFAULT_ERROR and the log keeps the original words.
  ui::I18nText::SetI18N({{"NETWORK_DEFAULT_ERROR", std::string("Try later")}, {"NO_USER", std::string("No such user")}});
  std::string error;
  ASSERT_TRUE(platform::ui::FontLibrary::Instance().LoadFamilies(UiDir / "fonts.json", error)) << error;
  // The layout is built from these kinds and the fonts above, so both are registered before it is
  // loaded.
  ui::RegisterLayoutKinds();
  auto layout = platform::ui::LayoutFile::Load(UiDir / "loading.json", error);
  ASSERT_TRUE(layout) << error;
  ui::LayoutSprites sprites(std::make_shared<ui::BuiltInResourceProvider>(UiDir));
  platform::GameObject* root = layout->Instantiate(world, nullptr, sprites.Source(), error);
  ASSERT_TRUE(root) << error;
  // ShowError takes no dialog; it works on the one that the layout just made reachable through
  // LoadingUI.
  auto* view = LoadingUI::Instance()->Modal()->MessageView();
  int oks = 0;
  app::AppMainController::ShowError("NO_USER", [&] { ++oks; });
  EXPECT_EQ(view->MessageLabel()->Text(), "No such user");
  At(root, "Modal/Message/OK")->GetComponent<platform::ui::Button>()->Press();
  EXPECT_EQ(oks, 1);
  // This dialog's button isn't pressed, so its callback doesn't run and the count stays at 1.
  app::AppMainController::ShowError("socket closed", [&] { ++oks; });
  EXPECT_EQ(view->MessageLabel()->Text(), "Try later");
  EXPECT_TRUE(log.Contains("socket closed"));
  root->Destroy();
  world.Step(0.0);
  // Both are static, so what this test put in them has to be cleared for the tests after it.
  ui::I18nText::Reset();
  LoadingUI::ResetFlags();
}

}  // namespace

namespace {

// A drama of `count` episodes; the second has neither thumbnail nor name.
std::shared_ptr<engine::DramaData> Episodes(int count) {
  auto drama = std::make_shared<engine::DramaData>();
  drama->package = "tiny-drama";
  for (int i = 0; i < count; ++i) {
    auto episode = std::make_unique<engine::DramaData::Episode>();
    episode->id = "ep" + std::to_string(i + 1);
    // The index starts at 0, so the episode without a name is ep3, whose tile must make up a
    // title. With fewer than three episodes all of them are named.
    if (i != 2) episode->name = "Part " + std::to_string(i + 1);
    if (i == 0) episode->thumbnail = "images/ep1.png";
    auto chapter = std::make_unique<engine::DramaData::Chapter>();
    chapter->id = episode->id + "-ch1";
    episode->chapters.push_back(std::move(chapter));
    drama->episodes.push_back(std::move(episode));
  }
  return drama;
}

// Boots with the served drama first, so that the controller and menu are real, and then hands
// made-up dramas straight to SetupSeasons.
class SeasonsTest : public AppStartTest {
 protected:
  void Boot() {
    Serve();
    Launch();
    ASSERT_TRUE(Pump([&] { return Played(); }));
  }
  std::vector<ui::menu::SeasonItemUI*> Tiles() const { return MenuUI::Instance()->Seasons()->Tiles(); }
  bool SeasonsOpen() const { return MenuUI::Instance()->Seasons()->Visible(); }
  void Choose(const std::shared_ptr<engine::DramaData>& drama) {
    // Cleared so that a wait on it can't be met by the pick of an earlier call.
    picked.reset();
    Controller()->SetupSeasons(drama, [this](const storage::SaveData& save) { picked = save; });
  }
  // -1 means that no count is stored.
  static int32_t StoredCount() { return platform::StoredSettings::Default().GetInt("ep_count", -1); }
  std::optional<storage::SaveData> picked;
};

TEST_F(SeasonsTest, OneEpisodeNeverOffersSeasonsNorTouchesTheCount) {
  Boot();
  // The boot may have left a count of its own; without one, a single episode must still store
  // nothing.
  platform::StoredSettings::Default().DeleteKey("ep_count");
  Choose(Episodes(1));
  ASSERT_TRUE(Pump([&] { return picked.has_value(); }));
  EXPECT_EQ(StoredCount(), -1);
  EXPECT_FALSE(SeasonsOpen());
  EXPECT_FALSE(Controller()->MenuController()->SeasonsEnabled());
}

TEST_F(SeasonsTest, AFirstStartOpensTheSeasonsUnclosableAndThePickStoresTheCount) {
  Boot();
  platform::StoredSettings::Default().DeleteKey("ep_count");
  Choose(Episodes(3));
  ASSERT_TRUE(Pump([&] { return SeasonsOpen(); }));
  // Extra frames, so that a pick made by itself or a screen closing late would show up in the
  // checks below.
  Settle(5);
  EXPECT_FALSE(picked);
  EXPECT_FALSE(MenuUI::Instance()->Seasons()->Closable());
  EXPECT_FALSE(LoadingUI::ScreenShown());
  ASSERT_EQ(Tiles().size(), 3u);
  // The tiles keep a title on one line.
  EXPECT_EQ(Tiles()[0]->Title()->Text(), "Part\u00A01");
  // The third episode has no name, so its tile falls back to "Season" and its number, joined by a
  // no-break space like the named ones.
  EXPECT_EQ(Tiles()[2]->Title()->Text(), "Season\u00A03");
  EXPECT_TRUE(Controller()->MenuController()->SeasonsEnabled());
  const size_t loads = Count("050008");
  Tiles()[1]->OnClick();
  ASSERT_TRUE(Pump([&] { return picked.has_value(); }));
  EXPECT_EQ(Count("050008"), loads + 1);
  // What is stored is the number of episodes, 3, and not the number of the season picked, 2.
  EXPECT_EQ(StoredCount(), 3);
  EXPECT_FALSE(SeasonsOpen());
}

TEST_F(SeasonsTest, TheStoredCountResumesSilentlyUntilTheDramaGrows) {
  Boot();
  // Resuming without a question needs a saved place to resume from.
  ASSERT_TRUE(Controller()->ProgressStore()->GetSaveData());
  platform::StoredSettings::Default().SetInt("ep_count", 3);
  Choose(Episodes(3));
  ASSERT_TRUE(Pump([&] { return picked.has_value(); }));
  EXPECT_FALSE(SeasonsOpen());
  // A fourth episode: the seasons open once, and the pick stores the new count.
  Choose(Episodes(4));
  ASSERT_TRUE(Pump([&] { return SeasonsOpen(); }));
  EXPECT_FALSE(picked);
  // Opening the seasons leaves the old count in place until a pick is made. Storing 4 already here
  // would keep the seasons shut on the next start, even if nobody had picked.
  EXPECT_EQ(StoredCount(), 3);
  Tiles()[3]->OnClick();
  ASSERT_TRUE(Pump([&] { return picked.has_value(); }));
  EXPECT_EQ(StoredCount(), 4);
}

}  // namespace

namespace {

TEST(RefillWait, ATenthOfTheRemainderAboveAHundredSecondsElseHalfASecond) {
  // The tenth is whole-number division: 225 gives 22 and 101 gives 10. The limit itself belongs to
  // the short wait, so 100 gives 0.5.
  const std::pair<int64_t, double> cases[] = {{250, 25.0}, {225, 22.0}, {1000, 100.0}, {101, 10.0}, {100, 0.5}, {1, 0.5}};
  for (const auto& [remaining, wait] : cases) {
    EXPECT_EQ(app::AppMainController::RefillWaitSeconds(remaining), wait) << remaining;
  }
}

class ProgressSyncTest : public SeasonsTest {
 protected:
  // The device's record with a player name, so that it may be uploaded.
  void Name() {
    storage::SaveData save = *Controller()->ProgressStore()->GetSaveData();
    save.nickName = "Ann";
    Controller()->ProgressStore()->ReplaceAndSave(save);
  }
  void Upload() {
    bool done = false;
    // The callback also comes when there is nothing to send, so this returns after a skipped
    // upload as well as after a real one.
    Controller()->UploadSave(true, [&] { done = true; });
    ASSERT_TRUE(Pump([&] { return done; }));
  }
};

TEST_F(ProgressSyncTest, UploadsOnlyWhenThePlaceMoved) {
  Boot();
  EXPECT_TRUE(Controller()->UploadEnabled());
  Name();
  const size_t before = Count("050004");
  Upload();
  EXPECT_EQ(Count("050004"), before + 1);
  Upload();
  EXPECT_EQ(Count("050004"), before + 1);
  // Variables alone, or the letter case of the ids, are no move.
  storage::SaveData save = *Controller()->ProgressStore()->GetSaveData();
  // The variables and the case of the nickname change together here, and still the call count must
  // not move.
  save.variables = storage::VariableMap{};
  (*save.variables)["x"] = "1";
  save.nickName = "ANN";
  Controller()->ProgressStore()->ReplaceAndSave(save);
  Upload();
  EXPECT_EQ(Count("050004"), before + 1);
  // The command id is part of the place, so this change alone makes the second upload due.
  save.commandId = "c-77";
  Controller()->ProgressStore()->ReplaceAndSave(save);
  Upload();
  EXPECT_EQ(Count("050004"), before + 2);
}

TEST_F(ProgressSyncTest, AnAcceptedUploadKeepsAPlaceReachedMeanwhile) {
  Boot();
  Name();
  bool done = false;
  // No frame is stepped before the record is replaced below, so the new place is already stored
  // when the answer is dealt with. The answer must not put the sent record back over it.
  Controller()->UploadSave(false, [&] { done = true; });
  storage::SaveData moved = *Controller()->ProgressStore()->GetSaveData();
  moved.commandId = "c-later";
  Controller()->ProgressStore()->ReplaceAndSave(moved);
  ASSERT_TRUE(Pump([&] { return done; }));
  EXPECT_EQ(Controller()->ProgressStore()->GetSaveData()->commandId, "c-later");
}

TEST_F(ProgressSyncTest, ADueRefillIsAskedAtOnceButNotAgainWithinTheRetryWait) {
  Boot();
  backend::client::UserStatusInfo status = *Controller()->MenuController()->Status();
  // Five seconds in the past, so the refill is due at once and the first request needs no waiting.
  status.freeTicketTimeStamp = static_cast<int32_t>(app::MainMenuController::UnixNow() - 5);
  const size_t before = Count("050011");
  Controller()->UpdateRefillTimers(status);
  ASSERT_TRUE(Pump([&] { return Count("050011") == before + 1; }));
  Settle(5);
  // Still due: the next ask waits.
  Controller()->UpdateRefillTimers(status);
  // World time without sleeping. With the short settles that is a little over 58 seconds, still
  // within the retry wait, and the 2 seconds stepped afterwards must carry it past the end.
  for (int i = 0; i < 58; ++i) world->Step(1.0);
  Settle(5);
  EXPECT_EQ(Count("050011"), before + 1);
  EXPECT_TRUE(Controller()->TicketRefillRunning());
  world->Step(2.0);
  ASSERT_TRUE(Pump([&] { return Count("050011") == before + 2; }));
  // No refill time: nothing runs.
  status.freeTicketTimeStamp = 0;
  Controller()->UpdateRefillTimers(status);
  EXPECT_FALSE(Controller()->TicketRefillRunning());
}

TEST_F(ProgressSyncTest, PausesUploadAfterFiveMinutesAndLeaveATrace) {
  Boot();
  Name();
  const size_t uploads = Count("050004");
  // True is the pause: it marks the suspension in the crash data and uploads the save. False is
  // the return, which clears the mark and asks for the status again.
  Controller()->ProcessApplicationPause(true);
  EXPECT_EQ(platform::CrashReportMetadata::Get("suspend"), "pe");
  ASSERT_TRUE(Pump([&] { return Count("050004") == uploads + 1; }));
  const size_t statuses = Count("050001");
  Controller()->ProcessApplicationPause(false);
  // The mark may be removed or set to an empty text; value_or accepts either.
  EXPECT_EQ(platform::CrashReportMetadata::Get("suspend").value_or(""), "");
  ASSERT_TRUE(Pump([&] { return Count("050001") == statuses + 1; }));
  // Just uploaded: a second pause sends nothing.
  storage::SaveData save = *Controller()->ProgressStore()->GetSaveData();
  // The place moves, so an upload would otherwise be due; what holds it back is the short time
  // since the last one.
  save.commandId = "c-88";
  Controller()->ProgressStore()->ReplaceAndSave(save);
  Controller()->ProcessApplicationPause(true);
  Settle(10);
  EXPECT_EQ(Count("050004"), uploads + 1);
}

}  // namespace

namespace {

TEST_F(SeasonsTest, ABrokenSceneTakesTheErrorRoadAndItsButtonPlaysAgain) {
  // The first chapter's scene is text that the manifest vouches for: it downloads, then fails to read.
  Serve([this](Json&) {
    const std::filesystem::path drama = folder / "drama";
    const std::string broken = "scene of ep1/ch1";
    // The edit runs before the server is made, so the server has only the altered manifest and
    // scene to serve.
    std::string manifest;
    {
      std::ifstream in(drama / "manifest.xml");
      manifest.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The text begins with the quote that closes the hash, so the match position is just behind
    // the hash's last digit.
    const std::string old = "\" path=\"ep1/ch1.scene\"";
    const size_t at = manifest.find(old);
    ASSERT_NE(at, std::string::npos);
    // Keeps at - 32 from wrapping below zero. A failed assertion here leaves just this lambda.
    ASSERT_GE(at, 32u);
    // An MD5 in hex has 32 digits, so the old hash is replaced digit for digit and the rest of the
    // manifest keeps its place.
    manifest.replace(at - 32, 32,
                     resources::WebResourceProvider::Md5Hex(std::as_bytes(std::span(broken.data(), broken.size()))));
    std::ofstream(drama / "manifest.xml", std::ios::trunc) << manifest;
    std::ofstream(drama / "ep1" / "ch1.scene", std::ios::trunc) << broken;
  });
  Launch();
  // Play counts as begun before the scene is read, so this holds even though the scene then fails.
  ASSERT_TRUE(Pump([&] { return Played(); }));
  EXPECT_TRUE(Controller()->UploadEnabled());
  ASSERT_TRUE(Pump([&] { return Message().has_value(); }));
  EXPECT_EQ(*Message(), "Something went wrong. Please try again later.");
  EXPECT_TRUE(log.Contains("scene data load error"));
  // The failure must not replay by itself; the second play comes from the button.
  EXPECT_EQ(Controller()->PlayCount(), 1);
  PressOk();
  ASSERT_TRUE(Pump([&] { return Controller()->PlayCount() == 2; }));
}

TEST(PlayableChapter, TheSavedChapterElseItsEpisodesFirstElseTheDramas) {
  auto drama = Episodes(2);
  EXPECT_EQ(app::FindPlayableChapter(drama.get(), "ep2", "ep2-ch1")->id, "ep2-ch1");
  // The episode exists but the chapter doesn't, so it falls back to ep2's first chapter and not to
  // the start of the drama.
  EXPECT_EQ(app::FindPlayableChapter(drama.get(), "ep2", "gone")->id, "ep2-ch1");
  // With the episode unknown as well, the first chapter of the first episode is taken.
  EXPECT_EQ(app::FindPlayableChapter(drama.get(), "gone", "gone")->id, "ep1-ch1");
  engine::DramaData empty;
  // Without any episodes there is nothing to fall back to, so callers must expect null.
  EXPECT_EQ(app::FindPlayableChapter(&empty, "", ""), nullptr);
}

}  // namespace
