/*
 * Drives the story screen through a controller and a view opened from a layout file, then reads
 * back label texts, active flags and a journal of listener calls. Most tests share a fixture that
 * loads the fonts, opens the view in a world, creates the controller and hands it a recording
 * listener. Time moves only when a test steps the world, so typing, delayed starts and layout are
 * checked at chosen moments. Dialog tests push onto the modal stack and press its buttons
 * directly. The language table and its bindings are static, so tests that use them clear them
 * again.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/content.h"
#include "commands/markup_text.h"
#include "golden.h"
#include "engine/engine.h"
#include "platform/camera.h"
#include "platform/graphics.h"
#include "platform/log.h"
#include "platform/render_texture.h"
#include "platform/texture.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_file.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_layout.h"
#include "platform/unicode.h"
#include "platform/world.h"
#include "ui/game_modal_ui.h"
#include "ui/game_text_ui.h"
#include "ui/game_ui_controller.h"
#include "ui/game_ui_listener.h"
#include "ui/game_ui_view.h"
#include "ui/i18n_text.h"
#include "ui/question_ui.h"
#include "ui/text_util.h"

namespace {

using Journal = std::vector<std::string>;
// The path comes from a macro the build has to define; fonts.json and game.json are read from this
// folder.
const std::filesystem::path DataDir = NARRIO_UI_DATA;

// Plays the game's side of the UI: it writes what it is told to a journal in call order and
// answers prices and purchases from plain fields that a test sets beforehand. Purchases are
// answered inside PurchaseChoice itself, so the outcome can be checked right after the click.
class RecordingListener final : public ui::GameUIListener {
 public:
  // An empty id is a free choice, so it costs 0 whatever the price field holds; with the defaults
  // "gem_choice" costs 5.
  int32_t GetChoicePrice(const std::string& id) override { return id.empty() || bought ? 0 : price; }
  void PurchaseChoice(const std::string& id, std::function<void()> onSuccess,
                      std::function<void()> onFailure) override {
    // Written before the outcome is decided, so a failed purchase leaves the same entry as a paid
    // one.
    journal.push_back("buy:" + id);
    if (!succeed) {
      onFailure();
      return;
    }
    // Added before the callback runs and only on the success path, so a failed purchase leaves the
    // total as it was.
    charged += price;
    // The product list is refreshed later: the price is still asked as before.
    onSuccess();
  }
  std::string GetBacklogText() override { return backlog; }
  void OnTextBoxVisible(bool v) override { journal.push_back(std::string("text:") + (v ? "on" : "off")); }
  void OnChoicesVisible(bool v) override { journal.push_back(std::string("choices:") + (v ? "on" : "off")); }
  void OnBacklogVisible(bool v) override { journal.push_back(std::string("backlog:") + (v ? "on" : "off")); }

  // Oldest first. Tests compare the whole vector, so an extra, missing or reordered call fails
  // them.
  Journal journal;
  int32_t price = 5;
  bool bought = false;
  // When false, a purchase calls onFailure alone and charges nothing.
  bool succeed = true;
  // A running total over the listener's life, not the price of the last purchase.
  int32_t charged = 0;
  std::string backlog;
};

// GoogleTest builds a new fixture object for each test, so the world, the view and the journal
// start fresh. The screen size and the font library are reached through static calls and are not
// undone by TearDown.
class GameUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Screen::SetSize(1280, 720);  // the screen the canvas fits, with no display
    std::string error;
    ASSERT_TRUE(platform::ui::FontLibrary::Instance().LoadFamilies(DataDir / "fonts.json", error)) << error;
    view = ui::GameUIView::Open(world, DataDir / "game.json", error);
    // A fatal failure here makes GoogleTest skip the test body, which is why the tests use the
    // view without a null check. TearDown still runs, and resetting an empty controller does
    // nothing.
    ASSERT_NE(view, nullptr) << error;
    controller = std::make_unique<ui::GameUIController>();
    controller->SetListener(&listener);
  }
  // The controller holds a plain pointer to the listener, and the listener, declared after it,
  // would be destroyed first. Resetting here ends the controller while the listener and the world
  // are both still alive.
  void TearDown() override { controller.reset(); }
  void Step(double seconds) { world.Step(seconds); }
  // The label's stored text, markup included, not what is visible. While a plain line types, this
  // is already the whole line and ShownCodePoints tells how much of it is drawn.
  std::string Shown() { return view->TextBox().ActiveLabel()->Text(); }

  // Declared first and so destroyed last, after everything in the fixture that refers to it.
  platform::World world;
  ui::GameUIView* view = nullptr;
  std::unique_ptr<ui::GameUIController> controller;
  RecordingListener listener;
};

// Nothing but SetUp has run: creating the controller is enough to register it, and the box and its
// ready icon stay inactive until a text is shown.
TEST_F(GameUiTest, RegistersAsTheContentViewWithTheBoxHidden) {
  EXPECT_EQ(commands::Content::View(), controller.get());
  EXPECT_FALSE(view->TextBox().Owner()->ActiveSelf());
  EXPECT_FALSE(view->TextBox().ReadyIcon()->ActiveSelf());
  EXPECT_TRUE(listener.journal.empty());  // no listener yet when it registered
}

// At 0.01 s a character, 250 characters take 2.5 s. The steps reach 0.004 s (less than one
// character), 1.004 s (about 100) and 2.504 s, just past the end.
TEST_F(GameUiTest, TypesAHundredCharactersASecond) {
  const std::string text(250, 'a');
  controller->SetText("Ann Lee", "<b>" + text + "</b>");
  controller->SetTextVisible(true);
  Step(0.004);
  EXPECT_FALSE(controller->IsTypingComplete());
  // The label may already hold the line in its hidden form, so the check looks for a visible bold
  // letter rather than an empty text.
  EXPECT_EQ(Shown().find("<b>a"), std::string::npos) << "nothing visible yet: " << Shown();
  Step(1.0);
  EXPECT_FALSE(controller->IsTypingComplete());
  Step(1.5);
  EXPECT_TRUE(controller->IsTypingComplete());
  EXPECT_EQ(Shown(), "<b>" + text + "</b>");
  // The name's space becomes U+00A0, two bytes in UTF-8, so the name cannot wrap between its
  // words.
  EXPECT_EQ(view->TextBox().SpeakerLabel()->Text(), "Ann\xC2\xA0Lee");
  EXPECT_TRUE(view->TextBox().SpeakerBox()->ActiveSelf());
}

// A SetText in the middle of typing drops the old line and starts over with the new one. An empty
// speaker name also switches the speaker box off.
TEST_F(GameUiTest, HidingCompletesTheTextAndSetTextReplacesIt) {
  controller->SetTextVisible(true);
  controller->SetText("", "first text");
  Step(0.03);
  controller->SetText("", "second");
  EXPECT_FALSE(controller->IsTypingComplete());
  EXPECT_EQ(Shown().find("first"), std::string::npos);
  EXPECT_FALSE(view->TextBox().SpeakerBox()->ActiveSelf());
  // No step has run since "second" was set, so the completion checked next can only come from
  // hiding the box, not from time passing.
  controller->SetTextVisible(false);
  EXPECT_TRUE(controller->IsTypingComplete());
  EXPECT_EQ(Shown(), "second");
  EXPECT_FALSE(view->TextBox().CompleteText());  // idle: nothing to complete
  // Only changes of visibility are reported; the two SetText calls leave no entry.
  EXPECT_EQ((Journal{"text:on", "text:off"}), listener.journal);
}

// Values outside 0 to 1 are pulled to the nearer end instead of being refused: 1.7 is stored as 1
// and -0.2 as 0, while 0.6 passes through unchanged.
TEST_F(GameUiTest, BackgroundAlphaIsClamped) {
  struct Case {
    float in, stored;
  };
  for (const Case c : {Case{1.7f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.6f, 0.6f}}) {
    controller->SetTextBackgroundAlpha(c.in);
    EXPECT_FLOAT_EQ(view->TextBox().BackgroundAlpha(), c.stored);
  }
}

// The free choice has an empty product id, gets no price label and runs its callback without a
// purchase; the priced one runs it only after the listener reports success. One counter tells them
// apart, 1 for free and 10 for paid: 10 after the paid pick, still 10 after the failed one, 11
// after the free one.
TEST_F(GameUiTest, FreeAndPricedChoicesChargeOncePerPick) {
  int picked = 0;
  controller->AddQuestion("Free", "", [&] { ++picked; });
  controller->AddQuestion("Paid", "gem_choice", [&] { picked += 10; });
  const auto& items = view->Questions().Choices();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->PriceLabel(), nullptr);
  ASSERT_NE(items[1]->PriceLabel(), nullptr);
  EXPECT_EQ(items[1]->PriceLabel()->Text(), "5");
  items[1]->OnClick();
  EXPECT_EQ(listener.charged, 5);
  EXPECT_EQ(picked, 10);
  listener.succeed = false;
  items[1]->OnClick();  // a failed purchase runs nothing, the list stays
  EXPECT_EQ(picked, 10);
  items[0]->OnClick();
  EXPECT_EQ(picked, 11);
  controller->ClearChoices();
  EXPECT_TRUE(view->Questions().Choices().empty());
  EXPECT_FALSE(view->Questions().Owner()->ActiveSelf());
  // Each AddQuestion reports the list as visible, hence two "choices:on". Both clicks on the paid
  // item reach the listener, the failed one too, while the free pick leaves no entry.
  EXPECT_EQ((Journal{"choices:on", "choices:on", "buy:gem_choice", "buy:gem_choice", "choices:off"}), listener.journal);
}

// Without a listener nobody can name a price or take the payment, so the click must do nothing;
// running the callback would hand out a paid choice for free.
TEST_F(GameUiTest, APricedChoiceWithNoListenerIsNotGivenAway) {
  controller->SetListener(nullptr);
  int picked = 0;
  controller->AddQuestion("Paid", "gem_choice", [&] { ++picked; });
  view->Questions().Choices()[0]->OnClick();
  EXPECT_EQ(picked, 0);
}

TEST_F(GameUiTest, ABlankBacklogOpensNothing) {
  struct Case {
    std::string log;
    Journal heard;
  };
  // Blank means more than ASCII white space: the second log also holds an ideographic space,
  // U+3000. A blank log is still answered with "backlog:off", so the listener hears that no panel
  // is up.
  const std::vector<Case> cases = {{"", {"backlog:off"}}, {" \n\t\xE3\x80\x80", {"backlog:off"}}, {"Ann: hi", {"backlog:on"}}};
  for (const Case& c : cases) {
    listener.journal.clear();
    listener.backlog = c.log;
    view->OnBacklogBtn();
    EXPECT_EQ(listener.journal, c.heard);
  }
  listener.journal.clear();
  // The last case left the panel open, so this closes a panel that is really shown.
  controller->HideBacklog();  // the panel's close report and the view's own
  EXPECT_EQ(listener.journal, (Journal{"backlog:off", "backlog:off"}));
  EXPECT_FALSE(view->Backlog().Owner()->ActiveSelf());
}

// --- the backlog

TEST(BacklogText, ChunksEndBeforeWhiteSpaceAndLongWordsAreCut) {
  using ui::DynamicVScrollText;
  using Lines = std::vector<std::string>;
  // The capacity counts characters, not bytes: in the kana case a capacity of 2 takes two
  // characters of three bytes each.
  struct Case {
    std::string text;
    int32_t capacity;
    Lines chunks;
  };
  // In the first case ten characters reach "one two th", so the cut moves back to the space after
  // "two"; that space is dropped and "three four" fills the next chunk exactly. A newline ends a
  // chunk even when there is room left, leading spaces are skipped, and trailing ones stay if they
  // fit.
  const std::vector<Case> cases = {
      {"one two three four", 10, {"one two", "three four"}},
      {"", 10, {}},
      {"a\nb c", 10, {"a", "b c"}},
      {"abcdefghijkl xy", 5, {"abcde", "fghij", "kl xy"}},  // every letter shows
      {"  lead  ", 10, {"lead  "}},
      {"wide", 0, {"w", "i", "d", "e"}},                      // narrow rows still hold one
      {"\xE3\x81\x82\xE3\x81\x84 \xE3\x81\x86", 2, {"\xE3\x81\x82\xE3\x81\x84", "\xE3\x81\x86"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DynamicVScrollText::Chunk(c.text, c.capacity), c.chunks) << c.text << " @" << c.capacity;
  }
}

// Builds random mixes of words, tags, white space and malformed bytes, and checks that the chunks
// joined together hold the same characters as the stripped text, white space aside. This catches a
// letter lost or doubled at a cut.
TEST(BacklogText, EveryCharacterLandsInOneChunkAtAnyCapacity) {
  // The fixed seed gives the same texts on every run, so a failing round can be repeated.
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {"a", "bc", " ", "  ", "\n", "\xE3\x81\x82", "\xC2\xA0", "<b>", "</i>",
                                           "<size=99999>", "word", "\xED\xA0\x80", "\t", "longerword"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    // Runs from -2 to 11, so zero and negative widths are tried as well.
    const int32_t capacity = static_cast<int32_t>(random() % 14) - 2;
    const std::string stripped = ui::DynamicVScrollText::StripTags(text);
    std::string joined;
    for (const std::string& chunk : ui::DynamicVScrollText::Chunk(stripped, capacity)) {
      ASSERT_FALSE(chunk.empty());
      ASSERT_NE(chunk.front(), ' ');
      for (char c : chunk) {
        if (c != ' ' && c != '\n' && c != '\t') joined += c;
      }
    }
    std::string expected;
    // Decoding and encoding again may change malformed bytes, such as the encoded surrogate among
    // the pieces, so the expected text takes the same round trip before the comparison.
    for (char c : platform::Utf32ToUtf8(platform::ui::DecodeUtf8(stripped))) {
      if (c != ' ' && c != '\n' && c != '\t') expected += c;
    }
    // No-break spaces count as white space between chunks.
    auto drop = [](std::string v) {
      // Removes both bytes of each U+00A0. It is applied to both sides because such a space may
      // vanish at the edge of a chunk or stay inside one.
      for (size_t at; (at = v.find("\xC2\xA0")) != std::string::npos;) v.erase(at, 2);
      return v;
    };
    ASSERT_EQ(drop(joined), drop(expected)) << text << " @" << capacity;
  }
}

TEST(BacklogText, StripsOnlyFormattingTagsAmongTheFirstOnes) {
  using ui::DynamicVScrollText;
  EXPECT_EQ(DynamicVScrollText::StripTags("<b>bold</b> <color=#FF0000>red</color> <i>it</i> <size=40>big</size>"),
            "bold red it big");
  // A tag that is not formatting stays in the text, while spaces inside the brackets do not keep a
  // known tag from being stripped.
  EXPECT_EQ(DynamicVScrollText::StripTags("<sprite=1> < b >x</ b >"), "<sprite=1> x");
  std::string many;
  for (int i = 0; i < 1100; ++i) many += "<b>";
  // 1100 tags less the first 1024 leaves 76, at three bytes each.
  EXPECT_EQ(DynamicVScrollText::StripTags(many).size(), 76u * 3u);  // the tags past the first 1024 stay
  // A "<" that no ">" closes is plain text.
  EXPECT_EQ(DynamicVScrollText::StripTags("a < b"), "a < b");
}

TEST_F(GameUiTest, TheBacklogWaitsForItsStartAndScrollsToTheEnd) {
  std::string log;
  for (int i = 0; i < 500; ++i) log += "Ann: line " + std::to_string(i) + "\n";
  listener.backlog = log;
  view->OnBacklogBtn();
  ui::BacklogUI& panel = view->Backlog();
  EXPECT_TRUE(panel.ScrollText().Lines().empty());  // not started yet: the text waits
  Step(1.0 / 30.0);
  // The log ends with a newline, yet there are 500 lines and not 501: the last newline adds no
  // empty row.
  ASSERT_EQ(panel.ScrollText().Lines().size(), 500u);
  EXPECT_EQ(panel.ScrollText().Lines().back(), "Ann: line 499");
  // The bar reads 1 at the top and 0 at the end. The jump to the end comes one step after the
  // lines are filled in, so the two values are checked on either side of the next step.
  EXPECT_FLOAT_EQ(panel.Bar()->Value(), 1.0f);
  Step(1.0 / 30.0);
  EXPECT_FLOAT_EQ(panel.Bar()->Value(), 0.0f);
  const size_t rows = panel.ScrollText().List()->ShownRows().size();
  EXPECT_GT(rows, 0u);
  std::string big;
  // A hundred times as many lines as before; the number of row objects must stay the same, or a
  // long story would make the panel slower and slower.
  for (int i = 0; i < 50000; ++i) big += "Bob: another line " + std::to_string(i) + "\n";
  panel.UpdateContent(big);
  Step(1.0 / 30.0);
  EXPECT_EQ(panel.ScrollText().Lines().size(), 50000u);
  EXPECT_EQ(panel.ScrollText().List()->ShownRows().size(), rows);  // rows for the viewport only
  panel.OnClose();
  EXPECT_EQ(listener.journal.back(), "backlog:off");
}

// Truncating turns -1.5 into -1, where rounding down would give -2; 2.7 becomes 2.
TEST_F(GameUiTest, DepthTruncatesTowardZeroAndBadFitsChangeNothing) {
  view->UiCamera().SetDepth(-1.5f);
  EXPECT_EQ(controller->GetDepth(), -1);
  view->UiCamera().SetDepth(2.7f);
  EXPECT_EQ(controller->GetDepth(), 2);
  view->FitCanvas(1280, 0);  // logs once, no division by zero
  view->FitCanvas(1280, 720);
}

TEST_F(GameUiTest, ContentForwardsItsRenderLayerToTheView) {
  // Nothing here connects the content to the controller: it reaches the screen through the view
  // registered when the controller was created.
  commands::Content* content = world.CreateObject("content")->AddComponent<commands::Content>();
  view->UiCamera().SetDepth(7.0f);
  EXPECT_EQ(content->GetDepth(), 7);
  content->SetVisible(false);
  EXPECT_FALSE(view->Screen()->ActiveSelf());
  content->SetVisible(true);
  EXPECT_TRUE(view->Screen()->ActiveSelf());
}

// Renames one node in a copy of the layout and expects Open to return null with the missing node's
// path in the error, so a broken layout can be repaired from the message alone.
TEST(GameUiLayout, AMissingNodeNamesItsPath) {
  platform::World world;
  std::ifstream in(DataDir / "game.json");
  std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = "\"name\": \"ReadyIcon\"";
  // Guards the replace below, which would throw if the text were not found. The search depends on
  // the exact spacing in game.json.
  ASSERT_NE(json.find(cut), std::string::npos);
  json.replace(json.find(cut), cut.size(), "\"name\": \"Ready\"");
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "narrio_broken_game.json";
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // Open reads it.
  std::ofstream(file) << json;
  std::string error;
  EXPECT_EQ(ui::GameUIView::Open(world, file, error), nullptr);
  EXPECT_NE(error.find("TextBox/ReadyIcon"), std::string::npos) << error;
  std::filesystem::remove(file);
}

// --- the dialog stack

TEST_F(GameUiTest, DialogsStackAndTheTopIsShown) {
  ui::GameModalUI& modal = view->Modal();
  Journal heard;
  modal.ShowMessage("First", "one", [&] { heard.push_back("ok1"); });
  modal.ShowMessage("", "two", [&] { heard.push_back("ok2"); });
  // Both messages show through this one view. A covered dialog lives on only as a request in the
  // stack, so closing the top has to write the texts of the one below into the view again.
  ui::ModalMessage* message = modal.MessageView();
  EXPECT_EQ(message->MessageLabel()->Text(), "two");
  EXPECT_FALSE(message->CaptionLabel()->Owner()->ActiveSelf());  // no caption line
  message->OnOK();
  EXPECT_EQ(heard, Journal{"ok2"});
  EXPECT_EQ(message->MessageLabel()->Text(), "one");  // the first is written back
  EXPECT_TRUE(message->CaptionLabel()->Owner()->ActiveSelf());
  EXPECT_TRUE(modal.TryCloseTopmost());  // the back key acts as OK
  EXPECT_EQ(heard, (Journal{"ok2", "ok1"}));
  EXPECT_FALSE(modal.HasModals());
  EXPECT_FALSE(modal.Owner()->ActiveSelf());
  EXPECT_FALSE(modal.TryCloseTopmost());
}

// Three kinds of dialog share one counter, so a final zero proves that CloseAll ran none of their
// five callbacks.
TEST_F(GameUiTest, CloseAllRunsNoCallbackAndAnEmptyStackDoesNothing) {
  ui::GameModalUI& modal = view->Modal();
  // Compared after the call: an unchanged count shows that closing an empty stack touches no
  // layout.
  const int32_t rebuilds = modal.LayoutRebuilds();
  modal.CloseAll();
  EXPECT_EQ(modal.LayoutRebuilds(), rebuilds);
  int ran = 0;
  modal.ShowMessage("a", "a", [&] { ++ran; });
  modal.ShowYesNoModal("b", "b", [&] { ++ran; }, [&] { ++ran; });
  modal.ShowChapterEnd(true, [&] { ++ran; }, [&] { ++ran; }, nullptr);
  EXPECT_EQ(modal.Count(), 3u);
  // False does not have to mean an empty stack: it is also the answer when the topmost dialog
  // refuses to close.
  EXPECT_FALSE(modal.TryCloseTopmost());  // the chapter end ignores the back key
  modal.CloseAll();
  EXPECT_EQ(ran, 0);
  EXPECT_FALSE(modal.HasModals());
  EXPECT_FALSE(modal.Owner()->ActiveSelf());
  EXPECT_FALSE(modal.ChapterEndView()->Owner()->ActiveSelf());
}

TEST_F(GameUiTest, AStaleDialogIdClosesNothing) {
  ui::GameModalUI& modal = view->Modal();
  // Pushed directly because the test has to keep the id that Push returns.
  const ui::ModalId old = modal.Push(std::make_unique<ui::ModalMessageRequest>(modal.MessageView(), "", "old", nullptr));
  modal.CloseModal(old);
  modal.ShowMessage("", "new", nullptr);
  // The stack again holds one message in the same place, so an id that was only a position or a
  // view would close the wrong dialog here.
  modal.CloseModal(old);  // a newer dialog took its place: it stays
  EXPECT_EQ(modal.Count(), 1u);
  EXPECT_EQ(modal.MessageView()->MessageLabel()->Text(), "new");
}

TEST_F(GameUiTest, YesNoAndBannerAnswerOnceAfterLeavingTheStack) {
  ui::GameModalUI& modal = view->Modal();
  Journal heard;
  // The callback asks for HasModals itself: "yes" instead of "yes-open" proves that the dialog
  // left the stack before its answer was delivered.
  modal.ShowYesNoModal("Q", "Sure?", [&] { heard.push_back(modal.HasModals() ? "yes-open" : "yes"); },
                       [&] { heard.push_back("no"); });
  modal.ConfirmView()->OnOK();
  modal.ConfirmView()->OnOK();  // a second press finds the dialog gone
  EXPECT_EQ(heard, Journal{"yes"});
  // With no picture there is nothing to show, so the banner counts as cancelled at once: the
  // cancel callback runs inside this call and no dialog is left behind.
  modal.ShowBannerModal(nullptr, [&] { heard.push_back("open"); }, [&] { heard.push_back("cancel"); });
  EXPECT_EQ(heard, (Journal{"yes", "cancel"}));
  EXPECT_FALSE(modal.HasModals());
  std::shared_ptr<platform::Texture> picture = platform::Texture2D::Create(600, 300, platform::TextureFormat::RGBA32);
  modal.ShowBannerModal(picture, [&] { heard.push_back("open"); }, nullptr);
  EXPECT_TRUE(modal.TryCloseTopmost());  // an absent callback is skipped
  EXPECT_EQ(heard, (Journal{"yes", "cancel"}));
  // Closing puts the black texture in place of the picture, so the hidden view no longer shows the
  // old banner.
  EXPECT_EQ(modal.BannerView()->Image()->GetTexture(), platform::Texture2D::BlackTexture());
}

TEST_F(GameUiTest, ChapterEndShowsOneRestartButtonAndTheListOnlyWithItsCallback) {
  ui::GameModalUI& modal = view->Modal();
  // The first argument picks the restart button, true for RestartFree and false for RestartTicket.
  // The last callback decides whether the list button appears, so null hides it.
  modal.ShowChapterEnd(true, [] {}, [] {}, nullptr);
  platform::GameObject* root = modal.ChapterEndView()->Owner();
  // Reads a button's own active flag by its path below the panel; a path the layout lacks would be
  // dereferenced as null, so these names must match game.json.
  auto active = [&](const char* name) { return platform::ui::FindByPath(root, std::string("Buttons/") + name)->ActiveSelf(); };
  EXPECT_TRUE(active("RestartFree"));
  EXPECT_FALSE(active("RestartTicket"));
  EXPECT_FALSE(active("DramaList"));
  modal.CloseAll();
  modal.ShowChapterEnd(false, [] {}, [] {}, [] {});
  EXPECT_FALSE(active("RestartFree"));
  EXPECT_TRUE(active("RestartTicket"));
  EXPECT_TRUE(active("DramaList"));
}

// An episode that another follows ends with its own words and the way on; the story's last one
// says the end, without the seasons.
TEST_F(GameUiTest, AnEpisodeEndAndTheGameEndSayDifferentThings) {
  ui::I18nText::SetI18N({{"EPISODE_END_MESSAGE", "On to the next episode."}, {"GAME_END_MESSAGE", "The end."}});
  ui::GameModalUI& modal = view->Modal();
  platform::GameObject* root = modal.GameEndView()->Owner();
  const auto message = [&] { return platform::ui::FindByPath(root, "Message")->GetComponent<platform::ui::Label>()->Text(); };
  const auto season = [&] { return platform::ui::FindByPath(root, "Buttons/SelectSeason")->ActiveSelf(); };
  // The third callback decides between the two endings: given, another episode follows and the
  // season button shows; null means the story is over.
  modal.ShowGameEnd([] {}, [] {}, [] {}, nullptr);
  EXPECT_EQ(message(), "On to the next episode.");
  EXPECT_TRUE(season());
  modal.CloseAll();
  modal.ShowGameEnd([] {}, [] {}, nullptr, nullptr);
  EXPECT_EQ(message(), "The end.");
  EXPECT_FALSE(season());
  modal.CloseAll();
  // A drama's table without them: the built-in words, never the keys.
  ui::I18nText::SetI18N({{"BUTTON_OK", "OK"}});
  modal.ShowGameEnd([] {}, [] {}, nullptr, nullptr);
  EXPECT_EQ(message(), "The end. Thank you for reading!");
  // The table is static and would outlive this test, so it is cleared for the tests that follow.
  ui::I18nText::Reset();
}

// The end panels fit what they show: two buttons take less room than three, and every button
// lies inside the panel.
TEST_F(GameUiTest, TheEndPanelsAreSizedToTheirButtons) {
  ui::GameModalUI& modal = view->Modal();
  const auto height = [](platform::GameObject* panel) { return platform::ui::RectOf(*panel)->Size().y; };
  modal.ShowChapterEnd(true, [] {}, [] {}, nullptr);
  // The panel is sized to its buttons while the world steps, so each height is read only after a
  // step.
  Step(0.1);
  platform::GameObject* chapterEnd = modal.ChapterEndView()->Owner();
  const float two = height(chapterEnd);
  modal.CloseAll();
  modal.ShowChapterEnd(true, [] {}, [] {}, [] {});
  Step(0.1);
  const float three = height(chapterEnd);
  EXPECT_GT(three, two);
  EXPECT_LT(two, 320.0f);  // 52 a button: no half-empty panel
  // Corner 0 serves as the lower edge and corner 1 as the upper one, so each button has to lie
  // between the two.
  const std::array<glm::vec3, 4> outer = platform::ui::RectOf(*chapterEnd)->WorldCorners();
  for (const char* name : {"RestartFree", "Continue", "DramaList"}) {
    platform::GameObject* button = platform::ui::FindByPath(chapterEnd, std::string("Buttons/") + name);
    const std::array<glm::vec3, 4> inner = platform::ui::RectOf(*button)->WorldCorners();
    EXPECT_GE(inner[0].y, outer[0].y) << name;
    EXPECT_LE(inner[1].y, outer[1].y) << name;
  }
  modal.CloseAll();
}

TEST(TextUtil, NoBreakSpacesAndBlankTexts) {
  // Each space is replaced by itself, so a double space stays double. The literals are split
  // because b and c are hex digits and would otherwise be read as part of the \xA0 escape.
  EXPECT_EQ(ui::TextUtil::NoBreakSpaces("a b  c"), "a\xC2\xA0" "b\xC2\xA0\xC2\xA0" "c");
  EXPECT_TRUE(ui::TextUtil::IsBlank(""));
  EXPECT_TRUE(ui::TextUtil::IsBlank(" \r\n\xC2\xA0"));
  EXPECT_FALSE(ui::TextUtil::IsBlank(" x "));
}

}  // namespace

namespace {

// --- the language binder

class I18nTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::I18nText::Reset(); }
  // The bindings refer to labels in this fixture's world, which is destroyed after TearDown, so
  // they must be dropped while the labels still exist.
  void TearDown() override { ui::I18nText::Reset(); }
  // Each object gets the name "label", which the subtree test relies on when it looks one up by
  // name. The text passed in becomes the key once the label is bound.
  platform::ui::Label* MakeLabel(const std::string& text, platform::GameObject* parent = nullptr) {
    auto* label = world.CreateObject("label", parent)->AddComponent<platform::ui::Label>();
    label->SetText(text);
    return label;
  }
  platform::World world;
};

TEST_F(I18nTest, ResolvesByKeyFallingBackToTheKey) {
  using ui::I18nText;
  EXPECT_EQ(I18nText("CHOOSE_LANGUAGE").Resolve(), "CHOOSE_LANGUAGE");
  EXPECT_FALSE(I18nText::Has("CHOOSE_LANGUAGE"));
  EXPECT_EQ(I18nText::Resolve(nullptr), "");
  // An empty value is a valid translation and shows nothing, while nullopt counts as missing and
  // shows the key. A backslash followed by n becomes a line break and a real one is kept. Keys are
  // case sensitive.
  I18nText::SetI18N({{"CHOOSE_LANGUAGE", "Language"}, {"EMPTY", ""}, {"ABSENT", std::nullopt},
                     {"TWO", "one\\ntwo"}, {"REAL", "a\nb"}});
  struct Case {
    std::string key, shown;
  };
  for (const Case& c : std::vector<Case>{{"CHOOSE_LANGUAGE", "Language"}, {"EMPTY", ""}, {"ABSENT", "ABSENT"},
                                         {"TWO", "one\ntwo"}, {"REAL", "a\nb"}, {"choose_language", "choose_language"}}) {
    EXPECT_EQ(std::string(I18nText(c.key)), c.shown) << c.key;
  }
}

TEST_F(I18nTest, BindingTwiceTakesTheResolvedTextAsTheSecondKey) {
  using ui::I18nText;
  I18nText::SetI18N({{"BUTTON_OK", "OK"}});
  platform::ui::Label* label = MakeLabel("BUTTON_OK");
  // Bind takes the label's current text as the key. The first call binds "BUTTON_OK" and writes
  // "OK"; the second finds "OK" in the label and binds that as its key.
  I18nText::Bind(label);
  EXPECT_EQ(label->Text(), "OK");
  I18nText::Bind(label);
  EXPECT_EQ(I18nText::BindingCount(), 2u);
  // The first binding writes "Okay", then the second looks up "OK" and writes "Fine" over it.
  I18nText::SetI18N({{"BUTTON_OK", "Okay"}, {"OK", "Fine"}});
  EXPECT_EQ(label->Text(), "Fine");  // both rewrite it, in the order bound
  // "OK" has no entry now, so the second binding falls back to its key and covers the "Okay" just
  // written by the first.
  I18nText::SetI18N({{"BUTTON_OK", "Okay"}});
  EXPECT_EQ(label->Text(), "OK");
}

TEST_F(I18nTest, UnregisterTakesTheSubtreeAndDeadLabelsAreDropped) {
  using ui::I18nText;
  platform::ui::Label* root = MakeLabel("ROOT");
  platform::ui::Label* child = MakeLabel("CHILD", root->Owner());
  MakeLabel("DEEP", child->Owner());
  platform::ui::Label* outside = MakeLabel("OUTSIDE");
  platform::ui::Label* doomed = MakeLabel("GONE");
  for (platform::ui::Label* label : {root, child, outside, doomed}) I18nText::Bind(label);
  // Binds the grandchild's label. All objects here share a name, so the condition holds if the
  // search starts with the given object itself; the deep label is then reached as its first child,
  // the fifth binding.
  I18nText::Bind(platform::ui::FindByName(child->Owner(), "label") == child->Owner()
                     ? child->Owner()->Children().front()->GetComponent<platform::ui::Label>()
                     : nullptr);
  EXPECT_EQ(I18nText::BindingCount(), 5u);
  // Takes the root, the child and the deep label, leaving the outside one and the doomed one.
  I18nText::Unregister(root->Owner());
  EXPECT_EQ(I18nText::BindingCount(), 2u);
  doomed->Owner()->Destroy();
  // Lets the world carry out the destruction without moving time on.
  world.Step(0.0);
  I18nText::SetI18N({{"OUTSIDE", "Out"}});  // the destroyed label is not written, its binding goes
  EXPECT_EQ(outside->Text(), "Out");
  EXPECT_EQ(I18nText::BindingCount(), 1u);
}

}  // namespace

namespace {

// Typing counts UTF-16 units, so at 0.01 s each it passes through the middle of both emoji. The
// label must never hold a surrogate or a replacement character then. Six steps cover the four
// units with time to spare.
TEST_F(GameUiTest, TypingNeverShowsHalfASurrogatePair) {
  controller->SetTextVisible(true);
  controller->SetText("", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80");  // two code points, four UTF-16 units
  for (int frame = 0; frame < 6; ++frame) {
    Step(0.01);
    const std::u32string shown = platform::ui::DecodeUtf8(Shown());
    EXPECT_EQ(shown.find(U'\xFFFD'), std::u32string::npos) << frame;
    for (char32_t c : shown) EXPECT_FALSE(c >= 0xD800 && c <= 0xDFFF) << frame;
  }
  EXPECT_TRUE(controller->IsTypingComplete());
}

// A plain line types by revealing its one layout: every step draws exactly what its typewriter
// form (the rest in a transparent colour) drew, with the text set only once.
TEST_F(GameUiTest, RevealedTypingDrawsWhatTheTypewriterFormDrew) {
  controller->SetTextVisible(true);
  Step(0.0);
  platform::ui::Label* label = view->TextBox().ActiveLabel();
  const std::string source = "Typing a line that wraps, with \xF0\x9F\x98\x80 and \xE6\x96\x87\xE5\xAD\x97 in it, over the width.";
  commands::MarkupText markup(source);
  // What is drawn: the canvas drops transparent quads.
  const auto quads = [&] {
    std::vector<platform::ui::UiVertex> all;
    label->Populate(all);
    std::vector<platform::ui::UiVertex> out;
    // Four vertices make one quad, and the alpha of the first decides for the whole quad.
    for (size_t q = 0; q + 3 < all.size(); q += 4) {
      if (all[q].color.a > 0.0f) out.insert(out.end(), all.begin() + q, all.begin() + q + 4);
    }
    return out;
  };
  // Both ends are included, so the comparison covers a line with nothing shown and one shown in
  // full.
  for (int32_t n = 0; n <= markup.VisibleLength(); ++n) {
    label->SetText(markup.GetTypedText(n));
    const std::vector<platform::ui::UiVertex> typed = quads();
    // The text has to be set before ShowCodePoints, since setting it puts the reveal back to
    // showing everything.
    label->SetText(source);
    label->ShowCodePoints(markup.VisibleCodePoints(n));
    const std::vector<platform::ui::UiVertex> revealed = quads();
    // Fatal on purpose: the loop below indexes both vectors with the size of the first.
    ASSERT_EQ(typed.size(), revealed.size()) << n;
    for (size_t i = 0; i < typed.size(); ++i) {
      ASSERT_EQ(typed[i].position, revealed[i].position) << n << " " << i;
      ASSERT_EQ(typed[i].uv, revealed[i].uv) << n << " " << i;
      ASSERT_EQ(typed[i].color, revealed[i].color) << n << " " << i;
    }
  }
  label->SetText(source);
  EXPECT_EQ(label->ShownCodePoints(), -1);  // setting a text shows it all

  controller->SetText("", source);
  EXPECT_EQ(Shown(), source);
  EXPECT_EQ(label->ShownCodePoints(), 0);
  Step(0.05);
  EXPECT_EQ(Shown(), source);  // laid out once, revealed
  // 0.05 s at a hundred characters a second gives five.
  EXPECT_EQ(label->ShownCodePoints(), 5);
  controller->CompleteTyping();
  EXPECT_EQ(label->ShownCodePoints(), -1);

  // Markup shapes the hidden rest, so a tagged line types in its typewriter form.
  controller->SetText("", "Hi <b>there</b>!");
  Step(0.05);
  // Five visible characters are typed: "Hi", the space and "th". The open bold tag is closed at
  // the cut, and the rest follows in a transparent colour so that it still takes part in the
  // layout.
  EXPECT_EQ(Shown(), "Hi <b>th</b><color=#00000000>ere!</color>");
  // The hidden part is in the text itself here, so the label's own reveal stays unused.
  EXPECT_EQ(label->ShownCodePoints(), -1);
}

TEST_F(GameUiTest, JapaneseTextIsBrokenIntoFixedLinesWithoutTags) {
  controller->SetJapanese(true);
  EXPECT_TRUE(controller->IsJapaneseText());
  std::string text = "<b>";
  // At 18 characters a line, 40 of them make lines of 18, 18 and 4, hence the two line breaks
  // expected below.
  for (int i = 0; i < 40; ++i) text += "\xE3\x81\x8B";  // か
  text += "</b>";
  controller->SetText("", text);
  controller->CompleteTyping();
  const std::string shown = Shown();
  EXPECT_EQ(shown.find("<b>"), std::string::npos);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2);  // after characters 18 and 36
  EXPECT_GT(view->TextBox().jpReferenceWidth, 0.0f);
  // Kept for an exact comparison: a second text of the same kind must reuse the width instead of
  // measuring it again.
  const float reference = view->TextBox().jpReferenceWidth;
  controller->SetText("", text);
  EXPECT_EQ(view->TextBox().jpReferenceWidth, reference);  // measured once
}

}  // namespace

namespace {

TEST_F(GameUiTest, ClosingACoveredDialogLeavesTheTopAsItIs) {
  ui::GameModalUI& modal = view->Modal();
  const ui::ModalId below = modal.Push(std::make_unique<ui::ModalMessageRequest>(modal.MessageView(), "", "below", nullptr));
  modal.ShowYesNoModal("", "top", nullptr, nullptr);
  // Taken after both dialogs are up, so only the close below could change it.
  const int32_t rebuilds = modal.LayoutRebuilds();
  modal.CloseModal(below);  // the top is already shown: no rebuild, nothing rewritten
  EXPECT_EQ(modal.LayoutRebuilds(), rebuilds);
  EXPECT_EQ(modal.Count(), 1u);
  EXPECT_TRUE(modal.ConfirmView()->Owner()->ActiveSelf());
  EXPECT_FALSE(modal.MessageView()->Owner()->ActiveSelf());
  EXPECT_EQ(modal.ConfirmView()->MessageLabel()->Text(), "top");
  EXPECT_TRUE(modal.TryCloseTopmost());  // no: an absent callback is skipped
  EXPECT_FALSE(modal.HasModals());
}

}  // namespace

namespace {

// The story screen's dialog buttons are keys: the built-in table names them until a downloaded
// table takes over, and its keys the one the app falls back to.
TEST_F(GameUiTest, DialogButtonsReadTheBuiltInTableThenFollowALanguageChange) {
  using ui::I18nText;
  I18nText::Reset();
  const I18nText::Table& builtIn = ui::BuiltInI18nTable();
  // Pins the size of the table, so adding or removing a built-in text means changing this number
  // too.
  ASSERT_EQ(builtIn.size(), 8u);
  I18nText::SetI18N(builtIn);
  EXPECT_EQ(std::string(I18nText("BUTTON_OK")), "OK");
  EXPECT_EQ(std::string(I18nText("BUTTON_CANCEL")), "Cancel");
  EXPECT_EQ(std::string(I18nText("NETWORK_DEFAULT_ERROR")), "Something went wrong. Please try again later.");
  // The {0} placeholder has to survive the lookup, as resolving a key does not fill it in.
  EXPECT_NE(std::string(I18nText("MAINTENANCE_MESSAGE2")).find("We\u2019ll be back online by {0}."), std::string::npos);

  ui::GameModalUI& modal = view->Modal();
  const auto text = [](platform::GameObject* root, const char* path) {
    return platform::ui::FindByPath(root, path)->GetComponent<platform::ui::Label>()->Text();
  };
  modal.ShowMessage("", "Saved.", [] {});
  Step(0.1);  // the view starts and binds its button
  EXPECT_EQ(text(modal.MessageView()->Owner(), "OK/Text"), "OK");
  modal.MessageView()->OnOK();
  modal.ShowYesNoModal("", "Leave?", [] {}, [] {});
  Step(0.1);
  EXPECT_EQ(text(modal.ConfirmView()->Owner(), "Yes/Text"), "OK");
  EXPECT_EQ(text(modal.ConfirmView()->Owner(), "No/Text"), "Cancel");
  I18nText::SetI18N({{"BUTTON_OK", "Ja"}, {"BUTTON_CANCEL", "Abbrechen"}});
  EXPECT_EQ(text(modal.ConfirmView()->Owner(), "Yes/Text"), "Ja");
  EXPECT_EQ(text(modal.ConfirmView()->Owner(), "No/Text"), "Abbrechen");
  // The message dialog was closed before the change, yet its button follows too: bindings also
  // rewrite labels in views that are not shown.
  EXPECT_EQ(text(modal.MessageView()->Owner(), "OK/Text"), "Ja");
  // Drops the static table and the bindings to this world's labels before the world goes.
  I18nText::Reset();
}

}  // namespace

namespace {

// Drawn into a picture: the whole text shows, the canvas takes the picture's shape at the
// reference height and keeps it, and the camera goes back to the screen.
TEST_F(GameUiTest, RenderToDrawsTheWholeTextIntoThePicture) {
  // Drawing needs a real graphics context, so the test is skipped rather than failed on a machine
  // without one.
  if (!ui_testing::GoldenDisplay()) GTEST_SKIP() << "no headless GL ES 3 context";
  auto* canvas = view->Screen()->GetComponent<platform::ui::Canvas>();
  ASSERT_NE(canvas, nullptr);
  canvas->SetReferenceResolution({1920.0f, 1080.0f});
  controller->SetTextVisible(true);
  controller->SetText("", "A text long enough to be typing still when the picture is taken.");
  // Types only about five characters, so the completion checked after RenderTo must come from that
  // call.
  Step(0.05);
  ASSERT_FALSE(controller->IsTypingComplete());
  auto texture = platform::RenderTexture::Create(1280, 720);
  ASSERT_TRUE(texture);
  controller->RenderTo(texture.get());
  EXPECT_TRUE(controller->IsTypingComplete());
  EXPECT_EQ(view->UiCamera().TargetTexture(), nullptr);
  const platform::Rect rect = platform::ui::RectOf(*view->Screen())->GetRect();
  // The picture is 1280 by 720, so at the reference height of 1080 the width is 1080 * 1280 / 720
  // = 1920.
  EXPECT_FLOAT_EQ(rect.width, 1920.0f);
  EXPECT_FLOAT_EQ(rect.height, 1080.0f);
  // An orthographic camera sees twice its size in height, and the scale fits the canvas's 1080
  // units into that.
  EXPECT_NEAR(view->Screen()->Local().scale.x, 2.0f * view->UiCamera().OrthographicSize() / 1080.0f, 1e-6f);

  // The text box's dark ground low in the picture.
  auto readback = platform::Texture2D::Create(1280, 720, platform::TextureFormat::RGBA32, false, true);
  platform::RenderTexture* previous = platform::RenderTexture::Active();
  // ReadPixels takes its pixels from the active render texture, so the picture is made active for
  // the read and the previous one is put back afterwards.
  platform::RenderTexture::SetActive(texture.get());
  ASSERT_TRUE(readback->ReadPixels({0, 0, 1280, 720}, 0, 0));
  platform::RenderTexture::SetActive(previous);
  const std::vector<platform::Color32> pixels = readback->GetPixels32();
  // Pixels lie row by row, 1280 to a row, with row 0 at the bottom of the picture, so small y
  // values fall in the text box.
  const auto at = [&](int x, int y) { return pixels.at(static_cast<size_t>(y) * 1280 + x); };
  const platform::Color32 box = at(640, 30);
  EXPECT_EQ(box.a, 255);
  EXPECT_LT(box.r, 40);
  // The last word of the text was drawn: some bright pixel in the box's text area.
  bool bright = false;
  for (int y = 90; y < 190 && !bright; ++y) {
    for (int x = 40; x < 1240 && !bright; ++x) bright = at(x, y).r > 200;
  }
  EXPECT_TRUE(bright);
}

// Downloaded texts never reach past the UI layer's limits, wherever they show.
TEST_F(GameUiTest, HostileTextsStayWithinTheTextLimits) {
  std::string huge;
  // Pieces like "word0 " are six bytes long, so the text ends at 100,002 bytes, with a space after
  // each word where a line can break.
  for (int i = 0; huge.size() < 100000; ++i) huge += "word" + std::to_string(i % 10) + " ";
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"100,000 characters", huge},
      {"a huge size", "<size=99999>Big</size> and <size=-5>small</size>"},
      {"broken tags", "<b><i>open <color=#zz>bad</size></b <size=12"},
      {"lone surrogates", "\xED\xA0\x80 half \xED\xB0\x80 and \xF0\x9F"},
      {"deep tags", [] {
         // 5000 bold tags are opened and none is closed, around a single visible letter.
         std::string deep;
         for (int i = 0; i < 5000; ++i) deep += "<b>";
         return deep + "x";
       }()},
  };
  // Checks the laid-out result, not the stored text, which may be longer than the limit. A failed
  // ASSERT leaves only this lambda, so the labels checked after it still get their turn.
  const auto expectBounded = [](platform::ui::Label* label, const char* where, const char* what) {
    ASSERT_NE(label, nullptr) << where;
    const platform::ui::TextLayoutResult& layout = label->Layout();
    EXPECT_LE(layout.glyphs.size(), platform::ui::TextLimits::MaxGlyphs) << where << ": " << what;
    for (const platform::ui::PlacedGlyph& glyph : layout.glyphs) {
      ASSERT_LE(glyph.y1 - glyph.y0, 2.0f * platform::ui::TextLimits::MaxFontSize) << where << ": " << what;
    }
  };
  for (const Case& c : cases) {
    controller->SetTextVisible(true);
    controller->SetText(c.text, c.text);
    // Without this only the first typed characters would be visible when the label is checked, not
    // the whole text.
    controller->CompleteTyping();
    // Choices add up from case to case; without clearing them, the front choice checked below
    // would still be the one from the first case.
    controller->ClearChoices();
    controller->AddQuestion(c.text, "", [] {});
    controller->ShowMessageModal(c.text, c.text, [] {});
    view->ShowBacklog(c.text);
    Step(1.0 / 30.0);
    expectBounded(view->TextBox().ActiveLabel(), "text box", c.what);
    expectBounded(view->TextBox().SpeakerLabel(), "speaker", c.what);
    ASSERT_FALSE(view->Questions().Choices().empty());
    expectBounded(view->Questions().Choices().front()->ChoiceLabel(), "choice", c.what);
    expectBounded(view->Modal().MessageView()->MessageLabel(), "message", c.what);
    expectBounded(view->Modal().MessageView()->CaptionLabel(), "caption", c.what);
    // The backlog holds the chunks, and only the viewport's rows.
    EXPECT_LE(view->Backlog().ScrollText().List()->ShownRows().size(), 256u) << c.what;
    // The backlog and the dialogs are closed again so that each case starts without those of the
    // one before.
    view->HideBacklog();
    controller->CloseAllModals();
    Step(1.0 / 30.0);
  }
}

}  // namespace
