// The menu's pages, settings panels, season page, loading screen and countdowns, driven through
// the menu and loading layouts as shipped.

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/crash_report_metadata.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/texture.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_file.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"
#include "ui/i18n_text.h"
#include "ui/layout_sprites.h"
#include "ui/menu/countdown_label_ui.h"
#include "ui/menu/loading_ui.h"
#include "ui/menu/menu_ui.h"

namespace {

using platform::GameObject;
using platform::ui::FindByPath;
using namespace ui::menu;

const std::filesystem::path DataDir = NARRIO_UI_DATA;

// Keeps each requested tab in order, so a test can tell a change of tab from a tab that was never
// asked for.
class FakeShop final : public ShopUI {
 public:
  void SelectTab(ShopTab tab) override { tabs.push_back(tab); }
  std::vector<ShopTab> tabs;
};

class FakeHeader final : public ShopHeaderUI {
 public:
  void ShowRubies(bool shown) override { rubies = shown; }
  void ShowTickets(bool shown) override { tickets = shown; }
  bool rubies = false;
  bool tickets = false;
};

// Dialog stack under the test's control. `open` is set by hand, and a closing attempt is counted
// even when it is refused. ShowConfirm does not raise `open`; it only stores the question and its
// callback, so the test itself decides when and how it is answered.
class FakeDialogs final : public MenuDialogs {
 public:
  bool HasModals() const override { return open > 0; }
  bool TryCloseTopmost() override {
    ++cancels;
    if (refuses) return false;
    --open;
    return true;
  }
  void ShowConfirm(const std::optional<std::string>& title, const std::string& message,
                   std::function<void(bool)> action) override {
    ++confirms;
    lastTitle = title;
    lastMessage = message;
    answer = std::move(action);
  }
  int open = 0;
  bool refuses = false;
  int cancels = 0;
  int confirms = 0;
  std::optional<std::string> lastTitle;
  std::string lastMessage;
  std::function<void(bool)> answer;
};

// Warnings said while it lives.
class Warnings {
 public:
  // Takes over the process-wide log sink and keeps only warnings; other levels are dropped
  // meanwhile. The sink captures this object, so the destructor has to put the old sink back
  // before the object is gone.
  Warnings() {
    _old = platform::Log::SetSink([this](const platform::Log::Entry& entry) {
      if (entry.level == platform::Log::Level::Warning) said.emplace_back(entry.text);
    });
  }
  ~Warnings() { platform::Log::SetSink(_old); }
  std::vector<std::string> said;

 private:
  platform::Log::Sink _old;
};

// Seconds the countdowns read, moved by hand.
struct FakeClock {
  // The clock source is global and captures this object, so the destructor must remove it. A test
  // moves time by writing to `now`, in whole seconds.
  FakeClock() {
    UtcClock::SetSource([this] { return now; });
  }
  ~FakeClock() { UtcClock::SetSource(nullptr); }
  int64_t now = 63'900'000'000;
};

// Loads shipped layouts into a world of its own. Nothing moves in that world until a test calls
// Frame.
class LayoutTest : public testing::Test {
 protected:
  GameObject* Load(const char* file) {
    std::string error;
    // EXPECT is used throughout because the ASSERT macros need a function returning void. A
    // failure is therefore reported here and handed on as a null root, which callers check.
    EXPECT_TRUE(platform::ui::FontLibrary::Instance().LoadFamilies(DataDir / "fonts.json", error)) << error;
    ui::RegisterLayoutKinds();
    auto layout = platform::ui::LayoutFile::Load(DataDir / file, error);
    EXPECT_TRUE(layout) << error;
    if (!layout) return nullptr;
    GameObject* root = layout->Instantiate(world, nullptr, sprites.Source(), error);
    EXPECT_TRUE(root) << error;
    return root;
  }
  void Frame(double seconds = 1.0 / 30.0) { world.Step(seconds); }
  // Reports the missing path and returns null, so the failure names the path even if the caller
  // then cannot go on.
  GameObject* At(GameObject* root, const char* path) {
    GameObject* found = FindByPath(root, path);
    EXPECT_TRUE(found) << path;
    return found;
  }

  platform::World world;
  ui::LayoutSprites sprites{std::make_shared<ui::BuiltInResourceProvider>(DataDir)};
};

// Runs the real MenuUI from the shipped layout with a fake shop, header and dialog stack, and
// counts how often pages were opened or closed.
class MenuTest : public LayoutTest {
 protected:
  void SetUp() override {
    // Crash metadata, input and texts are shared by the whole process; clearing them first keeps
    // one test's page code, keys or language out of the next.
    platform::CrashReportMetadata::Clear();
    platform::Input::Reset();
    ui::I18nText::Reset();
    root = Load("menu.json");
    ASSERT_TRUE(root);
    menu = root->GetComponent<MenuUI>();
    ASSERT_TRUE(menu);
    shop = At(root, "Pages/Shop")->AddComponent<FakeShop>();
    header = At(root, "Header")->AddComponent<FakeHeader>();
    menu->SetShop(shop);
    menu->SetShopHeader(header);
    // The menu is given the address of the member, so a test can later assign a new FakeDialogs to
    // it and the menu goes on using the same object.
    menu->SetDialogs(&dialogs);
    menu->_onPageOpened = [this] { ++opened; };
    menu->_onPagesClosed = [this] { ++closed; };
    // The first frame runs with the fakes and counters already in place. `opened` may therefore be
    // above zero when a test begins, and tests compare it with an earlier reading.
    Frame();
  }
  void TearDown() override {
    platform::Input::Reset();
    ui::I18nText::Reset();
  }
  // Looks at the object's own flag only, whatever its parents are.
  bool Active(const char* path) { return At(root, path)->ActiveSelf(); }
  // The code of the open page, as the menu records it for crash reports.
  static std::optional<std::string> Page() { return platform::CrashReportMetadata::Get("ui"); }

  GameObject* root = nullptr;
  MenuUI* menu = nullptr;
  FakeShop* shop = nullptr;
  FakeHeader* header = nullptr;
  FakeDialogs dialogs;
  int opened = 0;
  int closed = 0;
};

TEST_F(MenuTest, TheLastMenuMadeIsTheInstanceAndTheLayoutOpensOnTheMainMenu) {
  EXPECT_EQ(MenuUI::Instance(), menu);
  // No page was asked for by the test, so the main menu is the layout's own starting page.
  EXPECT_TRUE(menu->MainMenu()->IsVisible());
  for (const char* page : {"Pages/Shop", "Pages/GameSettings", "Pages/UserSettings", "Pages/GeneralSettings",
                           "Pages/Seasons"}) {
    EXPECT_FALSE(Active(page)) << page;
  }
}

TEST_F(MenuTest, LabelsLaidOutAsKeysFollowTheLanguage) {
  ui::I18nText::SetI18N({{"MENU_SHOP", "Shop"}, {"SETTINGS_MAIN_VOLUME", "Volume"}, {"SEASON_SELECT_TITLE", "Seasons"}});
  auto text = [&](const char* path) { return At(root, path)->GetComponent<platform::ui::Label>()->Text(); };
  EXPECT_EQ(text("Pages/MainMenu/Content/BtnShop/Label"), "Shop");
  EXPECT_EQ(text("Pages/MainMenu/Content/BtnFacebook/Label"), "Facebook");  // no key: left alone
  menu->ShowGameSettings();
  menu->ShowSeasons(true);
  // The two pages have only just been shown; the frame gives their labels the chance to take their
  // texts.
  Frame();
  EXPECT_EQ(text("Pages/GameSettings/Content/RowMainVolume/Label"), "Volume");
  EXPECT_EQ(text("Pages/Seasons/Title"), "Seasons");
}

TEST_F(MenuTest, TheBackKeyGoesToTheTopDialogThenBackThenClosedThenTheExitQuestion) {
  // One situation of the back key: `arrange` builds it, the loop sends one press and release, and
  // `check` looks at the outcome.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> check;
  };
  int exits = 0;
  const std::vector<Case> cases = {
      {"a dialog over a page closes only the dialog",
       [&] {
         menu->ShowGameSettings();
         dialogs.open = 1;
       },
       [&] {
         EXPECT_EQ(dialogs.cancels, 1);
         EXPECT_TRUE(Active("Pages/GameSettings"));
       }},
      {"a dialog that refuses stays and nothing else happens",
       [&] {
         menu->ShowGameSettings();
         dialogs.open = 1;
         dialogs.refuses = true;
       },
       [&] {
         // A refusal still uses up the key: the page below stays open and the main menu does not
         // come back.
         EXPECT_EQ(dialogs.open, 1);
         EXPECT_TRUE(Active("Pages/GameSettings"));
         EXPECT_FALSE(menu->MainMenu()->IsVisible());
       }},
      {"a settings page goes back to the main menu", [&] { menu->ShowUserSettings(); },
       [&] {
         EXPECT_TRUE(menu->MainMenu()->IsVisible());
         EXPECT_FALSE(Active("Pages/UserSettings"));
         // Going back to the main menu does not count as closing the pages. `closed` is not reset
         // by the loop, and this holds because no case before this one hides the menu.
         EXPECT_EQ(closed, 0);
       }},
      {"the shop opened with the main menu hidden closes the pages",
       [&] {
         menu->HideMenu();
         menu->ShowShop(ShopTab::Tickets);
         // Hiding the main menu has already counted once, so the counter is cleared to measure the
         // back key alone.
         closed = 0;
       },
       [&] {
         EXPECT_FALSE(Active("Pages/Shop"));
         EXPECT_FALSE(menu->MainMenu()->IsVisible());
         EXPECT_EQ(closed, 1);
       }},
      {"seasons opened with the main menu hidden close the pages",
       [&] {
         menu->HideMenu();
         menu->ShowSeasons(true);
         // Cleared for the same reason as in the shop case: only the key's own effect should be
         // counted.
         closed = 0;
       },
       [&] {
         EXPECT_FALSE(Active("Pages/Seasons"));
         EXPECT_EQ(closed, 1);
       }},
      {"nothing open asks whether to exit, and yes exits",
       [&] {
         menu->HideMenu();
         menu->_onExit = [&] { ++exits; };
       },
       [&] {
         // Ends the check early if no question was asked; `answer` would then be empty, and
         // calling an empty std::function throws.
         ASSERT_EQ(dialogs.confirms, 1);
         EXPECT_FALSE(dialogs.lastTitle);
         EXPECT_EQ(dialogs.lastMessage, "TXT_CONFIRM_EXIT");
         dialogs.answer(false);
         EXPECT_EQ(exits, 0);
         dialogs.answer(true);
         EXPECT_EQ(exits, 1);
       }},
      {"a back-key handler that takes the key suppresses the question",
       [&] {
         menu->HideMenu();
         menu->_onExit = [&] { ++exits; };
         // Returning true tells the menu that the key has been dealt with. The next case returns
         // false, and the menu goes on to its question.
         menu->_onBackKey = [] { return true; };
       },
       [&] { EXPECT_EQ(dialogs.confirms, 0); }},
      {"a handler that declines still asks", [&] {
         menu->HideMenu();
         menu->_onExit = [&] { ++exits; };
         menu->_onBackKey = [] { return false; };
       },
       [&] { EXPECT_EQ(dialogs.confirms, 1); }},
      {"without an exit action nothing happens", [&] { menu->HideMenu(); },
       [&] { EXPECT_EQ(dialogs.confirms, 0); }},
  };
  // All cases run on one menu, so each starts by opening the main menu and clearing the dialogs
  // and handlers. A case that needs a handler sets it in `arrange`.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menu->ShowMainMenu();
    dialogs = FakeDialogs();
    menu->_onExit = nullptr;
    menu->_onBackKey = nullptr;
    c.arrange();
    // The key, as the frame sees it.
    platform::Input::Queue({.type = platform::InputEvent::Type::KeyDown, .key = platform::KeyCode::Escape});
    // Queued events become the current input only at this update. The menu is then updated
    // directly, without a world step, so it looks at the press exactly once.
    platform::Input::Update();
    menu->Update();
    platform::Input::Queue({.type = platform::InputEvent::Type::KeyUp, .key = platform::KeyCode::Escape});
    platform::Input::Update();
    menu->Update();  // held or released: no second action
    c.check();
  }
}

TEST_F(MenuTest, ShowShopOnAnOpenShopOnlyChangesTheTab) {
  menu->ShowShop(ShopTab::Rubies);
  // The shop was opened over the main menu, so closing it should lead back there.
  EXPECT_TRUE(menu->ReturnToMainMenu());
  EXPECT_EQ(Page(), "sh");
  EXPECT_TRUE(Active("Header"));
  EXPECT_TRUE(Active("Fade"));
  // Asking for the shop again must not count as opening a page, nor forget where the shop was
  // opened from; only the second tab request gets through.
  const int before = opened;
  menu->ShowShop(ShopTab::Exchange);
  EXPECT_EQ(opened, before);
  EXPECT_TRUE(menu->ReturnToMainMenu());
  EXPECT_EQ(shop->tabs, (std::vector<ShopTab>{ShopTab::Rubies, ShopTab::Exchange}));
  EXPECT_TRUE(Active("Pages/Shop"));
}

TEST_F(MenuTest, EachPageRecordsItsCodeAndClosingClearsIt) {
  // Each page is opened directly from the one before, so a code must replace the previous one
  // without the menu being hidden in between.
  const std::vector<std::pair<std::function<void()>, const char*>> pages = {
      {[&] { menu->ShowMainMenu(); }, "mm"},       {[&] { menu->ShowSeasons(false); }, "ss"},
      {[&] { menu->ShowGameSettings(); }, "gs"},   {[&] { menu->ShowGeneralSettings(); }, "gns"},
      {[&] { menu->ShowUserSettings(); }, "us"},
  };
  for (const auto& [open, code] : pages) {
    open();
    EXPECT_EQ(Page(), code);
  }
  menu->HideMenu();
  // After closing, the entry exists and is empty. A missing entry would not compare equal to "".
  EXPECT_EQ(Page(), "");
  EXPECT_FALSE(Active("Fade"));
}

TEST_F(MenuTest, HidingRunsPagesClosedOnlyWhenAPageWasOpen) {
  menu->HideMenu();
  EXPECT_EQ(closed, 1);  // the main menu was open
  menu->HideMenu();
  EXPECT_EQ(closed, 1);
  menu->ShowSeasons(false);  // opened from nowhere, not closable
  menu->HideMenu();
  // Seasons shown with false and no main menu behind them were on screen, yet hiding them is not
  // reported: the count stays at 1.
  EXPECT_EQ(closed, 1);
}

// The backdrop is opaque: left on with every page closed it would hide the story behind the menu.
TEST_F(MenuTest, TheBackdropAndFadeShowOnlyWithAPage) {
  EXPECT_TRUE(Active("Background"));
  menu->HideMenu();
  EXPECT_FALSE(Active("Background"));
  EXPECT_FALSE(Active("Fade"));
  menu->ShowShop(ShopTab::Tickets);
  EXPECT_TRUE(Active("Background"));
  EXPECT_TRUE(Active("Fade"));
  // Closing everything from the shop has to take the backdrop away too, not just the page.
  menu->OnCloseAllBtn();
  EXPECT_FALSE(Active("Background"));
}

TEST_F(MenuTest, ReturningToTheMainMenuSurvivesHideMenu) {
  menu->ShowGameSettings();
  // The settings were opened from the main menu, and hiding does not forget that. The close
  // handler therefore brings the main menu back even though no page is open any more.
  menu->HideMenu();
  EXPECT_EQ(closed, 1);
  menu->OnCloseBtn();
  EXPECT_TRUE(menu->MainMenu()->IsVisible());
}

TEST_F(MenuTest, SeasonsFromTheMainMenuShowTheirBackButton) {
  // Opened over the main menu, the page offers a way back although the argument is false.
  menu->ShowSeasons(false);
  EXPECT_TRUE(Active("Pages/Seasons/BackBtn"));
  EXPECT_FALSE(Active("Pages/Seasons/CloseBtn"));
  menu->HideMenu();
  // With nothing behind it, true gives the page a close button instead, and there is no main menu
  // to return to.
  menu->ShowSeasons(true);
  EXPECT_FALSE(Active("Pages/Seasons/BackBtn"));
  EXPECT_TRUE(Active("Pages/Seasons/CloseBtn"));
  EXPECT_FALSE(menu->ReturnToMainMenu());
}

TEST_F(MenuTest, MainMenuButtonsAreFoundByNameWithTheirOwnBadge) {
  int restarts = 0;
  menu->SetMainMenuButton(MainMenuUI::ButtonID::Restart, [&] { ++restarts; }, true);
  menu->SetMainMenuButton(MainMenuUI::ButtonID::Shop, [] {}, false);
  EXPECT_TRUE(Active("Pages/MainMenu/Content/BtnRestart/Badge"));
  EXPECT_FALSE(Active("Pages/MainMenu/Content/BtnShop/Badge"));
  At(root, "Pages/MainMenu/Content/BtnRestart")->GetComponent<platform::ui::Button>()->Press();
  // Setting an action replaces the previous one: 1 from the first press and 10 from the second
  // make 11, where a leftover listener would give 12.
  menu->SetMainMenuButton(MainMenuUI::ButtonID::Restart, [&] { restarts += 10; }, false);
  At(root, "Pages/MainMenu/Content/BtnRestart")->GetComponent<platform::ui::Button>()->Press();
  EXPECT_EQ(restarts, 11);  // the old action was dropped
  EXPECT_FALSE(Active("Pages/MainMenu/Content/BtnRestart/Badge"));
  // Without an action the button is hidden, even though a badge is asked for.
  menu->SetMainMenuButton(MainMenuUI::ButtonID::Minigame, nullptr, true);
  EXPECT_FALSE(Active("Pages/MainMenu/Content/BtnMinigame"));
  menu->SetMainMenuButton(MainMenuUI::ButtonID::Facebook, [] {}, false);
  EXPECT_TRUE(Active("Pages/MainMenu/Content/BtnFacebook"));

  // With the object renamed the button can no longer be found by its name. The call must then only
  // warn, with the expected name in the message.
  At(root, "Pages/MainMenu/Content/BtnVKGroup")->SetName("Other");
  Warnings warnings;
  menu->SetMainMenuButton(MainMenuUI::ButtonID::VKGroup, [] {}, true);
  EXPECT_EQ(warnings.said, std::vector<std::string>{"Button BtnVKGroup not found"});
}

TEST_F(MenuTest, UnpinningRubiesWhileTheShopIsOpenKeepsTheHeader) {
  menu->ShowShop(ShopTab::Rubies);
  // The open shop needs the header by itself. Unpinning hides the ruby counter in it but must
  // leave the header up.
  menu->SetRubiesPinned(true);
  menu->SetRubiesPinned(false);
  EXPECT_TRUE(Active("Header"));
  EXPECT_FALSE(header->rubies);
  menu->ShowMainMenu();
  // On the main menu nothing but the pin holds the header, so it appears with the pin and goes
  // with it.
  menu->SetTicketsPinned(true);
  EXPECT_TRUE(Active("Header"));
  EXPECT_TRUE(header->tickets);
  menu->SetTicketsPinned(false);
  EXPECT_FALSE(Active("Header"));
}

// The rewarded-video button sits in the menu's bar beside Home: once it has an action it shows
// with the bar and hides with it (the story hides the bar with its text box).
TEST_F(MenuTest, TheVideoButtonShowsOnlyWithTheButtonBar) {
  // The whole chain of parents is asked about, because the button is hidden through the bar that
  // contains it and not only by its own flag.
  GameObject* video = At(root, "Buttons/VideoBtn");
  ASSERT_TRUE(video);
  EXPECT_FALSE(video->ActiveInHierarchy());
  menu->SetVideoAction([] {});
  EXPECT_TRUE(video->ActiveInHierarchy());
  menu->SetButtonsVisible(false);
  EXPECT_FALSE(video->ActiveInHierarchy());
  menu->SetButtonsVisible(true);
  EXPECT_TRUE(video->ActiveInHierarchy());
}

TEST_F(MenuTest, LayoutButtonsRunTheCloseAndShopHandlers) {
  menu->ShowGameSettings();
  At(root, "Pages/GameSettings/BackBtn")->GetComponent<platform::ui::Button>()->Press();
  EXPECT_TRUE(menu->MainMenu()->IsVisible());
  // Pinning brings up the header, whose ticket button then opens the shop on the Tickets tab.
  menu->SetTicketsPinned(true);
  At(root, "Header/TicketBtn")->GetComponent<platform::ui::Button>()->Press();
  EXPECT_EQ(shop->tabs, std::vector<ShopTab>{ShopTab::Tickets});
}

TEST_F(MenuTest, SlidersAreSetThenRebound) {
  std::vector<std::string> heard;
  // The value is set before the callback is attached, so a callback does not hear its own starting
  // value.
  menu->SetSlider(SliderID::MainVolume, 0.25f, [&](float v) { heard.push_back("old " + std::to_string(v)); });
  EXPECT_TRUE(heard.empty());  // no listener of ours until now
  // The volume slider exists in the game settings and again in the general settings. Moving both
  // to 0.75 while the old callback is still attached makes it report twice.
  menu->SetSlider(SliderID::MainVolume, 0.75f, [&](float v) { heard.push_back("new " + std::to_string(v)); });
  // Both panels: the old callback hears the value, then the new one is the only listener.
  EXPECT_EQ(heard, (std::vector<std::string>{"old 0.750000", "old 0.750000"}));
  heard.clear();
  auto* slider = At(root, "Pages/GameSettings/Content/RowMainVolume/SliderMainVolume")->GetComponent<platform::ui::Slider>();
  EXPECT_EQ(slider->onValueChanged.ListenerCount(), 1u);
  // 2.0 is cut to the slider's upper end, 1.0. Only one entry appears, so moving the slider in one
  // panel does not report a second time through the other.
  slider->SetValue(2.0f);  // clamped by the slider
  EXPECT_EQ(heard, std::vector<std::string>{"new 1.000000"});

  // Both copies of the slider are renamed, so none is left to find. Unlike a missing button, a
  // missing slider is passed over without a warning.
  At(root, "Pages/GameSettings/Content/RowAutoModeSpeed/SliderAutoModeSpeed")->SetName("Gone");
  At(root, "Pages/GeneralSettings/GameSettings/Content/RowAutoModeSpeed/SliderAutoModeSpeed")->SetName("Gone");
  Warnings warnings;
  menu->SetSlider(SliderID::AutoModeSpeed, 0.5f, [](float) {});
  EXPECT_TRUE(warnings.said.empty());
}

TEST_F(MenuTest, TheTextAnimationSwitchReportsOnlyTheUsersChanges) {
  std::vector<bool> heard;
  // The second call turns the switch from on to off while the first callback is attached, and
  // still neither callback is heard: changes made by code are silent.
  menu->SetTextAnimation(true, [&](bool v) { heard.push_back(v); });
  menu->SetTextAnimation(false, [&](bool v) { heard.push_back(v); });
  EXPECT_TRUE(heard.empty());
  menu->ShowGameSettings();
  // The switch was left off, so this is a real change, and it is reported once.
  At(root, "Pages/GameSettings/Content/RowTextAnimation/TextAnimation")->GetComponent<platform::ui::Toggle>()->SetIsOn(true);
  EXPECT_EQ(heard, std::vector<bool>{true});
}

TEST_F(MenuTest, ProfileButtonsHideWithoutACallbackAndWarnWhenMissing) {
  int renames = 0;
  // The rename button appears in two panels, and having no callback hides it in both.
  menu->SetProfileButton(UserSettingsUI::ButtonID::ChangeName, nullptr);
  EXPECT_FALSE(Active("Pages/UserSettings/Content/BtnChangeName"));
  EXPECT_FALSE(Active("Pages/GeneralSettings/Content/BtnChangeName"));
  menu->SetProfileButton(UserSettingsUI::ButtonID::ChangeName, [&] { ++renames; });
  menu->ShowUserSettings();
  EXPECT_TRUE(Active("Pages/UserSettings/Content/BtnChangeName"));
  At(root, "Pages/UserSettings/Content/BtnChangeName")->GetComponent<platform::ui::Button>()->Press();
  EXPECT_EQ(renames, 1);

  // Renamed in one of the panels only, and exactly one warning is expected.
  At(root, "Pages/UserSettings/Content/BtnLanguage")->SetName("Other");
  Warnings warnings;
  menu->SetProfileButton(UserSettingsUI::ButtonID::Language, [] {});
  EXPECT_EQ(warnings.said, std::vector<std::string>{"Button BtnLanguage not found"});
}

TEST_F(MenuTest, TappingTheIdCopiesItAndTheNoticeFades) {
  Warnings warnings;
  menu->SetUserId("u-123");
  menu->ShowUserSettings();
  Frame();
  auto* id = At(root, "Pages/UserSettings/UserID")->GetComponent<platform::ui::Label>();
  EXPECT_EQ(id->Text(), "UserID: u-123");
  id->Owner()->GetComponent<platform::ui::Button>()->Press();
  // The clipboard gets the bare id, without the "UserID: " in front of it.
  EXPECT_EQ(platform::ui::Clipboard::Get(), "u-123");
  GameObject* popup = At(root, "Pages/UserSettings/Popup");
  EXPECT_TRUE(popup->ActiveSelf());
  // Half a second after the tap the notice is still opaque, and after a full second it has faded
  // to half.
  Frame(0.5);
  EXPECT_FLOAT_EQ(popup->GetComponent<platform::ui::Image>()->GetColor().a, 1.0f);
  Frame(0.5);
  EXPECT_NEAR(popup->GetComponent<platform::ui::Image>()->GetColor().a, 0.5f, 1e-4);
  id->Owner()->GetComponent<platform::ui::Button>()->Press();  // again: full opacity
  Frame(0.1);
  EXPECT_FLOAT_EQ(popup->GetComponent<platform::ui::Image>()->GetColor().a, 1.0f);
  // The second tap started the notice over, so 0.1 + 1.0 + 0.5 = 1.6 seconds after it the notice
  // has faded out and switched itself off.
  Frame(1.0);
  Frame(0.5);
  EXPECT_FALSE(popup->ActiveSelf());
  // The id may be shown and copied, but no warning may carry it into the log.
  for (const std::string& said : warnings.said) EXPECT_EQ(said.find("u-123"), std::string::npos);
}

class SeasonTest : public MenuTest {
 protected:
  // Ids count from 0 and titles from 1, so "s0" is "Season 1". The entries keep the `taps`
  // pointer, so that vector must live as long as its tiles can be pressed; each id is copied into
  // its own callback.
  std::vector<SeasonEntry> Seasons(int n, std::vector<std::string>* taps = nullptr) {
    std::vector<SeasonEntry> out;
    for (int i = 0; i < n; ++i) {
      const std::string id = "s" + std::to_string(i);
      out.push_back({id, "Season " + std::to_string(i + 1), nullptr, [taps, id] {
                       if (taps) taps->push_back(id);
                     }});
    }
    return out;
  }
  SeasonSelectionUI* page() { return menu->Seasons(); }
};

TEST_F(SeasonTest, ThreeGoInTheFixedAreaAndFourScrollToTheTopAtTheEndOfTheFrame) {
  menu->ShowSeasons(true);
  // Three entries still fit in the fixed area, and the scroll view stays off.
  menu->SetSeasons(Seasons(3));
  EXPECT_EQ(page()->Content()->Children().size(), 3u);
  EXPECT_FALSE(page()->Scroll()->Owner()->ActiveSelf());
  // Six entries move to the scroll view. The three old tiles are destroyed only during the next
  // step, so until then they must at least be inactive or both sets would be on screen.
  menu->SetSeasons(Seasons(6));
  EXPECT_TRUE(page()->Scroll()->Owner()->ActiveSelf());
  // The old tiles leave the screen at once and the world at the end of the frame.
  for (GameObject* old : page()->Content()->Children()) EXPECT_FALSE(old->ActiveSelf());
  EXPECT_EQ(page()->Scroll()->Content()->Owner()->Children().size(), 6u);
  page()->Scroll()->SetVerticalNormalizedPosition(0.0f);
  Frame();
  EXPECT_TRUE(page()->Content()->Children().empty());
  EXPECT_EQ(page()->Tiles().size(), 6u);
  // No list at all removes the tiles, and it does so at once, without a frame in between.
  menu->SetSeasons(std::nullopt);
  EXPECT_TRUE(page()->Tiles().empty());
  EXPECT_TRUE(page()->Scroll()->Owner()->ActiveSelf());  // left as it was
}

TEST_F(SeasonTest, TheSelectionIsKeptAcrossRebuildsAndTheSelectedTileIgnoresTaps) {
  std::vector<std::string> taps;
  menu->ShowSeasons(true);
  // There is no tile to mark yet. The id is remembered and applied when a tile with that id is
  // made.
  page()->Select("s1");  // before any tile
  menu->SetSeasons(Seasons(2, &taps));
  std::vector<SeasonItemUI*> tiles = page()->Tiles();
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_FALSE(tiles[0]->Selected());
  EXPECT_TRUE(tiles[1]->Selected());
  // Tile s1 is selected and swallows its tap; s0 is not and reports. The tap alone does not move
  // the selection, as the rebuild below still finds s1 selected.
  tiles[1]->Owner()->GetComponent<platform::ui::Button>()->Press();
  tiles[0]->Owner()->GetComponent<platform::ui::Button>()->Press();
  EXPECT_EQ(taps, std::vector<std::string>{"s0"});
  menu->SetSeasons(Seasons(5, &taps));
  // The tiles are asked for again because the rebuild replaced those in `tiles`.
  EXPECT_TRUE(page()->Tiles()[1]->Selected());
  // An id that matches no tile clears the selection; the old one is not kept.
  menu->SelectSeason("none");
  for (SeasonItemUI* tile : page()->Tiles()) EXPECT_FALSE(tile->Selected());
}

TEST_F(SeasonTest, TitlesKeepTheirWordsTogetherAndNoPictureIsBlackAndStretched) {
  std::vector<SeasonEntry> seasons = Seasons(2);
  seasons[0].title = "A B";
  seasons[1].title = "";
  menu->SetSeasons(seasons);
  std::vector<SeasonItemUI*> tiles = page()->Tiles();
  // The space has become U+00A0, a no-break space, so a line cannot break between the words. The
  // literal is split because B is a hex digit and would join the escape before it.
  EXPECT_EQ(tiles[0]->Title()->Text(), "A\xC2\xA0" "B");
  EXPECT_TRUE(tiles[0]->TitleRect()->ActiveSelf());
  EXPECT_FALSE(tiles[1]->TitleRect()->ActiveSelf());
  // An entry without a picture gets the black texture, and since its aspect is not preserved it
  // can fill the tile whatever its shape.
  EXPECT_EQ(tiles[1]->Picture()->GetSprite()->texture.Get(), platform::Texture2D::BlackTexture());
  EXPECT_FALSE(tiles[1]->Picture()->PreserveAspect());
}

class LoadingTest : public LayoutTest {
 protected:
  // The flags are static and outlive the layout, and some tests set them before any loading screen
  // exists, so each test starts and ends with a reset.
  void SetUp() override { LoadingUI::ResetFlags(); }
  void TearDown() override { LoadingUI::ResetFlags(); }
  bool Active(GameObject* root, const char* path) { return At(root, path)->ActiveSelf(); }
};

TEST(LoadingSize, PrintsMebibytesAtTwoPlacesHalvesToEvenInAnyLocale) {
  // A locale with a decimal comma must not change the label.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the string that the returned
  // pointer refers to.
  const std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // Sizes are KiB divided by 1024, with trailing zeros dropped. 128 / 1024 = 0.125 lies halfway
  // and goes to the even 0.12, while 384 / 1024 = 0.375 goes to 0.38. A tiny negative such as -1
  // must print "0" and not "-0".
  const std::vector<std::pair<int, std::string>> cases = {
      {1536, "1.5"}, {10240, "10"}, {1000, "0.98"}, {128, "0.12"}, {0, "0"},       {1, "0"},
      {-1, "0"},     {-1536, "-1.5"}, {5, "0"},      {384, "0.38"}, {2147483647, "2097152"},
      {-2147483647 - 1, "-2097152"}, {16777217, "16384"},
  };
  for (const auto& [kib, text] : cases) EXPECT_EQ(LoadingScreenUI::Size(kib), text) << kib;
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(LoadingTest, StartShowsTheScreenWithTheVersionAndFlagsSetBeforeWait) {
  // Both flags are set before a loading screen exists. The start overrules the first one and keeps
  // the second for later.
  LoadingUI::SetScreenVisible(false);
  LoadingUI::SetHudVisible(true);
  GameObject* root = Load("loading.json");
  ASSERT_TRUE(root);
  LoadingUI* loading = LoadingUI::Instance();
  ASSERT_TRUE(loading);
  // No frame has run since the load: the screen starts while its layout is being made.
  EXPECT_TRUE(loading->Started());
  EXPECT_TRUE(LoadingUI::ScreenShown());  // start forces it
  EXPECT_TRUE(Active(root, "Screen"));
  EXPECT_FALSE(Active(root, "HUD"));  // never over the screen
  // The HUD was asked for before the load and held back by the screen. Hiding the screen is enough
  // to bring it out, without asking again.
  LoadingUI::SetScreenVisible(false);
  EXPECT_TRUE(Active(root, "HUD"));
  LoadingUI::SetHudVisible(false);
  EXPECT_FALSE(Active(root, "HUD"));
  // A second one waits while the first lives.
  GameObject* second = Load("loading.json");
  EXPECT_EQ(LoadingUI::Instance(), loading);
  // The waiting copy is destroyed together with the first, so neither is left to be the instance
  // after the step.
  second->Destroy();
  root->Destroy();
  Frame();
  EXPECT_EQ(LoadingUI::Instance(), nullptr);
}

TEST_F(LoadingTest, ProgressAndSizeShowFromTheirFirstValueAndSurviveAReshow) {
  GameObject* root = Load("loading.json");
  ASSERT_TRUE(root);
  // Progress and size have no value yet, so an empty bar or label must not be shown.
  EXPECT_FALSE(Active(root, "Screen/Progress"));
  EXPECT_FALSE(Active(root, "Screen/DataSize"));
  LoadingUI::SetDataSize(1536, 10240);
  LoadingUI::SetProgress(0.15f);
  EXPECT_EQ(At(root, "Screen/DataSize")->GetComponent<platform::ui::Label>()->Text(), "1.5MB / 10MB");
  // Showing a screen that is already visible changes nothing, and the values stay.
  LoadingUI::SetScreenVisible(true);
  EXPECT_TRUE(Active(root, "Screen/Progress"));
  EXPECT_FLOAT_EQ(At(root, "Screen/Progress")->GetComponent<platform::ui::Slider>()->Value(), 0.15f);
  // Really hiding the screen and showing it again starts a new wait: progress and size are hidden
  // until they get their next value.
  LoadingUI::SetScreenVisible(false);
  LoadingUI::SetScreenVisible(true);
  EXPECT_FALSE(Active(root, "Screen/Progress"));
  EXPECT_FALSE(Active(root, "Screen/DataSize"));
  LoadingUI::SetDataSize(0, 0);
  EXPECT_EQ(At(root, "Screen/DataSize")->GetComponent<platform::ui::Label>()->Text(), "0MB / 0MB");
  // 1 KiB is 0.00098 MB and rounds to 0, while 1024 KiB is exactly 1.
  LoadingUI::SetDataSize(1, 1024);
  EXPECT_EQ(At(root, "Screen/DataSize")->GetComponent<platform::ui::Label>()->Text(), "0MB / 1MB");
  LoadingUI::SetVersion("1.2.3");
  EXPECT_TRUE(Active(root, "Screen/Version"));
  // An empty version hides the label again.
  LoadingUI::SetVersion("");
  EXPECT_FALSE(Active(root, "Screen/Version"));
  root->Destroy();
  Frame();
}

// A label and its countdown on one object, with the clock moved in step with the world's time.
class CountdownTest : public LayoutTest {
 protected:
  void SetUp() override {
    object = world.CreateObject("Counter");
    label = object->AddComponent<platform::ui::Label>();
    counter = object->AddComponent<CountdownLabelUI>();
    counter->_onFinished = [this] { ++finished; };
    Frame();
  }
  // Moves the fake clock with the world's time.
  void Advance(double seconds) {
    // Quarter seconds add up exactly in binary. The clock takes only the whole part of the elapsed
    // time, so in Advance(1.0) it moves at the fourth step, just before that frame. The small
    // margin keeps a rounding error in `seconds` from adding a step.
    for (double t = 0.0; t < seconds - 1e-9; t += 0.25) {
      clock.now = start + static_cast<int64_t>(elapsed += 0.25);
      Frame(0.25);
    }
  }
  FakeClock clock;
  // Taken from the clock once, so it has to be declared after it; members are initialised in the
  // order of declaration.
  int64_t start = clock.now;
  double elapsed = 0.0;
  GameObject* object = nullptr;
  platform::ui::Label* label = nullptr;
  CountdownLabelUI* counter = nullptr;
  int finished = 0;
};

TEST(CountdownFormat, HoursAreWithinTheDay) {
  EXPECT_EQ(CountdownLabelUI::Format(3725), "01:02:05");
  // 90000 seconds are 25 hours. The full day is dropped and 01 is left.
  EXPECT_EQ(CountdownLabelUI::Format(90000), "01:00:00");
  EXPECT_EQ(CountdownLabelUI::Format(0), "00:00:00");
  EXPECT_EQ(CountdownLabelUI::Format(2147483647), "03:14:07");
  // Each part carries its own sign: -3725 splits into -1 hour, -2 minutes and -5 seconds. Parts
  // that come to zero have no sign, as in the next case.
  EXPECT_EQ(CountdownLabelUI::Format(-3725), "-01:-02:-05");
  EXPECT_EQ(CountdownLabelUI::Format(-59), "00:00:-59");
  EXPECT_EQ(CountdownLabelUI::Format(-2147483647 - 1), "-03:-14:-08");
}

TEST_F(CountdownTest, CountsDownTwiceASecondThenHidesAndReportsOnce) {
  counter->SetTimer(3725);
  EXPECT_TRUE(label->Enabled());
  EXPECT_EQ(label->Text(), "01:02:05");
  Advance(1.0);
  EXPECT_EQ(label->Text(), "01:02:04");
  counter->SetTimer(1);
  // After one second the time left is 0. The label shows that first, still visible, and the end is
  // reported only in the course of the following second.
  Advance(1.0);
  EXPECT_EQ(label->Text(), "00:00:00");
  EXPECT_EQ(finished, 0);
  Advance(1.0);
  EXPECT_FALSE(label->Enabled());
  EXPECT_EQ(finished, 1);
  // Further time after the end must not report it again.
  Advance(2.0);
  EXPECT_EQ(finished, 1);
}

TEST_F(CountdownTest, ZeroOrLessHidesAtOnceWithoutReporting) {
  // Nothing was counted down, so the label goes at once and the finish callback stays silent, even
  // as time passes. The smallest int is included because it cannot be negated without overflow.
  for (int32_t seconds : {0, -5, -2147483647 - 1}) {
    counter->SetTimer(seconds);
    EXPECT_FALSE(label->Enabled());
    Advance(1.0);
    EXPECT_EQ(finished, 0);
  }
}

TEST_F(CountdownTest, AHiddenLabelResumesFromItsEndTime) {
  // The timer is set while the object is inactive, so no text is written yet.
  object->SetActive(false);
  counter->SetTimer(90000 + 10);
  EXPECT_EQ(label->Text(), "");
  Advance(4.0);
  // 90010 - 4 = 90006 seconds are left, which is 25 hours and 6 seconds, or 01:00:06 within the
  // day. The time spent hidden counts, and the text is right as soon as the object is active,
  // without a frame.
  object->SetActive(true);
  EXPECT_EQ(label->Text(), "01:00:06");
}

TEST_F(CountdownTest, TheVideoButtonWaitsForItsCountdown) {
  GameObject* button = world.CreateObject("Video");
  GameObject* on = world.CreateObject("On", button);
  GameObject* off = world.CreateObject("Off", button);
  GameObject* count = world.CreateObject("Counter", button);
  count->AddComponent<platform::ui::Label>();
  count->AddComponent<CountdownLabelUI>();
  button->AddComponent<platform::ui::Button>();
  auto* video = button->AddComponent<VideoAdsBtnUI>();
  int plays = 0;
  video->_onClick = [&] { ++plays; };
  // While the countdown runs, Off is shown, On is hidden, and a press does not reach the click
  // action.
  video->SetTimer(2);
  EXPECT_TRUE(off->ActiveSelf());
  EXPECT_FALSE(on->ActiveSelf());
  button->GetComponent<platform::ui::Button>()->Press();
  EXPECT_EQ(plays, 0);
  // Two seconds bring the countdown to zero, and it ends in the course of the third; only then
  // does the button become usable.
  Advance(3.0);
  EXPECT_TRUE(on->ActiveSelf());
  EXPECT_TRUE(off->ActiveSelf());  // keeps its state
  button->GetComponent<platform::ui::Button>()->Press();
  EXPECT_EQ(plays, 1);
  // A timer of zero makes the button ready at once. Unlike the end of a running countdown, it also
  // hides Off.
  video->SetTimer(0);
  EXPECT_TRUE(on->ActiveSelf());
  EXPECT_FALSE(off->ActiveSelf());
  video->OnPressed();
  EXPECT_EQ(plays, 2);
}

}  // namespace
