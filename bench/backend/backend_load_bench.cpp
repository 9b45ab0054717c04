// Load run of the backend client against the loopback backend on 127.0.0.1: 2,000 user status
// calls, two in flight, each through token, headers, MessagePack, the request runner, libcurl
// and the per-frame poll. Bounded in count and in time (60 s). Figures:
//   requests_per_second   whole calls answered per second of wall time
//   client_cpu_us         main-thread CPU per call: everything the client does, without the
//                         time it sleeps waiting for the network (the server runs on its own threads)
//   lost, answered_twice  must both be 0
//   max_in_flight         the most requests the client had on the wire at once (2)
// Budget: a call must cost the client well under a frame at 60 Hz (16.7 ms).

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "backend/api_client.h"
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

}  // namespace
