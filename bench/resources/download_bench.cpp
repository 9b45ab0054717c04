// Downloads from a loopback file server. Budgets: a bulk download of 200 entries of 100 KB
// (verified, stored and renamed, without the flushes) at most 1.5x the same GETs through
// WebRequest alone, the flushed form and the GETs with each body hashed (the floor of any
// verified download) reported beside it; a 256 MiB entry adds less than 16 MiB
// to the resident set; 2,000 GETs with 50 in flight lose none and leave descriptors and heap
// where they were.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/web_request.h"
#include "platform/world.h"
#include "resources/digest.h"
#include "resources/web_resource_provider.h"
#include "tools/loopback_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using resources::Bytes;
using resources::WebResourceProvider;

constexpr int Entries = 200;
constexpr size_t EntryBytes = 100 * 1024;

struct Served {
  fs::path root;
  std::unique_ptr<tools::LoopbackFiles> server;
  uint16_t port = 0;
  std::vector<resources::ResourceEntry> entries;
  std::vector<std::string> names;

  Served() {
    root = fs::temp_directory_path() / ("narrio-bench-download-" + std::to_string(::getpid()));
    fs::create_directories(root / "files");
    std::mt19937 random(5);
    for (int i = 0; i < Entries; ++i) {
      std::string body(EntryBytes, '\0');
      for (char& c : body) c = static_cast<char>(random());
      const std::string name = "asset" + std::to_string(i) + ".bin";
      std::ofstream(root / "files" / name, std::ios::binary) << body;
    }
    tools::LoopbackFiles::Options options;
    options.folder = root / "files";
    options.keepAliveSeconds = 5;
    options.threads = 64;  // every connection of the 50 in flight keeps a thread
    options.record = false;
    server = std::make_unique<tools::LoopbackFiles>(options);
    port = server->Start();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    for (int i = 0; i < Entries; ++i) {
      const std::string name = "asset" + std::to_string(i) + ".bin";
      std::ifstream in(root / "files" / name, std::ios::binary);
      std::string body((std::istreambuf_iterator<char>(in)), {});
      resources::ResourceEntry entry;
      entry.path = name;
      entry.hash = resources::HexOf(resources::Md5(body));
      entry.url = base + "/files/" + name;
      entry.sizeKb = 100;
      entries.push_back(entry);
      names.push_back(name);
    }
  }
  ~Served() {
    platform::WebRequest::CloseIdleConnections();
    server->Stop();
    fs::remove_all(root);
  }
};

Served& Server() {
  static Served served;
  return served;
}

void StepUntil(const std::function<bool()>& done) {
  platform::World& world = *platform::World::Current();
  while (!done()) {
    world.Step(1.0 / 60.0);
    platform::WebRequest::WaitForActivity(1);
  }
}

void BulkDownload(benchmark::State& state, bool flush) {
  Served& s = Server();
  platform::World world;  // each benchmark steps a world of its own
  const fs::path cache = s.root / "cache";
  WebResourceProvider::Settings().flushCacheWrites = flush;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(cache);
    auto provider = std::make_shared<WebResourceProvider>(s.entries, true, cache.string());
    bool finished = false;
    int32_t done = -1;
    state.ResumeTiming();
    provider->Download(
        s.names,
        [&](int32_t size, int32_t, bool, bool last) {
          finished = last;
          done = size;
        },
        0);
    StepUntil([&] { return finished; });
    if (done != Entries * 100) state.SkipWithError("the bulk download failed");
  }
  WebResourceProvider::Settings().flushCacheWrites = true;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Entries * static_cast<int64_t>(EntryBytes));
}

void BM_BulkDownloadNoFlush(benchmark::State& state) { BulkDownload(state, false); }
BENCHMARK(BM_BulkDownloadNoFlush)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BulkDownloadFlushed(benchmark::State& state) { BulkDownload(state, true); }
BENCHMARK(BM_BulkDownloadFlushed)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same GETs one after another through WebRequest alone, the bodies kept in memory and
// dropped; hashed, each body's MD5 is checked before the next is asked.
void PlainGets(benchmark::State& state, bool hashed) {
  Served& s = Server();
  platform::World world;  // each benchmark steps a world of its own
  for (auto _ : state) {
    for (const auto& entry : s.entries) {
      platform::WebRequest request("GET", entry.url);
      request.Send();
      StepUntil([&] { return request.IsDone(); });
      const bool whole = hashed ? resources::HexOf(resources::Md5(request.DownloadedBytes())) == entry.hash
                                : request.DownloadedBytes().size() == EntryBytes;
      if (!whole) state.SkipWithError("a GET failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Entries * static_cast<int64_t>(EntryBytes));
}

// The yardstick.
void BM_WebRequestYardstick(benchmark::State& state) { PlainGets(state, false); }
BENCHMARK(BM_WebRequestYardstick)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of any verified download.
void BM_WebRequestHashed(benchmark::State& state) { PlainGets(state, true); }
BENCHMARK(BM_WebRequestHashed)->Unit(benchmark::kMillisecond)->UseRealTime();

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& item : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// One 256 MiB entry from a server in another process, so that its copy of the file does not
// count; the resident set's growth is the figure.
void BM_LargeDownloadResidentSet(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("narrio-bench-large-" + std::to_string(::getpid()));
  fs::create_directories(root / "files");
  constexpr size_t Size = 256u * 1024 * 1024;
  resources::Md5Stream md5;
  {
    std::ofstream out(root / "files" / "large.bin", std::ios::binary);
    std::mt19937_64 random(11);
    std::vector<uint64_t> chunk(1 << 16);
    for (size_t done = 0; done < Size; done += chunk.size() * 8) {
      for (auto& word : chunk) word = random();
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size() * 8));
      md5.Add(std::span<const std::byte>(reinterpret_cast<const std::byte*>(chunk.data()), chunk.size() * 8));
    }
  }
  std::vector<std::string> args = {NARRIO_LOOPBACK_TOOL, "--port", "0", "--files", (root / "files").string(),
                                   "--seconds", "600"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The server names its port on its first line.
  int pipe[2];
  if (::pipe(pipe) != 0) return state.SkipWithError("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  pid_t child = 0;
  posix_spawn(&child, NARRIO_LOOPBACK_TOOL, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  std::string line;
  char c = 0;
  while (::read(pipe[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(pipe[0]);
  const size_t colon = line.rfind("127.0.0.1:");
  const std::string port = colon == std::string::npos ? "0" : std::to_string(std::atoi(line.c_str() + colon + 10));

  resources::ResourceEntry entry;
  entry.path = "large.bin";
  entry.hash = resources::HexOf(md5.Digest());
  entry.url = "http://127.0.0.1:" + port + "/files/large.bin";
  entry.sizeKb = static_cast<int32_t>(Size / 1024);
  platform::World world;  // each benchmark steps a world of its own
  double addedMb = 0;
  for (auto _ : state) {
    fs::remove_all(root / "cache");
    auto provider = std::make_shared<WebResourceProvider>(std::vector<resources::ResourceEntry>{entry}, true,
                                                          (root / "cache").string());
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak
    const long before = StatusKb("VmRSS:");
    bool finished = false;
    int32_t size = -1;
    provider->Download({"large.bin"}, [&](int32_t s, int32_t, bool, bool last) { finished = last, size = s; }, 0);
    StepUntil([&] { return finished; });
    if (size != entry.sizeKb) state.SkipWithError("the large download failed");
    addedMb = static_cast<double>(StatusKb("VmHWM:") - before) / 1024.0;
  }
  state.counters["rss_added_mb"] = addedMb;
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  fs::remove_all(root);
}
BENCHMARK(BM_LargeDownloadResidentSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 2,000 GETs through the catalogue's host with 50 in flight at a time.
void BM_ManyRequestsInFlight(benchmark::State& state) {
  Served& s = Server();
  platform::World world;  // each benchmark steps a world of its own
  const auto round = [&] {
    resources::WebResourceHost* host = WebResourceProvider::SharedHost();
    host->maxConnections = 49;
    int answered = 0;
    for (int i = 0; i < 2000; ++i) {
      host->Request(
          s.entries[static_cast<size_t>(i % Entries)].url, {}, [&](Bytes, platform::HttpHeaders) { ++answered; },
          [&](std::string) { ++answered; });
    }
    StepUntil([&] { return answered == 2000; });
    return answered;
  };
  // Two rounds warm the connection pool and the allocator; later rounds must add nothing.
  round();
  round();
  const size_t fdsBefore = OpenDescriptors();
  const size_t heapBefore = mallinfo2().uordblks;
  int lost = 0;
  for (auto _ : state) lost += 2000 - round();
  state.counters["lost"] = lost;
  state.counters["fds_added"] = static_cast<double>(OpenDescriptors()) - static_cast<double>(fdsBefore);
  state.counters["heap_added_kb_per_round"] =
      (static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heapBefore)) / 1024.0 /
      static_cast<double>(state.iterations());
}
BENCHMARK(BM_ManyRequestsInFlight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

// What the verification alone costs: the MD5 of the 200 bodies, to read beside the bulk figure.
void BM_Md5Of200Entries(benchmark::State& state) {
  Bytes body(EntryBytes, std::byte{0x5A});
  for (auto _ : state) {
    for (int i = 0; i < Entries; ++i) benchmark::DoNotOptimize(resources::Md5(body));
  }
}
BENCHMARK(BM_Md5Of200Entries)->Unit(benchmark::kMillisecond);

}  // namespace
