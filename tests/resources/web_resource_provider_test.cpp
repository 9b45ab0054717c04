/*
 * Runs the web resource provider against a loopback file server and a temporary cache folder, and
 * checks what is served, what is cached and how many requests it took. Downloads advance while the
 * fixture steps frames, so a test starts a load or a bulk run, steps until its callback has fired
 * and then looks at the results. Cached loads and refused ones answer before the call returns.
 * Server faults set on the fixture drive the retry, resume and verification cases. The later tests
 * cover the shared request host, the buffer lent to callbacks and encrypted cache entries.
 */
#include "resources/web_resource_provider.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "platform/file_io.h"
#include "platform/game_object.h"
#include "resources/digest.h"
#include "resources/entry_cipher.h"
#include "resources/file_buffer.h"
#include "resources/free_space.h"
#include "tests/common/log_capture.h"
#include "tests/resources/download_fixture.h"

namespace {

namespace fs = std::filesystem;
using resources::ResourceEntry;
using resources::ResourceProvider;
using resources::WebResourceProvider;
using testing_support::DownloadFixture;
using Fault = tools::LoopbackFiles::Fault;
using Report = std::tuple<int32_t, int32_t, bool, bool>;

// The fixture's files as one bulk request. Each is 102400 bytes, so a run over the three reports a
// total of 300 KB.
const std::vector<std::string> Chapter = {"one.bin", "two.bin", "three.bin"};

// Collects the reports of one bulk run in order: KB done, KB in total, out of space, finished.
// Finished() looks at the last report and is false while there is none.
struct BulkResult {
  std::vector<Report> reports;
  bool Finished() const { return !reports.empty() && std::get<3>(reports.back()); }
};

// The callback shares ownership of the result, so a late report still has somewhere to go. A run
// with nothing to fetch, or without space, has already finished when this returns.
std::shared_ptr<BulkResult> StartBulk(WebResourceProvider& provider, const std::vector<std::string>& paths,
                                      int32_t reserve = 0) {
  auto result = std::make_shared<BulkResult>();
  provider.Download(
      paths, [result](int32_t size, int32_t total, bool out, bool finished) {
        result->reports.emplace_back(size, total, out, finished);
      },
      reserve);
  return result;
}

// Free space as the test says.
class FakeFreeSpace final : public resources::FreeSpace {
 public:
  explicit FakeFreeSpace(int32_t mb) : megabytes(mb) {}
  // Ignores the folder and keeps the flag, so that a test can check what the provider passed.
  int32_t AvailableSpaceMb(const fs::path&, bool flag) override {
    lastFlag = flag;
    return megabytes;
  }
  int32_t megabytes;
  bool lastFlag = false;
};

// Installs the fake for the length of a scope and clears it in the destructor, so a later test
// does not inherit this one's free space. The scope keeps its own reference for reading lastFlag
// afterwards.
struct FreeSpaceScope {
  explicit FreeSpaceScope(int32_t mb) : fake(std::make_shared<FakeFreeSpace>(mb)) { resources::FreeSpace::SetCurrent(fake); }
  ~FreeSpaceScope() { resources::FreeSpace::SetCurrent(nullptr); }
  std::shared_ptr<FakeFreeSpace> fake;
};

// Sorted because a directory iterator gives no fixed order. Subfolders are listed too, and a
// missing folder throws.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Loads through the sized form; none for a failed load.
struct Loaded {
  bool called = false;
  // True if the callback ran before the load call returned, as it does for a cache hit; a download
  // leaves it false.
  bool synchronous = false;
  std::optional<resources::Bytes> bytes;
};

// The flag is set before the call and taken back afterwards if no callback has come, so a later
// callback cannot make a download look synchronous.
std::shared_ptr<Loaded> Load(WebResourceProvider& provider, std::string_view name) {
  auto loaded = std::make_shared<Loaded>();
  loaded->synchronous = true;
  provider.LoadDataImplementation(name, ResourceProvider::SizedCallback([loaded](resources::Bytes* bytes, int32_t size,
                                                                                 const std::function<void()>&) {
                                    loaded->called = true;
                                    // Copies size bytes and not the whole vector, because the
                                    // array lent for a small cached file can be longer than the
                                    // file.
                                    if (bytes) loaded->bytes.emplace(bytes->begin(), bytes->begin() + size);
                                  }));
  if (!loaded->called) loaded->synchronous = false;
  return loaded;
}

TEST(WebResourceProvider, BulkDownloadReportsEachEntryThenServesTheCacheWithoutRequests) {
  DownloadFixture f;
  auto provider = f.Provider();
  EXPECT_EQ(provider->GetDownloadSizeKb(Chapter), 300);
  auto run = StartBulk(*provider, Chapter);
  ASSERT_TRUE(f.StepUntil([&] { return run->Finished(); }));
  // Three entries give four reports: one at the start with nothing done, then one as each entry
  // completes. The last of those also carries the finished flag.
  EXPECT_EQ(run->reports, (std::vector<Report>{{0, 300, false, false}, {100, 300, false, false},
                                                {200, 300, false, false}, {300, 300, false, true}}));
  std::vector<std::string> hashes;
  for (const ResourceEntry& entry : f.Catalogue()) {
    hashes.push_back(entry.hash);
    const auto cached = platform::ReadFile(f.cache / entry.hash);
    ASSERT_TRUE(cached) << entry.path;
    EXPECT_EQ(WebResourceProvider::Md5Hex(*cached), entry.hash);
  }
  std::sort(hashes.begin(), hashes.end());
  EXPECT_EQ(FilesIn(f.cache), hashes) << "hash-named files and nothing else";

  // Taken once the run is over, so the later comparisons show that loading, a second run and the
  // size query sent nothing.
  const size_t requests = f.server->RequestCount();
  auto loaded = Load(*provider, "TWO.BIN");
  EXPECT_TRUE(loaded->synchronous);
  ASSERT_TRUE(loaded->bytes);
  EXPECT_EQ(loaded->bytes->size(), 102400u);
  EXPECT_EQ(f.server->RequestCount(), requests);

  auto again = StartBulk(*provider, Chapter);
  // With everything cached the total is 0 and a single report both opens and ends the run, without
  // a frame being stepped.
  EXPECT_EQ(again->reports, (std::vector<Report>{{0, 0, false, true}}));
  EXPECT_EQ(provider->GetDownloadSizeKb(Chapter), 0);
  EXPECT_EQ(f.server->RequestCount(), requests);

  std::ofstream(f.cache / "stray") << "x";
  std::ofstream(f.cache / (hashes[0] + ".tmp")) << "x";
  fs::create_directories(f.cache / "folder");
  provider->PruneCache();
  // The stray file and the .tmp file must go although the latter begins with a catalogue hash; the
  // folder is expected to stay, so it joins the list.
  hashes.push_back("folder");
  std::sort(hashes.begin(), hashes.end());
  EXPECT_EQ(FilesIn(f.cache), hashes) << "only catalogue files stay; folders are not touched";
  provider->PruneCache(std::set<std::string>{"kept"});
}

TEST(WebResourceProvider, DuringABulkRunEveryHashNamedFileIsWholeAndAReportedEntryLoadsWithoutARequest) {
  DownloadFixture f;
  auto provider = f.Provider();
  std::vector<std::string> chapter;
  // Four rounds of three names make 12 entries, and each counts its 100 KB again: the total is
  // 1200 although 300 KB are transferred.
  for (int i = 0; i < 4; ++i) chapter.insert(chapter.end(), Chapter.begin(), Chapter.end());  // each again: cached by then
  std::vector<Report> reports;
  std::vector<std::string> faults;
  size_t loadedDuringRun = 0;
  provider->Download(
      chapter,
      [&](int32_t size, int32_t total, bool out, bool finished) {
        reports.emplace_back(size, total, out, finished);
        for (const std::string& name : FilesIn(f.cache)) {
          // A download in progress is written under a .tmp name, so such a file may be partial. A
          // file under a plain hash name must be whole at any report.
          if (name.ends_with(".tmp")) continue;
          const auto bytes = platform::ReadFile(f.cache / name);
          if (!bytes || WebResourceProvider::Md5Hex(*bytes) != name) faults.push_back(name);
        }
        // What the run has reported is there to load, at once and without a request.
        if (size >= 100 && !finished) {
          const size_t before = f.RequestsOf("one.bin");
          auto loaded = Load(*provider, "one.bin");
          // Adds 1 when the load was immediate, complete and free of requests. The unfinished
          // reports from 100 to 1100 KB are 11, which is the count expected below.
          loadedDuringRun += loaded->synchronous && loaded->bytes && loaded->bytes->size() == 102400 &&
                             f.RequestsOf("one.bin") == before;
        }
      },
      0);
  ASSERT_TRUE(f.StepUntil([&] { return !reports.empty() && std::get<3>(reports.back()); }));
  // The streamed message is evaluated only when the expectation fails, so front() is not reached
  // on an empty list.
  EXPECT_TRUE(faults.empty()) << faults.front();
  // A name given again yields its entry again, found cached (or landing) without a request.
  EXPECT_EQ(reports.size(), 13u);
  EXPECT_EQ(reports.back(), Report(1200, 1200, false, true));
  EXPECT_EQ(loadedDuringRun, 11u);
  EXPECT_EQ(f.RequestsOf("one.bin") + f.RequestsOf("two.bin") + f.RequestsOf("three.bin"), 3u);
  std::vector<std::string> hashes;
  for (const ResourceEntry& entry : f.Catalogue()) hashes.push_back(entry.hash);
  std::sort(hashes.begin(), hashes.end());
  EXPECT_EQ(FilesIn(f.cache), hashes) << "the last report finds every file in place";
}

TEST(WebResourceProvider, ACacheFolderThatCannotBeWrittenStillServesTheLoadAndNamesNothing) {
  DownloadFixture f;
  auto provider = f.Provider();
  fs::remove_all(f.cache);  // gone after the provider made it
  auto loaded = Load(*provider, "one.bin");
  ASSERT_TRUE(f.StepUntil([&] { return loaded->called; }));
  ASSERT_TRUE(loaded->bytes) << "the body is fetched again into memory";
  EXPECT_EQ(WebResourceProvider::Md5Hex(*loaded->bytes), provider->Find("one.bin")->hash);
  // The first request could not be stored on disk, and the second brings the body into memory.
  EXPECT_EQ(f.RequestsOf("one.bin"), 2u);
  EXPECT_FALSE(fs::exists(f.cache));
  // A bulk run counts such an entry as done, as a failed store does.
  auto run = StartBulk(*provider, {"two.bin"});
  ASSERT_TRUE(f.StepUntil([&] { return run->Finished(); }));
  // The entry counts as done although no file was written, so a cache folder that fails does not
  // stop the run.
  EXPECT_EQ(run->reports.back(), Report(100, 100, false, true));
  EXPECT_FALSE(fs::exists(f.cache));
}

TEST(WebResourceProvider, BulkDownloadTakesVerifiedCopiesFromTheRootFolder) {
  DownloadFixture f;
  const auto entries = f.Catalogue();
  const fs::path root = f.temp / "root";
  fs::create_directories(root / "deep");
  // one.bin's copy is right, two.bin's is not: only the first is taken.
  fs::copy_file(f.files / "one.bin", root / "deep" / (f.Catalogue()[0].hash + ".bin"));
  const ResourceEntry* two = nullptr;
  // Picks out two.bin by path. The pointer leads into the local entries vector, which therefore
  // has to stay alive and unchanged while it is used.
  for (const auto& entry : entries) two = entry.path == "two.bin" ? &entry : two;
  std::ofstream(root / (two->hash + ".png")) << "not the bytes";
  // The fourth argument is the folder searched for ready copies. They are found by hash in their
  // name, whatever the extension and even in a subfolder, and are taken only if their bytes match.
  auto provider = std::make_shared<WebResourceProvider>(entries, true, f.cache.string(), root.string());
  auto run = StartBulk(*provider, Chapter);
  ASSERT_TRUE(f.StepUntil([&] { return run->Finished(); }));
  EXPECT_EQ(run->reports.back(), Report(300, 300, false, true));
  EXPECT_EQ(f.RequestsOf("one.bin"), 0u);
  // The copy's name was right but its content was not, so the entry was downloaded as usual.
  EXPECT_EQ(f.RequestsOf("two.bin"), 1u);
  EXPECT_TRUE(fs::exists(f.cache / entries[0].hash));
}

TEST(WebResourceProvider, BulkDownloadStopsAtAnEntryThatFailsFiveTimes) {
  DownloadFixture f;
  // The fault lasts for five requests, exactly the attempts one entry gets. It is used up when the
  // first run ends, which is why the retry below succeeds.
  f.server->SetFault(Fault::ServerError, 5, "two.bin");
  auto provider = f.Provider();
  auto run = StartBulk(*provider, Chapter);
  ASSERT_TRUE(f.StepUntil([&] { return run->Finished(); }));
  // A failed run ends with finished set and the size short of the total: 100 of 300. A caller has
  // to compare the two numbers to tell failure from success.
  EXPECT_EQ(run->reports, (std::vector<Report>{{0, 300, false, false}, {100, 300, false, false}, {100, 300, false, true}}));
  EXPECT_EQ(f.RequestsOf("two.bin"), 5u);
  EXPECT_EQ(f.RequestsOf("three.bin"), 0u);
  // A new run keeps what the first fetched.
  auto retry = StartBulk(*provider, Chapter);
  ASSERT_TRUE(f.StepUntil([&] { return retry->Finished(); }));
  // The total covers what is still to fetch: one.bin is cached, which leaves two entries of 100
  // KB.
  EXPECT_EQ(retry->reports.front(), Report(0, 200, false, false));
  EXPECT_EQ(retry->reports.back(), Report(200, 200, false, true));
  EXPECT_EQ(f.RequestsOf("one.bin"), 1u);
}

TEST(WebResourceProvider, BodiesAreVerifiedAgainstTheHashHeaderOrElseTheCatalogue) {
  struct Case {
    Fault fault;
    bool served;
    const char* why;
  };
  const Case cases[] = {
      {Fault::None, true, "the right header"},
      {Fault::UpperCaseHash, false, "the header's value is case-sensitive"},
      {Fault::WrongHash, false, "a header naming other bytes"},
      {Fault::CorruptBody, false, "a body that does not match the header"},
      {Fault::NoHash, true, "no header: the catalogue's hash decides"},
      {Fault::NoHashCorruptBody, false, "no header and a corrupt body"},
  };
  for (const Case& c : cases) {
    DownloadFixture f;
    // A count of -1 keeps the fault on for all retries, so a refused body fails on each attempt
    // and not just on the first.
    f.server->SetFault(c.fault, -1);
    auto provider = std::make_shared<WebResourceProvider>(f.Catalogue(), true);  // no cache: in memory
    auto loaded = Load(*provider, "one.bin");
    EXPECT_FALSE(loaded->called) << "a download answers from a later frame";
    ASSERT_TRUE(f.StepUntil([&] { return loaded->called; })) << c.why;
    EXPECT_EQ(loaded->bytes.has_value(), c.served) << c.why;
    // A body that fails verification is asked for again until five attempts are used, while a good
    // one takes a single request.
    EXPECT_EQ(f.RequestsOf("one.bin"), c.served ? 1u : 5u) << c.why;
    // The same through the cache folder, where the body streams to disk.
    auto cached = f.Provider();
    auto streamed = Load(*cached, "three.bin");
    ASSERT_TRUE(f.StepUntil([&] { return streamed->called; })) << c.why;
    EXPECT_EQ(streamed->bytes.has_value(), c.served) << c.why;
    const auto entry = cached->Find("three.bin");
    // The name without .tmp appears only for verified bytes, and the temporary file is gone
    // whether the attempt succeeded or not.
    EXPECT_EQ(fs::exists(f.cache / entry->hash), c.served) << c.why;
    EXPECT_FALSE(fs::exists(f.cache / (entry->hash + ".tmp"))) << c.why;
    if (c.served) {
      EXPECT_EQ(WebResourceProvider::Md5Hex(*streamed->bytes), entry->hash);
    }
  }
}

TEST(WebResourceProvider, ABodyThatIsNotTheCataloguesHashFailsEvenWhenTheServerVouchesForIt) {
  // The server's header always agrees with the body it sends; only the catalogue's hash differs.
  struct Case {
    std::string hash;  // given to two.bin, whose bytes are what they are
    bool served;
    bool cached;
    const char* why;
  };
  // Gives the position of two.bin, so that its hash can be replaced in each fixture's own
  // catalogue. It expects the entry to exist; otherwise the result would be one past the end.
  const auto indexOfTwo = [](const std::vector<ResourceEntry>& entries) {
    return std::find_if(entries.begin(), entries.end(), [](const ResourceEntry& e) { return e.path == "two.bin"; }) -
           entries.begin();
  };
  // The fixture is a temporary that is gone after this statement; the catalogue is kept as a copy.
  // Its hash holds for the later fixtures because they serve the same bytes.
  const auto catalogue = DownloadFixture().Catalogue();
  const std::string right = catalogue[indexOfTwo(catalogue)].hash;
  std::string upper = right;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Three outcomes are covered: a hash that matches in either letter case is served and cached, a
  // well-formed one that does not match is refused, and text that is no MD5 is served without
  // being cached. The slash and "../" values keep the full 32 characters, so a check of the length
  // alone would let them through.
  const Case cases[] = {
      {right, true, true, "the catalogue's own hash"},
      {upper, true, true, "the catalogue's hash in capitals"},
      {std::string(32, '0'), false, false, "another entry's hash"},
      {std::string(31, '0') + right.substr(0, 1), false, false, "a hash one digit away"},
      // No MD5 can name a cached file; the server's header alone vouches for the bytes.
      {right.substr(0, 31) + "/", true, false, "a slash where a digit should be"},
      {"../" + right.substr(3), true, false, "a hash that climbs out of the folder"},
      {"", true, false, "no hash at all"},
  };
  for (const Case& c : cases) {
    DownloadFixture f;
    auto entries = f.Catalogue();
    entries[indexOfTwo(entries)].hash = c.hash;
    for (const bool cacheFolder : {false, true}) {
      auto provider = cacheFolder ? std::make_shared<WebResourceProvider>(entries, true, f.cache.string())
                                  : std::make_shared<WebResourceProvider>(entries, true);
      // The server counts over the whole fixture and both providers use it, so the requests of
      // this load are a difference.
      const size_t before = f.RequestsOf("two.bin");
      auto loaded = Load(*provider, "two.bin");
      ASSERT_TRUE(f.StepUntil([&] { return loaded->called; })) << c.why;
      EXPECT_EQ(loaded->bytes.has_value(), c.served) << c.why << (cacheFolder ? ", cached" : ", in memory");
      EXPECT_EQ(f.RequestsOf("two.bin") - before, c.served ? 1u : 5u) << c.why;
    }
    // A bulk run stops at a failed entry, and the cache holds only files whose bytes are their name.
    fs::remove_all(f.cache);
    // Made after the folder was removed, because the provider creates it and the run needs it
    // there.
    auto provider = std::make_shared<WebResourceProvider>(entries, true, f.cache.string());
    auto run = StartBulk(*provider, Chapter);
    ASSERT_TRUE(f.StepUntil([&] { return run->Finished(); })) << c.why;
    // The run takes the names in order, so a refused two.bin ends it with just one.bin's 100 KB
    // done.
    EXPECT_EQ(run->reports.back(), c.served ? Report(300, 300, false, true) : Report(100, 300, false, true)) << c.why;
    for (const std::string& name : FilesIn(f.cache)) {
      const auto bytes = platform::ReadFile(f.cache / name);
      ASSERT_TRUE(bytes) << name;
      EXPECT_TRUE(resources::EqualsIgnoringAsciiCase(WebResourceProvider::Md5Hex(*bytes), name)) << c.why << ": " << name;
    }
    // All three files when two.bin can be cached; two when it is served without a usable name; one
    // when it is refused, since the run then never reaches three.bin.
    EXPECT_EQ(FilesIn(f.cache).size(), c.cached ? 3u : c.served ? 2u : 1u) << c.why;
    // This is where a "../" hash would have put the file if it had been joined to the cache
    // folder.
    EXPECT_FALSE(fs::exists(f.temp / right.substr(3))) << c.why;
  }
}

TEST(WebResourceProvider, ABodyLongerThanItsDeclaredSizeIsCut) {
  DownloadFixture f;
  auto entries = f.Catalogue();
  // The limit is the declared size plus 1 KiB: 51 KiB here, against a body of 100 KiB. With 99
  // declared below, the limit is exactly the 102400 bytes of the body, and it passes.
  for (auto& entry : entries) entry.sizeKb = 50;  // the files hold 100 KB
  auto provider = std::make_shared<WebResourceProvider>(entries, true, f.cache.string());
  auto loaded = Load(*provider, "one.bin");
  ASSERT_TRUE(f.StepUntil([&] { return loaded->called; }));
  EXPECT_FALSE(loaded->bytes);
  // Neither the cut body nor its temporary file may remain.
  EXPECT_TRUE(FilesIn(f.cache).empty());
  for (auto& entry : entries) entry.sizeKb = 99;  // within the 1 KiB of slack
  provider = std::make_shared<WebResourceProvider>(entries, true, f.cache.string());
  loaded = Load(*provider, "one.bin");
  ASSERT_TRUE(f.StepUntil([&] { return loaded->called; }));
  EXPECT_TRUE(loaded->bytes);
}

TEST(WebResourceProvider, ACutDownloadResumesWithRangeOrStartsOverOnAWholeAnswer) {
  for (const bool rangeHonoured : {true, false}) {
    DownloadFixture f;
    f.server->SetFault(Fault::Cut, 1, "one.bin");
    // The server then answers the resume request with the whole file and status 200, and the
    // provider has to drop its partial bytes instead of appending to them.
    if (!rangeHonoured) f.server->SetFault(Fault::IgnoreRange, 1, "one.bin");
    auto provider = f.Provider();
    auto loaded = Load(*provider, "one.bin");
    ASSERT_TRUE(f.StepUntil([&] { return loaded->called; }));
    ASSERT_TRUE(loaded->bytes);
    const ResourceEntry* entry = provider->Find("one.bin");
    EXPECT_EQ(WebResourceProvider::Md5Hex(*loaded->bytes), entry->hash);
    EXPECT_EQ(WebResourceProvider::Md5Hex(*platform::ReadFile(f.cache / entry->hash)), entry->hash);
    const auto requests = f.server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Range"), nullptr);
    ASSERT_NE(requests[1].Header("Range"), nullptr);
    // The cut left 1000 bytes, at offsets 0 to 999, so the next one wanted is 1000.
    EXPECT_EQ(*requests[1].Header("Range"), "bytes=1000-");
    ASSERT_NE(requests[1].Header("If-Range"), nullptr);
    // If-Range asks for the rest only if the file is still the one with this tag; otherwise the
    // server should send it whole. It keeps pieces of two different versions from being joined.
    EXPECT_EQ(*requests[1].Header("If-Range"), "\"" + entry->hash + "\"");
    EXPECT_EQ(requests[1].status, rangeHonoured ? 206 : 200);
  }
}

TEST(WebResourceProvider, AForeignPieceOrATrickleFailsTheAttemptCleanly) {
  {
    DownloadFixture f;
    f.server->SetFault(Fault::Cut, 1, "one.bin");
    f.server->SetFault(Fault::ForeignRange, 1, "one.bin");
    auto provider = f.Provider();
    auto loaded = Load(*provider, "one.bin");
    ASSERT_TRUE(f.StepUntil([&] { return loaded->called; }));
    ASSERT_TRUE(loaded->bytes);
    EXPECT_EQ(WebResourceProvider::Md5Hex(*loaded->bytes), provider->Find("one.bin")->hash);
    const auto requests = f.server->Requests();
    // The three requests are the cut one, the resume answered with the wrong piece, and a fresh
    // one. The last has no Range header because the partial bytes were given up.
    ASSERT_EQ(requests.size(), 3u) << "a 206 that does not continue our bytes fails; the next starts over";
    EXPECT_EQ(requests[2].Header("Range"), nullptr);
  }
  {
    DownloadFixture f;
    f.server->SetFault(Fault::Throttle, -1);  // 64 KiB a second: 100 KB take over a second
    // At 64 KiB a second the 100 KiB body takes about 1.6 seconds, so data is still arriving when
    // the limit of 0.5 is reached. The limit covers the whole transfer and not just silence.
    WebResourceProvider::Settings().web.transferTimeoutSeconds = 0.5;
    // No retries, so the first timeout ends the load.
    WebResourceProvider::maxRetries = 0;
    auto provider = f.Provider();
    auto loaded = Load(*provider, "one.bin");
    ASSERT_TRUE(f.StepUntil([&] { return loaded->called; }));
    EXPECT_FALSE(loaded->bytes);
    EXPECT_TRUE(FilesIn(f.cache).empty()) << "the partial file goes";
  }
}

TEST(WebResourceProvider, FreeSpaceDecidesWhetherABulkRunStarts) {
  struct Case {
    int32_t freeMb;
    int32_t reserve;
    int32_t sizeKb;
    bool outOfSpace;
  };
  // The size is rounded up to whole MB and the reserve added; free space at or below that sum is
  // too little. For 3 MB free, a reserve of 2 and 1 KB to fetch, the need is 1 + 2 = 3, so the run
  // is refused.
  const Case cases[] = {
      {1, 0, 1, true},       // equality counts as out of space
      {2, 0, 1, false},      //
      {2, -5, 1, false},     // a negative reserve counts as 0
      {3, 2, 1, true},       //
      {-1, 100, 1, false},   // a device that cannot tell never blocks
      {2, 0, 1025, true},    // 1025 KB round up to 2 MB
      {500, 0, 0, false},    //
  };
  for (const Case& c : cases) {
    DownloadFixture f;
    FreeSpaceScope space(c.freeMb);
    auto entries = f.Catalogue();
    // Leaves one entry whose declared size is the case's, so that the run and the direct query
    // work from the same number.
    entries.resize(1);
    entries[0].sizeKb = c.sizeKb;
    auto provider = std::make_shared<WebResourceProvider>(entries, true, f.cache.string());
    EXPECT_EQ(provider->IsOutOfSpace(c.sizeKb, c.reserve), c.outOfSpace) << c.freeMb << " " << c.reserve;
    if (c.outOfSpace) {
      auto run = StartBulk(*provider, {entries[0].path}, c.reserve);
      // The refusal is a single report made during the call, with the out-of-space and finished
      // flags both set, and no request goes out.
      EXPECT_EQ(run->reports, (std::vector<Report>{{0, c.sizeKb, true, true}}));
      EXPECT_EQ(f.server->RequestCount(), 0u);
    }
    EXPECT_TRUE(space.fake->lastFlag);
  }
  DownloadFixture f;
  FreeSpaceScope space(500);
  auto uncached = std::make_shared<WebResourceProvider>(f.Catalogue(), true);
  auto run = StartBulk(*uncached, {});
  // Even an empty list with 500 MB free is refused, because a bulk run has nowhere to store its
  // files.
  EXPECT_EQ(run->reports, (std::vector<Report>{{0, 0, true, true}})) << "no cache folder is out of space";
}

TEST(WebResourceHost, FiveRequestsRunAtOnceAndTheSixthWaits) {
  DownloadFixture f;
  // Stalled requests hold their slots, so the limit can be seen without racing against finished
  // downloads.
  f.server->SetFault(Fault::Stall, -1);
  resources::WebResourceHost* host = WebResourceProvider::SharedHost();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->Owner()->Name(), "WebResProvider");
  int done = 0;
  for (int i = 0; i < 6; ++i) {
    // Success and failure both raise the counter, so done reaching 6 means that each request
    // ended, in whatever way.
    host->Request(
        f.Url("one.bin"), {}, [&](resources::Bytes, platform::HttpHeaders) { ++done; }, [&](std::string) { ++done; });
    EXPECT_EQ(host->activeRequests, std::min(i + 1, 5)) << "a fifth is sent at once, a sixth is not";
  }
  f.StepFrames(20);
  EXPECT_EQ(host->activeRequests, 5);
  // The fault has to be lifted before the stalls are released: the sixth request is sent when a
  // slot frees up and would otherwise stall in its turn.
  f.server->SetFault(Fault::None, -1);
  f.server->ReleaseStalls();
  ASSERT_TRUE(f.StepUntil([&] { return done == 6; }));
  EXPECT_EQ(host->activeRequests, 0);
  EXPECT_LE(f.server->MaxInFlight(), 5);
  EXPECT_EQ(WebResourceProvider::SharedHost(), host);
}

TEST(WebResourceHost, DestroyingTheHostEndsEveryLoadOnceWithNone) {
  DownloadFixture f;
  f.server->SetFault(Fault::Stall, -1);
  auto provider = f.Provider();
  auto run = StartBulk(*provider, Chapter);
  std::vector<std::shared_ptr<Loaded>> loads;
  // Seven single loads besides the bulk run, with names used more than once, so that several
  // callers are waiting on the same host when it goes.
  for (int i = 0; i < 7; ++i) loads.push_back(Load(*provider, i % 2 ? "three.bin" : "two.bin"));
  f.StepFrames(5);
  resources::WebResourceHost* host = WebResourceProvider::SharedHost();
  // The raw host pointer must not be used after this. The frames stepped next let the destruction
  // and its callbacks take place.
  host->Owner()->Destroy();
  f.StepFrames(2);
  ASSERT_TRUE(run->Finished());
  EXPECT_EQ(run->reports.size(), 2u);
  // Ending this way looks like a failed entry: finished, with 0 of 300 KB done. The opening report
  // is the only other one.
  EXPECT_EQ(run->reports.back(), Report(0, 300, false, true));
  for (const auto& load : loads) {
    EXPECT_TRUE(load->called);
    EXPECT_FALSE(load->bytes);
  }
  // The next load makes a new host.
  f.server->SetFault(Fault::None, -1);
  // The same provider is used again, so it must look up the shared host for each load and not hold
  // on to the destroyed one.
  auto after = Load(*provider, "one.bin");
  ASSERT_TRUE(f.StepUntil([&] { return after->called; }));
  EXPECT_TRUE(after->bytes);
  EXPECT_NE(WebResourceProvider::SharedHost(), nullptr);
}

TEST(WebResourceProvider, KeyHeadersGoOnlyOverHttpsOrToThisMachine) {
  DownloadFixture f;
  const std::string key = "0123456789abcdef0123456789ABCDEF";
  // Written before the catalogue is asked for, since the fixture takes each entry's key from here.
  std::ofstream(f.files / "keys.json") << R"({"two.bin": ")" << key << R"("})";
  auto entries = f.Catalogue();
  auto provider = std::make_shared<WebResourceProvider>(entries, true);
  auto keyed = Load(*provider, "two.bin");
  auto plain = Load(*provider, "one.bin");
  ASSERT_TRUE(f.StepUntil([&] { return keyed->called && plain->called; }));
  EXPECT_TRUE(keyed->bytes);
  EXPECT_TRUE(plain->bytes);
  for (const auto& request : f.server->Requests()) {
    const bool isKeyed = request.path == "/files/two.bin";
    const auto* algorithm = request.Header("x-amz-server-side-encryption-customer-algorithm");
    // Checks both directions: the keyed file's request has the header and the others do not.
    ASSERT_EQ(algorithm != nullptr, isKeyed) << request.path;
    if (!isKeyed) continue;
    EXPECT_EQ(*algorithm, "AES256");
    // The key's 32 characters are used as 32 raw bytes and are not read as hex digits. Base64
    // turns them into 44 characters; 16 decoded bytes would give 24.
    EXPECT_EQ(*request.Header("x-amz-server-side-encryption-customer-key"), "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlBQkNERUY=");
    // The digest header is the Base64 form of the 16 raw MD5 bytes of the key text, not of a hex
    // string.
    EXPECT_EQ(*request.Header("x-amz-server-side-encryption-customer-key-MD5"),
              resources::Base64(std::span<const std::byte>(
                  reinterpret_cast<const std::byte*>(WebResourceProvider::GetHash(key).data()), 16)));
  }
  // A key is never sent in clear to another machine.
  ResourceEntry remote = entries[0];
  remote.path = "remote.bin";
  remote.url = "http://storage.example.invalid/files/one.bin";
  remote.encryptionKey = key;
  auto far = std::make_shared<WebResourceProvider>(std::vector<ResourceEntry>{remote}, true);
  testing_support::LogCapture log;
  auto refused = Load(*far, "remote.bin");
  // No frame has been stepped: the refusal is made before any request and answers the caller at
  // once.
  EXPECT_TRUE(refused->called);
  EXPECT_FALSE(refused->bytes);
  EXPECT_TRUE(log.Contains("was not sent: its address is not https"));
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(key), std::string::npos) << "the key is never logged";
}

TEST(WebResourceProvider, NamesFoldCaseAndSeparatorsAndListUnderAPrefix) {
  ResourceEntry a{"Images/A.png", "0123456789abcdef0123456789abcdef", "https://cdn.example/a", std::nullopt, false, 1};
  ResourceEntry b{"images\\b\\c.PNG", "1123456789abcdef0123456789abcdef", "http://cdn.example/b", std::nullopt, false, 1};
  ResourceEntry video{"movie/Intro.mp4", "2123456789abcdef0123456789abcdef", "https://cdn.example/v", "k", false, 1};
  ResourceEntry upper{"movie/Outro.MP4", "3123456789abcdef0123456789abcdef", "https://cdn.example/o", std::nullopt, false, 1};
  ResourceEntry duplicate = a;
  duplicate.url = "https://cdn.example/a2";
  testing_support::TempDir temp;
  // Five entries go in and four come out. Names are compared after folding to lower case and
  // forward slashes, so the second "Images/A.png" replaces the first in its place.
  auto provider = std::make_shared<WebResourceProvider>(std::vector<ResourceEntry>{a, b, duplicate, video, upper}, true,
                                                        (temp / "cache").string());
  ASSERT_EQ(provider->Entries().size(), 4u);
  EXPECT_EQ(provider->Entries()[0].first, "images/a.png") << "a duplicate keeps the first place";
  EXPECT_EQ(provider->Entries()[0].second.url, "https://cdn.example/a2") << "and the later value";
  EXPECT_EQ(provider->Find("IMAGES\\a.PNG"), provider->Find("images/a.png"));
  EXPECT_EQ(WebResourceProvider::LocalFileName(video), video.hash + ".mp4");
  EXPECT_EQ(WebResourceProvider::LocalFileName(upper), upper.hash);

  std::vector<std::string> listed;
  provider->ListImplementation("Images\\", [&](std::optional<std::vector<std::string>> names) { listed = *names; });
  // The folded prefix is cut off as plain text. "images/" leaves "a.png", while "images" without
  // the separator leaves "/a.png" below; no separator is added or removed.
  EXPECT_EQ(listed, (std::vector<std::string>{"a.png", "b/c.png"}));
  provider->ListImplementation("images", [&](std::optional<std::vector<std::string>> names) { listed = *names; });
  EXPECT_EQ(listed, (std::vector<std::string>{"/a.png", "/b/c.png"}));

  std::string local = "x";
  // An unknown name still returns true and empties the output, so a caller has to test the string
  // and not the result.
  EXPECT_TRUE(provider->TryGetLocalPathImplementation("nowhere", local));
  EXPECT_EQ(local, "");
  provider->TryGetLocalPathImplementation("images/a.png", local);
  EXPECT_EQ(local, duplicate.url) << "https may stream";
  provider->TryGetLocalPathImplementation("images/b/c.png", local);
  EXPECT_EQ(local, "") << "plain http from another machine is not streamed unverified";
  provider->TryGetLocalPathImplementation("movie/intro.mp4", local);
  EXPECT_EQ(local, "") << "an entry with a key never streams";
  // Once a file with the entry's hash as its name is in the cache folder, its path is given in
  // preference to the https address.
  std::ofstream(temp / "cache" / a.hash) << "x";
  provider->TryGetLocalPathImplementation("images/a.png", local);
  EXPECT_EQ(local, (temp / "cache" / a.hash).string());

  // The second argument switches downloads off. An entry that is not cached then ends at once with
  // no bytes instead of waiting for a request.
  auto offline = std::make_shared<WebResourceProvider>(std::vector<ResourceEntry>{b}, false, (temp / "cache").string());
  offline->TryGetLocalPathImplementation("images/b/c.png", local);
  EXPECT_EQ(local, "");
  auto missing = Load(*offline, "images/b/c.png");
  EXPECT_TRUE(missing->synchronous);
  EXPECT_FALSE(missing->bytes);
}

TEST(WebResourceProvider, AHashThatIsNoFileNameIsServedButNeverCached) {
  DownloadFixture f;
  auto entries = f.Catalogue();
  entries[0].hash = "../escaped";
  auto provider = std::make_shared<WebResourceProvider>(entries, true, f.cache.string());
  // "../escaped" cannot be a cache file name, so the entry has no local path and its download
  // stays in memory.
  EXPECT_FALSE(provider->LocalPathOf(entries[0]));
  auto loaded = Load(*provider, entries[0].path);
  ASSERT_TRUE(f.StepUntil([&] { return loaded->called; }));
  EXPECT_TRUE(loaded->bytes) << "the server's hash header vouches for it";
  EXPECT_FALSE(fs::exists(f.temp / "escaped"));
  EXPECT_TRUE(FilesIn(f.cache).empty());
}

TEST(FileBuffer, SharesOneArrayForSmallFilesAndGrowsItInMebibyteSteps) {
  constexpr int64_t MiB = 1024 * 1024;
  struct Step {
    int64_t size;
    bool shared;
    int64_t arrayLength;
  };
  // One process-wide array: the steps run in order.
  const Step steps[] = {
      {10240, true, MiB},                   // the first small file makes the 1 MiB array
      {MiB + MiB / 2, true, 2 * MiB},       // not strictly longer: a new one of 2 MiB
      {2 * MiB, true, 2 * MiB},             // 2 MiB is not strictly longer than 2 MiB
      {10240, true, 2 * MiB},               // reused
      {5 * MiB, false, 5 * MiB},            // above 4 MiB: its own
      {-1, false, 0},
  };
  for (const Step& step : steps) {
    // Up to 4 MiB a buffer borrows the process-wide array, which is replaced when it is not
    // strictly longer than the file. The new length is the size rounded up to whole MiB: 1.5 MiB
    // makes 2. Data() can therefore be longer than Count().
    resources::FileBuffer buffer(step.size);
    EXPECT_EQ(buffer.OwnsShared(), step.shared) << step.size;
    // A negative size counts as 0 and comes with no array at all.
    EXPECT_EQ(buffer.Count(), std::max<int64_t>(0, step.size));
    if (step.size >= 0) {
      ASSERT_NE(buffer.Data(), nullptr);
      EXPECT_EQ(static_cast<int64_t>(buffer.Data()->size()), step.arrayLength) << step.size;
    } else {
      EXPECT_EQ(buffer.Data(), nullptr);
    }
    if (step.shared) {
      // The shared array has one borrower at a time. While the outer buffer holds it, even 100
      // bytes get an array of their own, of exactly that length.
      resources::FileBuffer inner(100);
      EXPECT_FALSE(inner.OwnsShared()) << "lent out: a load inside the callback gets its own";
      EXPECT_EQ(inner.Data()->size(), 100u);
    }
    buffer.Release();
    // Releasing twice must do no harm, since a callback may release early and its caller may
    // release again.
    buffer.Release();
    EXPECT_FALSE(resources::FileBuffer::SharedInUse());
  }
}

TEST(WebResourceProvider, ACachedLoadLendsTheSharedArrayAndANestedLoadGetsItsOwn) {
  testing_support::TempDir temp;
  std::string text(10240, 'a');
  const std::string hash = resources::HexOf(resources::Md5(text));
  std::string other = "nested";
  const std::string otherHash = resources::HexOf(resources::Md5(other));
  fs::create_directories(temp / "cache");
  std::ofstream(temp / "cache" / hash) << text;
  std::ofstream(temp / "cache" / otherHash) << other;
  // The entries have no address and downloads are off, so the bytes can come only from the two
  // files in the cache folder.
  auto provider = std::make_shared<WebResourceProvider>(
      std::vector<ResourceEntry>{{"a", hash, "", std::nullopt, false, 10}, {"b", otherHash, "", std::nullopt, false, 1}},
      false, (temp / "cache").string());
  bool outer = false, inner = false;
  provider->LoadDataImplementation("a", ResourceProvider::SizedCallback([&](resources::Bytes* bytes, int32_t size,
                                                                            const std::function<void()>& release) {
                                     outer = true;
                                     EXPECT_EQ(size, 10240);
                                     // The callback gets the shared array itself and not a copy.
                                     // Its contents belong to the callback only until release,
                                     // which is why the true length is passed separately.
                                     EXPECT_EQ(bytes, resources::FileBuffer::SharedBuffer());
                                     EXPECT_TRUE(release);
                                     // Loaded while the outer bytes are still on loan. Reusing the
                                     // shared array here would overwrite them, so the nested load
                                     // gets its own 6-byte array.
                                     provider->LoadDataImplementation(
                                         "b", ResourceProvider::SizedCallback([&](resources::Bytes* nested, int32_t n,
                                                                                  const std::function<void()>&) {
                                           inner = true;
                                           EXPECT_EQ(nested->size(), 6u);
                                           EXPECT_EQ(n, 6);
                                         }));
                                     release();
                                     release();
                                   }));
  EXPECT_TRUE(outer && inner);
  EXPECT_FALSE(resources::FileBuffer::SharedInUse());
  std::optional<resources::Bytes> copied;
  // This form hands over a vector the caller owns, with no release step and no spare bytes at the
  // end.
  ResourceProvider::LoadData(provider, "a", [&](std::optional<resources::Bytes> bytes) { copied = std::move(bytes); });
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->size(), 10240u) << "the bytes form gets a copy of exactly the file";
}

TEST(WebResourceProvider, AFileShorterThanItsLengthIsNoCachedCopy) {
  // Files of the kernel's attribute folders say 4096 bytes and hold fewer: a short read.
  const fs::path shortFile = "/sys/kernel/mm/transparent_hugepage/enabled";
  std::error_code error;
  // The case needs a real file that claims 4096 bytes. Where the system has none, the test is
  // skipped and does not count as passed.
  if (!fs::is_regular_file(shortFile, error) || fs::file_size(shortFile, error) != 4096) {
    GTEST_SKIP() << "no file here whose length says more than it holds";
  }
  testing_support::TempDir temp;
  fs::create_directories(temp / "cache");
  // As long as the short file claims to be, so the shared array would have old bytes for the whole
  // part that the short read leaves unfilled.
  const std::string filler(4096, 'S');
  const std::string fillerHash = resources::HexOf(resources::Md5(filler));
  const std::string shortHash = "00112233445566778899aabbccddeeff";
  std::ofstream(temp / "cache" / fillerHash) << filler;
  // The link puts the kernel's file under a cache name, so the provider finds it as it would find
  // an ordinary cached entry.
  fs::create_symlink(shortFile, temp / "cache" / shortHash);
  EXPECT_FALSE(resources::FileBuffer::Read(temp / "cache" / shortHash));
  auto provider = std::make_shared<WebResourceProvider>(
      std::vector<ResourceEntry>{{"filler", fillerHash, "", std::nullopt, false, 4},
                                 {"short", shortHash, "", std::nullopt, false, 4}},
      false, (temp / "cache").string());
  // The shared array holds the filler's bytes; the short file must not hand them over.
  EXPECT_TRUE(Load(*provider, "filler")->bytes);
  auto loaded = Load(*provider, "short");
  EXPECT_TRUE(loaded->called);
  // The load ends with none, not with a mix of the bytes read and the filler's leftovers.
  EXPECT_FALSE(loaded->bytes);
}

TEST(WebResourceProvider, AnEncryptedEntryIsCachedInWholeBlocksAndLoadsWithItsPadding) {
  DownloadFixture f;
  const std::string key = "0123456789abcdef0123456789abcdef";
  const std::string body = "a small script";
  std::ofstream(f.files / "script.txt") << body;
  std::ofstream(f.files / "keys.json") << R"({"script.txt": ")" << key << R"("})";
  auto entries = f.Catalogue();
  // Marks the script alone as encrypted. The other entries stay plain although they share the
  // cache folder.
  for (auto& entry : entries) entry.encrypted = entry.path == "script.txt";
  auto provider = std::make_shared<WebResourceProvider>(entries, true, f.cache.string());
  auto first = Load(*provider, "script.txt");
  ASSERT_TRUE(f.StepUntil([&] { return first->called; }));
  ASSERT_TRUE(first->bytes);
  EXPECT_EQ(first->bytes->size(), body.size()) << "the download itself is handed over plain";
  const ResourceEntry* entry = provider->Find("script.txt");
  const auto sealed = platform::ReadFile(f.cache / entry->hash);
  ASSERT_TRUE(sealed);
  // The 14 bytes of the body are stored as 32, so the cached file's size does not tell the length
  // of the text.
  EXPECT_EQ(sealed->size(), 32u);
  auto second = Load(*provider, "script.txt");
  EXPECT_TRUE(second->synchronous);
  ASSERT_TRUE(second->bytes);
  // The second load decrypts the cached file and returns the padded length, 32, where the first
  // gave 14. A caller that reads bytes must allow for zeros at the end.
  ASSERT_EQ(second->bytes->size(), 32u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second->bytes->data()), body.size()), body);
  EXPECT_EQ((*second->bytes)[31], std::byte{0});
  std::optional<std::string> text;
  ResourceProvider::LoadText(provider, "script.txt", [&](std::optional<std::string> t) { text = t; });
  EXPECT_EQ(text, body) << "text loads lose the padding";
}

}  // namespace
