// Load run of the backend client against the loopback backend on 127.0.0.1: 2,000 user status
// calls, two in flight, each through token, headers, MessagePack, the request runner, libcurl
// and the per-frame poll. Bounded in count and in time (60 s). Figures:
//   requests_per_second   whole calls answered per second of wall time
//   client_cpu_us         main-thread CPU per call: everything the client does, without the
//                         time it sleeps waiting for the network (the server runs on its own threads)
//   lost, answered_twice  must both be 0
//   max_in_flight         the most requests the client had on the wire at once (2)
// Budget: a call must cost the client well under a frame at 60 Hz (16.7 ms).
//
// Second run, progress: 50 users on 50 threads, each with its own token, 2,000 saves and loads
// in all (one request per user on the wire at a time, so 50 in flight), bodies written and read
// by the app's formatters. Figures: lost (no answer or a refused one), stale_loads (a load that
// did not return the user's last save byte for byte), connect_retries (connections the server's
// short listen queue turned away, tried again), extra_records (more than one stored record
// per user and key), fd_growth and heap_growth_kb over the run (both near 0).

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <malloc.h>
#include <time.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "backend/api_client.h"
#include "backend/message_pack_codec.h"
#include "backend/records/progress_records.h"
#include "platform/log.h"
#include "platform/web_request.h"
#include "platform/world.h"
#include "tools/loopback_backend.h"

namespace {

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_UserStatusLoad(benchmark::State& state) {
  constexpr int Total = 2000;
  constexpr int InFlight = 2;
  tools::LoopbackBackend server;
  if (server.Start() == 0) {
    state.SkipWithError("the loopback backend could not bind 127.0.0.1");
    return;
  }
  platform::Log::SetMinimumLevel(platform::Log::Level::Warning);
  platform::World world;
  platform::WebRequestSettings web;
  web.transferTimeoutSeconds = 10.0;
  backend::ApiClient client("com.narrio.bench", server.ApiUrl(), server.TokenUrl(), "1", "narrio-loopback-secret",
                            "bench-user", "bench-password", "1.0.0", nullptr, backend::AppType::First, web);

  for (auto _ : state) {
    std::vector<int> answers(Total, 0);
    int started = 0, finished = 0, failures = 0;
    std::function<void()> startOne = [&] {
      const int index = started++;
      client.PostUserStatus(
          [&, index](backend::UserStatusResponse response) {
            ++answers[index];
            ++finished;
            if (!response.userStatus) ++failures;
            if (started < Total) startOne();
          },
          [&, index](const std::string&) {
            ++answers[index];
            ++finished;
            ++failures;
            if (started < Total) startOne();
          });
    };
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    for (int i = 0; i < InFlight; ++i) startOne();
    const auto deadline = wallStart + std::chrono::seconds(60);
    int maxActive = 0;
    while (finished < Total && std::chrono::steady_clock::now() < deadline) {
      world.Step(0.0);
      maxActive = std::max(maxActive, backend::ApiTransport::Runner()->activeRequests);
      // Sleeps in poll until a socket is ready: that is the network wait, not client work.
      platform::WebRequest::WaitForActivity(10);
    }
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    int lost = 0, twice = 0;
    for (int count : answers) {
      lost += count == 0;
      twice += count > 1;
    }
    state.counters["requests_per_second"] = Total / wall;
    state.counters["client_cpu_us"] = cpu / Total * 1e6;
    state.counters["lost"] = lost;
    state.counters["answered_twice"] = twice;
    state.counters["failures"] = failures;
    state.counters["max_in_flight"] = maxActive;
    if (lost || twice || failures) state.SkipWithError("a request was lost, failed or answered twice");
  }
  platform::WebRequest::CloseIdleConnections();
}
BENCHMARK(BM_UserStatusLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t OpenFds() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

size_t HeapBytes() { return mallinfo2().uordblks; }

// The server's listen queue is short: 50 clients connecting at once may be turned away, and are
// counted and tried again, as the app's transport would.
std::atomic<int> connectRetries{0};

std::string Post(httplib::Client& http, const std::string& token, const std::vector<std::byte>& body, bool& ok) {
  httplib::Headers headers = {{"Authorization", "Bearer " + token}};
  const auto send = [&] {
    return http.Post("/api", headers, reinterpret_cast<const char*>(body.data()), body.size(), "application/x-msgpack");
  };
  httplib::Result answer = send();
  for (int attempt = 1; attempt < 10 && !answer; ++attempt) {
    ++connectRetries;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    answer = send();
  }
  ok = answer && answer->status == 200 && answer->get_header_value("X-Status") == "1";
  return ok ? answer->body : std::string();
}

void BM_ProgressLoad(benchmark::State& state) {
  constexpr int Users = 50;
  constexpr int PerUser = 40;  // 20 saves, 20 loads
  tools::LoopbackBackend::Options options;
  options.threads = Users + 8;
  options.maxRecorded = 0;  // the heap figure is then the stored progress alone
  tools::LoopbackBackend server(options);
  if (server.Start() == 0) return state.SkipWithError("the loopback backend could not bind 127.0.0.1");
  for (auto _ : state) {
    std::atomic<int> lost{0}, stale{0};
    const size_t fdsBefore = OpenFds();
    const size_t heapBefore = HeapBytes();
    const auto wallStart = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int u = 0; u < Users; ++u) {
      threads.emplace_back([&, u] {
        httplib::Client http("127.0.0.1", server.Port());
        http.set_keep_alive(true);
        http.set_tcp_nodelay(true);
        const std::string name = "load-user-" + std::to_string(u);
        const httplib::Params form{{"grant_type", "password"}, {"scope", "*"},
                                   {"client_id", "1"},          {"client_secret", "narrio-loopback-secret"},
                                   {"username", name},          {"password", "pw-" + name}};
        httplib::Result tokenAnswer = http.Post("/oauth/token", form);
        for (int attempt = 1; attempt < 10 && !tokenAnswer; ++attempt) {
          ++connectRetries;
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          tokenAnswer = http.Post("/oauth/token", form);
        }
        if (!tokenAnswer || tokenAnswer->status != 200) {
          lost += PerUser;
          return;
        }
        const auto tokenStart = tokenAnswer->body.find("\"access_token\":\"");
        const std::string token = tokenAnswer->body.substr(tokenStart + 16, 32);
        std::string lastData;
        for (int i = 0; i < PerUser; ++i) {
          bool ok = false;
          if (i % 2 == 0) {
            backend::SaveProgressRequest save;
            save.SetDramaId(42);
            save.SetEpisodeId(101);
            save.SetChapterId(1 + i % 3);
            save.SetStoryId(1);
            save.SetCommandId(i + 1);
            save.SetSaveSlot(1);
            lastData = R"({"nickName":"u)" + std::to_string(u) + R"(","chapterId":"c)" + std::to_string(i) +
                       R"(","variables":{"step":")" + std::to_string(i) + "\"}}";
            save.SetData(lastData);
            save.SetNickname("u" + std::to_string(u));
            save.SetSystemVolume(1.0f);
            save.SetAppVolume(1.0f);
            Post(http, token, backend::Encode(save), ok);
            if (!ok) ++lost;
          } else {
            backend::LoadProgressRequest load;
            load.SetDramaId(42);
            load.SetEpisodeId(101);
            load.SetChapterId(1);
            load.SetSaveSlot(1);
            const std::string body = Post(http, token, backend::Encode(load), ok);
            if (!ok) {
              ++lost;
              continue;
            }
            const auto response = backend::Decode<backend::LoadProgressResponse>(
                std::span(reinterpret_cast<const std::byte*>(body.data()), body.size()));
            if (!response || !response->progressList || response->progressList->size() != 1 ||
                response->progressList->front().data != lastData)
              ++stale;
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    int extra = 0;
    for (int u = 0; u < Users; ++u) extra += static_cast<int>(server.StoredProgress("load-user-" + std::to_string(u)).size()) - 1;
    state.counters["requests_per_second"] = Users * PerUser / wall;
    state.counters["connect_retries"] = connectRetries.load();
    state.counters["lost"] = lost.load();
    state.counters["stale_loads"] = stale.load();
    state.counters["extra_records"] = extra;
    state.counters["fd_growth"] = static_cast<double>(OpenFds()) - static_cast<double>(fdsBefore);
    state.counters["heap_growth_kb"] = (static_cast<double>(HeapBytes()) - static_cast<double>(heapBefore)) / 1024.0;
    if (lost || stale || extra) {
      const std::string why = "lost " + std::to_string(lost.load()) + ", stale " + std::to_string(stale.load()) +
                              ", extra records " + std::to_string(extra);
      state.SkipWithError(why.c_str());
    }
  }
  server.Stop();
}
BENCHMARK(BM_ProgressLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
