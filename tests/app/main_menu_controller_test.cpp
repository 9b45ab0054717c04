// The menu controller over the real menu layout: its buttons, links, status display, closing
// and the currency check.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "app/main_menu_controller.h"
#include "backend/analytics_service.h"
#include "platform/application.h"
#include "platform/crash_report_metadata.h"
#include "platform/game_object.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_file.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"
#include "ui/i18n_text.h"
#include "ui/layout_sprites.h"
#include "ui/menu/menu_modal_ui.h"
#include "ui/menu/menu_ui.h"

namespace {

using app::MainMenuController;
using backend::client::UserStatusInfo;
using ui::menu::MainMenuUI;
using ui::menu::MenuUI;
using Button = MainMenuUI::ButtonID;

// The macro must expand to a string literal, because it is joined to "/data/ui" by literal
// concatenation.
const std::filesystem::path UiDir = NARRIO_SOURCE_DIR "/data/ui";

// Keeps the metrics for the tests to compare. The other calls do nothing or answer with an empty
// value, so the controller can make them without a backend.
class FakeAnalytics final : public backend::IAnalyticsService {
 public:
  // Joins the key and its values with semicolons in call order: key "click" with the value
  // "twitter" is kept as "click;twitter".
  void SendMetric(const std::string& key, const std::vector<std::string>& values) override {
    std::string line = key;
    for (const auto& value : values) line += ";" + value;
    metrics.push_back(line);
  }
  void SendAssetDownload(int32_t, int32_t) override {}
  void SendReview(int32_t) override {}
  void SendLogin() override {}
  void SendChapterCompleted(const std::string&) override {}
  void SendEpisodeCompleted(const std::string&) override {}
  void SendChapterMilestone(int32_t) override {}
  std::optional<std::string> GetReferrer() override { return std::nullopt; }
  void SetChapterContext(int32_t, int32_t, std::optional<std::map<std::string, std::string>>) override {}
  bool HasPendingAnalytics() override { return false; }
  std::string GetAnalyticsPayload() override { return {}; }
  void AcknowledgeAnalytics(const std::optional<std::vector<std::string>>&) override {}
  void DisableAnalytics() override {}
  std::vector<std::string> metrics;
};

// Builds the menu from the shipped layout for each test and drives it through button presses. The
// crash metadata, the texts and the URL opener are static state that outlives a test, so SetUp and
// TearDown put them back.
class MenuControllerTest : public ::testing::Test {
 protected:
  // The controller is given nothing but the analytics, not the layout root, so the layout must
  // stand before it is made. A failed ASSERT here leaves SetUp early; gtest then skips the test
  // body but still runs TearDown.
  void SetUp() override {
    platform::CrashReportMetadata::Clear();
    ui::I18nText::Reset();
    ui::I18nText::SetI18N({{"POINT_GET_COMPLETE", std::string("You got {0} points")},
                           {"MS_NOT_ENOUGH_POINT", std::string("Not enough points")}});
    // The lambda holds this fixture's address, so TearDown has to replace it before the fixture is
    // gone. Returning true reports the link as opened.
    platform::Application::SetUrlOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    std::string error;
    ASSERT_TRUE(platform::ui::FontLibrary::Instance().LoadFamilies(UiDir / "fonts.json", error)) << error;
    ui::RegisterLayoutKinds();
    auto layout = platform::ui::LayoutFile::Load(UiDir / "menu.json", error);
    ASSERT_TRUE(layout) << error;
    root = layout->Instantiate(world, nullptr, sprites.Source(), error);
    ASSERT_TRUE(root) << error;
    world.Step(1.0 / 30.0);
    controller = std::make_unique<MainMenuController>(&analytics);
    MenuUI::Instance()->ShowMainMenu();
  }
  // The controller goes before the layout objects it works on. The root is still null when SetUp
  // stopped early, hence the check; the zero-length step gives the world a pass after Destroy
  // without moving its time.
  void TearDown() override {
    controller.reset();
    if (root) root->Destroy();
    world.Step(0.0);
    platform::Application::SetUrlOpener({});
    ui::I18nText::Reset();
  }

  // The layout must name its button objects "Btn" followed by NameOf(id); a renamed button in
  // menu.json has to be renamed here too.
  platform::GameObject* ButtonObject(Button id) const {
    return MenuUI::Instance()->MainMenu()->Content()->FindChild(std::string("Btn") + MainMenuUI::NameOf(id));
  }
  bool Shown(Button id) const { return ButtonObject(id)->ActiveSelf(); }
  // Goes through the button component, so a test runs the handler that the controller attached
  // rather than calling the controller directly.
  void Press(Button id) { ButtonObject(id)->GetComponent<platform::ui::Button>()->Press(); }
  // The page that is open is read from the "ui" entry of the crash metadata, a short code such as
  // "gs". Without an entry, as after the Clear in SetUp, the result is empty.
  static std::string Page() { return platform::CrashReportMetadata::Get("ui").value_or(""); }
  ui::menu::MenuModalUI* Dialogs() const { return controller->Dialogs(); }
  std::string MessageText() const { return Dialogs()->MessageView()->MessageLabel()->Text(); }
  void PressMessageOk() {
    Dialogs()->MessageView()->Owner()->FindChild("OK")->GetComponent<platform::ui::Button>()->Press();
  }
  // The defaults let the points tests vary one balance while rubies and tickets stay the same.
  static UserStatusInfo Status(int32_t points, int32_t rubies = 5, int32_t tickets = 3) {
    UserStatusInfo status;
    status.identifier = "user-1";
    status.point = points;
    status.ruby = rubies;
    status.ticket = tickets;
    return status;
  }

  platform::World world;
  ui::LayoutSprites sprites{std::make_shared<ui::BuiltInResourceProvider>(UiDir)};
  platform::GameObject* root = nullptr;
  // Declared before the controller, which holds its address: members are destroyed in reverse
  // order, so the pointer stays valid for the controller's whole life.
  FakeAnalytics analytics;
  std::unique_ptr<MainMenuController> controller;
  std::vector<std::string> opened;
};

TEST_F(MenuControllerTest, OneSeasonOpensGameSettingsMoreOpenTheGeneralOnes) {
  struct Case {
    int seasons;  // -1: no list
    bool seasonsShown;
    bool profileShown;
    const char* settingsPage;
  };
  // The switch lies between one and two seasons: a missing list, an empty one and a single season
  // behave alike. From two on, the Seasons button takes the place of Profile, and Settings opens
  // "gns" instead of "gs".
  const Case cases[] = {{-1, false, true, "gs"}, {0, false, true, "gs"}, {1, false, true, "gs"}, {2, true, false, "gns"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seasons);
    std::optional<std::vector<ui::menu::SeasonEntry>> list;
    // Makes that many equal entries, as just their number matters here. With -1 the optional stays
    // empty, which is a different input from the empty vector made for 0.
    if (c.seasons >= 0) list.emplace(static_cast<size_t>(c.seasons), ui::menu::SeasonEntry{"s", "Season", nullptr, nullptr});
    controller->SetSeasons(list);
    EXPECT_EQ(controller->SeasonsEnabled(), c.seasons > 1);
    // The press on Settings in the previous round left another page open, so the main menu is
    // shown again before its buttons are read.
    MenuUI::Instance()->ShowMainMenu();
    EXPECT_EQ(Shown(Button::Seasons), c.seasonsShown);
    EXPECT_EQ(Shown(Button::Profile), c.profileShown);
    Press(Button::Settings);
    EXPECT_EQ(Page(), c.settingsPage);
    if (c.profileShown) {
      MenuUI::Instance()->ShowMainMenu();
      Press(Button::Profile);
      EXPECT_EQ(Page(), "us");
    }
  }
}

TEST_F(MenuControllerTest, SocialButtonsInTheirOrderAndWordsOnlyWithTheirLinks) {
  for (Button id : {Button::MoreStories, Button::Facebook, Button::Twitter, Button::Instagram, Button::VKGroup}) {
    EXPECT_FALSE(Shown(id)) << MainMenuUI::NameOf(id);
  }
  // The Facebook link is left unset to show that a button without a link stays hidden while its
  // neighbours appear.
  backend::client::SocialUrls urls;
  urls.twitterUrl = "https://twitter.example/narrio";
  urls.instagramUrl = "https://insta.example/narrio";
  urls.vkUrl = "javascript:alert(1)";
  urls.appListUrl = "https://stories.example/";
  controller->SetSocialUrls(urls);
  EXPECT_FALSE(Shown(Button::Facebook));
  EXPECT_TRUE(Shown(Button::Twitter));
  EXPECT_TRUE(Shown(Button::Instagram));
  EXPECT_TRUE(Shown(Button::VKGroup));
  EXPECT_TRUE(controller->HasMoreStories());
  Press(Button::Twitter);
  Press(Button::Instagram);
  Press(Button::VKGroup);
  Press(Button::MoreStories);
  // Four presses give four metrics but three opened links: the click is counted even when the link
  // is then refused. The words are not the button names; Instagram sends "newsvk" and MoreStories
  // sends "gl_url".
  EXPECT_EQ(analytics.metrics,
            (std::vector<std::string>{"click;twitter", "click;newsvk", "click;vk", "click;gl_url"}));
  // The script link is dropped by the link check.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://twitter.example/narrio", "https://insta.example/narrio",
                                              "https://stories.example/"}));
}

TEST_F(MenuControllerTest, APointsGainIsAnnouncedBeforeGoingOn) {
  int done = 0;
  controller->UpdateUserStatus(Status(10), [&] { ++done; });
  EXPECT_EQ(done, 1);  // no earlier status: no gain
  // 25 after 10 is a gain of 15, so the message opens and the callback waits for its OK; done
  // stays at 1 until then.
  controller->UpdateUserStatus(Status(25), [&] { ++done; });
  EXPECT_EQ(done, 1);
  ASSERT_TRUE(Dialogs()->HasModals());
  EXPECT_EQ(MessageText(), "You got 15 points");
  PressMessageOk();
  EXPECT_EQ(done, 2);
  // 22 after 25 is a loss: no message, and the callback runs within the call.
  controller->UpdateUserStatus(Status(22), [&] { ++done; });
  EXPECT_EQ(done, 3);
  EXPECT_FALSE(Dialogs()->HasModals());
  // Hostile balances: the gain is counted in 64 bits.
  controller->UpdateUserStatus(Status(INT32_MIN), nullptr);
  // 2147483647 - (-2147483648) = 4294967295, which a 32-bit signed difference could not hold.
  controller->UpdateUserStatus(Status(INT32_MAX), [&] { ++done; });
  EXPECT_EQ(MessageText(), "You got 4294967295 points");
}

TEST_F(MenuControllerTest, HidingTheMenuReportsWhoClosedIt) {
  std::vector<bool> closed;
  controller->OnMenuClosed([&](bool byUser) { closed.push_back(byUser); });
  controller->HideMenuNotUser();
  // The menu has to be open again for the close button to count, since hiding a hidden menu
  // reports nothing. The two entries are false for the controller's own hiding and true for the
  // user's.
  MenuUI::Instance()->ShowMainMenu();
  MenuUI::Instance()->OnCloseBtn();
  controller->HideMenuNotUser();  // already hidden: nothing to report
  EXPECT_EQ(closed, (std::vector<bool>{false, true}));
}

TEST_F(MenuControllerTest, RequiredAssetsAreRubiesThenTicketsThenPoints) {
  controller->UpdateUserStatus(Status(40, 5, 3), nullptr);
  // Balances that exactly equal the requirement are enough: 5 rubies, 3 tickets and 40 points
  // against the same amounts.
  EXPECT_TRUE(controller->CheckRequiredAssets(5, 3, 40, std::nullopt));
  EXPECT_FALSE(Dialogs()->HasModals());
  // All three balances are short here, yet the ruby dialog is the one that opens, which shows that
  // rubies are checked first.
  EXPECT_FALSE(controller->CheckRequiredAssets(6, 9, 99, std::nullopt));
  EXPECT_TRUE(Dialogs()->NotEnoughRuby()->Visible());
  Dialogs()->CloseAll();
  // With rubies satisfied, 4 tickets against 3 decide the result before the points, which are
  // short as well.
  EXPECT_FALSE(controller->CheckRequiredAssets(0, 4, 99, std::nullopt));
  EXPECT_TRUE(Dialogs()->NotEnoughTicket()->Visible());
  Dialogs()->CloseAll();
  // One point short, 41 against 40. Points have no dialog of their own here; the text set in SetUp
  // appears in the general message view.
  EXPECT_FALSE(controller->CheckRequiredAssets(0, 0, 41, std::nullopt));
  EXPECT_EQ(MessageText(), "Not enough points");
}

TEST_F(MenuControllerTest, TheFixedNameAnswersItself) {
  std::vector<std::string> names;
  controller->playerName = "Ann";
  controller->onNameEntered = [&](const std::string& name) { names.push_back(name); };
  controller->SetFixedName();
  // After SetFixedName the question is answered within the call with playerName, and no dialog
  // opens.
  controller->AskPlayerName(false);
  EXPECT_EQ(names, (std::vector<std::string>{"Ann"}));
  EXPECT_FALSE(Dialogs()->HasModals());
}

TEST_F(MenuControllerTest, ATypedNameReplacesTheProposedOne) {
  std::vector<std::string> names;
  controller->playerName = "Mia";
  controller->onNameEntered = [&](const std::string& name) { names.push_back(name); };
  controller->AskPlayerName(false);
  ASSERT_TRUE(Dialogs()->InputView()->Visible());
  platform::ui::TextInput* input = Dialogs()->InputView()->Input();
  ASSERT_NE(input, nullptr);
  // The field starts empty although playerName is "Mia", so the typed "Sam" is the whole answer
  // and not an addition to the old name.
  EXPECT_EQ(input->Text(), "");
  input->Type("Sam");
  Dialogs()->InputView()->OnOK();
  EXPECT_EQ(names, (std::vector<std::string>{"Sam"}));
}

}  // namespace
