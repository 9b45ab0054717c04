/*
 * Checks how a chapter's assets are fetched before it starts, and how the provider that fetches
 * them is set up from the server's list. Recorders stand behind the callbacks: they note what the
 * screen was told and keep the function of the dialog's button, so a test can press it by calling
 * it. Downloads advance only while the fixture steps frames, so the tests step until something is
 * recorded. Steps taken after that show that nothing more happens.
 */
#include "app/chapter_download.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "resources/free_space.h"
#include "tests/resources/download_fixture.h"

namespace {

// Records what LoadResources reports. The counter done is raised by the completion callback of
// each test, not by the view.
struct Seen {
  std::vector<std::pair<int32_t, int32_t>> sizes;
  std::vector<float> progress;
  std::vector<std::string> messages, errors;
  std::vector<std::pair<int32_t, int32_t>> records;
  std::function<void()> retry;
  int screen = 0;
  int done = 0;

  // The callbacks keep a pointer to this object, so it must outlive the load and must not be moved
  // while one is running.
  app::ChapterDownloadView View() {
    app::ChapterDownloadView view;
    // Counts only the calls that show the screen, so hiding it leaves the number alone and a retry
    // makes it 2.
    view.setScreenVisible = [this](bool visible) { screen += visible ? 1 : 0; };
    view.setDataSize = [this](int32_t size, int32_t total) { sizes.emplace_back(size, total); };
    view.setProgress = [this](float fraction) { progress.push_back(fraction); };
    view.showMessage = [this](const std::string& key, std::function<void()> ok) {
      messages.push_back(key);
      retry = std::move(ok);
    };
    view.showError = [this](const std::string& text, std::function<void()> ok) {
      errors.push_back(text);
      retry = std::move(ok);
    };
    view.sendAssetDownload = [this](int32_t count, int32_t ms) { records.emplace_back(count, ms); };
    return view;
  }
};

engine::DramaData::Chapter ChapterOf(std::vector<std::string> assets) {
  engine::DramaData::Chapter chapter;
  chapter.assets = std::move(assets);
  return chapter;
}

// The last size report has to reach its total and the last progress exactly 1. Both runs share one
// provider, so the second finds the files already there: it reports no sizes, sends no record and
// still goes on.
TEST(LoadResources, ShowsProgressToOneThenRecordsTheDownloadAndASecondRunFetchesNothing) {
  testing_support::DownloadFixture fixture;
  auto provider = fixture.Provider();
  Seen seen;
  app::LoadResources(provider, ChapterOf({"one.bin", "two.bin", "three.bin"}), seen.View(), [&] { ++seen.done; });
  ASSERT_TRUE(fixture.StepUntil([&] { return seen.done > 0; }));
  EXPECT_EQ(seen.screen, 1);
  ASSERT_FALSE(seen.progress.empty());
  EXPECT_FLOAT_EQ(seen.progress.back(), 1.0f);
  EXPECT_EQ(seen.sizes.back().first, seen.sizes.back().second);
  ASSERT_EQ(seen.records.size(), 1u);
  EXPECT_EQ(seen.records[0].first, static_cast<int32_t>(seen.sizes.size()));  // one per report
  EXPECT_GE(seen.records[0].second, 0);
  EXPECT_TRUE(seen.errors.empty() && seen.messages.empty());

  Seen again;
  app::LoadResources(provider, ChapterOf({"one.bin", "two.bin", "three.bin"}), again.View(), [&] { ++again.done; });
  ASSERT_TRUE(fixture.StepUntil([&] { return again.done > 0; }));
  EXPECT_TRUE(again.sizes.empty());
  EXPECT_TRUE(again.records.empty());
  // Some more frames, to catch a completion that is called a second time.
  fixture.StepFrames(5);
  EXPECT_EQ(again.done, 1);
}

// Even with nothing to fetch the completion must be called, or the chapter would never start. No
// download took place, so no record is sent.
TEST(LoadResources, AChapterWithoutAssetsGoesOnAtOnce) {
  testing_support::DownloadFixture fixture;
  Seen seen;
  app::LoadResources(fixture.Provider(), ChapterOf({}), seen.View(), [&] { ++seen.done; });
  ASSERT_TRUE(fixture.StepUntil([&] { return seen.done > 0; }));
  EXPECT_TRUE(seen.sizes.empty() && seen.records.empty());
}

TEST(LoadResources, AShortFinishNeverGoesOnAndItsButtonRetries) {
  testing_support::DownloadFixture fixture;
  auto provider = fixture.Provider();
  // Every attempt of the first download fails; the retry finds the server well again.
  fixture.server->SetFault(tools::LoopbackFiles::Fault::NotFound, resources::WebResourceProvider::maxRetries + 1);
  Seen seen;
  app::LoadResources(provider, ChapterOf({"one.bin", "two.bin"}), seen.View(), [&] { ++seen.done; });
  ASSERT_TRUE(fixture.StepUntil([&] { return !seen.errors.empty(); }, 20.0));
  // The error alone does not prove that the load has stopped, so a few frames more must pass
  // without a completion.
  fixture.StepFrames(10);
  EXPECT_EQ(seen.done, 0);
  EXPECT_EQ(seen.errors, std::vector<std::string>{"resource download error"});
  EXPECT_TRUE(seen.records.empty());
  ASSERT_TRUE(seen.retry);
  seen.retry();
  // Also ends on a second error, so a failed retry shows up in the checks below instead of running
  // into the time limit.
  ASSERT_TRUE(fixture.StepUntil([&] { return seen.done > 0 || seen.errors.size() > 1; }, 20.0));
  EXPECT_EQ(seen.errors.size(), 1u);
  EXPECT_EQ(seen.done, 1);
  EXPECT_EQ(seen.screen, 2);
  // The failed attempt sent no record; the one here belongs to the retry.
  EXPECT_EQ(seen.records.size(), 1u);
}

// A device without room for the chapter: the dialog asks for space, one error line names the
// chapter, and its button tries again.
TEST(LoadResources, ADownloadRefusedForWantOfSpaceIsLoggedOnceBesidesItsDialog) {
  // Reports 0 MB free for any path, so even the small files of the fixture do not fit.
  struct NoSpace final : resources::FreeSpace {
    int32_t AvailableSpaceMb(const std::filesystem::path&, bool) override { return 0; }
  };
  resources::FreeSpace::SetCurrent(std::make_shared<NoSpace>());
  std::vector<std::string> errors;
  platform::Log::Sink previous = platform::Log::SetSink([&](const platform::Log::Entry& entry) {
    // Keeps errors only, so that lines of other levels do not disturb the count of one.
    if (entry.level == platform::Log::Level::Error) errors.emplace_back(entry.text);
  });
  testing_support::DownloadFixture fixture;
  Seen seen;
  engine::DramaData::Chapter chapter = ChapterOf({"one.bin", "two.bin"});
  chapter.id = "ep1-ch1";
  app::LoadResources(fixture.Provider(), chapter, seen.View(), [&] { ++seen.done; });
  const bool shown = fixture.StepUntil([&] { return !seen.messages.empty() || seen.done > 0; }, 20.0);
  // The sink refers to the local list of errors and both settings are shared by the process. They
  // are put back before the first ASSERT, because a failing ASSERT leaves the test at once and
  // would skip them.
  platform::Log::SetSink(previous);
  resources::FreeSpace::SetCurrent(nullptr);
  ASSERT_TRUE(shown);
  EXPECT_EQ(seen.messages, std::vector<std::string>{"NOT_ENOUGH_AVAILABLE_SPACE"});
  // Lack of space goes through showMessage with a text key, not through showError, and the chapter
  // does not go on.
  EXPECT_EQ(seen.done, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("ep1-ch1"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("free"), std::string::npos) << errors[0];
  EXPECT_TRUE(seen.retry);
}

// An asset the catalogue does not list would play as a hole in the scene: the chapter does not
// start, the error names the asset, and the dialog's button tries again.
TEST(LoadResources, AnAssetTheCatalogueLacksStopsTheChapterNamingIt) {
  testing_support::DownloadFixture fixture;
  auto provider = fixture.Provider();
  Seen seen;
  // The missing asset stands between two that exist, so the check has to cover the whole list
  // before the first download begins.
  engine::DramaData::Chapter chapter = ChapterOf({"one.bin", "images/gone.png", "two.bin"});
  chapter.id = "ep1-ch1";
  app::LoadResources(provider, chapter, seen.View(), [&] { ++seen.done; });
  // A fixed number of frames, since the test is about what does not happen: no completion and no
  // size report.
  fixture.StepFrames(20);
  EXPECT_EQ(seen.done, 0);
  ASSERT_EQ(seen.errors.size(), 1u);
  EXPECT_EQ(seen.errors[0], "resource download error: the server lists no images/gone.png (chapter ep1-ch1)");
  EXPECT_TRUE(seen.sizes.empty()) << "nothing is fetched for a chapter that cannot be played whole";
  ASSERT_TRUE(seen.retry);
  // The catalogue has not changed, so trying again ends in the same error. The button may be
  // pressed any number of times, but it cannot get past the gap.
  seen.retry();
  fixture.StepFrames(20);
  EXPECT_EQ(seen.errors.size(), 2u);
  EXPECT_EQ(seen.done, 0);
}

}  // namespace

#include <fstream>

#include "app/resources_setup.h"
#include "platform/application.h"
#include "resources/resource_provider.h"

namespace {

// Turns catalogue entries back into the items a server would send, so the setup can build its own
// entries from them. The names differ: path becomes name and encryptionKey becomes key.
std::vector<backend::client::ResourceListItem> ListOf(const std::vector<resources::ResourceEntry>& entries) {
  std::vector<backend::client::ResourceListItem> items;
  for (const auto& entry : entries) {
    backend::client::ResourceListItem item;
    item.name = entry.path;
    item.hash = entry.hash;
    item.url = entry.url;
    item.key = entry.encryptionKey;
    item.sizeKb = entry.sizeKb;
    items.push_back(item);
  }
  return items;
}

// Records one setup. The field button holds what the latest dialog would run when pressed, and
// provider stays null until the ready callback is called.
struct SetupSeen {
  std::vector<std::string> errors;
  std::function<void()> button;
  std::shared_ptr<resources::WebResourceProvider> provider;
  int requests = 0;
  int badPackage = 0;
};

TEST(SetupResourcesProvider, InstallsThePrunedProviderAndRetriesAFailedList) {
  testing_support::DownloadFixture fixture;
  // Sets the roots from which the setup derives its folders: the cache in data/data/tiny-drama and
  // the former one in tmp/app/assets/tiny-drama. Both get a file first, to show what becomes of
  // it.
  platform::Application::Configure({fixture.temp / "data", fixture.temp / "tmp"});
  const auto cache = fixture.temp / "data" / "data" / "tiny-drama";
  std::filesystem::create_directories(cache);
  std::ofstream(cache / "stray") << "old";
  std::filesystem::create_directories(fixture.temp / "tmp" / "app" / "assets" / "tiny-drama");
  std::ofstream(fixture.temp / "tmp" / "app" / "assets" / "tiny-drama" / "moved") << "x";

  SetupSeen seen;
  const auto items = ListOf(fixture.Catalogue());
  // Answers at once, without waiting for frames: the first request fails and later ones deliver
  // the list. That is why the checks can follow the call directly.
  app::ResourceListRequest request = [&](auto onList, auto onError) {
    if (++seen.requests == 1) return onError("NETWORK_DEFAULT_ERROR");
    onList(items);
  };
  app::ResourcesSetupView view;
  view.showError = [&](const std::string& text, std::function<void()> ok) {
    seen.errors.push_back(text);
    seen.button = std::move(ok);
  };
  auto ready = [&](std::shared_ptr<resources::WebResourceProvider> p) { seen.provider = std::move(p); };
  app::SetupResourcesProvider("tiny-drama", request, view, ready, [&] { ++seen.badPackage; });
  EXPECT_EQ(seen.errors, std::vector<std::string>{"NETWORK_DEFAULT_ERROR"});
  EXPECT_FALSE(seen.provider);
  ASSERT_TRUE(seen.button);
  // Pressing the button sends the request again, which makes two in all, and this time the
  // provider is built.
  seen.button();
  ASSERT_TRUE(seen.provider);
  EXPECT_EQ(seen.requests, 2);
  // The provider handed to the callback is the very one installed for the whole program, not a
  // second one.
  EXPECT_EQ(resources::ResourceProvider::Provider(), seen.provider);
  EXPECT_EQ(seen.provider->CacheFolder(), cache.string());
  EXPECT_EQ(seen.provider->Entries().size(), items.size());
  EXPECT_FALSE(std::filesystem::exists(cache / "stray"));  // pruned
  EXPECT_FALSE(std::filesystem::exists(fixture.temp / "tmp" / "app" / "assets" / "tiny-drama"));
  EXPECT_EQ(seen.badPackage, 0);
  // The installed provider is shared by the process and would otherwise outlive the fixture that
  // serves it.
  resources::ResourceProvider::SetProvider(nullptr);
  platform::Application::Configure({});
}

TEST(SetupResourcesProvider, AnUnsafePackageFailsTheStepTowardsTheLogin) {
  testing_support::TempDir dir;
  platform::Application::Configure({dir / "data", dir / "tmp"});
  // The cache folder is data/data plus the package name, so "../x" would lead to data/x. The file
  // put there must still exist at the end, which shows that the refused name was not used for
  // pruning.
  std::filesystem::create_directories(dir / "data" / "x");
  std::ofstream(dir / "data" / "x" / "keep") << "keep";
  for (const char* package : {"../x", "..", "", "a/b"}) {
    SetupSeen seen;
    app::ResourcesSetupView view;
    view.showError = [&](const std::string& text, std::function<void()> ok) {
      seen.errors.push_back(text);
      seen.button = std::move(ok);
    };
    app::SetupResourcesProvider(
        package, [&](auto, auto) { ++seen.requests; }, view,
        [&](std::shared_ptr<resources::WebResourceProvider> p) { seen.provider = p; }, [&] { ++seen.badPackage; });
    // The name is checked before the list is asked for, so no request is made.
    EXPECT_EQ(seen.requests, 0) << package;
    EXPECT_EQ(seen.errors, std::vector<std::string>{"Invalid drama package"}) << package;
    ASSERT_TRUE(seen.button);
    // Asking again could not help with a bad name, so this button calls the last callback and does
    // not repeat the request.
    seen.button();
    EXPECT_EQ(seen.badPackage, 1) << package;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "x" / "keep"));
  platform::Application::Configure({});
}

}  // namespace
