/*
 * Runs commands::Content inside a real Engine and platform::World, while the view, the listener
 * and the pointer are fakes that a test can read and drive. A command list goes in through
 * Engine::PlayCommands, world.Step moves time on, and what Content does comes out in the journals
 * of the view and the listener. Tests answer back with a pointer press or by calling a callback
 * that a fake has kept. The view, listener, address opener and banner hosts are set through static
 * calls and outlast a single Content, so they have to be cleared between tests.
 */
#include "commands/content.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/game_settings.h"
#include "engine/timeline.h"
#include "engine/ui_commands.h"
#include "platform/texture.h"
#include "platform/world.h"
#include "resources/asset_provider.h"
#include "resources/memory_resource_provider.h"
#include "resources/preload_queue.h"
#include "resources/resource_set.h"
#include "tests/common/log_capture.h"

namespace {

using commands::Content;
using engine::Engine;
using Journal = std::vector<std::string>;

// The length of one frame in seconds: Step(2) covers about 0.07 s and Step(20) about 0.67 s.
constexpr double Dt = 1.0 / 30.0;

// Records every call; keeps the callbacks so a test can answer them. Typing lasts until it is
// completed.
class RecordingView final : public commands::IContentView {
 public:
  void SetTextVisible(bool visible) override { journal.push_back(visible ? "visible" : "hidden"); }
  void SetText(const std::string& speaker, const std::string& text) override {
    journal.push_back("text:" + speaker + "|" + text);
    typing = true;
  }
  // std::to_string writes six decimals, so 0.25 is journaled as "alpha:0.250000".
  void SetTextBackgroundAlpha(float alpha) override { journal.push_back("alpha:" + std::to_string(alpha)); }
  void CompleteTyping() override {
    journal.push_back("complete");
    typing = false;
  }
  bool IsTypingComplete() override { return !typing; }
  void ShowAutoMode(bool on) override { journal.push_back(on ? "auto:on" : "auto:off"); }
  // Kept as a flag and left out of the journal, so that tests comparing the whole journal need not
  // list it.
  void ShowReadyIcon(bool visible) override { ready = visible; }
  void ClearChoices() override {
    journal.push_back("clear");
    choices.clear();
  }
  // The price is added only for a choice that has one: "question:Go", but "question:Pay$gem".
  // Callbacks are stored in the order offered, so choices[0] answers the first question until
  // ClearChoices empties the list.
  void AddQuestion(const std::string& text, const std::string& purchaseID, std::function<void()> onChoice) override {
    journal.push_back("question:" + text + (purchaseID.empty() ? "" : "$" + purchaseID));
    choices.push_back(std::move(onChoice));
  }
  void CloseAllModals() override { journal.push_back("closeModals"); }
  // Popup and banner share the single ok slot, so it answers whichever of them was shown last.
  void ShowMessageModal(const std::string& title, const std::string& text, std::function<void()> onOK) override {
    journal.push_back("popup:" + title + "|" + text);
    ok = std::move(onOK);
  }
  void ShowYesNoModal(const std::string& title, const std::string& text, std::function<void()> onYes,
                      std::function<void()> onNo) override {
    journal.push_back("yesno:" + title + "|" + text);
    yes = std::move(onYes);
    no = std::move(onNo);
  }
  // The last callback is dropped; through this fake a banner can only be answered with OK.
  void ShowBannerModal(std::shared_ptr<platform::Texture2D> image, std::function<void()> onOK,
                       std::function<void()>) override {
    journal.push_back("banner");
    banner = std::move(image);
    ok = std::move(onOK);
  }

  // Matches a whole entry anywhere in the journal, old ones included. A test that shows the same
  // text twice has to clear the journal in between.
  bool Has(const std::string& entry) const { return std::find(journal.begin(), journal.end(), entry) != journal.end(); }

  Journal journal;
  bool typing = false;
  bool ready = false;
  std::vector<std::function<void()>> choices;
  std::function<void()> ok, yes, no;
  std::shared_ptr<platform::Texture2D> banner;  // the shown banner's picture, kept like a dialog would
};

class RecordingListener final : public commands::IContentListener {
 public:
  void OnInput(const std::string& next) override { journal.push_back("input:" + next); }
  // The hook runs before the answer is returned, so a test can change the engine in the middle of
  // a pick. The result tells Content whether the pick may go through.
  bool OnChoice(const std::string& id, const std::string& next, const std::string& purchase) override {
    journal.push_back("choice:" + id + ">" + next + (purchase.empty() ? "" : "$" + purchase));
    if (onChoice) onChoice();
    return acceptChoices;
  }
  void OnChapterEnd(const std::string& id) override { journal.push_back("chapterEnd:" + id); }
  void OnJumpToChapter(const std::string& id, const std::string& chapter) override {
    journal.push_back("jumpToChapter:" + id + ">" + chapter);
  }
  void OnEpisodeEnd(const std::string& id) override { journal.push_back("episodeEnd:" + id); }
  void OnPaused(bool paused) override { journal.push_back(paused ? "paused" : "resumed"); }
  // Only keeps onDone: the chat counts as running until the test calls chatDone.
  void OnAIChat(const std::string& id, const std::string& profile, int32_t type, int32_t affection,
                std::function<void()> onDone) override {
    journal.push_back("aiChat:" + id + "|" + profile + "|" + std::to_string(type) + "|" + std::to_string(affection));
    chatDone = std::move(onDone);
  }

  Journal journal;
  bool acceptChoices = true;
  std::function<void()> onChoice;
  std::function<void()> chatDone;
};

// A scene module's long move: a lerp that keeps its segment going.
struct LongMove : engine::Command {
  float duration = 0.0f;
};
// Takes LongMove alone and returns false for anything else, which leaves the other commands to the
// other modules.
class LerpModule final : public engine::IModule {
 public:
  void SetActive(bool) override {}
  void Preload(const engine::CommandList&, resources::IPreloadQueue&) override {}
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) override {
    auto* move = dynamic_cast<LongMove*>(command.get());
    if (!move) return false;
    // The lerp's callback is empty because only its length matters here.
    timeline.AddLerp(move->id, move->startTime, move->duration, [](float) {});
    return true;
  }
  void Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) override {}
  void UpdateModule(engine::Timeline&, float) override {}
};

// Builds a command of any type with the two fields the tests need first. The id is also the name
// that jumps, waits and choices use as their target.
template <class T>
std::shared_ptr<T> Make(std::string id, float startTime = 0.0f) {
  auto command = std::make_shared<T>();
  command->id = std::move(id);
  command->startTime = startTime;
  return command;
}

std::shared_ptr<engine::Text> MakeText(std::string id, std::string speaker, std::string text, float time = 0.0f) {
  auto command = Make<engine::Text>(std::move(id), time);
  command->speaker = std::move(speaker);
  command->text = std::move(text);
  return command;
}

// An empty next gives the wait no target. Tests use that to stop play at a place which is meant to
// be left by a choice.
std::shared_ptr<engine::WaitInput> MakeWait(std::string id, std::string next) {
  auto command = Make<engine::WaitInput>(std::move(id));
  command->nextID = std::move(next);
  return command;
}

std::shared_ptr<engine::Choice> MakeChoice(std::string id, std::string text, std::string next,
                                           std::string condition = "") {
  auto command = Make<engine::Choice>(std::move(id));
  command->text = std::move(text);
  command->nextID = std::move(next);
  command->condition = std::move(condition);
  return command;
}

// Sets up a story engine and a Content component for each test and wires them to the fakes.
class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = world.CreateObject("story")->AddComponent<Engine>();
    // The engine gets the address of the state, so a test steers the pointer just by changing its
    // fields.
    Engine::SetPointerInput(&pointer);
    pointer.state.screenWidth = 800;
    pointer.state.screenHeight = 600;
    pointer.state.x = 10;
    pointer.state.y = 10;
    // View and listener are in place before the component is added. The journal is cleared
    // afterwards, so calls made during start-up do not show up in a test's expectations.
    Content::SetView(&view);
    Content::SetListener(&listener);
    content = world.CreateObject("content")->AddComponent<Content>();
    view.journal.clear();
  }
  // Members are destroyed in reverse order, so view, listener and pointer go before world. The
  // static pointers to them have to be cleared here, while the objects still exist.
  void TearDown() override {
    Engine::SetPointerInput(nullptr);
    Content::SetListener(nullptr);
    Content::SetView(nullptr);
    Content::SetUrlOpener(nullptr);
    Content::SetBannerHosts({});
  }

  // Commands at time 0 can reach the view during this call already; the banner tests look at the
  // view without a Step in between.
  void Play(engine::CommandList commands) { Engine::PlayCommands(std::move(commands), nullptr); }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Step(Dt);
  }
  // The press lasts for one frame. Were the flag left set, the next Step would count as another
  // tap.
  void Tap() {
    pointer.state.pressedThisFrame = true;
    Step();
    pointer.state.pressedThisFrame = false;
  }
  bool Heard(const std::string& entry) const {
    return std::find(listener.journal.begin(), listener.journal.end(), entry) != listener.journal.end();
  }

  platform::World world;
  Engine* engine = nullptr;
  Content* content = nullptr;
  engine::PointerInputState pointer;
  RecordingView view;
  RecordingListener listener;
};

// Follows one chapter from text to wait, choice, popup and chapter end. w2 has no target, so the
// popup is reached only by the jump of the picked choice, c1 to p1.
TEST_F(ContentTest, PlaysAChapterThroughTheViewAndTheListener) {
  auto popup = Make<engine::Popup>("p1");
  popup->title = "Note";
  popup->text = "Hi <variable player/>";  // shown as written
  auto end = Make<engine::ChapterEnd>("end");
  Engine::EditVariables()["player"] = "Mia";
  Play({MakeText("t1", "Ann", "Hello <variable player/>"), MakeWait("w1", "c1"), MakeChoice("c1", "Go", "p1"),
        MakeChoice("c2", "Never", "end", "1 == 2"), MakeWait("w2", ""), popup, MakeText("t2", "", "After"), end});
  Step();
  EXPECT_TRUE(view.Has("text:Ann|Hello Mia"));
  EXPECT_TRUE(view.Has("visible"));
  EXPECT_TRUE(view.typing);

  Tap();  // completes the typing only
  EXPECT_FALSE(view.typing);
  EXPECT_TRUE(listener.journal.empty());
  // The ready icon follows on the frame after the typing has ended, hence the extra Step.
  Step();
  EXPECT_TRUE(view.ready);

  Tap();  // answers the wait
  EXPECT_EQ(listener.journal, Journal{"input:c1"});
  Step();
  ASSERT_EQ(view.choices.size(), 1u);  // the false condition is not offered
  EXPECT_TRUE(view.Has("question:Go"));
  EXPECT_FALSE(view.Has("question:Never"));
  EXPECT_TRUE(content->IsBusy());

  view.choices[0]();
  Step();
  EXPECT_TRUE(Heard("choice:c1>p1"));
  EXPECT_TRUE(view.Has("popup:Note|Hi <variable player/>"));
  EXPECT_EQ(content->OpenDialogs(), 1);
  // The popup holds the story: the text behind it must not appear before OK is pressed.
  EXPECT_FALSE(view.Has("text:|After"));

  view.ok();
  Step(2);
  EXPECT_EQ(content->OpenDialogs(), 0);
  EXPECT_TRUE(view.Has("text:|After"));
  EXPECT_TRUE(Heard("chapterEnd:end"));
}

// The text has no WaitInput behind it, so the first tap ends the typing and the second finds
// nothing to answer. The listener must hear of neither.
TEST_F(ContentTest, TapInTypingCompletesThenAnswersAndTapWithoutWaitIsNotConsumed) {
  Play({MakeText("t1", "", "One")});
  Step();
  Tap();
  EXPECT_FALSE(view.typing);
  Tap();  // nothing waits: play stays
  EXPECT_TRUE(listener.journal.empty());
}

// Speeds 0, 0.5 and 1 give short texts 3, 2 and 1 seconds; the texts of 100 and 200 characters get
// one second more. Both the announced time and the frames that really pass are checked.
TEST_F(ContentTest, AutoModeWaitsByTextLength) {
  struct Case {
    float speed;
    int length;
    float wait;
  };
  const Case cases[] = {{0.5f, 10, 2.0f}, {0.5f, 100, 3.0f}, {1.0f, 50, 1.0f}, {1.0f, 200, 2.0f}, {0.0f, 10, 3.0f}};
  for (const Case& c : cases) {
    engine::GameSettings settings;
    settings.autoModeSpeed = c.speed;
    Engine::ApplySettings(&settings);
    listener.journal.clear();
    Engine::SetAutoMode(true, true, true);
    Play({MakeText("t", "", std::string(static_cast<size_t>(c.length), 'a')), MakeWait("w", "t2"),
          MakeText("t2", "", "next")});
    Step();
    // One frame has already run, so up to about 0.033 s may be gone from the full wait; the
    // tolerance covers that.
    EXPECT_NEAR(content->AutoTimeLeft(), c.wait, 0.05f) << c.length;
    view.typing = false;  // the view has typed it out
    int frames = 0;
    // The limit of 400 frames, about 13 s, ends the loop if auto mode never answers the wait.
    while (listener.journal.empty() && frames < 400) {
      Step();
      ++frames;
    }
    // Three frames of slack: a wait of 2 s is 60 frames, so 57 to 63 would do.
    EXPECT_NEAR(frames * Dt, c.wait, 3 * Dt) << c.speed << " " << c.length;
    EXPECT_EQ(listener.journal, Journal{"input:t2"});
  }
}

// A tap in auto mode is used up by switching auto off. The same tap must not complete the typing
// or answer the wait, so typing is still true and the listener has heard nothing.
TEST_F(ContentTest, TapInAutoModeOnlyStopsAuto) {
  Engine::SetAutoMode(true, true, true);
  EXPECT_TRUE(view.Has("auto:on"));
  Play({MakeText("t", "", "typing"), MakeWait("w", "t2"), MakeText("t2", "", "next")});
  Step();
  Tap();
  EXPECT_FALSE(content->AutoMode());
  EXPECT_TRUE(view.typing);
  EXPECT_TRUE(listener.journal.empty());
}

TEST_F(ContentTest, TapWhilePausedReopensTheBoxAndIsPassedOn) {
  Play({MakeText("t", "", "a"), MakeWait("w", "t2"), MakeText("t2", "", "next")});
  Step();
  // With the typing over, the tap at the end of the test answers the wait instead of completing
  // the text.
  view.typing = false;
  content->Pause();
  EXPECT_TRUE(Engine::IsPaused());
  Step();
  EXPECT_EQ(view.journal.back(), "hidden");
  // Called directly instead of through Tap, because the return value is what matters: false lets
  // the input go on to others.
  EXPECT_FALSE(content->OnInput(0, 0, 1, 1));  // reopens only, not consumed
  EXPECT_FALSE(Engine::IsPaused());
  EXPECT_EQ(listener.journal, (Journal{"paused", "resumed"}));
  Step();
  EXPECT_EQ(view.journal.back(), "visible");
  Tap();
  EXPECT_TRUE(Heard("input:t2"));
}

// The listener pauses the engine while it is being asked about the pick. The jump to t2 then has
// to be kept until play resumes, neither lost nor made during the pause.
TEST_F(ContentTest, ChoicePickedWhileThePickPausesIsMadeWhenPlayResumes) {
  listener.onChoice = [] { Engine::SetPaused(true); };
  // The wait without a target stands between the choice and t2, so "there" can only appear through
  // the deferred jump.
  Play({MakeChoice("c", "Go", "t2"), MakeWait("w", ""), MakeText("t2", "", "there")});
  Step();
  ASSERT_EQ(view.choices.size(), 1u);
  view.choices[0]();
  EXPECT_TRUE(content->IsBusy());  // the deferred jump holds taps back
  Step(3);
  EXPECT_FALSE(view.Has("text:|there"));
  Engine::SetPaused(false);
  Step(2);
  EXPECT_TRUE(view.Has("text:|there"));
  // Content may be busy here only because choices are open; a jump still pending would fail this
  // line.
  EXPECT_FALSE(content->IsBusy() && !content->ChoicesOpen());
}

// A price needs a listener to approve it. Without one the pick is refused with a single warning,
// and the free choice beside it stays open and works.
TEST_F(ContentTest, PricedChoiceWithoutListenerIsRefused) {
  Content::SetListener(nullptr);
  auto paid = MakeChoice("c", "Pay", "t2");
  paid->purchaseID = "gem";
  testing_support::LogCapture log;
  // w2 separates the two targets, so the "paid" branch could not run on into "free" and blur the
  // result.
  Play({paid, MakeChoice("free", "Free", "t3"), MakeWait("w", ""), MakeText("t2", "", "paid"),
        MakeWait("w2", ""), MakeText("t3", "", "free")});
  Step();
  ASSERT_EQ(view.choices.size(), 2u);
  view.choices[0]();
  Step(2);
  EXPECT_FALSE(view.Has("text:|paid"));
  EXPECT_EQ(log.Count(platform::Log::Level::Warning), 1u);
  view.choices[1]();
  Step(2);
  EXPECT_TRUE(view.Has("text:|free"));
}

// The answer arrives during the pause and is kept: two paused frames show nothing, and the jump to
// nextYesID happens after play resumes.
TEST_F(ContentTest, DialogAnsweredWhilePausedGoesOnWhenPlayResumes) {
  auto yesNo = Make<engine::PopupYesNo>("q");
  yesNo->nextYesID = "t2";
  Play({yesNo, MakeText("t2", "", "yes")});
  Step();
  ASSERT_TRUE(view.yes);
  content->Pause();
  view.yes();
  Step(2);
  EXPECT_FALSE(view.Has("text:|yes"));
  content->SetPaused(false);
  Step(2);
  EXPECT_TRUE(view.Has("text:|yes"));
}

// The popup opens at 0.5 s inside a move that lasts until 2 s. Twenty frames reach 0.67 s, where
// it is answered. Twenty more make 1.33 s, yet "after", which starts at 2.5 s, is already shown:
// the answer skips the rest of the move instead of waiting for it.
TEST_F(ContentTest, DialogMarkerSurvivesALongerLerpInItsSegment) {
  LerpModule lerps;
  Engine::RegisterModule(&lerps, false, 0);
  auto move = Make<LongMove>("move");
  move->duration = 2.0f;
  auto popup = Make<engine::Popup>("p", 0.5f);
  Play({move, popup, MakeText("after", "", "after", 2.5f)});
  Step(20);
  ASSERT_TRUE(view.ok);
  view.ok();
  Step(20);
  EXPECT_TRUE(view.Has("text:|after"));
  Engine::UnregisterModule(&lerps);
}

TEST_F(ContentTest, ADialogWhoseStartIsNoNumberShowsAndGoesOn) {
  // Its answer's marker goes after the longer lerp; a start that is no number never got there.
  LerpModule lerps;
  Engine::RegisterModule(&lerps, false, 0);
  const float inf = std::numeric_limits<float>::infinity();
  for (const float bad : {inf, -inf, std::nanf("")}) {
    SCOPED_TRACE(bad);
    // Cleared on each turn, so that the check below sees the callback of this popup and not the
    // one left by the previous start value.
    view.ok = nullptr;
    view.journal.clear();
    auto move = Make<LongMove>("move");
    move->duration = 2.0f;
    Play({move, Make<engine::Popup>("p", bad), MakeText("after", "", "after", 2.5f)});
    Step(20);
    ASSERT_TRUE(view.ok);
    view.ok();
    Step(20);
    EXPECT_TRUE(view.Has("text:|after"));
  }
  Engine::UnregisterModule(&lerps);
}

// The affection is an expression, so "3 + 4" arrives as 7, and the chat type YesNo arrives as 2. A
// chat that has been held once is not offered again when a jump leads back to it.
TEST_F(ContentTest, AIChatReachesTheListenerOnceAndGoesOnWithout) {
  auto chat = Make<engine::AIChat>("chat");
  chat->profile = "hana";
  chat->type = engine::AIChat::ChatType::YesNo;
  chat->affection = "3 + 4";
  Play({chat, MakeText("t", "", "after"), MakeWait("w", "chat"), MakeText("t3", "", "end")});
  Step();
  EXPECT_EQ(listener.journal, Journal{"aiChat:chat|hana|2|7"});
  listener.chatDone();
  Step();
  EXPECT_TRUE(view.Has("text:|after"));
  // Typing has to be over for the tap to answer the wait, and the cleared journal makes the second
  // "after" proof that the chat was passed again.
  view.typing = false;
  view.journal.clear();
  Tap();  // the wait jumps back to the chat: replayed, it goes straight on
  Step(2);
  EXPECT_EQ(listener.journal, (Journal{"aiChat:chat|hana|2|7", "input:chat"}));
  EXPECT_TRUE(view.Has("text:|after"));

  // With no listener nobody could call onDone, so the story has to go on by itself.
  Content::SetListener(nullptr);
  Play({Make<engine::AIChat>("alone"), MakeText("t", "", "alone after")});
  Step(2);
  EXPECT_TRUE(view.Has("text:|alone after"));
}

// The view keeps a callback made by a Content that has since been destroyed, while the engine
// lives on. Calling it must have no effect, so the text behind the popup stays unseen.
TEST_F(ContentTest, AnswersAfterTheModuleIsGoneDoNothing) {
  Play({Make<engine::Popup>("p"), MakeText("t", "", "after")});
  Step();
  ASSERT_TRUE(view.ok);
  world.Destroy(content->Owner());
  Step();
  view.ok();  // the dialog outlived the story scene
  Step(2);
  EXPECT_FALSE(view.Has("text:|after"));
}

// A picture that cannot be loaded means no dialog, and so no OK to wait for; the story moves on by
// itself.
TEST_F(ContentTest, BannerWithoutImageGoesOn) {
  auto banner = Make<engine::Banner>("b");
  banner->image = "missing.png";
  Play({banner, MakeText("t", "", "after")});
  Step(2);
  EXPECT_FALSE(view.Has("banner"));
  EXPECT_TRUE(view.Has("text:|after"));
}

TEST_F(ContentTest, AShownBannerKeepsItsPictureWhenAProviderChangeReleasesItsSet) {
  // A 2 x 2 true-colour TGA.
  std::vector<std::byte> tga(18, std::byte{0});
  // The 18-byte header holds image type 2, width and height 2 and 24 bits per pixel; the pixels
  // follow as 2 x 2 x 3 = 12 bytes.
  tga[2] = std::byte{2};
  tga[12] = tga[14] = std::byte{2};
  tga[16] = std::byte{24};
  tga.resize(18 + 12, std::byte{0x40});
  auto first = std::make_shared<resources::MemoryResourceProvider>();
  first->Add("pic.tga", tga);
  // Remembers the current provider before the test sets its own and puts it back on leaving the
  // scope, also when an ASSERT returns early.
  struct Restore {
    std::shared_ptr<resources::ResourceProvider> previous = resources::ResourceProvider::Provider();
    ~Restore() { resources::ResourceProvider::SetProvider(previous); }
  } restore;
  resources::ResourceProvider::SetProvider(first);

  auto banner = Make<engine::Banner>("b");
  banner->image = "pic.tga";
  Play({banner});
  ASSERT_TRUE(view.Has("banner"));
  ASSERT_NE(view.banner, nullptr);
  // A weak pointer watches the texture without keeping it alive. The set is held by a shared
  // pointer, so its count can still be read after the engine has moved on to another one.
  const std::weak_ptr<platform::Texture2D> picture = view.banner;
  const std::shared_ptr<resources::ResourceSet> set = engine->Assets();
  ASSERT_NE(set, nullptr);

  // The story moves on under another provider while the dialog still shows the picture.
  resources::ResourceProvider::SetProvider(std::make_shared<resources::MemoryResourceProvider>());
  // Playing under the new provider empties the old set. The picture survives only through the
  // view's own pointer, as the reset below shows.
  Play({MakeText("t", "", "next")});
  EXPECT_EQ(set->Count(), 0u);
  EXPECT_EQ(view.banner->Name(), "pic.tga");
  EXPECT_EQ(view.banner->Width(), 2);
  EXPECT_FALSE(picture.expired());
  view.banner.reset();
  EXPECT_TRUE(picture.expired()) << "the dialog was its last user";
}

// The banner's OK opens its address through the opener only when the check allows it; a refused
// address is said once in the log and the story goes on either way.
TEST_F(ContentTest, TheBannersOkOpensOnlyAnAllowedAddress) {
  std::vector<std::byte> tga(18, std::byte{0});  // a 2 x 2 true-colour TGA
  tga[2] = std::byte{2};
  tga[12] = tga[14] = std::byte{2};
  tga[16] = std::byte{24};
  tga.resize(18 + 12, std::byte{0x40});
  auto pictures = std::make_shared<resources::MemoryResourceProvider>();
  pictures->Add("pic.tga", tga);
  struct Restore {
    std::shared_ptr<resources::ResourceProvider> previous = resources::ResourceProvider::Provider();
    ~Restore() { resources::ResourceProvider::SetProvider(previous); }
  } restore;
  resources::ResourceProvider::SetProvider(pictures);
  std::vector<std::string> opened;
  // Notes the address instead of opening it, so the test can count what would have been opened.
  Content::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
  Content::SetBannerHosts({"example.com"});

  // One address that passes, one whose scheme is not a web scheme, and one whose host merely
  // starts with the allowed name.
  const std::pair<const char*, bool> cases[] = {{"https://example.com/sale", true},
                                                {"javascript:alert(1)", false},
                                                {"https://example.com.evil.net/", false}};
  for (const auto& [url, allowed] : cases) {
    SCOPED_TRACE(url);
    opened.clear();
    view.journal.clear();
    view.ok = nullptr;
    // A new capture for each case, so that a refusal logged on an earlier turn is not counted
    // again.
    testing_support::LogCapture log;
    auto banner = Make<engine::Banner>("b");
    banner->image = "pic.tga";
    banner->url = url;
    Play({banner, MakeText("t", "", "after")});
    ASSERT_TRUE(view.ok) << "no banner shown";
    view.ok();
    Step(2);
    EXPECT_EQ(opened, allowed ? std::vector<std::string>{url} : std::vector<std::string>{});
    // Holds in both directions: a refused address must be logged and an allowed one must not.
    EXPECT_EQ(log.Contains(std::string("banner address refused: ") + url), !allowed);
    EXPECT_TRUE(view.Has("text:|after"));
  }
}

// With an empty host list any host passes and only the form counts: http or https in upper or
// lower case, then two slashes and a host that is neither empty nor contains a space. A port and a
// path may follow.
TEST(ContentBanner, OnlyWebAddressesOfAllowedHostsOpen) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/sale", true},  {"http://example.com", true},
      {"HTTPS://Example.com:8443/x", true}, {"javascript:alert(1)", false},
      {"intent://scan/#Intent;scheme=zxing;end", false}, {"file:///etc/passwd", false},
      {"data:text/html,hi", false},         {"https:example.com", false},
      {"https://", false},                  {"https://exa mple.com", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Content::IsAllowedBannerUrl(c.url), c.allowed) << c.url;

  // With a list set, the host must equal an entry, ignoring case. What stands before an @ is user
  // information and not the host, so the allowed name counts after the @ but not before it.
  Content::SetBannerHosts({"Example.com"});
  EXPECT_TRUE(Content::IsAllowedBannerUrl("https://example.com/a"));
  EXPECT_TRUE(Content::IsAllowedBannerUrl("https://user@example.com/a"));
  EXPECT_FALSE(Content::IsAllowedBannerUrl("https://example.com.evil.net/a"));
  EXPECT_FALSE(Content::IsAllowedBannerUrl("https://example.com@evil.net/a"));
  // This test has no fixture to clean up, so it empties the static list itself for the tests that
  // follow.
  Content::SetBannerHosts({});
}

// The variable stands in both the speaker and the text. After a change the line is set again and
// completed at once, so it is not typed out a second time.
TEST_F(ContentTest, ChangedVariablesRefreshTheShownTextWhole) {
  Engine::EditVariables()["player"] = "Mia";
  Play({MakeText("t", "<variable player/>", "Hi <variable player/>")});
  Step();
  view.journal.clear();
  Engine::EditVariables()["player"] = "Leo";
  Step();
  EXPECT_EQ(view.journal, (Journal{"text:Leo|Hi Leo", "complete"}));
  view.journal.clear();
  // A variable the line does not use leaves the result unchanged, and the view must not be called
  // at all.
  Engine::EditVariables()["other"] = "1";
  Step();
  EXPECT_TRUE(view.journal.empty());
}

TEST_F(ContentTest, SettingsTurnTypingOffAndSetTheBackground) {
  engine::GameSettings settings;
  settings.textAnimation = false;
  settings.textBackgroundAlpha = 0.25f;
  Engine::ApplySettings(&settings);
  // The background follows as soon as the settings are applied, before any text is played.
  EXPECT_TRUE(view.Has("alpha:0.250000"));
  Play({MakeText("t", "", "shown whole")});
  Step();
  // The fake starts typing on every SetText, so false here means that Content completed the text
  // itself.
  EXPECT_FALSE(view.typing);
}

// Auto mode is on when the jump to another chapter plays and must be off afterwards. The listener
// then gets the command ids, and for the jump the target chapter too.
TEST_F(ContentTest, EndsSwitchAutoOffAndReachTheListener) {
  auto jump = Make<engine::JumpToChapter>("j");
  jump->chapterId = "ch2";
  Engine::SetAutoMode(true, true, true);
  Play({jump});
  Step();
  EXPECT_FALSE(content->AutoMode());
  Play({Make<engine::EpisodeEnd>("e")});
  Step();
  EXPECT_EQ(listener.journal, (Journal{"jumpToChapter:j>ch2", "episodeEnd:e"}));
}

}  // namespace
