// narrio-data download: fetches a catalogue's entries into a cache folder the way the app does
// before a chapter, and prints each progress report.

#include <chrono>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "platform/web_request.h"
#include "platform/world.h"
#include "resources/web_resource_provider.h"
#include "tools/data_tool.h"

namespace tools {

namespace {

constexpr int Done = 0;
constexpr int Failed = 1;
constexpr int BadArguments = 2;
// Comes to 16,777,216 bytes. It is set as the body limit on the catalogue request only; the
// entries are fetched by the provider.
constexpr int64_t MaxCatalogueBytes = 16 * 1024 * 1024;

// Returns the exit code as well as printing, so a caller can report a bad argument and leave in
// one return statement.
int DownloadUsage(std::ostream& err, const std::string& problem) {
  err << "narrio-data: " << problem << "\n"
      << "usage: narrio-data download --catalogue URL --cache DIR [PATH...]\n"
      << "  fetches the catalogue's entries of PATH... (all when none is given) into DIR and prints\n"
      << "  each report as (size, total, isOutOfSpace, finished)\n";
  return BadArguments;
}

// A missing member and one of another type both give an empty string, so {"path": 5} reads the
// same as an entry with no path, and nothing throws.
std::string Field(const nlohmann::json& item, const char* name) {
  const auto it = item.find(name);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Steps the world until `done` or the time-out, waiting on the sockets in between.
bool StepUntil(platform::World& world, const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The world advances by a fixed sixtieth of a second per pass, however much real time went by;
    // only the deadline follows the real clock.
    world.Step(1.0 / 60.0);
    platform::WebRequest::WaitForActivity(5);
  }
  return true;
}

}  // namespace

// Returns 0 when the final report is complete, 1 when fetching fails or times out, and 2 for bad
// arguments. args[0] is skipped.
int RunDownload(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string catalogueUrl, cache;
  std::vector<std::string> paths;
  double timeoutSeconds = 600;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool last = i + 1 == args.size();
    if (arg == "--catalogue" || arg == "--cache" || arg == "--timeout") {
      if (last) return DownloadUsage(err, arg + " needs a value");
      // Moving i on consumes the value, so the next pass does not take it for a path. A repeated
      // option keeps its last value.
      const std::string& value = args[++i];
      if (arg == "--catalogue") catalogueUrl = value;
      if (arg == "--cache") cache = value;
      if (arg == "--timeout") timeoutSeconds = std::stod(value);
    } else if (arg.starts_with("--")) {
      return DownloadUsage(err, "unknown option " + arg);
    } else {
      paths.push_back(arg);
    }
  }
  if (catalogueUrl.empty() || cache.empty()) return DownloadUsage(err, "download needs --catalogue and --cache");

  platform::World world;
  platform::WebRequest request("GET", catalogueUrl);
  platform::WebRequestSettings settings = platform::WebRequest::DefaultSettings();
  // The limit has to be in the settings before Send().
  settings.maxBodyBytes = MaxCatalogueBytes;
  request.SetSettings(settings);
  request.Send();
  if (!StepUntil(world, [&] { return request.IsDone(); }, 60) || !request.Succeeded()) {
    // StepUntil can fail with the request still running, when it has no result to describe;
    // IsDone() tells that case from a finished request that failed.
    err << "narrio-data: cannot fetch the catalogue: " << (request.IsDone() ? request.Error() : "timed out") << "\n";
    return Failed;
  }
  const std::vector<std::byte>& body = request.DownloadedBytes();
  // With exceptions turned off, malformed text gives a discarded value, which is not an array, so
  // the check below handles both bad JSON and JSON of the wrong shape.
  const auto json = nlohmann::json::parse(reinterpret_cast<const char*>(body.data()),
                                          reinterpret_cast<const char*>(body.data()) + body.size(), nullptr, false);
  if (!json.is_array()) {
    err << "narrio-data: the catalogue is not a JSON array\n";
    return Failed;
  }
  std::vector<resources::ResourceEntry> entries;
  // Fixed before the loop because the loop itself fills paths; testing paths.empty() there would
  // stop after the first entry.
  const bool all = paths.empty();
  for (const auto& item : json) {
    if (!item.is_object()) continue;
    resources::ResourceEntry entry;
    entry.path = Field(item, "path");
    entry.hash = Field(item, "hash");
    entry.url = Field(item, "url");
    if (const auto key = Field(item, "encryptionKey"); !key.empty()) entry.encryptionKey = key;
    // A sizeKb of 12.5 or "12" is not an integer, so the entry keeps its default size.
    if (const auto size = item.find("sizeKb"); size != item.end() && size->is_number_integer()) {
      entry.sizeKb = size->get<int32_t>();
    }
    // An entry without a path is not requested here, though it is still handed to the provider
    // below.
    if (all && !entry.path.empty()) paths.push_back(entry.path);
    entries.push_back(std::move(entry));
  }

  auto provider = std::make_shared<resources::WebResourceProvider>(std::move(entries), true, cache);
  if (!provider->CacheFolder()) {
    err << "narrio-data: cannot make the cache folder " << cache << "\n";
    return Failed;
  }
  bool finished = false;
  bool complete = false;
  provider->Download(
      paths,
      [&](int32_t size, int32_t total, bool isOutOfSpace, bool last) {
        out << "(" << size << ", " << total << ", " << (isOutOfSpace ? "true" : "false") << ", "
            << (last ? "true" : "false") << ")\n";
        out.flush();
        // Only the report flagged as last ends the wait. A last report of (120, 120, false, true)
        // counts as complete, while (80, 120, false, true) ends the wait too but leads to exit
        // code 1.
        if (last) {
          finished = true;
          complete = size == total && !isOutOfSpace;
        }
      },
      0);
  if (!StepUntil(world, [&] { return finished; }, timeoutSeconds)) {
    err << "narrio-data: the download timed out\n";
    return Failed;
  }
  if (!complete) err << "narrio-data: the download failed\n";
  return complete ? Done : Failed;
}

}  // namespace tools
