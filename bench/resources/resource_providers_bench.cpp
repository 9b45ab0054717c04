// Loading from the providers' local sources. Budgets: 2,000 cached 10 KB catalogue loads at most
// 1.2x the time of platform::ReadFile on the same files; every entry of a 1,000-entry zip
// through the zip provider at most 1.1x a bare libzip loop over the same archive.
#include <zip.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/file_io.h"
#include "resources/digest.h"
#include "resources/web_resource_provider.h"
#include "resources/zip_resource_provider.h"

namespace {

namespace fs = std::filesystem;
using resources::Bytes;

// Compares two resource providers with plain reads of the same data: a web provider over a folder
// of cached files against platform::ReadFile, and a zip provider against direct libzip calls.
// Catalogue() and Archive() make the test data once per process, and both sides of a pair share
// it, so they handle identical content. The catalogue pair reports bytes processed and the zip
// pair reports entries.
constexpr int Files = 2000;
constexpr size_t FileBytes = 10 * 1024;

// names and paths run in parallel: names[i] is the key asked of the provider and paths[i] the file
// holding the same bytes, so both benchmarks visit the files in the same order. The files total
// 2000 * 10,240 = 20,480,000 bytes.
struct CachedCatalogue {
  fs::path folder;
  std::vector<std::string> names;
  std::vector<std::string> paths;
  std::shared_ptr<resources::WebResourceProvider> provider;

  CachedCatalogue() {
    // The process id keeps two runs at the same time out of each other's folder.
    folder = fs::temp_directory_path() / ("narrio-bench-cache-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::mt19937 random(3);
    std::vector<resources::ResourceEntry> entries;
    for (int i = 0; i < Files; ++i) {
      Bytes bytes(FileBytes);
      for (auto& b : bytes) b = static_cast<std::byte>(random());
      resources::ResourceEntry entry;
      entry.path = "Images/Chapter1/picture" + std::to_string(i) + ".png";
      // The digest of the content serves as both the entry's hash and the file's name in the
      // folder; the two must stay equal for the entry to correspond to its file.
      entry.hash = resources::HexOf(resources::Md5(bytes));
      entry.url = "https://cdn.example/" + entry.hash;
      entry.sizeKb = 10;
      const fs::path file = folder / entry.hash;
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before anything reads it.
      std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      // The path is copied here because the entry is moved away two lines further on.
      names.push_back(entry.path);
      paths.push_back(file.string());
      entries.push_back(std::move(entry));
    }
    provider = std::make_shared<resources::WebResourceProvider>(std::move(entries), false, folder.string());
  }
  ~CachedCatalogue() { fs::remove_all(folder); }
};

// The benchmark library may call a benchmark function several times to settle the iteration count;
// the static keeps the files from being written again each time.
CachedCatalogue& Catalogue() {
  static CachedCatalogue catalogue;
  return catalogue;
}

void BM_CachedCatalogueLoads(benchmark::State& state) {
  CachedCatalogue& c = Catalogue();
  // Adds up over all iterations, so the total is reported as it is and not multiplied by the
  // iteration count.
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& name : c.names) {
      c.provider->LoadDataImplementation(name, resources::ResourceProvider::SizedCallback(
                                                   [&](Bytes* data, int32_t size, const std::function<void()>&) {
                                                     benchmark::DoNotOptimize(data->data());
                                                     bytes += static_cast<size_t>(size);
                                                   }));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_CachedCatalogueLoads)->Unit(benchmark::kMillisecond);

void BM_ReadFileYardstick(benchmark::State& state) {
  CachedCatalogue& c = Catalogue();
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& path : c.paths) {
      auto data = platform::ReadFile(path);
      benchmark::DoNotOptimize(data->data());
      bytes += data->size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ReadFileYardstick)->Unit(benchmark::kMillisecond);

// A thousand deflated entries of 4 KB of text-like bytes.
const Bytes& Archive() {
  static const Bytes archive = [] {
    const fs::path path = fs::temp_directory_path() / ("narrio-bench-" + std::to_string(::getpid()) + ".zip");
    int error = 0;
    // Truncating makes the archive start empty even if a file of that name is already there.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    std::mt19937 random(9);
    for (int i = 0; i < 1000; ++i) {
      std::string text;
      for (int k = 0; k < 4096; ++k) text.push_back(static_cast<char>('a' + random() % 8));
      // libzip takes ownership through the final 1 passed to zip_source_buffer and releases the
      // block with free(), so it must come from malloc. It cannot point into text either, which is
      // gone before zip_close reads the data.
      auto* copy = static_cast<char*>(std::malloc(text.size()));
      std::memcpy(copy, text.data(), text.size());
      zip_file_add(zip, ("Scripts/Part" + std::to_string(i) + ".txt").c_str(),
                   zip_source_buffer(zip, copy, text.size(), 1), 0);
    }
    // The entries are compressed and written only here, so the file can be read back only after
    // this call.
    zip_close(zip);
    Bytes bytes = *platform::ReadFile(path);
    fs::remove(path);
    return bytes;
  }();
  return archive;
}

void BM_ZipProviderEveryEntry(benchmark::State& state) {
  auto provider = std::make_shared<resources::ZipResourceProvider>(Archive());
  const std::vector<std::string> keys = provider->Keys();
  for (auto _ : state) {
    for (const std::string& key : keys) {
      provider->LoadDataImplementation(key, [](std::optional<Bytes> bytes) { benchmark::DoNotOptimize(bytes->data()); });
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_ZipProviderEveryEntry)->Unit(benchmark::kMillisecond);

void BM_BareLibzipYardstick(benchmark::State& state) {
  const Bytes& archive = Archive();
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the bytes with the caller; libzip reads them in place, which works because
  // Archive() keeps them until exit.
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (auto _ : state) {
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t stat;
      zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
      // Sized from the entry's uncompressed length, 4096 here, so a single read can take the whole
      // entry. A new buffer for each entry is part of the measured cost.
      Bytes bytes(stat.size);
      zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
      zip_fread(file, bytes.data(), bytes.size());
      zip_fclose(file);
      benchmark::DoNotOptimize(bytes.data());
    }
  }
  // Closes the archive without writing and releases the source it took over when opened, so the
  // source is not freed separately.
  zip_discard(zip);
  zip_error_fini(&error);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_BareLibzipYardstick)->Unit(benchmark::kMillisecond);

}  // namespace
