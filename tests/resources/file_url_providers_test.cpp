/*
 * Runs the file, URL and caching providers against real folders and a loopback server. Load starts
 * a request and hands back a shared Loaded record that the provider's callback fills in, either
 * inside the call or in a later frame. Downloads move forward only while the test steps frames
 * through DownloadFixture, so a test must call StepUntil before it reads such a result. URL
 * downloads share one static host, whose count of active requests spans providers.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/file_io.h"
#include "platform/game_object.h"
#include "resources/digest.h"
#include "resources/file_resource_provider.h"
#include "resources/local_file_resource_provider.h"
#include "resources/url_resource_provider.h"
#include "resources/web_address.h"
#include "tests/resources/download_fixture.h"

namespace {

namespace fs = std::filesystem;
using resources::Bytes;
using resources::FileResourceProvider;
using resources::LocalFileResourceProvider;
using resources::UrlResourceProvider;
using testing_support::DownloadFixture;
using Fault = tools::LoopbackFiles::Fault;

// Read `synchronous` only once Load has returned: it starts as true and is cleared there. `bytes`
// stays empty both before the answer and after a failed load, so `called` is what tells the two
// apart.
struct Loaded {
  bool called = false;
  bool synchronous = true;
  std::optional<Bytes> bytes;
};

// The callback holds its own reference to the record, so an answer that arrives frames later still
// has somewhere to write, even if the test has let go of its copy.
std::shared_ptr<Loaded> Load(resources::ResourceProvider& provider, std::string_view name) {
  auto loaded = std::make_shared<Loaded>();
  resources::ResourceProvider::LoadData(provider.shared_from_this(), name, [loaded](std::optional<Bytes> bytes) {
    loaded->called = true;
    loaded->bytes = std::move(bytes);
  });
  // LoadData has returned by now, so a callback that has not run yet must come from a later frame.
  if (!loaded->called) loaded->synchronous = false;
  return loaded;
}

// Gives a failed load a text of its own, so that it cannot be mistaken for an empty file, which
// gives "".
std::string Text(const std::optional<Bytes>& bytes) {
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : "<none>";
}

TEST(FileResourceProvider, NamesStayInsideTheRootFolder) {
  testing_support::TempDir temp;
  const fs::path root = temp / "root";
  fs::create_directories(root / "sub");
  std::ofstream(root / "a.png") << "a";
  std::ofstream(root / "sub" / "b.png") << "b";
  std::ofstream(temp / "outside.png") << "outside";
  auto provider = std::make_shared<FileResourceProvider>(root.string());
  struct Case {
    const char* name;
    const char* loaded;
  };
  // What counts is where a name ends up, not whether it contains "..": "sub/../a.png" goes down
  // one and up one and stays inside, while "sub/../../outside.png" ends one level above the root.
  const Case cases[] = {
      {"a.png", "a"},
      {"sub/b.png", "b"},
      {"sub/../a.png", "a"},
      {"./sub/./b.png", "b"},
      {"../outside.png", "<none>"},
      {"sub/../../outside.png", "<none>"},
      {"/etc/hostname", "<none>"},
      {"missing.png", "<none>"},
      {"sub", "<none>"},
      {"A.PNG", "<none>"},  // no case folding
  };
  for (const Case& c : cases) {
    auto loaded = Load(*provider, c.name);
    EXPECT_TRUE(loaded->synchronous) << c.name;
    EXPECT_EQ(Text(loaded->bytes), c.loaded) << c.name;
    // Filled in beforehand to show that the call overwrites it. The return value is true even for
    // a refused name, so a caller has to look for an empty path to learn that there is no file.
    std::string local = "x";
    EXPECT_TRUE(provider->TryGetLocalPathImplementation(c.name, local));
    EXPECT_EQ(local.empty(), std::string(c.loaded) == "<none>") << c.name;
  }
  // The explicit length of 7 keeps the zero byte and the "x" in the name. Code that treated it as
  // a C string would stop at "a.png" and load that file.
  EXPECT_EQ(Text(Load(*provider, std::string_view("a.png\0x", 7))->bytes), "<none>");

  std::vector<std::string> names;
  // The lambda captures `names` by reference and the next check reads it, so this relies on the
  // listing being answered before the call returns. Listed names are relative to the root, also
  // when a subfolder is asked for.
  EXPECT_TRUE(provider->ListImplementation("", [&](auto listed) { names = *listed; }));
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "sub/b.png"})) << "a folder's own files first";
  EXPECT_TRUE(provider->ListImplementation("sub", [&](auto listed) { names = *listed; }));
  EXPECT_EQ(names, (std::vector<std::string>{"b.png"}));
  // An existing folder without files gives true and an empty list. The loop below shows the other
  // outcome, false and no list at all, for folders that are missing or outside the root.
  fs::create_directories(root / "empty");
  EXPECT_TRUE(provider->ListImplementation("empty", [&](auto listed) { names = *listed; }));
  EXPECT_TRUE(names.empty());
  for (const char* folder : {"missing", "..", "/tmp"}) {
    bool none = false;
    EXPECT_FALSE(provider->ListImplementation(folder, [&](auto listed) { none = !listed; })) << folder;
    EXPECT_TRUE(none) << folder;
  }
  // Root can read a file whatever its mode bits say, so the unreadable case can only be tested as
  // another user.
  if (::geteuid() != 0) {
    ::chmod((root / "a.png").c_str(), 0);
    EXPECT_EQ(Text(Load(*provider, "a.png")->bytes), "<none>");
  }
  // No root at all falls back to the installed data folder, whereas an empty string is kept as the
  // root that was given.
  EXPECT_EQ(FileResourceProvider(std::nullopt).RootPath(), FileResourceProvider::InstalledDataFolder());
  EXPECT_EQ(FileResourceProvider(std::string()).RootPath(), "");
}

TEST(UrlResourceProvider, ResolvesNamesOnlyUnderItsBase) {
  struct Case {
    const char* base;
    bool allowAbsolute;
    const char* name;
    const char* address;  // "" for none
  };
  const Case cases[] = {
      {"", false, "https://cdn.example/a.png", "https://cdn.example/a.png"},
      {"", false, "file:///etc/passwd", ""},
      {"", false, "relative.png", ""},
      {"https://cdn.example/banners", false, "img/a.png", "https://cdn.example/banners/img/a.png"},
      {"https://cdn.example/banners/", false, "img/a.png", "https://cdn.example/banners/img/a.png"},
      {"https://cdn.example/banners", false, "https://cdn.example/banners/x.png", "https://cdn.example/banners/x.png"},
      {"https://cdn.example/banners", false, "https://cdn.example/bannersevil/x.png", ""},
      {"https://cdn.example", false, "https://cdn.example.evil/x.png", ""},
      {"https://cdn.example", false, "https://cdn.example@evil.example/x.png", ""},
      {"https://cdn.example", false, "http://cdn.example/x.png", ""},
      {"https://cdn.example", false, "https://cdn.example:444/x.png", ""},
      {"https://cdn.example/banners", false, "https://cdn.example/banners/../secret", ""},
      {"https://cdn.example/banners", false, "../secret.png", ""},
      {"https://cdn.example/banners", false, "a/../b.png", "https://cdn.example/banners/b.png"},
      {"https://cdn.example/banners", false, "/banners/c.png", "https://cdn.example/banners/c.png"},
      {"https://cdn.example/banners", false, "/other/c.png", ""},
      {"https://cdn.example/banners", true, "https://elsewhere.example/x.png", "https://elsewhere.example/x.png"},
      {"file:///srv/banners", false, "https://cdn.example/x.png", "https://cdn.example/x.png"},  // base dropped
      {"relative/base", false, "https://cdn.example/x.png", "https://cdn.example/x.png"},
  };
  for (const Case& c : cases) {
    auto provider = std::make_shared<UrlResourceProvider>(c.base, c.allowAbsolute);
    std::string address = "x";
    // As with the file provider, true comes back even for a refused name, and the empty address is
    // the refusal.
    EXPECT_TRUE(provider->TryGetLocalPathImplementation(c.name, address));
    EXPECT_EQ(address, c.address) << c.base << " + " << c.name;
  }
  EXPECT_EQ(UrlResourceProvider("file:///srv", false).BaseAddress(), "");
  EXPECT_EQ(UrlResourceProvider().maxConnections, 8);
}

TEST(UrlResourceProvider, ADotWrittenAsAnEscapeInEitherCaseIsStillADot) {
  // Servers decode "%2e" before they resolve the path, whatever the case of its letter.
  const char* const up[] = {"..", "%2e%2e", "%2E%2E", "%2E%2e", "%2e%2E", ".%2e", ".%2E", "%2e.", "%2E."};
  for (const char* dots : up) {
    const std::string absolute = std::string("https://cdn.example/banners/") + dots + "/secret";
    // Two steps up from "img" leave "/banners", so this must be refused. The single step in
    // `inside` only cancels "img" and ends at "/banners/b.png".
    const std::string relative = std::string("img/") + dots + "/" + dots + "/secret";
    const std::string inside = std::string("img/") + dots + "/b.png";
    auto provider = std::make_shared<UrlResourceProvider>("https://cdn.example/banners", false);
    std::string address = "x";
    provider->TryGetLocalPathImplementation(absolute, address);
    EXPECT_EQ(address, "") << absolute;
    provider->TryGetLocalPathImplementation(relative, address);
    EXPECT_EQ(address, "") << relative;
    provider->TryGetLocalPathImplementation(inside, address);
    EXPECT_EQ(address, "https://cdn.example/banners/b.png") << inside;
  }
  struct Case {
    const char* path;
    const char* resolved;
  };
  // Only a segment that is wholly one or two dots, plain or escaped, is resolved; other segments
  // keep their escapes untouched, including "%2f", which does not split a segment. A final dot
  // segment leaves a trailing slash, and climbing above the root stops there, so
  // "/%2E%2E/%2E%2E/x" gives "/x".
  const Case cases[] = {
      {"/a/%2E/b", "/a/b"},
      {"/a/%2e/b", "/a/b"},
      {"/a/b/%2E", "/a/b/"},
      {"/a/b/%2E%2e", "/a/"},
      {"/a/%2e%2e%2e/b", "/a/%2e%2e%2e/b"},  // three dots name a file
      {"/a/..%2E/b", "/a/..%2E/b"},
      {"/a/%2ex/b", "/a/%2ex/b"},
      {"/a/%2f%2e/b", "/a/%2f%2e/b"},
      {"/a/%2/b", "/a/%2/b"},
      {"/a/%/b", "/a/%/b"},
      {"/%2E%2E/%2E%2E/x", "/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(resources::RemoveDotSegments(c.path), c.resolved) << c.path;
}

TEST(UrlResourceProvider, NineOfTenLoadsStartAtOnceAndTheTenthWhenOneEnds) {
  DownloadFixture f;
  // one.bin trickles for about a second; two.bin stalls until the server stops.
  f.server->SetFault(Fault::Throttle, 1, "one.bin");
  f.server->SetFault(Fault::Stall, -1, "two.bin");
  auto provider = std::make_shared<UrlResourceProvider>();
  auto first = Load(*provider, f.Url("one.bin"));
  std::vector<std::shared_ptr<Loaded>> loads;
  // With one.bin these make nine active requests, the most that run at once with maxConnections at
  // 8. The next load has to queue.
  for (int i = 0; i < 8; ++i) loads.push_back(Load(*provider, f.Url("two.bin")));
  auto tenth = Load(*provider, f.Url("three.bin"));
  resources::UrlDownloadHost* host = UrlResourceProvider::SharedHost();
  EXPECT_EQ(host->Owner()->Name(), "WebResProvider");
  EXPECT_EQ(host->activeRequests, 9);
  // Gives the queued load ten frames in which it could wrongly start. The server's own count then
  // proves that no request was sent, not merely that no answer came.
  f.StepFrames(10);
  EXPECT_FALSE(tenth->called);
  EXPECT_EQ(f.RequestsOf("three.bin"), 0u);
  // The end of one.bin frees the only place, as the eight stalled loads keep theirs. The tenth
  // load starts then and needs further frames to finish.
  ASSERT_TRUE(f.StepUntil([&] { return first->called; }));
  EXPECT_FALSE(tenth->called);
  ASSERT_TRUE(f.StepUntil([&] { return tenth->called; }));
  EXPECT_EQ(tenth->bytes->size(), 102400u);
  // Destroying the host answers the stalled loads once each, with none.
  const platform::EngineObject::Id destroyed = host->HandleId();
  // The id was taken first because `host` must not be used after this. The frames stepped next let
  // the destruction take effect before the answers are checked.
  host->Owner()->Destroy();
  f.StepFrames(2);
  for (const auto& load : loads) {
    EXPECT_TRUE(load->called);
    EXPECT_FALSE(load->bytes);
  }
  f.server->SetFault(Fault::None, -1);
  auto after = Load(*provider, f.Url("one.bin"));
  ASSERT_TRUE(f.StepUntil([&] { return after->called; }));
  EXPECT_TRUE(after->bytes);
  // A new host took over (compared by id: the allocator may hand the new one the old address).
  EXPECT_NE(UrlResourceProvider::SharedHost()->HandleId(), destroyed);
}

TEST(UrlResourceProvider, AnErrorStatusGivesNoneAndTheCountGoesBackDown) {
  DownloadFixture f;
  f.server->SetFault(Fault::NotFound, 1);
  auto provider = std::make_shared<UrlResourceProvider>();
  auto loaded = Load(*provider, f.Url("one.bin"));
  EXPECT_FALSE(loaded->called);
  ASSERT_TRUE(f.StepUntil([&] { return loaded->called; }));
  EXPECT_FALSE(loaded->bytes);
  // The host is shared, so a failed request that stayed counted would take a place away from every
  // later load.
  EXPECT_EQ(UrlResourceProvider::SharedHost()->activeRequests, 0);
  // An empty name has no address to request, so the answer comes inside the call.
  auto empty = Load(*provider, "");
  EXPECT_TRUE(empty->synchronous);
}

TEST(LocalFileResourceProvider, CachesEachAddressUnderItsBase64Name) {
  DownloadFixture f;
  const fs::path folder = f.temp / "adbanners";
  auto provider = std::make_shared<LocalFileResourceProvider>(folder.string());
  // Nothing else creates the folder, so the provider's constructor has to.
  EXPECT_TRUE(fs::is_directory(folder));
  const std::string url = f.Url("one.bin");
  auto first = Load(*provider, url);
  // The cache is looked up when a load starts, and the first download has stored nothing yet. Both
  // loads must still get the bytes although only one file can end up under the cache name.
  auto second = Load(*provider, url);  // before the first completes: both download
  ASSERT_TRUE(f.StepUntil([&] { return first->called && second->called; }));
  ASSERT_TRUE(first->bytes && second->bytes);
  EXPECT_EQ(*first->bytes, *second->bytes);
  EXPECT_EQ(f.RequestsOf("one.bin"), 2u);
  const std::string cacheName = resources::Base64(url);
  std::vector<std::string> files;
  for (const auto& item : fs::directory_iterator(folder)) files.push_back(item.path().filename().string());
  EXPECT_EQ(files, (std::vector<std::string>{cacheName})) << "the losing rename's file is removed";

  auto cached = Load(*provider, url);
  EXPECT_TRUE(cached->synchronous);
  EXPECT_EQ(*cached->bytes, *first->bytes);
  EXPECT_EQ(f.RequestsOf("one.bin"), 2u);

  // An empty cache file is served as it is.
  const std::string other = f.Url("two.bin");
  // The temporary stream creates the file and closes it at once, leaving zero bytes. The load
  // below must give empty bytes rather than none, and without a download.
  std::ofstream(folder / resources::Base64(other));
  auto empty = Load(*provider, other);
  EXPECT_TRUE(empty->synchronous);
  ASSERT_TRUE(empty->bytes);
  EXPECT_TRUE(empty->bytes->empty());

  // A failed download leaves nothing behind.
  f.server->SetFault(Fault::ServerError, 1);
  auto failed = Load(*provider, f.Url("three.bin"));
  ASSERT_TRUE(f.StepUntil([&] { return failed->called; }));
  EXPECT_FALSE(failed->bytes);
  EXPECT_FALSE(fs::exists(folder / resources::Base64(f.Url("three.bin"))));
  // Neither the cache name nor the same name with "_" added may remain, or a later load could find
  // leftovers of a failed download.
  EXPECT_FALSE(fs::exists(folder / (resources::Base64(f.Url("three.bin")) + "_")));
}

TEST(LocalFileResourceProvider, AnAddressWhoseNameHoldsASlashIsServedButNeverCached) {
  DownloadFixture f;
  const fs::path folder = f.temp / "adbanners";
  auto provider = std::make_shared<LocalFileResourceProvider>(folder.string());
  // "?>>" encodes to "Pz4+", "???" to "Pz8/": a query that puts "/" in the Base64 text.
  const std::string url = f.Url("one.bin") + "?x=???";
  // Holds wherever the query starts, so the port's length does not matter. Base64 works on groups
  // of three bytes, and a "?" (0x3F) in third place gives 63, which is "/". Of three in a row, one
  // is always in third place.
  ASSERT_NE(resources::Base64(url).find('/'), std::string::npos);
  for (int round = 0; round < 2; ++round) {
    auto loaded = Load(*provider, url);
    ASSERT_TRUE(f.StepUntil([&] { return loaded->called; }));
    EXPECT_TRUE(loaded->bytes);
  }
  // Each round goes to the server, since the first one stored nothing. A "/" in a file name would
  // be taken as a folder separator.
  EXPECT_EQ(f.RequestsOf("one.bin"), 2u);
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
