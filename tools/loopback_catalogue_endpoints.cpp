/*
 * Indexes a drama folder once and answers the catalogue calls from that index. DramaSite::Load
 * reads the configuration, then hashes the other files it can read, so that later calls find
 * paths, hashes and sizes in maps without touching the disk. A manifest record gives the URL and
 * hash of one file, and 020002 turns a list of hashes into URLs. The calls rely on the checks Load
 * makes, and those that need a folder test for one first.
 */
#include <openssl/evp.h>

#include <fstream>
#include <iterator>

#include "tools/loopback_endpoints_internal.h"

namespace tools::loopback {
namespace {

constexpr const char* ConfigName = "loopback.json";

// Two lowercase digits per byte, high half first: 0xAF becomes "af". Lookups by hash compare text
// exactly, so the same hash in capitals finds nothing.
std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  static constexpr char Digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(Digits[digest[i] >> 4]);
    out.push_back(Digits[digest[i] & 0x0F]);
  }
  return out;
}

std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
  // Binary mode keeps line ends untranslated, so the hash and size are those of the bytes on disk.
  // An empty file gives an empty string, not none.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Needs state.drama to be set; both callers check it. Load has made sure that "drama" is an object
// and that the manifest has a hash, so neither the const lookup nor at() can miss.
Json ManifestRecord(const State& state) {
  const DramaSite& site = *state.drama;
  const Json& drama = site.config["drama"];
  return Json{{"drama_id", drama.value("drama_id", 1)},
              {"url", state.filesBase + site.manifestPath},
              {"hash", site.hashByPath.at(site.manifestPath)},
              {"key", ""},
              {"version", drama.value("version", "1")},
              {"serial", drama.value("serial", 1)}};
}

}  // namespace

std::optional<DramaSite> DramaSite::Load(const std::filesystem::path& folder, std::string& error) {
  DramaSite site;
  site.folder = folder;
  const std::optional<std::string> config = ReadWhole(folder / ConfigName);
  if (!config) {
    error = "no " + std::string(ConfigName) + " in " + folder.string();
    return std::nullopt;
  }
  // With exceptions off, malformed text parses to a discarded value, which is no object and so
  // ends in the same error as a missing member.
  site.config = Json::parse(*config, nullptr, false);
  if (!site.config.is_object() || !site.config.contains("drama") || !site.config["drama"].is_object() ||
      !site.config.contains("manifest") || !site.config["manifest"].is_string()) {
    error = std::string(ConfigName) + " needs a \"drama\" object and a \"manifest\" file name";
    return std::nullopt;
  }
  std::error_code failure;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, failure);
       !failure && it != std::filesystem::recursive_directory_iterator(); it.increment(failure)) {
    if (!it->is_regular_file()) continue;
    // Forward slashes on every platform, because these paths are appended to filesBase and
    // compared with the manifest name in the configuration.
    const std::string relative = std::filesystem::relative(it->path(), folder).generic_string();
    if (relative == ConfigName) continue;
    const std::optional<std::string> bytes = ReadWhole(it->path());
    if (!bytes) continue;
    const std::string hash = Md5Hex(*bytes);
    site.hashByPath[relative] = hash;
    // Files with equal content share a hash; the first one met keeps it, and its URL stands for
    // the same bytes.
    site.pathByHash.try_emplace(hash, relative);
    // Rounds up: 1 byte counts as 1 KB, 1025 bytes as 2, and an empty file as 0.
    site.sizeKbByPath[relative] = static_cast<int32_t>((bytes->size() + 1023) / 1024);
  }
  site.manifestPath = site.config["manifest"].get<std::string>();
  if (!site.hashByPath.contains(site.manifestPath)) {
    error = "the manifest " + site.manifestPath + " is not in " + folder.string();
    return std::nullopt;
  }
  return site;
}

std::optional<Json> DramaRecord(const State& state) {
  if (!state.drama) return std::nullopt;
  const Json& config = state.drama->config;
  Json drama = config["drama"];
  const int dramaId = drama.value("drama_id", 1);
  Json episodes = Json::array();
  if (config.contains("episodes") && config["episodes"].is_array()) {
    int position = 0;
    for (const Json& episode : config["episodes"]) {
      // Counts from 1 and advances for every entry, so a third episode without ids gets 3 for both
      // episode_id and story_id.
      ++position;
      episodes.push_back(Json{{"episode_id", episode.value("episode_id", position)},
                              {"key", episode.value("key", "")},
                              {"title", episode.value("title", "")},
                              {"desc", episode.value("desc", "")},
                              {"story_id", episode.value("story_id", position)},
                              {"episode_type", episode.value("episode_type", 1)},
                              {"chapter_num", episode.value("chapter_num", 0)},
                              {"drama_id", dramaId}});
    }
  }
  return Json{{"drama_id", dramaId},
              {"version", drama.value("version", "1")},
              {"serial", drama.value("serial", 1)},
              {"title", drama.value("title", "")},
              {"package_name", config.value("package_name", "")},
              {"comment", drama.value("comment", "")},
              {"desc", drama.value("desc", "")},
              {"drama_type_id", drama.value("drama_type_id", 1)},
              {"sex", drama.value("sex", 1)},
              {"episode_list", episodes},
              {"manifest_list", Json::array({ManifestRecord(state)})}};
}

void AddCatalogueEndpoints(EndpointTable& table) {
  table["020001"] = [](const Json&, CallContext& context) { return DramaRecord(context.state); };
  // Each wanted hash that a file of the folder has: [url, "", hash, key, size in KB].
  table["020002"] = [](const Json& params, CallContext& context) -> std::optional<Json> {
    Json entries = Json::array();
    const auto hashes = params.find("hash_list");
    // An empty list still puts the code in the answer map, unlike the none that 020001 gives
    // without a folder.
    if (!context.state.drama || hashes == params.end() || !hashes->is_array()) return entries;
    const DramaSite& site = *context.state.drama;
    for (const Json& hash : *hashes) {
      if (!hash.is_string()) continue;
      const auto path = site.pathByHash.find(hash.get<std::string>());
      // An unknown hash is skipped, so the answer may be shorter than the request; the third
      // element of an entry, not its position, tells which hash it is for.
      if (path == site.pathByHash.end()) continue;
      entries.push_back(Json::array({context.state.filesBase + path->second, "", path->first, "",
                                     site.sizeKbByPath.at(path->second)}));
    }
    return entries;
  };
  table["020005"] = [](const Json&, CallContext&) -> std::optional<Json> { return Json::array(); };
  table["020007"] = [](const Json&, CallContext& context) -> std::optional<Json> {
    if (!context.state.drama) return Json::array();
    return Json::array({ManifestRecord(context.state)});
  };
}

}  // namespace tools::loopback
