#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/content.h"
#include "engine/engine.h"
#include "platform/camera.h"
#include "platform/graphics.h"
#include "platform/log.h"
#include "platform/texture.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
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
const std::filesystem::path DataDir = NARRIO_UI_DATA;

class RecordingListener final : public ui::GameUIListener {
 public:
  int32_t GetChoicePrice(const std::string& id) override { return id.empty() || bought ? 0 : price; }
  void PurchaseChoice(const std::string& id, std::function<void()> onSuccess,
                      std::function<void()> onFailure) override {
    journal.push_back("buy:" + id);
    if (!succeed) {
      onFailure();
      return;
    }
    charged += price;
    // The product list is refreshed later: the price is still asked as before.
    onSuccess();
  }
  std::string GetBacklogText() override { return backlog; }
  void OnTextBoxVisible(bool v) override { journal.push_back(std::string("text:") + (v ? "on" : "off")); }
  void OnChoicesVisible(bool v) override { journal.push_back(std::string("choices:") + (v ? "on" : "off")); }
  void OnBacklogVisible(bool v) override { journal.push_back(std::string("backlog:") + (v ? "on" : "off")); }

  Journal journal;
  int32_t price = 5;
  bool bought = false;
  bool succeed = true;
  int32_t charged = 0;
  std::string backlog;
};

class GameUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Screen::SetSize(1280, 720);  // the screen the canvas fits, with no display
    std::string error;
    ASSERT_TRUE(platform::ui::FontLibrary::Instance().LoadFamilies(DataDir / "fonts.json", error)) << error;
    view = ui::GameUIView::Open(world, DataDir / "game.json", error);
    ASSERT_NE(view, nullptr) << error;
    controller = std::make_unique<ui::GameUIController>();
    controller->SetListener(&listener);
  }
  void TearDown() override { controller.reset(); }
  void Step(double seconds) { world.Step(seconds); }
  std::string Shown() { return view->TextBox().ActiveLabel()->Text(); }

  platform::World world;
  ui::GameUIView* view = nullptr;
  std::unique_ptr<ui::GameUIController> controller;
  RecordingListener listener;
};

TEST_F(GameUiTest, RegistersAsTheContentViewWithTheBoxHidden) {
  EXPECT_EQ(commands::Content::View(), controller.get());
  EXPECT_FALSE(view->TextBox().Owner()->ActiveSelf());
  EXPECT_FALSE(view->TextBox().ReadyIcon()->ActiveSelf());
  EXPECT_TRUE(listener.journal.empty());  // no listener yet when it registered
}

TEST_F(GameUiTest, TypesAHundredCharactersASecond) {
  const std::string text(250, 'a');
  controller->SetText("Ann Lee", "<b>" + text + "</b>");
  controller->SetTextVisible(true);
  Step(0.004);
  EXPECT_FALSE(controller->IsTypingComplete());
  EXPECT_EQ(Shown().find("<b>a"), std::string::npos) << "nothing visible yet: " << Shown();
  Step(1.0);
  EXPECT_FALSE(controller->IsTypingComplete());
  Step(1.5);
  EXPECT_TRUE(controller->IsTypingComplete());
  EXPECT_EQ(Shown(), "<b>" + text + "</b>");
  EXPECT_EQ(view->TextBox().SpeakerLabel()->Text(), "Ann\xC2\xA0Lee");
  EXPECT_TRUE(view->TextBox().SpeakerBox()->ActiveSelf());
}

TEST_F(GameUiTest, HidingCompletesTheTextAndSetTextReplacesIt) {
  controller->SetTextVisible(true);
  controller->SetText("", "first text");
  Step(0.03);
  controller->SetText("", "second");
  EXPECT_FALSE(controller->IsTypingComplete());
  EXPECT_EQ(Shown().find("first"), std::string::npos);
  EXPECT_FALSE(view->TextBox().SpeakerBox()->ActiveSelf());
  controller->SetTextVisible(false);
  EXPECT_TRUE(controller->IsTypingComplete());
  EXPECT_EQ(Shown(), "second");
  EXPECT_FALSE(view->TextBox().CompleteText());  // idle: nothing to complete
  EXPECT_EQ((Journal{"text:on", "text:off"}), listener.journal);
}

TEST_F(GameUiTest, BackgroundAlphaIsClamped) {
  struct Case {
    float in, stored;
  };
  for (const Case c : {Case{1.7f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.6f, 0.6f}}) {
    controller->SetTextBackgroundAlpha(c.in);
    EXPECT_FLOAT_EQ(view->TextBox().BackgroundAlpha(), c.stored);
  }
}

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
  EXPECT_EQ((Journal{"choices:on", "choices:on", "buy:gem_choice", "buy:gem_choice", "choices:off"}), listener.journal);
}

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
  const std::vector<Case> cases = {{"", {"backlog:off"}}, {" \n\t\xE3\x80\x80", {"backlog:off"}}, {"Ann: hi", {"backlog:on"}}};
  for (const Case& c : cases) {
    listener.journal.clear();
    listener.backlog = c.log;
    view->OnBacklogBtn();
    EXPECT_EQ(listener.journal, c.heard);
  }
  listener.journal.clear();
  controller->HideBacklog();  // the panel's close report and the view's own
  EXPECT_EQ(listener.journal, (Journal{"backlog:off", "backlog:off"}));
  EXPECT_FALSE(view->Backlog().Owner()->ActiveSelf());
}

// --- the backlog

TEST(BacklogText, ChunksEndBeforeWhiteSpaceAndLongWordsAreCut) {
  using ui::DynamicVScrollText;
  using Lines = std::vector<std::string>;
  struct Case {
    std::string text;
    int32_t capacity;
    Lines chunks;
  };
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

TEST(BacklogText, StripsOnlyFormattingTagsAmongTheFirstOnes) {
  using ui::DynamicVScrollText;
  EXPECT_EQ(DynamicVScrollText::StripTags("<b>bold</b> <color=#FF0000>red</color> <i>it</i> <size=40>big</size>"),
            "bold red it big");
  EXPECT_EQ(DynamicVScrollText::StripTags("<sprite=1> < b >x</ b >"), "<sprite=1> x");
  std::string many;
  for (int i = 0; i < 1100; ++i) many += "<b>";
  EXPECT_EQ(DynamicVScrollText::StripTags(many).size(), 76u * 3u);  // the tags past the first 1024 stay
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
  ASSERT_EQ(panel.ScrollText().Lines().size(), 500u);
  EXPECT_EQ(panel.ScrollText().Lines().back(), "Ann: line 499");
  EXPECT_FLOAT_EQ(panel.Bar()->Value(), 1.0f);
  Step(1.0 / 30.0);
  EXPECT_FLOAT_EQ(panel.Bar()->Value(), 0.0f);
  const size_t rows = panel.ScrollText().List()->ShownRows().size();
  EXPECT_GT(rows, 0u);
  std::string big;
  for (int i = 0; i < 50000; ++i) big += "Bob: another line " + std::to_string(i) + "\n";
  panel.UpdateContent(big);
  Step(1.0 / 30.0);
  EXPECT_EQ(panel.ScrollText().Lines().size(), 50000u);
  EXPECT_EQ(panel.ScrollText().List()->ShownRows().size(), rows);  // rows for the viewport only
  panel.OnClose();
  EXPECT_EQ(listener.journal.back(), "backlog:off");
}

TEST_F(GameUiTest, DepthTruncatesTowardZeroAndBadFitsChangeNothing) {
  view->UiCamera().SetDepth(-1.5f);
  EXPECT_EQ(controller->GetDepth(), -1);
  view->UiCamera().SetDepth(2.7f);
  EXPECT_EQ(controller->GetDepth(), 2);
  view->FitCanvas(1280, 0);  // logs once, no division by zero
  view->FitCanvas(1280, 720);
}

TEST_F(GameUiTest, ContentForwardsItsRenderLayerToTheView) {
  commands::Content* content = world.CreateObject("content")->AddComponent<commands::Content>();
  view->UiCamera().SetDepth(7.0f);
  EXPECT_EQ(content->GetDepth(), 7);
  content->SetVisible(false);
  EXPECT_FALSE(view->Screen()->ActiveSelf());
  content->SetVisible(true);
  EXPECT_TRUE(view->Screen()->ActiveSelf());
}

TEST(GameUiLayout, AMissingNodeNamesItsPath) {
  platform::World world;
  std::ifstream in(DataDir / "game.json");
  std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = "\"name\": \"ReadyIcon\"";
  ASSERT_NE(json.find(cut), std::string::npos);
  json.replace(json.find(cut), cut.size(), "\"name\": \"Ready\"");
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "narrio_broken_game.json";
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

TEST_F(GameUiTest, CloseAllRunsNoCallbackAndAnEmptyStackDoesNothing) {
  ui::GameModalUI& modal = view->Modal();
  const int32_t rebuilds = modal.LayoutRebuilds();
  modal.CloseAll();
  EXPECT_EQ(modal.LayoutRebuilds(), rebuilds);
  int ran = 0;
  modal.ShowMessage("a", "a", [&] { ++ran; });
  modal.ShowYesNoModal("b", "b", [&] { ++ran; }, [&] { ++ran; });
  modal.ShowChapterEnd(true, [&] { ++ran; }, [&] { ++ran; }, nullptr);
  EXPECT_EQ(modal.Count(), 3u);
  EXPECT_FALSE(modal.TryCloseTopmost());  // the chapter end ignores the back key
  modal.CloseAll();
  EXPECT_EQ(ran, 0);
  EXPECT_FALSE(modal.HasModals());
  EXPECT_FALSE(modal.Owner()->ActiveSelf());
  EXPECT_FALSE(modal.ChapterEndView()->Owner()->ActiveSelf());
}

TEST_F(GameUiTest, AStaleDialogIdClosesNothing) {
  ui::GameModalUI& modal = view->Modal();
  const ui::ModalId old = modal.Push(std::make_unique<ui::ModalMessageRequest>(modal.MessageView(), "", "old", nullptr));
  modal.CloseModal(old);
  modal.ShowMessage("", "new", nullptr);
  modal.CloseModal(old);  // a newer dialog took its place: it stays
  EXPECT_EQ(modal.Count(), 1u);
  EXPECT_EQ(modal.MessageView()->MessageLabel()->Text(), "new");
}

TEST_F(GameUiTest, YesNoAndBannerAnswerOnceAfterLeavingTheStack) {
  ui::GameModalUI& modal = view->Modal();
  Journal heard;
  modal.ShowYesNoModal("Q", "Sure?", [&] { heard.push_back(modal.HasModals() ? "yes-open" : "yes"); },
                       [&] { heard.push_back("no"); });
  modal.ConfirmView()->OnOK();
  modal.ConfirmView()->OnOK();  // a second press finds the dialog gone
  EXPECT_EQ(heard, Journal{"yes"});
  modal.ShowBannerModal(nullptr, [&] { heard.push_back("open"); }, [&] { heard.push_back("cancel"); });
  EXPECT_EQ(heard, (Journal{"yes", "cancel"}));
  EXPECT_FALSE(modal.HasModals());
  std::shared_ptr<platform::Texture> picture = platform::Texture2D::Create(600, 300, platform::TextureFormat::RGBA32);
  modal.ShowBannerModal(picture, [&] { heard.push_back("open"); }, nullptr);
  EXPECT_TRUE(modal.TryCloseTopmost());  // an absent callback is skipped
  EXPECT_EQ(heard, (Journal{"yes", "cancel"}));
  EXPECT_EQ(modal.BannerView()->Image()->GetTexture(), platform::Texture2D::BlackTexture());
}

TEST_F(GameUiTest, ChapterEndShowsOneRestartButtonAndTheListOnlyWithItsCallback) {
  ui::GameModalUI& modal = view->Modal();
  modal.ShowChapterEnd(true, [] {}, [] {}, nullptr);
  platform::GameObject* root = modal.ChapterEndView()->Owner();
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

TEST(TextUtil, NoBreakSpacesAndBlankTexts) {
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
  void TearDown() override { ui::I18nText::Reset(); }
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
  I18nText::Bind(label);
  EXPECT_EQ(label->Text(), "OK");
  I18nText::Bind(label);
  EXPECT_EQ(I18nText::BindingCount(), 2u);
  I18nText::SetI18N({{"BUTTON_OK", "Okay"}, {"OK", "Fine"}});
  EXPECT_EQ(label->Text(), "Fine");  // both rewrite it, in the order bound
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
  I18nText::Bind(platform::ui::FindByName(child->Owner(), "label") == child->Owner()
                     ? child->Owner()->Children().front()->GetComponent<platform::ui::Label>()
                     : nullptr);
  EXPECT_EQ(I18nText::BindingCount(), 5u);
  I18nText::Unregister(root->Owner());
  EXPECT_EQ(I18nText::BindingCount(), 2u);
  doomed->Owner()->Destroy();
  world.Step(0.0);
  I18nText::SetI18N({{"OUTSIDE", "Out"}});  // the destroyed label is not written, its binding goes
  EXPECT_EQ(outside->Text(), "Out");
  EXPECT_EQ(I18nText::BindingCount(), 1u);
}

}  // namespace
