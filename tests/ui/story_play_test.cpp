// A chapter played headless through the engine with the story screen, a text log and a listener.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/content.h"
#include "golden.h"
#include "commands/text_log_module.h"
#include "engine/drama_script_loader.h"
#include "engine/engine.h"
#include "platform/camera.h"
#include "platform/file_io.h"
#include "platform/graphics.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_file.h"
#include "platform/world.h"
#include "ui/game_ui_controller.h"
#include "ui/game_ui_listener.h"
#include "ui/game_ui_view.h"
#include "ui/i18n_text.h"

namespace {

using Journal = std::vector<std::string>;
// The build supplies NARRIO_UI_DATA; the fonts, the screen layout and its pictures are found
// relative to it.
const std::filesystem::path DataDir = NARRIO_UI_DATA;

// Serves as both the content listener and the screen listener, so story events and visibility
// calls land in one journal and their order relative to each other can be compared.
class StoryListener final : public commands::IContentListener, public ui::GameUIListener {
 public:
  explicit StoryListener(commands::TextLogModule& log) : _log(log) {}
  void OnInput(const std::string&) override {}
  bool OnChoice(const std::string& id, const std::string&, const std::string&) override {
    journal.push_back("pick:" + id);
    return true;
  }
  // The entry is written before onEnd runs, so whatever onEnd causes is journalled after end:,
  // never before it.
  void OnChapterEnd(const std::string& id) override {
    journal.push_back("end:" + id);
    if (onEnd) onEnd();
  }
  void OnJumpToChapter(const std::string&, const std::string&) override {}
  void OnEpisodeEnd(const std::string&) override {}
  void OnPaused(bool) override {}
  void OnAIChat(const std::string&, const std::string&, int32_t, int32_t, std::function<void()> done) override {
    done();
  }
  // Only sky_train has a price. It goes on reading 5 after the purchase, so code that asked for
  // the price again and bought a second time would show up as a second buy: entry and a charge of
  // 10.
  int32_t GetChoicePrice(const std::string& id) override { return id == "sky_train" && !bought ? 5 : 0; }
  // The purchase succeeds inside the call. The entry and the charge come before onSuccess, so a
  // pick made from that callback is journalled after its buy: entry.
  void PurchaseChoice(const std::string& id, std::function<void()> onSuccess, std::function<void()>) override {
    journal.push_back("buy:" + id);
    charged += 5;
    onSuccess();  // the product list is not refreshed yet: the price still reads 5
  }
  std::string GetBacklogText() override { return _log.GetText(); }
  void OnTextBoxVisible(bool v) override { journal.push_back(std::string("text:") + (v ? "on" : "off")); }
  void OnChoicesVisible(bool v) override { journal.push_back(std::string("choices:") + (v ? "on" : "off")); }
  void OnBacklogVisible(bool v) override { journal.push_back(std::string("backlog:") + (v ? "on" : "off")); }

  Journal journal;
  int32_t charged = 0;
  bool bought = false;
  std::function<void()> onEnd;

 private:
  // Held by reference, so the log must outlive the listener; the fixture declares the log first
  // for that reason.
  commands::TextLogModule& _log;
};

// Builds the story screen, its controller, the engine and the content component in one world. The
// engine, the content commands and the controller are handed plain pointers to the fixture's
// members, which TearDown takes back where they are registered statically.
class StoryPlayTest : public ::testing::Test {
 protected:
  static constexpr double Dt = 1.0 / 30.0;
  void SetUp() override {
    // The same size is given to the pointer state below, so taps and layout share one coordinate
    // range.
    platform::Screen::SetSize(1280, 720);
    display = ui_testing::GoldenDisplay();
    // Without a display there is neither camera nor render hook, and the chapter still runs in
    // full.
    if (display) {
      // The story screen clears only depth: a plain backdrop stands in for the scene.
      platform::GameObject* eye = world.CreateObject("Backdrop Camera");
      eye->Local().position = {0.0f, 0.0f, -10.0f};
      auto* backdrop = eye->AddComponent<platform::Camera>();
      backdrop->SetDepth(-10.0f);
      backdrop->SetBackgroundColor({0.18f, 0.22f, 0.30f, 1.0f});
      world.SetRenderHook([this] { platform::Graphics::RenderFrame(world); });
    }
    ui::I18nText::SetI18N(ui::BuiltInI18nTable());  // as the app does without a downloaded table
    std::string error;
    // A fatal failure here skips the rest of SetUp and the test body, but TearDown still runs, so
    // it can meet a log that was never registered and a null controller.
    ASSERT_TRUE(platform::ui::FontLibrary::Instance().LoadFamilies(DataDir / "fonts.json", error)) << error;
    view = ui::GameUIView::Open(world, DataDir / "game.json", error);
    ASSERT_NE(view, nullptr) << error;
    controller = std::make_unique<ui::GameUIController>();
    controller->SetListener(&listener);
    commands::Content::SetListener(&listener);
    world.CreateObject("story")->AddComponent<engine::Engine>();
    engine::Engine::SetPointerInput(&pointer);
    pointer.state.screenWidth = 1280;
    pointer.state.screenHeight = 720;
    // The pointer stays at this spot for the whole test: Tap changes only the pressed flag, and
    // buttons are driven by calling their handlers directly.
    pointer.state.x = 640;
    pointer.state.y = 500;
    engine::Engine::RegisterModule(&log, false, 0);
    world.CreateObject("content")->AddComponent<commands::Content>();
    listener.onEnd = [this] { controller->ShowChapterEnd(true, [] {}, [] {}, nullptr); };
  }
  // The static registrations must go before the members they point at. The world is declared
  // before the log, the listener and the pointer, so it is destroyed after them, with the engine
  // and content components possibly still in it.
  void TearDown() override {
    engine::Engine::UnregisterModule(&log);
    engine::Engine::SetPointerInput(nullptr);
    commands::Content::SetListener(nullptr);
    controller.reset();
    ui::I18nText::Reset();
  }
  // A fatal assertion in a helper returns only from the helper, so after a failed load the test
  // body carries on and fails further down as well.
  void Play() {
    auto bytes = platform::ReadFile(std::filesystem::path(NARRIO_TEST_DATA_DIR) / "story_chapter.bytes");
    ASSERT_TRUE(bytes);
    std::shared_ptr<engine::Chapter> chapter = engine::DramaScriptLoader::LoadChapter(*bytes);
    ASSERT_TRUE(chapter);
    engine::Engine::SetChapter(chapter, [] { engine::Engine::Load("", nullptr); });
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Step(Dt);
  }
  // The press lasts exactly one frame and is followed by a frame without it, so two taps in a row
  // are two separate presses. Each tap costs two frames.
  void Tap() {
    pointer.state.pressedThisFrame = true;
    Step();
    pointer.state.pressedThisFrame = false;
    Step();
  }
  std::string Shown() { return view->TextBox().ActiveLabel()->Text(); }
  // The screen as last drawn against its picture; without GL ES 3 only the objects are checked.
  void Golden(const char* name) {
    if (display) ui_testing::ExpectMatchesGolden(display->ReadScreen(), name);
  }

  platform::Display* display = nullptr;
  platform::World world;
  commands::TextLogModule log;
  // Must stay below the log, since members are built in order of declaration and this one takes a
  // reference to it.
  StoryListener listener{log};
  engine::PointerInputState pointer;
  ui::GameUIView* view = nullptr;
  std::unique_ptr<ui::GameUIController> controller;
};

// Walks one chapter from the first typed line through a priced choice, the backlog and a message
// to the chapter end. The steps depend on each other, so a changed frame count early on shifts
// everything after it.
TEST_F(StoryPlayTest, PlaysTheChapterThroughTheScreen) {
  Play();
  // Three frames are a tenth of a second, too short for the line to be typed out.
  Step(3);
  EXPECT_FALSE(controller->IsTypingComplete());  // mid-typing
  // The two escaped bytes are a no-break space in UTF-8. The H after them ends the hex escape; a
  // name starting with A to F would be swallowed by it and need a split literal.
  EXPECT_EQ(view->TextBox().SpeakerLabel()->Text(), "Mia\xC2\xA0Hart");
  Golden("story-typing.png");
  Tap();  // completes the text
  EXPECT_TRUE(controller->IsTypingComplete());
  // The label's text keeps its bold tags, so the comparison includes the markup.
  EXPECT_EQ(Shown(), "The wind over the hills smells of <b>rain</b>.");
  Step(5);
  Tap();  // answers the wait
  Step(10);
  const auto& items = view->Questions().Choices();
  // Fatal, because items[1] is used from here on.
  ASSERT_EQ(items.size(), 2u);
  ASSERT_NE(items[1]->PriceLabel(), nullptr);
  EXPECT_EQ(items[1]->PriceLabel()->Text(), "5");
  Golden("story-choices.png");

  view->OnBacklogBtn();  // the log so far
  Step();
  EXPECT_TRUE(view->Backlog().Owner()->ActiveSelf());
  EXPECT_FALSE(view->Backlog().ScrollText().Lines().empty());
  Step(2);  // the scrollbar settles the frame after opening
  Golden("story-backlog.png");
  controller->HideBacklog();

  // The list was fetched before the backlog opened and is held by reference, so opening and
  // closing the backlog must leave the choices in place.
  items[1]->OnClick();
  Step(10);
  // One charge of 5, although the price still reads 5 when the pick goes through.
  EXPECT_EQ(listener.charged, 5);
  ASSERT_TRUE(view->Modal().HasModals());
  EXPECT_EQ(view->Modal().MessageView()->MessageLabel()->Text(), "The train leaves at once.");
  EXPECT_EQ(platform::ui::FindByPath(view->Modal().MessageView()->Owner(), "OK/Text")
                ->GetComponent<platform::ui::Label>()
                ->Text(),
            "OK");
  Golden("story-message.png");
  view->Modal().MessageView()->OnOK();
  Step(10);
  EXPECT_FALSE(view->Modal().HasModals());
  Tap();
  Step(5);
  Tap();
  Step(10);
  // This view is opened by the onEnd hook set in SetUp, so it also proves that the chapter end
  // reached the listener.
  ASSERT_NE(view->Modal().ChapterEndView(), nullptr);
  EXPECT_TRUE(view->Modal().ChapterEndView()->Owner()->ActiveSelf());
  Golden("story-chapter-end.png");

  // Each visibility change in order; the priced pick charged once before it ran.
  const Journal expected = {"text:on",     "text:on",       "choices:on", "choices:on",  "backlog:on",
                            "backlog:off", "backlog:off",   "buy:sky_train", "pick:c2", "choices:off",
                            "text:off",    "text:on",       "end:e1",     "text:off"};
  // The whole list is compared, repeats included: text:on comes twice at the start and backlog:off
  // twice in a row. A notification added or saved fails here even when the screen looks the same.
  EXPECT_EQ(listener.journal, expected);
}

}  // namespace
