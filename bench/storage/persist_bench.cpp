// The cost of a save on the device: a saved game of 500 script variables encoded in the binary
// object format and written through the user-data store (pack, check of the current file,
// rotation into the backup, temporary file, renames), with and without flushing to disk, and
// read back. Budget: a save runs on the main thread, so it should stay well inside one frame
// (16 ms) even with the flushes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/application.h"
#include "storage/binary_serializer.h"
#include "storage/save_data.h"
#include "storage/user_data_store.h"

namespace {

using storage::BinarySerializer;
using storage::LocalSaveData;
using storage::UserDataStore;

// A data folder of its own, next to the system's temporary files (NARRIO_BENCH_DIR overrides).
class BenchFolder {
 public:
  BenchFolder() {
    const char* base = std::getenv("NARRIO_BENCH_DIR");
    std::string pattern =
        ((base && *base) ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "narrio-bench-XXXXXX";
    if (char* made = ::mkdtemp(pattern.data())) _path = made;
    platform::Application::Configure({_path, {}});
  }
  ~BenchFolder() {
    UserDataStore::Configure({});
    platform::Application::Configure({});
    std::error_code error;
    std::filesystem::remove_all(_path, error);
  }

 private:
  std::filesystem::path _path;
};

LocalSaveData SaveWith500Variables() {
  LocalSaveData record;
  record.userId = "5f2b9c1e-77aa-4c1d-9a0e-3b6f0c2d8e41";
  storage::SaveData& save = record.data.emplace();
  save.nickName = "Ann";
  save.episodeId = "episode-03";
  save.chapterId = "chapter-12";
  save.commandId = "7d0c5b8a-2f1e-4e6b-b0a4-9c3d2e1f0a57";
  storage::VariableMap variables;
  for (int i = 0; i < 500; ++i) {
    std::string value = i % 3 == 0 ? std::to_string(i * 7) : i % 3 == 1 ? (i % 2 ? "true" : "false")
                                                                          : "route_" + std::to_string(i % 17) + "_seen";
    variables["var_" + std::to_string(i)] = std::move(value);
  }
  save.variables = variables;
  save.variablesInit = std::move(variables);
  return record;
}

std::vector<std::byte> Encode(const LocalSaveData& record) {
  storage::SerializeOptions options;
  options.compression = storage::Compression::Deflate;
  return *BinarySerializer::Serialize(record, &options);
}

void BM_SaveWrite(benchmark::State& state) {
  BenchFolder folder;
  UserDataStore::Options options;
  options.flushToDisk = state.range(0) != 0;
  UserDataStore::Configure(options);
  LocalSaveData record = SaveWith500Variables();
  int64_t count = 0;
  for (auto _ : state) {
    record.data->commandId = "cmd-" + std::to_string(++count);  // each save differs, as in play
    if (!UserDataStore::Write("en/save.data", Encode(record))) state.SkipWithError("write failed");
  }
  state.counters["content_bytes"] = static_cast<double>(Encode(record).size());
}
BENCHMARK(BM_SaveWrite)->ArgName("fsync")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The share of the binary object format in a save, for comparison.
void BM_SaveEncodeOnly(benchmark::State& state) {
  LocalSaveData record = SaveWith500Variables();
  for (auto _ : state) benchmark::DoNotOptimize(Encode(record));
}
BENCHMARK(BM_SaveEncodeOnly)->Unit(benchmark::kMicrosecond);

void BM_SaveRead(benchmark::State& state) {
  BenchFolder folder;
  const LocalSaveData record = SaveWith500Variables();
  if (!UserDataStore::Write("en/save.data", Encode(record))) state.SkipWithError("write failed");
  storage::RegisterRecords<storage::SaveData, LocalSaveData>();
  for (auto _ : state) {
    std::optional<std::vector<std::byte>> bytes = UserDataStore::Read("en/save.data");
    std::optional<LocalSaveData> back = BinarySerializer::Deserialize<LocalSaveData>(*bytes);
    if (!back || back->data->variables->size() != 500) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_SaveRead)->Unit(benchmark::kMicrosecond);

}  // namespace
