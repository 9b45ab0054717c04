/*
 * Exercises ResourceSet, which collects loader requests under string keys, runs them as one load,
 * reports a single completion and hands out values by key and value type. Fake loaders create
 * counted Probe values and write their loads and releases to a shared journal. They read
 * Fakes::mode inside Load, so a test picks the mode before it loads the set; in the two later
 * modes the result waits in Fakes::pending until the test calls RunPending. The fixture resets
 * this static state before a test and afterwards checks that no Probe is left. The last test
 * replaces the fakes with a loader that reads through a deferred provider.
 */
#include "resources/resource_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/world.h"
#include "resources/asset_loader.h"
#include "resources/memory_resource_provider.h"
#include "resources/resource_provider.h"

namespace {

using resources::AssetLoader;
using resources::ResourceProvider;
using resources::ResourceSet;

// A loaded value that counts how many of it exist, so that dropped and released values show.
struct Probe {
  // Goes up in both constructors and down in the destructor, so it returns to 0 only when the last
  // copy is gone.
  static inline int alive = 0;
  std::string key;
  explicit Probe(std::string k) : key(std::move(k)) { ++alive; }
  // Declaring this and the destructor leaves the type without a move constructor. A Probe passed
  // through std::move is therefore copied and counted, and the balance still holds.
  Probe(const Probe& other) : key(other.key) { ++alive; }
  ~Probe() { --alive; }
};

// LaterUnguarded reports later without a weak callback, as a careless loader would.
enum class Mode { Sync, Later, LaterUnguarded, Fail, ReportTwice };

// What the fake loaders did, and the deliveries that wait for the test to run them.
struct Fakes {
  static inline Mode mode = Mode::Sync;
  static inline std::vector<std::string> journal;
  static inline std::vector<std::function<void()>> pending;
  static void RunPending() {
    // The list is moved out before anything runs, so a delivery that queues another one doesn't
    // disturb the loop; the new one waits for the next call. The clear that follows gives the
    // moved-from vector a known, empty state.
    auto deliveries = std::move(pending);
    pending.clear();
    for (auto& delivery : deliveries) delivery();
  }
};

// Produces a Probe named after its paths, inside Load or when the test runs the pending deliveries.
class FakeLoader : public AssetLoader<Probe> {
 public:
  void Load(const resources::ResourceLoader::Paths& paths, std::function<void()> onComplete) override {
    const std::string key = resources::JoinKey(paths);
    Fakes::journal.push_back("load " + key);
    // The callback receives its loader as self instead of capturing this, so a late result has a
    // loader to write to only while that loader exists. onComplete is captured by value because
    // the delivery may run long after Load has returned.
    auto deliver = WeakCallback<FakeLoader>([onComplete](FakeLoader& self, std::optional<Probe> value) {
      // A missing value ends as a null asset followed by the same completion call, so a failed
      // resource still counts as finished and the set doesn't wait for it forever.
      self.asset = value ? std::make_shared<Probe>(std::move(*value)) : nullptr;
      onComplete();
    });
    switch (Fakes::mode) {
      case Mode::Sync:
        deliver(Probe(key));
        break;
      case Mode::Fail:
        deliver(std::nullopt);
        break;
      case Mode::ReportTwice:
        // Reports before the value exists and again through deliver. With two entries in a set
        // that makes four reports, which must still come out as one completion.
        onComplete();
        deliver(Probe(key));
        break;
      case Mode::Later:
        // The Probe is built when the delivery runs, so a waiting load adds nothing to
        // Probe::alive, and a late delivery has to destroy the value it created.
        Fakes::pending.push_back([deliver, key]() mutable { deliver(Probe(key)); });
        break;
      case Mode::LaterUnguarded:
        // Queues the set's own callback with no loader check around it and never stores an asset.
        // It reaches the set's code even after a release or destruction, so ignoring it is up to
        // the set.
        Fakes::pending.push_back(onComplete);
        break;
    }
  }
  void Release() override {
    // The key is read from the asset, so the journal line has to be written before the reset. A
    // loader without a value writes "release -".
    Fakes::journal.push_back("release " + (asset ? asset->key : std::string("-")));
    asset.reset();
  }
};

// Supplies a second value type for the type checks in Get. It finishes inside Load whatever the
// mode and writes nothing to the journal.
struct NumberLoader final : AssetLoader<int> {
  void Load(const Paths&, std::function<void()> onComplete) override {
    asset = std::make_shared<int>(7);
    onComplete();
  }
  void Release() override { asset.reset(); }
};
// Adds no behaviour; this class and its subclass exist because Reserve tells loader classes apart
// even when their value type is the same.
struct ProbeLoader : FakeLoader {};
struct OtherProbeLoader final : ProbeLoader {};

class ResourceSetTest : public testing::Test {
 protected:
  void SetUp() override {
    Fakes::mode = Mode::Sync;
    Fakes::journal.clear();
    Fakes::pending.clear();
  }
  void TearDown() override {
    // Deliveries a test left behind are dropped without being run. The test's own sets and
    // pointers are already destroyed here, so a Probe still counted below was leaked.
    Fakes::pending.clear();
    EXPECT_EQ(Probe::alive, 0) << "every value is destroyed once its set is gone";
  }

  // Returns "-" for a missing value, so tests can compare strings without a null check. It goes
  // through Get, which means that it also counts as a fetch for the keep lists.
  static std::string KeyOf(ResourceSet& set, std::string_view path) {
    const std::shared_ptr<Probe> probe = set.Get<Probe>(path);
    return probe ? probe->key : "-";
  }
};

TEST_F(ResourceSetTest, EmptySetCompletesInsideLoadWithoutLoading) {
  ResourceSet set;
  int completions = 0;
  set.Load([&] {
    // The set has already left its loading state when the callback runs, which is what lets a
    // completion start another load.
    EXPECT_FALSE(set.IsLoading());
    ++completions;
  });
  EXPECT_EQ(completions, 1);
}

TEST_F(ResourceSetTest, CompletesOnceAndSharesKeys) {
  for (Mode mode : {Mode::Sync, Mode::Later, Mode::Fail, Mode::ReportTwice}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Fakes::mode = mode;
    // The previous round's set wrote its releases when it was destroyed at the end of the loop
    // body, so the journal has to be emptied again here.
    Fakes::journal.clear();
    ResourceSet set;
    const std::vector<std::string> atlas{"atlas"};
    // Five requests make two entries. A path with a list of further paths, a vector and a braced
    // list all join to "skel@atlas", and the repeated "a" is ignored.
    set.Request<ProbeLoader>("a");
    set.Request<ProbeLoader>("skel", atlas);
    set.Request<ProbeLoader>(std::vector<std::string>{"skel", "atlas"});  // the same key
    set.Request<ProbeLoader>({"skel", "atlas"});
    set.Request<ProbeLoader>("a");
    EXPECT_EQ(set.Count(), 2u);

    int completions = 0;
    set.Load([&] { ++completions; });
    if (mode == Mode::Later) {
      EXPECT_EQ(completions, 0);
      EXPECT_TRUE(set.IsLoading());
      EXPECT_EQ(set.Get<Probe>("a"), nullptr) << "nothing is handed out while loading";
      Fakes::RunPending();
    }
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(set.IsLoading());
    EXPECT_EQ(Fakes::journal, (std::vector<std::string>{"load a", "load skel@atlas"}));
    // Failure changes only the values: completion, loading state and journal are the same as in
    // the other modes, and Get returns null.
    const bool loaded = mode != Mode::Fail;
    EXPECT_EQ(KeyOf(set, "a"), loaded ? "a" : "-");
    const std::shared_ptr<Probe> skeleton = set.Get<Probe>(std::vector<std::string>{"skel", "atlas"});
    EXPECT_EQ(skeleton, set.Get<Probe>("skel", atlas));
    EXPECT_EQ(skeleton, set.Get<Probe>({"skel", "atlas"}));
    EXPECT_EQ(skeleton != nullptr, loaded);
  }
}

TEST_F(ResourceSetTest, ATakenValueOutlivesTheRelease) {
  ResourceSet set;
  set.Request<FakeLoader>("a");
  set.Request<FakeLoader>("b");
  set.Load({});
  std::shared_ptr<Probe> taken = set.Get<Probe>("a");
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken, set.Get<Probe>("a")) << "one value, shared";
  set.Release();
  // Loaders are released in the order they were requested.
  EXPECT_EQ(Fakes::journal, (std::vector<std::string>{"load a", "load b", "release a", "release b"}));
  EXPECT_EQ(set.Get<Probe>("a"), nullptr);
  EXPECT_EQ(Probe::alive, 1) << "the released loader let go of it; its taker did not";
  EXPECT_EQ(taken->key, "a");
  taken.reset();
  EXPECT_EQ(Probe::alive, 0);
}

TEST_F(ResourceSetTest, EmptyKeysAreRefused) {
  ResourceSet set;
  set.Request<ProbeLoader>("");
  // A list with no paths, like the single empty path in the next request, is refused in the same
  // way as an empty name, so the set stays at zero entries.
  set.Request<ProbeLoader>(std::vector<std::string>{});
  set.Request<ProbeLoader>({""});
  EXPECT_EQ(set.Count(), 0u);
  // Two empty paths are still joined by the separator, and "@" is not an empty key.
  EXPECT_EQ(ResourceSet::JoinKey(std::vector<std::string>{"", ""}), "@") << "only an empty key is refused";
  EXPECT_EQ(ResourceSet::JoinKey(std::vector<std::string>{"a", "b", "c"}), "a@b@c");
  EXPECT_EQ(ResourceSet::PrependPath("a", {}), (std::vector<std::string>{"a"}));
}

TEST_F(ResourceSetTest, FirstRequestWinsAndGetMatchesTheExactValueType) {
  ResourceSet set;
  set.Request<NumberLoader>("n");
  // The key is already taken by the number loader, so this request is dropped even though it names
  // another loader class. The entry therefore holds an int, and asking for a Probe gives null.
  set.Request<ProbeLoader>("n");
  set.Load({});
  EXPECT_EQ(set.Get<Probe>("n"), nullptr);
  ASSERT_NE(set.Get<int>("n"), nullptr);
  EXPECT_EQ(*set.Get<int>("n"), 7);
  // The stored int is not converted; even a related arithmetic type finds nothing.
  EXPECT_EQ(set.Get<long>("n"), nullptr);
  EXPECT_EQ(set.Get<int>("missing"), nullptr);
}

TEST_F(ResourceSetTest, RequestsWhileLoadingAreDroppedAndALaterLoadStartsOnlyNewEntries) {
  Fakes::mode = Mode::Later;
  ResourceSet set;
  set.Request<ProbeLoader>("a");
  int completions = 0;
  set.Load([&] { ++completions; });
  // Adding an entry now would change the set while it counts outstanding loads, so the request has
  // no effect and has to be repeated after completion if it is still wanted.
  set.Request<ProbeLoader>("dropped");
  EXPECT_FALSE(set.Contains("dropped"));
  Fakes::RunPending();
  EXPECT_EQ(completions, 1);

  set.Request<ProbeLoader>("b");
  // "a" keeps its loaded value and isn't started again, so this load waits for "b" alone.
  set.Load([&] { ++completions; });
  EXPECT_EQ(completions, 1) << "b is still on its way";
  Fakes::RunPending();
  EXPECT_EQ(completions, 2);
  EXPECT_EQ(Fakes::journal, (std::vector<std::string>{"load a", "load b"}));
  EXPECT_EQ(KeyOf(set, "a"), "a");
  EXPECT_EQ(KeyOf(set, "b"), "b");
}

TEST_F(ResourceSetTest, TakeOverMovesSharedLoadersAndLeavesTheRest) {
  auto previous = std::make_unique<ResourceSet>();
  previous->Request<ProbeLoader>("shared");
  previous->Request<ProbeLoader>("old");
  previous->Load({});

  ResourceSet next;
  next.Request<ProbeLoader>("shared");
  next.Request<ProbeLoader>("new");
  // The requests come first because they tell the set which loaders to move. Moving happens before
  // Load, so the shared entry arrives loaded and only "new" is started.
  next.TakeOver(previous.get(), true);
  EXPECT_FALSE(previous->Contains("shared"));
  Fakes::journal.clear();
  next.Load({});
  EXPECT_EQ(Fakes::journal, (std::vector<std::string>{"load new"})) << "the shared resource loads once";
  EXPECT_EQ(KeyOf(next, "shared"), "shared");

  Fakes::journal.clear();
  // Destroying the old set releases what it still owns. The moved loader is no longer among its
  // entries, so the value in the new set survives.
  previous.reset();
  EXPECT_EQ(Fakes::journal, (std::vector<std::string>{"release old"}));
  EXPECT_EQ(KeyOf(next, "shared"), "shared");
}

TEST_F(ResourceSetTest, KeepListCarriesRecentlyFetchedValuesOn) {
  ResourceSet first;
  // Keeps up to three of the most recently fetched entries for this loader class. Fetching p1 to
  // p4 in order leaves p2, p3 and p4 on the list.
  first.Reserve<ProbeLoader>(3);
  for (const char* path : {"p1", "p2", "p3", "p4"}) first.Request<ProbeLoader>(path);
  first.Load({});
  for (const char* path : {"p1", "p2", "p3", "p4"}) EXPECT_NE(first.Get<Probe>(path), nullptr);

  ResourceSet second;
  second.Reserve<ProbeLoader>(3);
  // Nothing was requested here, so what moves comes from the keep list alone. The entry that fell
  // off it stays with the first set, and the release at the end finds just that one.
  second.TakeOver(&first, true);
  second.Load({});
  EXPECT_EQ(KeyOf(second, "p4"), "p4") << "kept without being requested again";
  EXPECT_EQ(KeyOf(second, "p2"), "p2");
  EXPECT_EQ(second.Get<Probe>("p1"), nullptr) << "the least recently fetched fell off the list";
  Fakes::journal.clear();
  first.Release();
  EXPECT_EQ(Fakes::journal, (std::vector<std::string>{"release p1"}));
}

TEST_F(ResourceSetTest, KeepListsWithoutLimitAndWithoutKeepingReserved) {
  ResourceSet first;
  first.Reserve<ProbeLoader>(0);
  for (const char* path : {"p1", "p2", "p3", "p4", "p5"}) first.Request<ProbeLoader>(path);
  first.Load({});
  // Fetching is what puts an entry on the keep list, so these calls matter although their results
  // are dropped.
  for (const char* path : {"p1", "p2", "p3", "p4", "p5"}) first.Get<Probe>(path);

  // Without keeping reserved entries only requested keys move, and the keep lists stay behind.
  ResourceSet plain;
  plain.Request<ProbeLoader>("p5");
  // Takes p5 out of the first set's five entries and leaves four there. Those four are still on
  // its keep list, so the next set can collect them without having requested or reserved anything.
  plain.TakeOver(&first, false);
  EXPECT_EQ(first.Count(), 4u);
  EXPECT_EQ(plain.Count(), 1u);

  ResourceSet kept;
  kept.TakeOver(&first, true);
  kept.Load({});
  EXPECT_EQ(first.Count(), 0u);
  for (const char* path : {"p1", "p2", "p3", "p4"}) EXPECT_EQ(KeyOf(kept, path), path) << "capacity 0 trims nothing";
}

TEST_F(ResourceSetTest, KeepListsMatchTheExactLoaderClass) {
  ResourceSet first;
  first.Reserve<ProbeLoader>(5);
  first.Request<ProbeLoader>("base");
  // Shares the value type and derives from the reserved class, yet doesn't belong to its list, so
  // fetching it below doesn't make it a kept entry.
  first.Request<OtherProbeLoader>("derived");
  first.Load({});
  EXPECT_EQ(KeyOf(first, "derived"), "derived") << "a value type match is enough for Get";
  EXPECT_EQ(KeyOf(first, "base"), "base");

  ResourceSet next;
  next.TakeOver(&first, true);
  EXPECT_TRUE(next.Contains("base"));
  EXPECT_FALSE(next.Contains("derived")) << "a subclass is not kept on its base class's list";
}

TEST_F(ResourceSetTest, KeptEntryReplacesAnUnloadedRequestForTheSameKey) {
  ResourceSet first;
  first.Reserve<ProbeLoader>(2);
  first.Request<ProbeLoader>("a");
  first.Load({});
  first.Get<Probe>("a");

  ResourceSet next;
  next.Request<ProbeLoader>("b");
  // Requested last but not yet loaded. The kept loader takes the place of this entry, so the load
  // that follows starts "b" alone and "a" is served from the first set's value.
  next.Request<ProbeLoader>("a");
  next.TakeOver(&first, true);
  Fakes::journal.clear();
  next.Load({});
  EXPECT_EQ(Fakes::journal, (std::vector<std::string>{"load b"}));
  EXPECT_EQ(KeyOf(next, "a"), "a");
}

// Releasing a set whose loads are in flight used to let late results into released loaders and
// could still run the abandoned completion.
TEST_F(ResourceSetTest, ReleaseDuringALoadAbandonsIt) {
  ResourceSet set;
  int completions = 0;
  // One set serves both modes, so the second round also shows that a set can be requested into and
  // loaded again after an abandoned load.
  for (Mode mode : {Mode::Later, Mode::LaterUnguarded}) {
    Fakes::mode = mode;
    set.Request<ProbeLoader>("a");
    set.Request<ProbeLoader>("b");
    set.Load([&] { ++completions; });
    set.Release();
    EXPECT_FALSE(set.IsLoading());
    // In the first mode the late results meet loaders that are gone; in the second the bare
    // callbacks reach the set's own bookkeeping. Neither may complete the load.
    Fakes::RunPending();
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(Probe::alive, 0) << "late values are destroyed, not stored";
  }

  // The emptied set works again.
  Fakes::mode = Mode::Sync;
  set.Request<ProbeLoader>("c");
  set.Load([&] { ++completions; });
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(KeyOf(set, "c"), "c");
}

TEST_F(ResourceSetTest, DestroyingASetDuringALoadIsSafe) {
  for (Mode mode : {Mode::Later, Mode::LaterUnguarded}) {
    Fakes::mode = mode;
    auto set = std::make_unique<ResourceSet>();
    set->Request<ProbeLoader>("a");
    int completions = 0;
    set->Load([&] { ++completions; });
    // The set is gone before any delivery runs, so a callback it handed out must not depend on the
    // set still existing.
    set.reset();
    Fakes::RunPending();
    EXPECT_EQ(completions, 0);
  }
}

// A caller that paused something for the load hears of the abandonment, once, from the release
// or the destruction; a load that completed is not abandoned later.
TEST_F(ResourceSetTest, AnAbandonedLoadCallsItsAbandonCallbackOnce) {
  Fakes::mode = Mode::Later;
  int completions = 0;
  std::vector<size_t> countsSeen;
  {
    ResourceSet set;
    set.Request<ProbeLoader>("a");
    // The callback reads the set's count, and the 0 it records shows that the entries were removed
    // before it was called.
    set.Load([&] { ++completions; }, [&] { countsSeen.push_back(set.Count()); });
    set.Release();
    EXPECT_EQ(countsSeen, (std::vector<size_t>{0u})) << "called once the set is emptied";
    set.Release();
    Fakes::RunPending();
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(countsSeen.size(), 1u);

    set.Request<ProbeLoader>("b");
    // 99 is a marker that should never be recorded; it would show up in the list if a finished
    // load were treated as abandoned.
    set.Load([&] { ++completions; }, [&] { countsSeen.push_back(99); });
    Fakes::RunPending();
    EXPECT_EQ(completions, 1);
    set.Release();
    EXPECT_EQ(countsSeen.size(), 1u) << "a completed load is not abandoned";

    set.Request<ProbeLoader>("c");
    // A load may have no completion callback and still report its abandonment. The set leaves
    // scope with "c" in flight, which records the 3.
    set.Load(nullptr, [&] { countsSeen.push_back(3); });
  }
  EXPECT_EQ(countsSeen, (std::vector<size_t>{0u, 3u})) << "destruction abandons too";
  // The delivery for "c" outlived its set, and running it must change nothing.
  Fakes::RunPending();
}

TEST_F(ResourceSetTest, CompletionMayReleaseOrReloadTheSetInsideLoad) {
  {
    ResourceSet set;
    set.Request<ProbeLoader>("a");
    set.Request<ProbeLoader>("b");
    // The loaders finish at once, so the release happens while Load is still on the stack, with
    // its entries removed under it.
    set.Load([&] { set.Release(); });
    EXPECT_EQ(set.Count(), 0u);
  }
  {
    auto set = std::make_unique<ResourceSet>();
    set->Request<ProbeLoader>("a");
    // Goes one step further and destroys the set from its own callback. After the completion call,
    // Load must not touch any member.
    set->Load([&] { set.reset(); });
    EXPECT_EQ(set, nullptr);
  }
  {
    Fakes::journal.clear();
    ResourceSet set;
    set.Request<ProbeLoader>("a");
    int completions = 0;
    set.Load([&] {
      // The inner load finishes at once and raises the count from 1 to 2. If the outer callback
      // ran a second time, this line would stop the recursion and the final count would be 3.
      if (++completions > 1) return;
      set.Request<ProbeLoader>("b");
      set.Load([&] { ++completions; });
    });
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(Fakes::journal, (std::vector<std::string>{"load a", "load b"})) << "nothing starts twice";
  }
}

// A loader that reads through the current provider, answering from a routine a frame later.
class TextLoader final : public AssetLoader<std::string> {
 public:
  void Load(const Paths& paths, std::function<void()> onComplete) override {
    // Uses the first path alone. The weak callback keeps an answer that arrives after the release
    // away from the destroyed loader, and a missing text still completes, with a null asset.
    ResourceProvider::LoadText(paths.front(), WeakCallback<TextLoader>([onComplete](TextLoader& self, std::optional<std::string> text) {
                                 self.asset = text ? std::make_shared<std::string>(std::move(*text)) : nullptr;
                                 onComplete();
                               }));
  }
  void Release() override { asset.reset(); }
};

TEST_F(ResourceSetTest, LoadsThroughADeferredProviderOnRoutines) {
  platform::World world;
  auto memory = std::make_shared<resources::MemoryResourceProvider>();
  memory->SetDeferred(true);
  memory->AddText("a.txt", "alpha");
  memory->AddText("b.txt", "beta");
  ResourceProvider::SetProvider(memory);

  ResourceSet set;
  set.Request<TextLoader>("a.txt");
  set.Request<TextLoader>("b.txt");
  set.Request<TextLoader>("missing.txt");
  int completions = 0;
  set.Load([&] { ++completions; });
  EXPECT_EQ(completions, 0);
  // The first step alone need not bring the answers, so two frames are run before checking, as in
  // the provider's own deferred test.
  world.Step(1.0 / 30);
  world.Step(1.0 / 30);
  EXPECT_EQ(completions, 1);
  ASSERT_NE(set.Get<std::string>("a.txt"), nullptr);
  EXPECT_EQ(*set.Get<std::string>("a.txt"), "alpha");
  EXPECT_EQ(set.Get<std::string>("missing.txt"), nullptr);

  // Released while the provider's answers are still on their way.
  ResourceSet abandoned;
  abandoned.Request<TextLoader>("a.txt");
  abandoned.Load([&] { ++completions; });
  // Shares the completion counter with the finished set, so an abandoned load that completed
  // anyway would raise it to 2.
  abandoned.Release();
  world.Step(1.0 / 30);
  world.Step(1.0 / 30);
  EXPECT_EQ(completions, 1);
  // The fixture resets only the fakes, so the global provider has to be cleared here or it would
  // stay installed for later tests.
  ResourceProvider::SetProvider(nullptr);
}

}  // namespace
