// The analytics queue's two costs on the main thread: building the upload text that rides on a
// request, against simply joining the records' JSON texts; and a burst of metrics, which must
// cost one file write however long it is.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backend/records/saved_records.h"
#include "platform/application.h"
#include "platform/file_io.h"
#include "platform/log.h"
#include "platform/world.h"
#include "services/analytics_service.h"
#include "services/obscured_constants.h"
#include "storage/user_data_store.h"

namespace {

std::vector<std::string> RecordTexts(int count) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    backend::data::MetricsAnalyticsData record;
    record.episode_id = 1 + i % 7;
    record.chapter_id = 1 + i % 13;
    record.key = "choice";
    record.value = "c" + std::to_string(i);
    texts.push_back(backend::data::ToJson(record));
  }
  return texts;
}

// The upload text of 5,000 queued records (it holds the first that fit 10,000 characters).
void BM_BuildJson(benchmark::State& state) {
  const std::vector<std::string> texts = RecordTexts(5000);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = services::AnalyticsService::BuildJson(texts, services::AnalyticsService::MaxJsonLength);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["chars"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildJson);

// Yardstick: the same records' JSON texts joined with commas into one string, as far as the same
// number of characters (a plain reserve and append, no limit test).
void BM_JoinJsonTexts(benchmark::State& state) {
  const std::vector<std::string> texts = RecordTexts(5000);
  const std::string reference = services::AnalyticsService::BuildJson(texts, services::AnalyticsService::MaxJsonLength);
  size_t fitting = 0;
  for (size_t used = 11; fitting < texts.size() && used + texts[fitting].size() + (fitting ? 1 : 0) <= 9998; ++fitting)
    used += texts[fitting].size() + (fitting ? 1 : 0);
  for (auto _ : state) {
    std::string text;
    text.reserve(services::AnalyticsService::MaxJsonLength);
    text += "{\"list\":[";
    for (size_t i = 0; i < fitting; ++i) {
      if (i > 0) text += ',';
      text += texts[i];
    }
    text += "]}";
    if (text.size() != reference.size()) state.SkipWithError("the yardstick built another text");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_JoinJsonTexts);

// 10,000 metrics in one burst, then the second in which the save comes: one write in all.
void BM_SendMetricBurst(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "narrio-analytics-bench";
  std::filesystem::remove_all(folder);
  platform::Application::Configure({folder, {}});
  int writes = 0;
  storage::UserDataStore::Options options;
  options.flushToDisk = false;
  options.writeTemporary = [&writes](const std::filesystem::path& path, std::span<const std::byte> data, bool flush) {
    ++writes;
    return platform::WriteFileFlushed(path, data, flush);
  };
  storage::UserDataStore::Configure(options);
  platform::World world;
  // A full queue logs each time it sheds its oldest records; the burst is timed, not the log.
  platform::Log::SetMinimumLevel(platform::Log::Level::Error);
  const services::ObscuredConstants constants;
  const std::vector<std::string> values = {"c12"};
  int bursts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto service = std::make_unique<services::AnalyticsService>(constants, services::AnalyticsService::Kits{},
                                                                "com.narrio.bench");
    state.ResumeTiming();
    for (int i = 0; i < 10000; ++i) service->SendMetric("choice", values);
    state.PauseTiming();
    world.Step(1.0);
    world.Step(0.0);
    service.reset();
    ++bursts;
    state.ResumeTiming();
  }
  state.counters["writes_per_burst"] = static_cast<double>(writes) / bursts;
  state.counters["ns_per_call"] =
      benchmark::Counter(10000.0 * bursts, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  platform::Log::SetMinimumLevel(platform::Log::Level::Debug);
  storage::UserDataStore::Configure({});
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SendMetricBurst)->Unit(benchmark::kMillisecond);

}  // namespace
