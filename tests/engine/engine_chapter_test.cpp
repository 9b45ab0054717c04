/*
 * Drives the static Engine calls on a component in a small world and checks how chapters load,
 * jump, prepare and reset. A test hands over a chapter with Set, then Load or Jump prepares a
 * state: modules queue assets in Preload, place events in Apply and are told in Begin, after which
 * ticks fire the events. The Player module writes these steps to a journal, whose order the tests
 * compare. HeldLoader parks its completions in a static list, so a test can look at the engine
 * halfway through a preparation. Engine and that list outlive a single test, so the fixture cleans
 * up both.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/drama_script_loader.h"
#include "engine/engine.h"
#include "engine/flow_commands.h"
#include "engine/ui_commands.h"
#include "platform/audio/audio_clip.h"
#include "platform/texture.h"
#include "platform/world.h"
#include "resources/asset_loader.h"
#include "resources/audio_clip_loader.h"
#include "resources/memory_resource_provider.h"
#include "resources/resource_set.h"
#include "resources/texture_loader.h"
#include "tests/engine/chapter_support.h"

namespace {

using chapter_test::Make;
using chapter_test::State;
using engine::Engine;

// Completes its load when the test says so.
class HeldLoader : public resources::AssetLoader<std::string> {
 public:
  // Static because the preload queue creates the loaders and the test has no handle on them. One
  // entry is added per Load, and the preparation waits until the test runs it.
  static inline std::vector<std::function<void()>> pending;
  void Load(const Paths& paths, std::function<void()> onComplete) override {
    // Nothing is read: the path itself becomes the asset. The asset is set before onComplete runs,
    // so whoever reacts to the completion finds it in place.
    pending.push_back(WeakCallback<HeldLoader>([path = paths.at(0), onComplete = std::move(onComplete)](HeldLoader& self) {
      self.asset = std::make_shared<std::string>(path);
      onComplete();
    }));
  }
  // Drops the loader's own reference; another holder of the shared pointer keeps the string.
  void Release() override { asset.reset(); }
};

// Plays Text (a journal line), Banner (needs its image loaded) and Expression (ExecuteOnce), and
// notes every WaitInput it is offered.
class Player final : public engine::IModule, public engine::IResettable {
 public:
  // The journal is borrowed and must outlive the module.
  explicit Player(std::vector<std::string>* journal) : _journal(journal) {}
  void SetActive(bool) override {}
  // Banners are the one thing here that needs loading, so a state without them gives this module
  // nothing to wait for. A null command fails the cast and is passed over.
  void Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) override {
    for (const auto& c : commands)
      if (auto* banner = dynamic_cast<engine::Banner*>(c.get())) queue.Request<HeldLoader>(banner->image);
  }
  // Returns true for a command it took and false for the rest, UnknownCommand among them. Except
  // for waits, the journal is written when the event fires, not here.
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) override {
    if (auto* text = dynamic_cast<engine::Text*>(command.get())) {
      // The text is copied into the event, but the module is captured by address, so it has to
      // live as long as events may fire.
      timeline.AddEvent(text->id, text->startTime, [this, line = text->text](float) { _journal->push_back(line); });
      return true;
    }
    if (auto* banner = dynamic_cast<engine::Banner*>(command.get())) {
      timeline.AddEvent(banner->id, banner->startTime, [this](float) { _journal->push_back("banner"); });
      return true;
    }
    if (auto* expression = dynamic_cast<engine::Expression*>(command.get())) {
      // ExecuteOnce gets the command's address along with the statement. The event does not own
      // the command, so the chapter has to keep it alive.
      const engine::Command* raw = command.get();
      timeline.AddEvent(expression->id, expression->startTime,
                        [raw, statement = expression->expression](float) { Engine::ExecuteOnce(raw, statement); });
      return true;
    }
    if (auto* wait = dynamic_cast<engine::WaitInput*>(command.get())) {
      // Written while the state is still being built, so wait entries stand before the "begin"
      // entry in the journal.
      _journal->push_back("wait:" + wait->id + ">" + wait->nextID);
      timeline.AddEvent(wait->id, wait->startTime, [](float) {});
      // Comes after the wait's own event, so the wait closes its segment and the commands applied
      // next fall into a new one.
      timeline.BeginSegment();
      return true;
    }
    return false;
  }
  void Begin(engine::Timeline&, const engine::CommandList& commands, resources::IAssetProvider&) override {
    // Records how many commands the state has once prepared, waits and unknown ones included:
    // "begin:6" for s2 of ThreeStates.
    _journal->push_back("begin:" + std::to_string(commands.size()));
  }
  void UpdateModule(engine::Timeline&, float) override {}
  void ResetModule() override { _journal->push_back("reset"); }

 private:
  std::vector<std::string>* _journal;
};

// Shows a picture or plays a sound named by `path`, keeping what it was handed as a dialog, an
// audio source or a scene node would, until the next one replaces it.
struct Show : engine::Command {
  // Names the asset both when Preload queues it and when Apply takes it, so the two must agree.
  std::string path;
};

// Takes ints so that character literals and numbers can share one list; values are expected to lie
// within 0 to 255.
std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> bytes;
  for (int v : values) bytes.push_back(static_cast<std::byte>(v));
  return bytes;
}

std::vector<std::byte> TinyTga() {
  // 2 x 2 true colour, raw.
  std::vector<std::byte> tga = Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0});
  // Four pixels of three bytes make 12 bytes, which fill the 2 x 2 picture exactly; with the 18
  // bytes before them the file has 30.
  for (int i = 0; i < 4; ++i) tga.insert(tga.end(), {std::byte{0x10}, std::byte{0x20}, std::byte{0x30}});
  return tga;
}

std::vector<std::byte> TinyWav() {
  // 16-bit mono PCM at 8000 Hz, 64 frames.
  constexpr int Frames = 64;
  // Lowest byte first, as the format wants: 8000 is 0x1F40 and becomes 0x40, 0x1F, 0, 0.
  auto u32 = [](uint32_t v) { return Bytes({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)}); };
  std::vector<std::byte> wav;
  auto append = [&](const std::vector<std::byte>& part) { wav.insert(wav.end(), part.begin(), part.end()); };
  append(Bytes({'R', 'I', 'F', 'F'}));
  // Counts what follows this field: 36 + 64 * 2 = 164, the whole 172 bytes less the first 8. It
  // has to change together with Frames.
  append(u32(36 + Frames * 2));
  append(Bytes({'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0}));
  append(u32(8000));
  // Bytes per second, which must agree with the rate and the sample size: 8000 * 2.
  append(u32(16000));
  append(Bytes({2, 0, 16, 0, 'd', 'a', 't', 'a'}));
  append(u32(Frames * 2));
  // The second byte is the high one, so even frames hold -4096 and odd frames 4096.
  for (int i = 0; i < Frames; ++i) append(Bytes({0, i % 2 ? 0x10 : 0xF0}));
  return wav;
}

// Lets one test body run over different asset types. The functions pass assets as
// shared_ptr<void>, which still shares ownership and destroys the object as its real type.
struct AssetKind {
  const char* name;
  const char* extension;
  std::vector<std::byte> (*bytes)();
  void (*request)(resources::IPreloadQueue& queue, const std::string& path);
  std::shared_ptr<void> (*take)(resources::IAssetProvider& assets, const std::string& path);
  // Casts without a check, so it may be given only an asset that came from take of the same row.
  std::string (*nameOf)(const std::shared_ptr<void>& asset);
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointers of
// AssetKind.
const AssetKind AssetKinds[] = {
    {"texture", ".tga", &TinyTga,
     [](resources::IPreloadQueue& queue, const std::string& path) { queue.Request<resources::TextureLoader>(path); },
     [](resources::IAssetProvider& assets, const std::string& path) -> std::shared_ptr<void> {
       return assets.Get<platform::Texture2D>(path);
     },
     [](const std::shared_ptr<void>& asset) { return static_cast<platform::Texture2D*>(asset.get())->Name(); }},
    {"audio clip", ".wav", &TinyWav,
     [](resources::IPreloadQueue& queue, const std::string& path) { queue.Request<resources::AudioClipLoader>(path); },
     [](resources::IAssetProvider& assets, const std::string& path) -> std::shared_ptr<void> {
       return assets.Get<platform::AudioClip>(path);
     },
     [](const std::shared_ptr<void>& asset) { return static_cast<platform::AudioClip*>(asset.get())->Name(); }},
};

class Keeper final : public engine::IModule {
 public:
  // Keeps a reference to the row, which is fine for AssetKinds as it lives for the whole program.
  explicit Keeper(const AssetKind& kind) : _kind(kind) {}
  void SetActive(bool) override {}
  void Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) override {
    for (const auto& c : commands)
      if (auto* show = dynamic_cast<Show*>(c.get())) _kind.request(queue, show->path);
  }
  bool Apply(engine::Timeline&, const engine::CommandPtr& command, resources::IAssetProvider& assets) override {
    auto* show = dynamic_cast<Show*>(command.get());
    if (!show) return false;
    // An asset that is not found leaves the old one in place; a found one replaces it and thereby
    // drops this module's share in the old.
    if (std::shared_ptr<void> asset = _kind.take(assets, show->path)) held = std::move(asset);
    return true;
  }
  void Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) override {}
  void UpdateModule(engine::Timeline&, float) override {}

  // Owns a share of the asset, so it can outlast the resource set it was taken from.
  std::shared_ptr<void> held;

 private:
  const AssetKind& _kind;
};

// An old record whose fix fails.
struct BrokenOld : engine::Command, engine::LegacyCommand {
  // Throws in the middle of preparing a state, which is how a test makes a preparation fail.
  engine::Command& LegacyFix() override { throw std::runtime_error("bad old record"); }
};

// The id doubles as the text, so a journal entry "a" means that the command with id "a" has
// played.
std::shared_ptr<engine::Text> Line(std::string id, float time) {
  auto text = Make<engine::Text>(id, time);
  text->text = id;
  return text;
}

class EngineChapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeldLoader::pending.clear();
    engine = world.CreateObject("story")->AddComponent<Engine>();
    Engine::SetPointerInput(nullptr);
    Engine::RegisterModule(&player, false, 0);
  }
  // The player is a member of the fixture, so it must be unregistered before it is destroyed.
  // Leftover completions go too, since they may refer to objects of the finished test.
  void TearDown() override {
    Engine::UnregisterModule(&player);
    HeldLoader::pending.clear();
  }

  // s1 [a@0, b@1], s2 [c@0, wait, d@1, e@2, wait, u (unknown)@3], s3 [f@0]; each wait ends a
  // segment, and only a jump to another segment moves the time.
  std::shared_ptr<engine::Chapter> ThreeStates() {
    auto chapter = std::make_shared<engine::Chapter>();
    chapter->id = "C";
    chapter->states.push_back(State("s1", {Line("a", 0), Line("b", 1)}));
    // The waits split this state into three segments: c and w1, then d, e and w2, then u.
    chapter->states.push_back(
        State("s2", {Line("c", 0), Make<engine::WaitInput>("w1", 0.5f), Line("d", 1), Line("e", 2),
                     Make<engine::WaitInput>("w2", 2.5f), Make<engine::UnknownCommand>("u", 3)}));
    chapter->states.push_back(State("s3", {Line("f", 0)}));
    return chapter;
  }
  // The journal is cleared after the chapter is set, so entries come from what the test does next.
  void Set(std::shared_ptr<engine::Chapter> chapter) {
    Engine::SetChapter(std::move(chapter), nullptr);
    journal.clear();
  }
  // Compares whole entries, so "begin:1" does not match "begin:12".
  bool Has(const std::string& entry) const { return std::find(journal.begin(), journal.end(), entry) != journal.end(); }

  platform::World world;
  Engine* engine = nullptr;
  // Declared before player, which holds its address, so it is built first and destroyed last.
  std::vector<std::string> journal;
  Player player{&journal};
};

TEST_F(EngineChapterTest, LoadStartsTheFirstStateOrAStateById) {
  for (const char* id : {"", "s1"}) {
    SCOPED_TRACE(id);
    Set(ThreeStates());
    std::vector<std::string> atReady;
    // Copies the journal at the moment of the callback, to tell what ran before onReady from what
    // ran after it.
    Engine::Load(id, [&] { atReady = journal; });
    // Begin and Tick(0) ran before onReady: the line at 0 is shown already.
    ASSERT_GE(atReady.size(), 3u);
    EXPECT_EQ(atReady.front(), "reset");
    EXPECT_EQ(atReady[1], "begin:2");
    EXPECT_EQ(atReady.back(), "a");
    EXPECT_EQ(engine->CurrentTimeline(), engine->StateTimeline());
    EXPECT_TRUE(engine->Running());
    EXPECT_EQ(engine->CurrentTimeline()->CurrentMs(), 0);
  }
}

TEST_F(EngineChapterTest, LoadOfACommandIdResumesInsideItsState) {
  Set(ThreeStates());
  bool ready = false;
  Engine::Load("e", [&] { ready = true; });
  EXPECT_TRUE(ready);
  EXPECT_TRUE(Has("begin:6"));
  EXPECT_TRUE(Has("e"));
  EXPECT_FALSE(Has("a"));
  // e stands behind the first wait, hence the second segment, counted from 0.
  EXPECT_EQ(engine->CurrentTimeline()->CurrentSegment(), 1);
  EXPECT_EQ(engine->CurrentTimeline()->CurrentMs(), 1999);  // 2 s in whole milliseconds

  // Unknown commands stay jump targets.
  EXPECT_TRUE(Engine::HasCommand("u"));
  Engine::Jump("u", true, nullptr);
  // u starts at 3 s and reads as 2999, just as e at 2 s reads as 1999.
  EXPECT_EQ(engine->CurrentTimeline()->CurrentMs(), 2999);

  // No state holds it: onReady, nothing else moves.
  const auto timeline = engine->CurrentTimeline();
  ready = false;
  Engine::Load("nowhere", [&] { ready = true; });
  EXPECT_TRUE(ready);
  EXPECT_EQ(engine->CurrentTimeline(), timeline);
  EXPECT_FALSE(Engine::HasCommand("nowhere"));
  // Ids of states are accepted as well as ids of commands.
  EXPECT_TRUE(Engine::HasCommand("s3"));
}

TEST_F(EngineChapterTest, LoadOfACommandInTheFirstSegmentPlaysItsStateFromTheStart) {
  // In the first segment the saved command is not jumped to: the state plays from time 0 and
  // reaches it in its own time. Further on, everything before it is run through at once.
  struct Case {
    const char* id;
    int32_t segment;
    int32_t ms;
    std::vector<std::string> atReady;  // lines shown when onReady runs
    std::vector<std::string> shown;    // lines shown once Load returns
    std::vector<std::string> notYet;
  };
  // b and c lie in a first segment, so time stays at 0 and nothing is shown yet at onReady; the
  // line at 0 follows before Load returns. e lies behind a wait, so c, d and e have run by onReady
  // and time stands at its start.
  const Case cases[] = {
      {"b", 0, 0, {}, {"a"}, {"b"}},
      {"c", 0, 0, {}, {"c"}, {"d", "e"}},
      {"e", 1, 1999, {"c", "d", "e"}, {"c", "d", "e"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Set(ThreeStates());
    std::vector<std::string> atReady;
    Engine::Load(c.id, [&] { atReady = journal; });
    const std::vector<std::string> lines(journal.begin(), journal.end());
    // Counts instead of searching, so that a line played twice by the jump also fails.
    auto count = [](const std::vector<std::string>& in, const std::string& line) {
      return std::count(in.begin(), in.end(), line);
    };
    for (const std::string line : {"a", "b", "c", "d", "e"}) {
      const bool readyHas = std::find(c.atReady.begin(), c.atReady.end(), line) != c.atReady.end();
      EXPECT_EQ(count(atReady, line), readyHas ? 1 : 0) << "at onReady: " << line;
    }
    for (const std::string& line : c.shown) EXPECT_EQ(count(lines, line), 1) << line;  // each line once
    for (const std::string& line : c.notYet) EXPECT_EQ(count(lines, line), 0) << line;
    const auto& timeline = engine->CurrentTimeline();
    EXPECT_EQ(timeline, engine->StateTimeline());
    EXPECT_EQ(timeline->CurrentSegment(), c.segment);
    EXPECT_EQ(timeline->CurrentMs(), c.ms);
    EXPECT_TRUE(Engine::IsPlaying());
  }

  // From the start, the saved line comes when its time comes.
  Set(ThreeStates());
  Engine::Load("b", nullptr);
  // 0.5 s is short of b at 1 s; the next tick brings the time to 1.1 s and passes it.
  engine->CurrentTimeline()->Tick(0.5f);
  EXPECT_FALSE(Has("b"));
  engine->CurrentTimeline()->Tick(0.6f);
  EXPECT_TRUE(Has("b"));
}

TEST_F(EngineChapterTest, AProviderChangeReleasesTheSetAtOnceWhileTakenAssetsLiveOn) {
  // Its destructor puts the earlier provider back however the test ends, also after a fatal check.
  struct Restore {
    std::shared_ptr<resources::ResourceProvider> previous = resources::ResourceProvider::Provider();
    ~Restore() { resources::ResourceProvider::SetProvider(previous); }
  } restore;
  for (const AssetKind& kind : AssetKinds) {
    SCOPED_TRACE(kind.name);
    const std::string one = std::string("one") + kind.extension;
    const std::string two = std::string("two") + kind.extension;
    auto first = std::make_shared<resources::MemoryResourceProvider>();
    first->Add(one, kind.bytes());
    // Holds only the second asset, while the first provider holds only the first, so s2 cannot get
    // its asset without the new provider.
    auto second = std::make_shared<resources::MemoryResourceProvider>();
    second->Add(two, kind.bytes());
    resources::ResourceProvider::SetProvider(first);

    Keeper keeper(kind);
    // The keeper is local to this pass of the loop, so it has to be unregistered before the pass
    // ends.
    Engine::RegisterModule(&keeper, false, 0);
    auto chapter = std::make_shared<engine::Chapter>();
    auto showOne = Make<Show>("show-one", 0);
    showOne->path = one;
    auto showTwo = Make<Show>("show-two", 0);
    showTwo->path = two;
    // The held banner keeps the second state loading: the old set has to go before it is done.
    auto banner = Make<engine::Banner>("banner", 0);
    banner->image = "held.png";
    chapter->states.push_back(State("s1", {showOne, Line("a", 0)}));
    chapter->states.push_back(State("s2", {showTwo, banner}));
    Set(chapter);
    Engine::Load("", nullptr);
    ASSERT_NE(keeper.held, nullptr);
    // A weak pointer does not prolong the asset's life, so it shows when the last owner lets go.
    const std::weak_ptr<void> taken = keeper.held;
    // A share in the set itself, so its count can still be read after the engine has dropped it.
    const std::shared_ptr<resources::ResourceSet> oldSet = engine->Assets();
    ASSERT_NE(oldSet, nullptr);
    ASSERT_EQ(oldSet->Count(), 1u);

    // Set before the jump, because it is while starting the next state that the old set is found
    // to belong to another provider.
    resources::ResourceProvider::SetProvider(second);
    Engine::Jump("s2", true, nullptr);
    ASSERT_TRUE(Engine::IsPreparing());
    EXPECT_EQ(oldSet->Count(), 0u) << "released at once";
    EXPECT_EQ(engine->Assets(), nullptr);
    // Still in use: readable, not freed with its loader (a borrowed asset is read after free here).
    EXPECT_EQ(kind.nameOf(keeper.held), one);
    EXPECT_FALSE(taken.expired());

    ASSERT_EQ(HeldLoader::pending.size(), 1u);
    // The list is emptied before the completion runs, so a load started by the completion would go
    // into a fresh list and not change the one being used.
    std::exchange(HeldLoader::pending, {})[0]();
    EXPECT_FALSE(Engine::IsPreparing());
    ASSERT_NE(keeper.held, nullptr);
    EXPECT_EQ(kind.nameOf(keeper.held), two);
    // Applying s2 replaced the keeper's asset, and that was the last share in the old one.
    EXPECT_TRUE(taken.expired()) << "gone with its last user";

    // The engine lets go of chapter and timeline first, then of the module that their events and
    // commands were applied to.
    Engine::Reset();
    Engine::UnregisterModule(&keeper);
  }
}

TEST_F(EngineChapterTest, AStateNeedingNothingNewIsPlayingBeforeJumpReturns) {
  Set(ThreeStates());
  Engine::Load("", nullptr);
  journal.clear();
  bool done = false;
  Engine::Jump("s3", true, [&] {
    done = true;
    // advanceFirst is clear for a jump: Tick(0) comes after onDone.
    EXPECT_FALSE(Has("f"));
  });
  EXPECT_TRUE(done);
  // The first entry is "begin:1": unlike Load, a jump to another state does not reset the modules.
  EXPECT_EQ(journal.front(), "begin:1");
  EXPECT_EQ(journal.back(), "f");
  EXPECT_FALSE(Engine::IsPreparing());
}

TEST_F(EngineChapterTest, JumpLoadAndResetWhilePreparing) {
  auto chapter = ThreeStates();
  auto banner = Make<engine::Banner>("banner", 0);
  banner->image = "b.png";
  // Makes s2 wait for HeldLoader, so the jump below stays in preparation until the test completes
  // it.
  chapter->states[1]->commands.insert(chapter->states[1]->commands.begin(), banner);
  Set(chapter);
  Engine::Load("", nullptr);

  Engine::Jump("s2", true, nullptr);
  ASSERT_TRUE(Engine::IsPreparing());
  EXPECT_FALSE(Engine::IsPlaying());
  int called = 0;
  Engine::Jump("s3", true, [&] { ++called; });
  Engine::Load("s3", [&] { ++called; });
  // Both calls made during the preparation had their callbacks run at once, though neither was
  // carried out.
  EXPECT_EQ(called, 2);
  // Still the single load of s2: the refused calls started nothing and did not disturb it.
  ASSERT_EQ(HeldLoader::pending.size(), 1u);
  std::exchange(HeldLoader::pending, {})[0]();
  EXPECT_FALSE(Engine::IsPreparing());
  EXPECT_TRUE(Has("banner"));
  EXPECT_FALSE(Has("f"));  // the dropped jump did not run later

}

TEST_F(EngineChapterTest, ResetDuringAPreparationCancelsIt) {
  auto chapter = ThreeStates();
  auto banner = Make<engine::Banner>("banner", 0);
  banner->image = "b.png";
  chapter->states[1]->commands.insert(chapter->states[1]->commands.begin(), banner);
  Set(chapter);
  Engine::Load("", nullptr);
  bool done = false;
  Engine::Jump("s2", true, [&] { done = true; });
  ASSERT_TRUE(Engine::IsPreparing());
  Engine::Reset();
  EXPECT_FALSE(Engine::IsPreparing());  // at once
  EXPECT_FALSE(engine->CurrentChapter());
  // Kept to show below that the late completion does not put another timeline in its place.
  const auto afterReset = engine->CurrentTimeline();
  EXPECT_FALSE(done);
  ASSERT_EQ(HeldLoader::pending.size(), 1u);
  // The load finishes after the reset, which must end the preparation without starting s2.
  std::exchange(HeldLoader::pending, {})[0]();
  EXPECT_TRUE(done);  // a cancelled preparation still ends
  EXPECT_FALSE(Has("banner"));
  EXPECT_EQ(engine->CurrentTimeline(), afterReset);
  EXPECT_FALSE(engine->StateTimeline());
}

// An id is built from the chapter id, a running number of the state and a number within it. The
// second state brings its own purchase id and the third is null, so neither is counted: the choice
// in states[3] becomes "choice_C_1_0".
TEST_F(EngineChapterTest, ChoiceIdsCountOnlyStatesThatNeededThem) {
  auto choice = [](const char* purchase) {
    auto c = Make<engine::Choice>(engine::NewId(), 0);
    c->purchaseID = purchase;
    return c;
  };
  auto chapter = std::make_shared<engine::Chapter>();
  chapter->id = "C";
  chapter->states.push_back(State("s1", {choice(""), std::make_shared<engine::PremiumChoice>(), choice("")}));
  chapter->states.push_back(State("s2", {choice("kept")}));
  chapter->states.push_back(nullptr);
  chapter->states.push_back(State("s3", {choice(""), nullptr}));
  // The ids are filled in on the commands themselves, which the test can read because it shares
  // the chapter.
  Set(chapter);
  auto id = [&](size_t state, size_t index) {
    // The cast is unchecked, so the indices must name a choice and not one of the null entries.
    return static_cast<engine::Choice&>(*chapter->states[state]->commands[index]).purchaseID;
  };
  EXPECT_EQ(id(0, 0), "choice_C_0_0");
  EXPECT_EQ(id(0, 1), "choice_C_0_1");
  EXPECT_EQ(id(0, 2), "choice_C_0_2");
  EXPECT_EQ(id(1, 0), "kept");
  EXPECT_EQ(id(3, 0), "choice_C_1_0");
}

TEST_F(EngineChapterTest, ExecuteOnceRunsAgainAfterAStateChangeNotAfterAnInStateJump) {
  auto chapter = std::make_shared<engine::Chapter>();
  auto count = Make<engine::Expression>("count", 0);
  count->expression = "n = n + 1";
  chapter->states.push_back(State("s1", {count, Line("later", 1)}));
  chapter->states.push_back(State("s2", {}));
  Set(chapter);
  // Set before Load, because the expression stands at time 0 and runs during the load: 0 becomes
  // 1.
  Engine::EditVariables()["n"] = "0";
  Engine::Load("", nullptr);
  EXPECT_EQ(engine->Variables().variables["n"], "1");
  Engine::Jump("later", true, nullptr);  // replays the expression's event
  EXPECT_EQ(engine->Variables().variables["n"], "1");
  Engine::Jump("s1", true, nullptr);  // a new pass through the state
  EXPECT_EQ(engine->Variables().variables["n"], "2");
}

TEST_F(EngineChapterTest, NullStatesAndNullCommandsAreSkipped) {
  auto chapter = std::make_shared<engine::Chapter>();
  chapter->states.push_back(nullptr);
  // An old record without a next id; preparing the state turns it into two commands.
  auto content = Make<engine::Content>("old", 0);
  content->text = "hi";
  chapter->states.push_back(State("s1", {nullptr, content, nullptr}));
  chapter->states.push_back(nullptr);
  chapter->states.push_back(State("s2", {Line("x", 0)}));
  Set(chapter);
  Engine::Load("", nullptr);
  // The old line converted: a Text, and a wait that goes on to the next state that exists.
  EXPECT_EQ(journal[0], "reset");
  EXPECT_EQ(journal[1], "wait:old>s2");
  // Counts the converted text and wait; the two null commands are left out.
  EXPECT_EQ(journal[2], "begin:2");
  EXPECT_EQ(journal.back(), "hi");
  journal.clear();
  // The search for a command has to pass over the null states on its way to s2.
  Engine::Load("x", nullptr);
  EXPECT_TRUE(Has("x"));
}

TEST_F(EngineChapterTest, AFailedPreparationDoesNotLeaveTheEnginePreparing) {
  auto chapter = std::make_shared<engine::Chapter>();
  chapter->states.push_back(State("bad", {std::make_shared<BrokenOld>()}));
  chapter->states.push_back(State("good", {Line("g", 0)}));
  Set(chapter);
  bool ready = false;
  Engine::Load("", [&] { ready = true; });
  // onReady runs even though LegacyFix threw, so a caller waiting for it is not left hanging.
  EXPECT_TRUE(ready);
  EXPECT_FALSE(Engine::IsPreparing());
  // The engine accepts a jump right away, which it would drop if it still counted as preparing.
  Engine::Jump("good", true, nullptr);
  EXPECT_TRUE(Has("g"));
}

TEST_F(EngineChapterTest, ResetForgetsChapterAndVariablesButNotOverrides) {
  Set(ThreeStates());
  Engine::Load("", nullptr);
  Engine::EditVariables()["a"] = "1";
  Engine::OverrideVariables()["o"] = "2";
  journal.clear();
  Engine::Reset();
  // After the reset the modules begin again with an empty command list.
  EXPECT_EQ(journal, (std::vector<std::string>{"reset", "begin:0"}));
  EXPECT_FALSE(engine->CurrentChapter());
  EXPECT_TRUE(engine->Variables().variables.empty());
  EXPECT_EQ(engine->Variables().overrides.at("o"), "2");
  EXPECT_FALSE(engine->Running());
  EXPECT_FALSE(engine->StateTimeline());
  // Overrides survive Reset, so they have to be cleared by hand to keep them out of later tests.
  Engine::OverrideVariables().clear();
}

}  // namespace
