// The menu's settings write and review prompt, on the menu layout.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_menu_controller.h"
#include "app/settings_writer.h"
#include "platform/game_object.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"
#include "platform/ui/layout_file.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"
#include "ui/i18n_text.h"
#include "ui/layout_sprites.h"
#include "ui/menu/menu_kinds.h"
#include "ui/menu/menu_modal_ui.h"

namespace {

using platform::GameObject;

const std::filesystem::path UiDir = std::filesystem::path(NARRIO_SOURCE_DIR) / "data/ui";

// Each change restarts the one-second wait and replaces the settings to be written. The world's
// steps stand in for real time, so the test does not sleep.
TEST(DelayedSettingsWrite, ChangesHalfASecondApartAreWrittenOnceASecondAfterTheLast) {
  platform::World world;
  std::vector<std::optional<std::string>> written;
  {
    app::DelayedSettingsWrite writer([&](const storage::LocalUserSettings& s) {
      written.push_back(s.language);
      return true;
    });
    storage::LocalUserSettings settings;
    settings.language = "en";
    writer.Changed(settings);
    for (int i = 0; i < 5; ++i) world.Step(0.1);
    settings.language = "de";
    writer.Changed(settings);
    // 1.4 s have now passed since the first change; without the restart "en" or "de" would already
    // be written. Stopping at 0.9 s and going on to 1.2 s keeps rounding in the summed 0.1 steps
    // away from the limit.
    for (int i = 0; i < 9; ++i) world.Step(0.1);
    EXPECT_TRUE(written.empty());  // 0.9 s after the second change
    for (int i = 0; i < 3; ++i) world.Step(0.1);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], std::optional<std::string>("de"));
    // A change still waiting when the writer goes is written then.
    settings.language = "fr";
    // No step follows. The writer's destructor at the end of the block has to write "fr", or the
    // last change would be lost on shutdown.
    writer.Changed(settings);
  }
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1], std::optional<std::string>("fr"));
}

// Runs the controller over the shipped menu layout with no analytics service, so the paths tested
// here must cope with a null one.
class ReviewTest : public testing::Test {
 protected:
  void SetUp() override {
    ui::I18nText::Reset();
    std::string error;
    ASSERT_TRUE(platform::ui::FontLibrary::Instance().LoadFamilies(UiDir / "fonts.json", error)) << error;
    ui::RegisterLayoutKinds();
    auto layout = platform::ui::LayoutFile::Load(UiDir / "menu.json", error);
    ASSERT_TRUE(layout) << error;
    root = layout->Instantiate(world, nullptr, sprites.Source(), error);
    ASSERT_TRUE(root) << error;
    world.Step(1.0 / 30.0);
    menu = std::make_unique<app::MainMenuController>(nullptr);
    // Counts the notifications, so a test can tell that a call asked for the settings to be saved,
    // and how often.
    menu->onSettingsChanged = [this](const storage::LocalUserSettings&) { ++settingsChanges; };
    ASSERT_TRUE(menu->Dialogs());
  }
  void TearDown() override {
    menu.reset();
    ui::I18nText::Reset();
  }
  bool ReviewShown() const { return menu->Dialogs()->Review() && menu->Dialogs()->Review()->Owner()->ActiveInHierarchy(); }
  // Zero stars closes the prompt without a rating. Otherwise the star at index stars - 1 is
  // switched on before OK is pressed: 4 stars means index 3. Values above the number of stars in
  // the layout are not allowed. The step afterwards lets a frame pass before the caller looks at
  // the result.
  void Answer(int stars) {
    auto* review = menu->Dialogs()->Review();
    if (stars > 0) review->Stars()[static_cast<size_t>(stars - 1)]->SetIsOn(true);
    platform::ui::FindByPath(root, stars > 0 ? "Modal/Review/OK" : "Modal/Review/Close")
        ->GetComponent<platform::ui::Button>()
        ->Press();
    world.Step(1.0 / 30.0);
  }

  platform::World world;
  ui::LayoutSprites sprites{std::make_shared<ui::BuiltInResourceProvider>(UiDir)};
  GameObject* root = nullptr;
  std::unique_ptr<app::MainMenuController> menu;
  int settingsChanges = 0;
};

constexpr int64_t Day = 86'400;

TEST_F(ReviewTest, APromptAtMostOnceAWeekCountedFromTheLastCall) {
  struct Case {
    const char* name;
    int64_t askedDaysAgo;  // -1: never
    bool perfect;
    bool shown;
    bool perfectAfter;
  };
  // Six and eight days lie on either side of the week. The five-star flag still blocks the prompt
  // after eight days, but after 64 days the prompt returns and the flag is cleared.
  const Case cases[] = {
      {"never asked", -1, false, true, false},  {"six days", 6, false, false, false},
      {"eight days", 8, false, true, false},    {"five stars, eight days", 8, true, false, true},
      {"five stars, 64 days", 64, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read before the call, so the time stored by ShowReview may be equal or later, even if the
    // second changes in between.
    const int64_t now = app::MainMenuController::UnixNow();
    menu->settings.lastAskedForReviewTime = c.askedDaysAgo < 0 ? 0 : static_cast<int32_t>(now - c.askedDaysAgo * Day);
    menu->settings.userReviewedAsPerfect = c.perfect;
    std::optional<int> heard;
    const int changes = settingsChanges;
    menu->ShowReview([&](int stars) { heard = stars; });
    EXPECT_GE(menu->settings.lastAskedForReviewTime, now);
    // The time of asking is stored and announced once per call, whether or not the prompt was
    // shown.
    EXPECT_EQ(settingsChanges, changes + 1);
    EXPECT_EQ(ReviewShown(), c.shown);
    EXPECT_EQ(menu->settings.userReviewedAsPerfect, c.perfectAfter);
    if (c.shown) {
      EXPECT_FALSE(heard);
      Answer(0);
    }
    // Both routes end in 0: a skipped prompt answers within ShowReview, a shown one when Answer(0)
    // closes it. The optional tells an answer of 0 from no answer.
    EXPECT_EQ(heard, std::optional<int>(0));
  }
  // Six days after a call and two days after that: still no prompt.
  const int64_t now = app::MainMenuController::UnixNow();
  menu->settings.lastAskedForReviewTime = static_cast<int32_t>(now - 6 * Day);
  menu->ShowReview(nullptr);
  EXPECT_FALSE(ReviewShown());
  // The call above moved the stored time to now although it showed nothing. Going back two days
  // therefore makes it two days old, not eight, and the week is not over. The five-star flag is
  // already clear from the last case, so it is not what blocks the prompt.
  menu->settings.lastAskedForReviewTime -= static_cast<int32_t>(2 * Day);
  menu->ShowReview(nullptr);
  EXPECT_FALSE(ReviewShown());
}

TEST_F(ReviewTest, FiveStarsStopThePromptsAndFourStarsThank) {
  std::optional<int> heard;
  menu->ShowReview([&](int stars) { heard = stars; });
  ASSERT_TRUE(ReviewShown());
  Answer(5);
  EXPECT_EQ(heard, std::optional<int>(5));
  EXPECT_TRUE(menu->settings.userReviewedAsPerfect);

  // Both have to be undone for a second prompt: the flag set by the five stars, and the time
  // stored a moment ago.
  menu->settings.userReviewedAsPerfect = false;
  menu->settings.lastAskedForReviewTime = 0;
  heard.reset();
  menu->ShowReview([&](int stars) { heard = stars; });
  Answer(4);
  EXPECT_FALSE(heard);  // the thank-you message is still open
  EXPECT_FALSE(menu->settings.userReviewedAsPerfect);
  ASSERT_TRUE(menu->Dialogs()->HasModals());
  // Closing the thank-you message is what releases the answer, so the caller hears 4 only after
  // the user has dismissed it.
  menu->Dialogs()->TryCloseTopmost();
  world.Step(1.0 / 30.0);
  EXPECT_EQ(heard, std::optional<int>(4));
}

}  // namespace

namespace {

using AdScreenTest = ReviewTest;

TEST_F(AdScreenTest, TheAdvertScreenIsSkippedWithoutABannerForThePlacementOrUnderAPinnedHeader) {
  backend::client::AdBannerInfo banner;
  banner.url = "https://example.com/app";
  banner.image = "https://example.com/banner.png";
  banner.weight = 5;
  banner.placements = std::vector<backend::client::AdPlacement>{backend::client::AdPlacement::AtMenu};
  struct Case {
    const char* name;
    std::optional<std::vector<backend::client::AdBannerInfo>> banners;
    int32_t placement;
    bool pinTickets;
  };
  // The single banner is listed for AtMenu alone. Placements arrive as plain integers, so a value
  // outside the known ones must be treated like one without a banner.
  const Case cases[] = {
      {"no banner list", std::nullopt, 2, false},
      {"no banner for the placement", std::vector{banner}, 4, false},
      {"an unknown placement", std::vector{banner}, 7, false},
      {"the ticket header pinned", std::vector{banner}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menu->adBanners = c.banners;
    // Set in each round because the cases share one controller, and a pinned header would
    // otherwise carry over.
    menu->SetTicketsPinned(c.pinTickets);
    std::optional<bool> heard;
    menu->ShowAd(c.placement, [&](bool clicked) { heard = clicked; });
    // The caller must be answered even when nothing is shown, since it waits for the callback to
    // go on; an empty optional would mean it was never called.
    EXPECT_EQ(heard, std::optional<bool>(false));
    EXPECT_FALSE(menu->Dialogs()->HasModals());
  }
  menu->SetTicketsPinned(false);
  menu->ShowAd(4, nullptr);  // no answer wanted: nothing breaks
}

}  // namespace
