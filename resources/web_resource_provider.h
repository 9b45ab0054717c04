#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/handle.h"
#include "resources/resource_entry.h"
#include "resources/resource_provider.h"
#include "resources/web_resource_host.h"

namespace resources {

// What the catalogue's downloads may do; one set for the program.
struct WebResourceSettings {
  // The local cipher's initialisation vector (EntryCipher); the same for every cached file.
  std::string passPhrase = "Q8MW4RLC-HV2N7XEB-K3PD9FYA-MG6UR";
  // The body cap of an entry that declares no size; one with sizeKb is cut past sizeKb + 1 KiB.
  int64_t maxUnsizedBytes = 64LL * 1024 * 1024;
  // Flush each cached file and its folder to disk before and after the rename. A power cut
  // could otherwise leave a hash-named file with the wrong bytes; a crash of the process cannot.
  bool flushCacheWrites = true;
  platform::WebRequestSettings web = platform::WebRequest::DefaultSettings();
};

// The provider of a downloadable catalogue: every entry names a resource, the address to
// download it from and the MD5 under which it is kept in a flat cache folder. A load serves the
// cached file, or downloads the entry (verified against the MD5), stores it and hands it over.
// Bulk Download fetches a chapter's entries ahead of play. Make it with std::make_shared.
// Main thread only.
class WebResourceProvider : public ResourceProvider {
 public:
  // kilobytes done, kilobytes in all, out of space, last report of the run
  using DownloadProgress = std::function<void(int32_t size, int32_t total, bool isOutOfSpace, bool finished)>;

  // Handed to the host each time it is fetched: five requests may run at once.
  static inline int32_t maxConnections = 4;
  // Retries of a load's download: five attempts at most.
  static inline int32_t maxRetries = 4;

  static WebResourceSettings& Settings();

  // An empty cache folder is none; a folder that cannot be made is none too. Entries with the
  // same normalised path: the later one wins and keeps the earlier one's place.
  WebResourceProvider(std::vector<ResourceEntry> entries, bool allowDownload,
                      std::optional<std::string> cacheFolder = std::nullopt,
                      std::optional<std::string> rootFolder = std::nullopt);

  bool AllowDownload() const { return _allowDownload; }
  const std::optional<std::string>& CacheFolder() const { return _cacheFolder; }
  const std::optional<std::string>& RootFolder() const { return _rootFolder; }
  // In catalogue order, by normalised path.
  const std::vector<std::pair<std::string, ResourceEntry>>& Entries() const { return _entries; }
  const ResourceEntry* Find(std::string_view name) const;

  // The load itself, with an explicit download permission.
  void LoadDataImplementation(std::string_view name, bool allowDownload, SizedCallback onLoaded);
  void LoadDataImplementation(std::string_view name, SizedCallback onLoaded) override;
  void LoadDataImplementation(std::string_view name, BytesCallback onLoaded) override;
  // Normalised keys under the normalised sub-path, with it cut off; always true.
  bool ListImplementation(std::string_view subPath, ListCallback onReady) override;
  // The cached file, else (downloads allowed, no key, https or loopback) the address to stream
  // from, else none; always true.
  bool TryGetLocalPathImplementation(std::string_view name, std::string& localPath) override;

  // Deletes every file of the cache folder that no entry and no name in `keep` accounts for.
  void PruneCache(const std::optional<std::set<std::string>>& keep = std::nullopt);

  // Fetches the entries of `paths` that are not cached, one after another, reporting after each.
  void Download(std::vector<std::string> paths, DownloadProgress onProgress, int32_t preserveExtraSpaceMb);
  int32_t GetDownloadSizeKb(const std::vector<std::string>& paths) const;
  std::vector<ResourceEntry> SelectMissing(const std::vector<std::string>& paths) const;
  // Files of the root folder by name without extension; none without root or cache folder.
  std::optional<std::map<std::string, std::string>> EnumerateRoot() const;
  // 0 without a cache folder; negative when the device cannot tell.
  int32_t AvailableSpaceMb() const;
  bool IsOutOfSpace(int32_t totalSizeKb, int32_t preserveExtraSpaceMb) const;

  // One address with the storage server's key headers, checked against the server's hash
  // header when it sends one and against `expectedHash` (any case; the header alone when that
  // is no MD5), retried at once `retryCount` times. The body, or none after the last failed
  // attempt.
  static void Download(std::string url, int32_t retryCount, std::optional<std::string> encryptionKey,
                       std::string expectedHash, BytesCallback onLoaded);

  static WebResourceHost* SharedHost();
  // Backslashes become "/" and letters lower case, the same way on every machine.
  static std::string NormalizePath(std::string_view path);
  // The cached file's name: the hash, plus ".mp4" when the path ends in exactly ".mp4".
  static std::string LocalFileName(const ResourceEntry& entry);
  // None without a cache folder, and for a hash that is not 32 hexadecimal digits: such an
  // entry is served, never cached, as its name could point anywhere.
  std::optional<std::string> LocalPathOf(const ResourceEntry& entry) const;
  static std::string Md5Hex(std::span<const std::byte> bytes);
  static std::array<uint8_t, 16> GetHash(std::string_view text);
  // The three request headers of an object kept under a customer-provided key.
  static platform::HttpHeaders KeyHeaders(std::string_view encryptionKey);

  static constexpr std::string_view HashHeader = "x-amz-meta-customhash";

  struct Fetch;

 private:
  struct BulkRun;
  void DownloadNext(const std::shared_ptr<BulkRun>& run);
  // Gets the entry into the cache (or, without one, just fetches it); `done` learns whether it
  // worked, and gets the bytes when `wantBytes` (lent when they come from the cache file).
  using FetchDone = std::function<void(bool ok, Bytes* bytes, int32_t size, std::function<void()> release)>;
  void FetchEntry(const ResourceEntry& entry, bool wantBytes, FetchDone done);
  bool WriteCachedFile(const std::string& localPath, std::span<const std::byte> bytes) const;

  bool _allowDownload;
  std::optional<std::string> _cacheFolder;
  std::optional<std::string> _rootFolder;
  std::vector<std::pair<std::string, ResourceEntry>> _entries;
  std::unordered_map<std::string, size_t> _index;

  static platform::Handle<WebResourceHost> _host;
};

}  // namespace resources
