// The menu's dialogs and the loading screen's, on the layouts as shipped.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/texture.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_file.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"
#include "ui/i18n_text.h"
#include "ui/layout_sprites.h"
#include "ui/menu/loading_ui.h"
#include "ui/menu/menu_modal_ui.h"
#include "ui/menu/menu_ui.h"
#include "ui/placeholder_format.h"

namespace {

using platform::GameObject;
using platform::ui::FindByPath;
using namespace ui::menu;

const std::filesystem::path DataDir = NARRIO_UI_DATA;

TEST(FormatPlaceholders, FillsWhatItCanAndLeavesTheRestAsItIs) {
  // The only argument is "5", so just index 0 can be filled. "{00}" also reads as 0, while an
  // index without an argument, a negative or huge one, a word or an unclosed brace is copied
  // through unchanged, and the scan still fills a good placeholder after a stray "}".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{0} rubies", "5 rubies"}, {"{1}", "{1}"},       {"{", "{"},           {"{0", "{0"},
      {"}{0}{", "}5{"},           {"{0}{0}", "55"},     {"{x}", "{x}"},       {"{00}", "5"},
      {"{99999999999}", "{99999999999}"},               {"", ""},             {"{-1}", "{-1}"},
  };
  for (const auto& [format, shown] : cases) EXPECT_EQ(ui::FormatPlaceholders(format, {"5"}), shown) << format;
}

// Gives each test a fresh world holding the shipped menu layout, with the layout's own dialog
// stack in `modal`. Dialogs are driven by calling their buttons directly, not through input
// events.
class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    // The text table is shared by the whole process, so it is reset before and after each test.
    // Without a table a label shows its key, which is why many expectations below are key names.
    ui::I18nText::Reset();
    std::string error;
    ASSERT_TRUE(platform::ui::FontLibrary::Instance().LoadFamilies(DataDir / "fonts.json", error)) << error;
    ui::RegisterLayoutKinds();
    auto layout = platform::ui::LayoutFile::Load(DataDir / "menu.json", error);
    ASSERT_TRUE(layout) << error;
    root = layout->Instantiate(world, nullptr, sprites.Source(), error);
    ASSERT_TRUE(root) << error;
    modal = FindByPath(root, "Modal")->GetComponent<MenuModalUI>();
    ASSERT_TRUE(modal);
    // One frame passes before a test acts, so the dialogs are opened on a layout that has already
    // been stepped.
    world.Step(1.0 / 30.0);
  }
  void TearDown() override { ui::I18nText::Reset(); }
  // The assertion returns from this helper only; a test whose path is missing is marked failed but
  // carries on with its next line.
  void Press(const char* path) {
    GameObject* object = FindByPath(root, path);
    ASSERT_TRUE(object) << path;
    object->GetComponent<platform::ui::Button>()->Press();
  }
  // The path must lead to an object with a Label. The object may be inactive, since the lookup
  // finds hidden objects as well.
  std::string Text(const char* path) { return FindByPath(root, path)->GetComponent<platform::ui::Label>()->Text(); }
  // True only if the object and all its parents are active, so a dialog inside a switched-off
  // Modal counts as hidden.
  bool Shown(const char* path) { return FindByPath(root, path)->ActiveInHierarchy(); }

  platform::World world;
  ui::LayoutSprites sprites{std::make_shared<ui::BuiltInResourceProvider>(DataDir)};
  GameObject* root = nullptr;
  MenuModalUI* modal = nullptr;
};

TEST_F(DialogTest, BonusesUseTheSingularKeyForOneAndTheCaptionKey) {
  int oks = 0;
  // An amount of 1 picks the RUBY key and 5 the RUBIES key. Both bonuses share the PrizeRuby
  // dialog, so the caption has to change with each showing as well.
  modal->ShowLoginBonus(1, [&] { ++oks; });
  EXPECT_EQ(Text("Modal/PrizeRuby/Caption"), "LOGIN_BONUS_TITLE");
  EXPECT_EQ(Text("Modal/PrizeRuby/Message"), "LOGIN_BONUS_RUBY_MESSAGE");
  Press("Modal/PrizeRuby/OK");
  modal->ShowEpisodeBonus(5, [&] { ++oks; });
  EXPECT_EQ(Text("Modal/PrizeRuby/Caption"), "CHAPTER_COMPLETE_BONUS_TITLE");
  EXPECT_EQ(Text("Modal/PrizeRuby/Message"), "CHAPTER_COMPLETE_BONUS_RUBIES_MESSAGE");
  EXPECT_TRUE(modal->TryCloseTopmost());  // the back key runs the OK action
  EXPECT_EQ(oks, 2);
  EXPECT_FALSE(modal->HasModals());
  // Once the last dialog is answered the Modal object itself is switched off, not only the dialog
  // inside it.
  EXPECT_FALSE(FindByPath(root, "Modal")->ActiveSelf());
}

TEST_F(DialogTest, DownloadedBonusTextsAreFormattedAndAMalformedOneShowsAsItIs) {
  // The table arrives after the layout has had its first frame, so these texts must be picked up
  // later than the start.
  ui::I18nText::SetI18N({{"LOGIN_BONUS_RUBIES_MESSAGE", "You got {0} rubies"},
                         {"CHAPTER_COMPLETE_BONUS_RUBIES_MESSAGE", "{1} and { and {0}"},
                         {"BUTTON_OK", "OK"},
                         {"TXT_CONFIRM_EXIT", "Leave?"}});
  modal->ShowLoginBonus(5, nullptr);
  EXPECT_EQ(Text("Modal/PrizeRuby/Message"), "You got 5 rubies");
  modal->ShowEpisodeBonus(7, nullptr);
  // There is no argument 1 and the lone brace opens nothing, so both stay in the text; only {0}
  // becomes 7.
  EXPECT_EQ(Text("Modal/PrizeRuby/Message"), "{1} and { and 7");
  world.Step(1.0 / 30.0);
  EXPECT_EQ(Text("Modal/PrizeRuby/OK/Text"), "OK");  // bound when the view started
  modal->CloseAll();
  // The exit question is the last resort of the back key: the dialogs are closed, the pages hidden
  // and an exit action set, because each of these would otherwise keep it from appearing.
  root->GetComponent<MenuUI>()->HideMenu();
  root->GetComponent<MenuUI>()->_onExit = [] {};
  root->GetComponent<MenuUI>()->OnBackKey();
  EXPECT_EQ(Text("Modal/Confirm/Message"), "Leave?");
}

TEST_F(DialogTest, NotEnoughDialogsTakeTheirDefaultTextAndTheBackKeySaysNo) {
  std::vector<bool> answers;
  // No message given means the dialog's default key; a given string, as in the third showing, is
  // displayed as it stands.
  modal->ShowNotEnoughTicket(std::nullopt, [&](bool v) { answers.push_back(v); });
  EXPECT_TRUE(Shown("Modal/NotEnoughTicket"));
  EXPECT_EQ(Text("Modal/NotEnoughTicket/Message"), "GET_TICKET_NOW");
  EXPECT_TRUE(modal->TryCloseTopmost());
  modal->ShowNotEnoughRuby(std::nullopt, [&](bool v) { answers.push_back(v); });
  EXPECT_EQ(Text("Modal/NotEnoughRuby/Message"), "MS_NOT_ENOUGH_RUBY");
  Press("Modal/NotEnoughRuby/OK");
  modal->ShowNotEnoughTicket("Only 2 left", [&](bool v) { answers.push_back(v); });
  EXPECT_EQ(Text("Modal/NotEnoughTicket/Message"), "Only 2 left");
  Press("Modal/NotEnoughTicket/OK");
  // The back key gave the false, the two OK presses gave the trues.
  EXPECT_EQ(answers, (std::vector<bool>{false, true, true}));
}

// The review prompt's caption and message are keys of the table, and a dialog reads its texts as it
// shows, so that no frame draws its keys.
TEST_F(DialogTest, TheReviewPromptReadsItsTextsAsItShows) {
  ui::I18nText::SetI18N({{"REVIEW_TITLE", "Enjoying it?"},
                         {"REVIEW_MESSAGE", "Tap the stars."},
                         {"BUTTON_SUBMIT", "Submit"},
                         {"BUTTON_CANCEL", "Cancel"}});
  modal->ShowReview(nullptr);
  ASSERT_TRUE(Shown("Modal/Review"));
  EXPECT_EQ(Text("Modal/Review/Caption"), "Enjoying it?");
  EXPECT_EQ(Text("Modal/Review/Message"), "Tap the stars.");
  EXPECT_EQ(Text("Modal/Review/OK/Text"), "Submit");
  EXPECT_EQ(Text("Modal/Review/Close/Text"), "Cancel");
  // The caption is checked again after a frame, so that nothing run by the step may put the key
  // back over the text.
  world.Step(1.0 / 30.0);
  EXPECT_EQ(Text("Modal/Review/Caption"), "Enjoying it?");
}

TEST_F(DialogTest, ReviewStarsFormAPrefixAndEachShowingStartsEmpty) {
  std::vector<int> answers;
  auto ask = [&] { modal->ShowReview([&](int stars) { answers.push_back(stars); }); };
  ask();
  // OK without touching a star is still an answer: 0.
  Press("Modal/Review/OK");
  ask();
  const auto& stars = modal->Review()->Stars();
  ASSERT_EQ(stars.size(), 5u);
  // Setting the third star also sets the two before it, so the count is 3 and not 1.
  stars[2]->SetIsOn(true);
  EXPECT_EQ(modal->Review()->StarsOn(), 3);
  stars[0]->SetIsOn(false);  // tapping the first, on or off, leaves one
  EXPECT_EQ(modal->Review()->StarsOn(), 1);
  stars[2]->SetIsOn(true);
  Press("Modal/Review/OK");
  ask();
  EXPECT_EQ(modal->Review()->StarsOn(), 0);
  // The dialog has been shown three times by now. A listener added at each showing without
  // dropping the last one would make this 3.
  for (const auto& star : stars) EXPECT_EQ(star->onValueChanged.ListenerCount(), 1u);
  EXPECT_TRUE(modal->TryCloseTopmost());
  // The 0 comes from the untouched OK, the 3 from the second showing, and the last 0 from the back
  // key.
  EXPECT_EQ(answers, (std::vector<int>{0, 3, 0}));
}

TEST_F(DialogTest, TheNameFieldTakesOnlyLettersAndDigitsByEveryRoad) {
  std::vector<std::optional<std::string>> answers;
  // The field is limited to 4 characters and the dialog is not closable, which hides both the
  // close and the back button.
  modal->ShowNameInput("NAME", "", 4, false, [&](std::optional<std::string> name) { answers.push_back(name); });
  platform::ui::TextInput* input = modal->InputView()->Input();
  EXPECT_FALSE(Shown("Modal/Input/CloseBtn"));
  EXPECT_FALSE(Shown("Modal/Input/BackBtn"));
  Press("Modal/Input/OK");  // empty is an answer, not none
  modal->ShowNameInput("NAME", "", 4, false, [&](std::optional<std::string> name) { answers.push_back(name); });
  // The space and the exclamation mark are dropped, leaving "ab". The paste then adds only é and
  // 1, which brings the text to exactly 4 characters.
  input->Type("a b!");
  platform::ui::Clipboard::Set("\xC3\xA9-1\xE3\x80\x80");  // é, hyphen, 1, ideographic space
  input->Paste();
  // The literal is split because a hex escape takes in every hex digit that follows; joined, the 1
  // would become part of the \xA9 escape.
  EXPECT_EQ(input->Text(), "ab\xC3\xA9" "1");
  input->SetText("");
  // Each of these letters is 4 bytes in UTF-8 and two units in UTF-16. Four of them fit, so the
  // limit counts code points, and the fifth is dropped whole instead of being cut.
  input->Type("\xF0\x9D\x90\x80\xF0\x9D\x90\x80\xF0\x9D\x90\x80\xF0\x9D\x90\x80\xF0\x9D\x90\x80");  // five 𝐀
  EXPECT_EQ(input->Text(), "\xF0\x9D\x90\x80\xF0\x9D\x90\x80\xF0\x9D\x90\x80\xF0\x9D\x90\x80");  // whole code points
  input->SetText("");
  input->Type("\xED\xA0\x80x\xCC\x81");  // an encoded lone surrogate and a combining mark are refused
  EXPECT_EQ(input->Text(), "x");
  EXPECT_FALSE(modal->TryCloseTopmost());  // not closable
  // The hidden close button is pressed directly and must still do nothing; the OK that follows is
  // what answers "x".
  Press("Modal/Input/CloseBtn");
  Press("Modal/Input/OK");
  EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::string(), std::string("x")}));
  modal->ShowNameInput("NAME", "Old", 10, true, [&](std::optional<std::string> name) { answers.push_back(name); });
  EXPECT_EQ(input->Text(), "Old");
  EXPECT_TRUE(modal->TryCloseTopmost());
  // Leaving a closable dialog gives no name at all, which callers can tell apart from the empty
  // string that OK gives on an empty field.
  EXPECT_EQ(answers.back(), std::nullopt);
}

TEST_F(DialogTest, AListAnswersTheChosenStringOrNoneOutsideTheList) {
  std::vector<std::optional<std::string>> answers;
  auto record = [&](std::optional<std::string> v) { answers.push_back(v); };
  modal->ShowList("LANG", {"English", "日本語", "Deutsch"}, record);
  // Index 2 is the third entry, "Deutsch".
  modal->List()->DropDown()->SetValue(2);
  Press("Modal/List/OK");
  // Index 2 is now past the end of a list of one, so OK answers none instead of reading outside
  // the list.
  modal->ShowList("LANG", {"English"}, record);  // the index stays where it was
  Press("Modal/List/OK");
  modal->ShowList("LANG", {"English"}, record);
  Press("Modal/List/CloseBtn");
  EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::string("Deutsch"), std::nullopt, std::nullopt}));
}

TEST_F(DialogTest, AnsweringTheTopShowsTheOneBelowAndASecondAnswerDoesNothing) {
  int below = 0;
  int above = 0;
  // Both questions use the same dialog object, so answering the upper one has to put the lower
  // one's message back.
  modal->ShowNotEnoughRuby("first", [&](bool) { ++below; });
  modal->ShowNotEnoughRuby("second", [&](bool) { ++above; });
  EXPECT_EQ(Text("Modal/NotEnoughRuby/Message"), "second");
  // A copy of the handler is taken while the second question is on top. Calling it after the press
  // imitates a late tap, which must neither answer the second again nor reach the first.
  auto handler = modal->NotEnoughRuby()->_onResult;
  Press("Modal/NotEnoughRuby/OK");
  EXPECT_EQ(Text("Modal/NotEnoughRuby/Message"), "first");
  EXPECT_TRUE(Shown("Modal/NotEnoughRuby"));
  handler(true);  // a double tap of the closed dialog
  EXPECT_EQ(above, 1);
  EXPECT_EQ(below, 0);
  EXPECT_EQ(modal->Count(), 1u);
}

TEST_F(DialogTest, AnAdvertOwnsItsPictureHoweverItLeaves) {
  std::vector<bool> answers;
  // Without a picture nothing is shown and the answer is false at once.
  modal->ShowAd(nullptr, [&](bool v) { answers.push_back(v); });
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_FALSE(modal->HasModals());
  for (bool closeAll : {true, false}) {
    std::shared_ptr<platform::Texture> picture(platform::Texture2D::Create(4, 2, platform::TextureFormat::RGBA32));
    std::weak_ptr<platform::Texture> watch = picture;
    // The pointer is moved in, so the test keeps no reference of its own. The weak pointer then
    // expires exactly when the last owner lets the picture go.
    modal->ShowAd(std::move(picture), [&](bool v) { answers.push_back(v); });
    EXPECT_FALSE(watch.expired());
    if (closeAll) {
      modal->CloseAll();
    } else {
      Press("Modal/Ad/OK");
    }
    EXPECT_TRUE(watch.expired()) << closeAll;
  }
  // The first false is the missing picture and the true is the OK press. CloseAll adds no entry:
  // it drops the advert without answering.
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

TEST_F(DialogTest, TheExitQuestionOnTheMenusOwnStack) {
  auto* menu = root->GetComponent<MenuUI>();
  int exits = 0;
  menu->HideMenu();
  menu->_onExit = [&] { ++exits; };
  menu->OnBackKey();
  EXPECT_EQ(Text("Modal/Confirm/Message"), "TXT_CONFIRM_EXIT");
  // The exit question has no title, so the caption object is hidden instead of being left empty.
  EXPECT_FALSE(Shown("Modal/Confirm/Caption"));
  menu->OnBackKey();  // the back key on the question says no
  EXPECT_EQ(exits, 0);
  EXPECT_FALSE(modal->HasModals());
  // The first question was answered no and is gone, so the back key asks afresh, and this time the
  // answer is yes.
  menu->OnBackKey();
  Press("Modal/Confirm/Yes");
  EXPECT_EQ(exits, 1);
}

TEST_F(DialogTest, TheLoadingListCannotBeCancelled) {
  // The loading screen keeps its flags in static state, so they are reset before its layout is
  // made and again at the end.
  LoadingUI::ResetFlags();
  std::string error;
  auto layout = platform::ui::LayoutFile::Load(DataDir / "loading.json", error);
  ASSERT_TRUE(layout) << error;
  GameObject* loading = layout->Instantiate(world, nullptr, sprites.Source(), error);
  ASSERT_TRUE(loading) << error;
  std::vector<std::optional<std::string>> answers;
  LoadingUI::ShowList("CHOOSE_LANGUAGE", {"English", "日本語"}, [&](std::optional<std::string> v) { answers.push_back(v); });
  LoadingModalUI* stack = LoadingUI::Instance()->Modal();
  ASSERT_TRUE(stack);
  EXPECT_FALSE(FindByPath(loading, "Modal/List/CloseBtn")->ActiveSelf());
  EXPECT_FALSE(stack->TryCloseTopmost());
  stack->List()->DropDown()->SetValue(1);
  // The Press helper looks below the menu's root. This button belongs to a second layout in the
  // same world, so it is found from that layout's root.
  FindByPath(loading, "Modal/List/OK")->GetComponent<platform::ui::Button>()->Press();
  EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::string("日本語")}));
  int oks = 0;
  LoadingUI::ShowMessage("", "NETWORK_DEFAULT_ERROR", [&] { ++oks; });
  FindByPath(loading, "Modal/Message/OK")->GetComponent<platform::ui::Button>()->Press();
  EXPECT_EQ(oks, 1);
  loading->Destroy();
  // Destruction is completed by a step; only after it are the flags reset, so that the next test
  // starts without this loading screen.
  world.Step(1.0 / 30.0);
  LoadingUI::ResetFlags();
}

}  // namespace
