/*
 * Checks how a script text becomes a list of steps, and how a view is found in a world by the tail
 * of its path. The parser tests hand whole scripts to ParseAutoplay and compare the steps it
 * returns, or the message it leaves in error. The view tests build a small object tree, switch
 * parts of it off and ask FindShownView again. The halves meet in the path: a press step's text
 * has the form that the lookup searches for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/autoplay.h"
#include "platform/game_object.h"
#include "platform/world.h"

namespace {

using Kind = app::AutoplayStep::Kind;

TEST(AutoplayFile, EveryStepKind) {
  std::string error;
  const auto steps = app::ParseAutoplay(
      "# demo\n\nread\ntap\ntap 3\nchoice 2\nchoice paid\nanswer yes\nanswer ok\n  press Confirm/No  \n"
      "name Ann Lee\npause\nresume\nwait 10\r\nshop tickets\nbuy 2\nexchange 1\nslot\nkey back\n"
      "see GameUI/TextBox\nsee TextBox/Text Mia: Good morning!\nhidden Pages/MainMenu\n",
      error);
  ASSERT_TRUE(steps) << error;
  struct Want {
    Kind kind;
    int32_t count;
    std::string text;
    int32_t line;
  };
  // A step written without a number gets count 1. "choice paid" is stored as count 0, a value no
  // written number can give, since "choice 0" is refused. Short words are turned into view paths
  // here: "answer yes" gives Confirm/Yes and "shop tickets" gives Shop/Tabs/Tickets.
  const std::vector<Want> want = {
      {Kind::Read, 1, "", 3},           {Kind::Tap, 1, "", 4},          {Kind::Tap, 3, "", 5},
      {Kind::Choice, 2, "", 6},         {Kind::Choice, 0, "", 7},       {Kind::Answer, 1, "Confirm/Yes", 8},
      {Kind::Answer, 1, "OK", 9},       {Kind::Press, 1, "Confirm/No", 10}, {Kind::Name, 1, "Ann Lee", 11},
      {Kind::Pause, 1, "", 12},         {Kind::Resume, 1, "", 13},      {Kind::Wait, 10, "", 14},
      {Kind::Shop, 1, "Shop/Tabs/Tickets", 15}, {Kind::Buy, 2, "", 16}, {Kind::Exchange, 1, "", 17},
      {Kind::Slot, 1, "", 18},          {Kind::Key, 1, "back", 19},     {Kind::See, 1, "GameUI/TextBox", 20},
      {Kind::See, 1, "TextBox/Text", 21}, {Kind::Hidden, 1, "Pages/MainMenu", 22},
  };
  // Has to stop the test on a mismatch, as the loop below indexes both lists by the same i.
  ASSERT_EQ(steps->size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*steps)[i].kind, want[i].kind);
    EXPECT_EQ((*steps)[i].count, want[i].count);
    EXPECT_EQ((*steps)[i].text, want[i].text);
    EXPECT_EQ((*steps)[i].line, want[i].line);
  }
  // The path of a see step ends at its first space and the rest of the line, spaces included, is
  // the expected text. Step 17 has a path alone, so its expected text is empty.
  EXPECT_EQ((*steps)[18].expected, "Mia: Good morning!");
  EXPECT_EQ((*steps)[17].expected, "");
}

TEST(AutoplayFile, ABadLineIsNamed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"read\nchoice zero\n", "line 2: bad step 'choice zero'"},
      {"choice 0", "line 1: bad step 'choice 0'"},
      {"tap -1", "line 1: bad step 'tap -1'"},
      {"tap 99999999999", "line 1: bad step 'tap 99999999999'"},
      {"answer maybe", "line 1: bad step 'answer maybe'"},
      {"press", "line 1: bad step 'press'"},
      {"name", "line 1: bad step 'name'"},
      {"read now", "line 1: bad step 'read now'"},
      {"wait", "line 1: bad step 'wait'"},
      {"# fine\njump 3", "line 2: bad step 'jump 3'"},
      {"shop", "line 1: bad step 'shop'"},
      {"shop hats", "line 1: bad step 'shop hats'"},
      {"buy 0", "line 1: bad step 'buy 0'"},
      {"exchange", "line 1: bad step 'exchange'"},
      {"slot 2", "line 1: bad step 'slot 2'"},
      {"key", "line 1: bad step 'key'"},
      {"key home", "line 1: bad step 'key home'"},
      {"see", "line 1: bad step 'see'"},
      {"hidden", "line 1: bad step 'hidden'"},
      {"hidden Pages/MainMenu now", "line 1: bad step 'hidden Pages/MainMenu now'"},
  };
  for (const auto& [text, message] : cases) {
    // Fresh for each case, so a message left by the case before cannot satisfy the comparison.
    std::string error;
    EXPECT_FALSE(app::ParseAutoplay(text, error)) << text;
    EXPECT_EQ(error, message);
  }
}

// A script of comments and blanks is valid: the result holds an empty list, which callers must
// tell apart from the empty result of a failed parse.
TEST(AutoplayFile, AnEmptyFileHasNoSteps) {
  std::string error;
  const auto steps = app::ParseAutoplay("# nothing\n\n", error);
  ASSERT_TRUE(steps);
  EXPECT_TRUE(steps->empty());
}

// Whole names are compared from the end of the path, so Game/Confirm/Yes fails because the parent
// of Confirm is Menu.
TEST(AutoplayViews, FoundByTheEndOfTheirPathWhileShown) {
  platform::World world;
  platform::GameObject* menu = world.CreateObject("Menu");
  platform::GameObject* confirm = world.CreateObject("Confirm", menu);
  platform::GameObject* yes = world.CreateObject("Yes", confirm);
  platform::GameObject* game = world.CreateObject("Game");
  platform::GameObject* message = world.CreateObject("Message", game);
  platform::GameObject* ok = world.CreateObject("OK", message);
  platform::GameObject* banner = world.CreateObject("Banner", game);
  platform::GameObject* bannerOk = world.CreateObject("OK", banner);

  EXPECT_EQ(app::FindShownView(world, "Confirm/Yes"), yes);
  EXPECT_EQ(app::FindShownView(world, "Menu/Confirm/Yes"), yes);
  EXPECT_EQ(app::FindShownView(world, "Game/Confirm/Yes"), nullptr);
  EXPECT_EQ(app::FindShownView(world, "Message/OK"), ok);
  EXPECT_EQ(app::FindShownView(world, "OK"), bannerOk);  // the last one shown
  banner->SetActive(false);
  EXPECT_EQ(app::FindShownView(world, "OK"), ok);
  // Yes itself is still switched on; it stops being found because its parent is off.
  confirm->SetActive(false);
  EXPECT_EQ(app::FindShownView(world, "Yes"), nullptr);
  EXPECT_EQ(app::FindShownView(world, ""), nullptr);
}

TEST(AutoplayViews, ViewsAlikeArePressedByTheirPlace) {
  std::string error;
  const auto steps = app::ParseAutoplay("press Content/Tile 2\npress Content/Tile\npress Tile 0\n", error);
  ASSERT_TRUE(steps) << error;
  ASSERT_EQ(steps->size(), 3u);
  EXPECT_EQ((*steps)[0].text, "Content/Tile");
  EXPECT_EQ((*steps)[0].index, 2);
  EXPECT_EQ((*steps)[1].index, 0);
  EXPECT_EQ((*steps)[2].text, "Tile 0");  // no place: a name with a space
  EXPECT_EQ((*steps)[2].index, 0);

  platform::World world;
  platform::GameObject* content = world.CreateObject("Content");
  platform::GameObject* first = world.CreateObject("Tile", content);
  platform::GameObject* second = world.CreateObject("Tile", content);
  platform::GameObject* third = world.CreateObject("Tile", content);
  // Places count from 1 among the views that match, and leaving the place out gives the last one
  // shown.
  EXPECT_EQ(app::FindShownView(world, "Content/Tile", 1), first);
  EXPECT_EQ(app::FindShownView(world, "Content/Tile", 2), second);
  EXPECT_EQ(app::FindShownView(world, "Content/Tile"), third);
  EXPECT_EQ(app::FindShownView(world, "Content/Tile", 4), nullptr);
  // Only shown views are counted, so hiding the first tile moves the second one up to place 1.
  first->SetActive(false);
  EXPECT_EQ(app::FindShownView(world, "Content/Tile", 1), second);
  EXPECT_EQ(app::FindShownView(world, "Content/Tile", 0), nullptr);
}

}  // namespace
