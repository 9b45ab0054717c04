// Load run of the loopback backend itself, as the resource downloads and several clients use it:
// 2,000 user status posts, 50 in flight at once, straight through platform::WebRequest (the API
// client keeps two). Three runs of 2,000; figures:
//   requests_per_second   over the last run
//   lost, answered_twice  must both be 0 in every run
//   fds_run2, fds_run3    open file descriptors after runs 2 and 3: flat
//   heap_kb_run2_to_3     heap in use after run 3 minus after run 2 (KiB): flat, about 0
// The server keeps a bounded record of requests and one thread per kept-alive connection, so it
// must hold more than 50 threads or the run stalls.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/web_request.h"
#include "platform/world.h"
#include "tools/loopback_backend.h"

namespace {

constexpr int Total = 2000;
constexpr int InFlight = 50;

size_t OpenFds() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// A user status envelope: [{"id": "050001", "011002": nil}, nil].
std::shared_ptr<const std::vector<std::byte>> Envelope() {
  const unsigned char bytes[] = {0x92, 0x82, 0xa2, 'i', 'd', 0xa6, '0', '5', '0', '0', '0', '1',
                                 0xa6, '0',  '1',  '1', '0', '0',  '2', 0xc0, 0xc0};
  auto body = std::make_shared<std::vector<std::byte>>();
  for (const unsigned char b : bytes) body->push_back(static_cast<std::byte>(b));
  return body;
}

std::string Token(platform::World& world, const tools::LoopbackBackend& server) {
  platform::WebRequest request("POST", server.TokenUrl());
  const std::string form =
      "grant_type=password&scope=*&client_id=1&client_secret=narrio-loopback-secret&username=load&password=load-pw";
  request.SetUploadData(std::make_shared<std::vector<std::byte>>(reinterpret_cast<const std::byte*>(form.data()),
                                                                 reinterpret_cast<const std::byte*>(form.data()) + form.size()));
  (void)request.SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
  request.Send();
  while (!request.IsDone()) {
    world.Step(0.0);
    platform::WebRequest::WaitForActivity(10);
  }
  const std::string text(reinterpret_cast<const char*>(request.DownloadedBytes().data()), request.DownloadedBytes().size());
  const size_t at = text.find("\"access_token\":\"");
  if (at == std::string::npos) return {};
  const size_t start = at + 16;
  return text.substr(start, text.find('"', start) - start);
}

struct RunResult {
  int lost = 0, twice = 0, failed = 0;
  double seconds = 0;
};

RunResult Run(platform::World& world, const tools::LoopbackBackend& server, const std::string& token,
              const std::shared_ptr<const std::vector<std::byte>>& body) {
  std::vector<int> answers(Total, 0);
  std::vector<std::pair<int, std::unique_ptr<platform::WebRequest>>> running;
  int started = 0, failed = 0;
  const auto begin = std::chrono::steady_clock::now();
  const auto deadline = begin + std::chrono::seconds(60);
  while ((started < Total || !running.empty()) && std::chrono::steady_clock::now() < deadline) {
    while (started < Total && static_cast<int>(running.size()) < InFlight) {
      auto request = std::make_unique<platform::WebRequest>("POST", server.ApiUrl());
      request->SetUploadData(body);
      (void)request->SetRequestHeader("Content-Type", "application/x-msgpack");
      (void)request->SetRequestHeader("Authorization", "Bearer " + token);
      request->Send();
      running.emplace_back(started++, std::move(request));
    }
    world.Step(0.0);
    for (size_t i = 0; i < running.size();) {
      if (!running[i].second->IsDone()) {
        ++i;
        continue;
      }
      ++answers[running[i].first];
      const auto& headers = running[i].second->ResponseHeaders();
      const std::string* status = headers.Find("X-Status");
      if (!running[i].second->Succeeded() || !status || *status != "1") ++failed;
      running[i] = std::move(running.back());
      running.pop_back();
    }
    platform::WebRequest::WaitForActivity(5);
  }
  RunResult result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  for (const int count : answers) {
    result.lost += count == 0;
    result.twice += count > 1;
  }
  result.failed = failed;
  return result;
}

void BM_LoopbackLoad(benchmark::State& state) {
  // A record full after the first run, so that what it holds stays the same from then on.
  tools::LoopbackBackend::Options options;
  options.maxRecorded = 1000;
  tools::LoopbackBackend server(options);
  if (server.Start() == 0) {
    state.SkipWithError("the loopback backend could not bind 127.0.0.1");
    return;
  }
  platform::Log::SetMinimumLevel(platform::Log::Level::Warning);
  platform::World world;
  const std::string token = Token(world, server);
  if (token.empty()) {
    state.SkipWithError("no token from the loopback backend");
    return;
  }
  const auto body = Envelope();
  for (auto _ : state) {
    size_t fds[3] = {}, heap[3] = {};
    RunResult last;
    bool bad = false;
    for (int run = 0; run < 3; ++run) {
      last = Run(world, server, token, body);
      bad = bad || last.lost || last.twice || last.failed;
      fds[run] = OpenFds();
      heap[run] = HeapInUse();
    }
    state.counters["requests_per_second"] = Total / last.seconds;
    state.counters["lost"] = last.lost;
    state.counters["answered_twice"] = last.twice;
    state.counters["failed"] = last.failed;
    state.counters["fds_run2"] = static_cast<double>(fds[1]);
    state.counters["fds_run3"] = static_cast<double>(fds[2]);
    state.counters["heap_kb_run2_to_3"] = (static_cast<double>(heap[2]) - static_cast<double>(heap[1])) / 1024.0;
    state.counters["server_max_in_flight"] = server.MaxInFlight();
    if (bad) state.SkipWithError("a request was lost, failed or answered twice");
  }
  platform::WebRequest::CloseIdleConnections();
}
BENCHMARK(BM_LoopbackLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
