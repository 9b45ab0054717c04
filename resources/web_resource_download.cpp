// The network side of the catalogue provider: the single-file download with its checks and
// retries, the streaming into the cache folder, and the bulk download of a chapter.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <unordered_map>

#include "platform/file_io.h"
#include "platform/log.h"
#include "resources/cache_spool.h"
#include "resources/digest.h"
#include "resources/entry_cipher.h"
#include "resources/file_buffer.h"
#include "resources/free_space.h"
#include "resources/web_address.h"
#include "resources/web_resource_provider.h"

namespace resources {

namespace fs = std::filesystem;

namespace {

constexpr const char* Tag = "resources";

}  // namespace

// One download of one address, across its attempts. With a cache target the body streams into
// a spool, hashed on the way and written off the main thread, and is named by its hash once
// verified.
struct WebResourceProvider::Fetch {
  std::string url;
  std::optional<std::string> key;
  std::string expectedHash;
  int32_t sizeKb = 0;
  int32_t retriesLeft = 0;

  // Streaming; without a spool the body is kept in memory.
  std::optional<std::string> target;
  std::shared_ptr<CacheSpool> spool;
  bool wantsBytes = false;  // a waiter reads the file back: it must have landed first
  int64_t written = 0;      // bytes of the body in the spool (or in memory) so far
  std::string validator;
  bool bodyThisAttempt = false;
  bool foreign = false;
  Md5Stream md5;  // of the body in memory
  Bytes memory;

  std::vector<std::function<void(bool ok, Bytes* bytes)>> waiters;

  int64_t Cap() const {
    return sizeKb > 0 ? (static_cast<int64_t>(sizeKb) + 1) * 1024 : WebResourceProvider::Settings().maxUnsizedBytes;
  }

  // A full or broken disk: the next attempt keeps the body in memory and serves it uncached.
  void ToMemory() {
    spool.reset();
    written = 0;
    md5.Reset();
    memory.clear();
  }

  void StartOver() {
    written = 0;
    md5.Reset();
    memory.clear();
    validator.clear();
    if (spool && !spool->StartOver()) ToMemory();
  }

  Md5Digest Digest() { return spool ? spool->Digest() : md5.Digest(); }

  // The sink of one attempt. False ends the attempt.
  bool Take(int32_t status, const platform::HttpHeaders& headers, std::span<const std::byte> data) {
    if (!bodyThisAttempt) {
      bodyThisAttempt = true;
      if (status == 206) {
        // Only the piece we asked for continues what we have.
        if (platform::WebRequest::ContentRangeStart(headers) != written) {
          foreign = true;
          return false;
        }
      } else {
        StartOver();
        if (const std::string* tag = headers.Find("ETag")) {
          validator = *tag;
        } else if (const std::string* date = headers.Find("Last-Modified")) {
          validator = *date;
        }
      }
    }
    if (written + static_cast<int64_t>(data.size()) > Cap()) return false;
    if (!spool) {
      memory.insert(memory.end(), data.begin(), data.end());
      md5.Add(data);
    } else if (!spool->Add(data)) {
      ToMemory();
      return false;
    }
    written += static_cast<int64_t>(data.size());
    return true;
  }
};

namespace {

// Downloads in flight by cache target, so that two loads of one entry share one transfer and
// one temporary file.
std::unordered_map<std::string, std::shared_ptr<WebResourceProvider::Fetch>>& InFlight() {
  static std::unordered_map<std::string, std::shared_ptr<WebResourceProvider::Fetch>> inFlight;
  return inFlight;
}

void Finish(const std::shared_ptr<WebResourceProvider::Fetch>& fetch, bool ok, Bytes* bytes) {
  if (fetch->target) InFlight().erase(*fetch->target);
  fetch->spool.reset();  // an uncommitted file goes with it
  auto waiters = std::move(fetch->waiters);
  fetch->waiters.clear();
  for (size_t i = 0; i < waiters.size(); ++i) {
    if (bytes && i + 1 < waiters.size()) {
      Bytes copy = *bytes;
      waiters[i](ok, &copy);
    } else {
      waiters[i](ok, bytes);
    }
  }
}

void Attempt(const std::shared_ptr<WebResourceProvider::Fetch>& fetch);

void Failed(const std::shared_ptr<WebResourceProvider::Fetch>& fetch, bool retry) {
  // Resume only right after a cut that brought part of the body; anything else starts over.
  if (!fetch->bodyThisAttempt || fetch->foreign) fetch->StartOver();
  if (!retry || --fetch->retriesLeft < 0) {
    Finish(fetch, false, nullptr);
    return;
  }
  Attempt(fetch);
}

void Verified(const std::shared_ptr<WebResourceProvider::Fetch>& fetch, const platform::HttpHeaders& headers) {
  const std::string computed = HexOf(fetch->Digest());
  // The server's hash header must match exactly, and so must the catalogue's hash (any case):
  // a header only vouches for the body it came with, which may be another entry's or stale, and
  // the catalogue's hash is the name the bytes are cached under. A catalogue hash that is no MD5
  // cannot name a cached file; such an entry rests on the header alone.
  const std::string* reported = headers.Find(WebResourceProvider::HashHeader);
  const bool headerAgrees = !reported || *reported == computed;
  const bool catalogueAgrees = EqualsIgnoringAsciiCase(computed, fetch->expectedHash) ||
                               (reported && !IsMd5Hex(fetch->expectedHash) && !fetch->target);
  if (!headerAgrees || !catalogueAgrees) {
    fetch->bodyThisAttempt = false;
    Failed(fetch, true);
    return;
  }
  if (!fetch->spool) {
    Bytes body = std::move(fetch->memory);
    Finish(fetch, true, &body);
    return;
  }
  std::shared_ptr<CacheSpool> spool = std::move(fetch->spool);
  if (fetch->wantsBytes ? !spool->Written() : spool->WriteFailed()) {
    // The body is gone with the broken file: fetch it again into memory.
    fetch->ToMemory();
    fetch->bodyThisAttempt = false;
    Failed(fetch, true);
    return;
  }
  // Verified: it lands in the background; whoever reads it waits for that.
  spool->Commit(WebResourceProvider::Settings().flushCacheWrites);
  const bool landed = !fetch->wantsBytes || CacheSpool::WaitFor(*fetch->target);
  Finish(fetch, landed, nullptr);
}

void Attempt(const std::shared_ptr<WebResourceProvider::Fetch>& fetch) {
  platform::HttpHeaders headers;
  if (fetch->key && !fetch->key->empty()) {
    // The key opens the object on the server: never over a connection others can read.
    const auto address = WebAddress::Parse(fetch->url);
    if (!address || !address->IsSecureOrLoopback()) {
      platform::Log::ErrorOnce(Tag, "A download that needs a customer key was not sent: its address is not https");
      Finish(fetch, false, nullptr);
      return;
    }
    headers = WebResourceProvider::KeyHeaders(*fetch->key);
  }
  WebResourceHost* host = WebResourceProvider::SharedHost();
  if (!host) {
    Failed(fetch, true);
    return;
  }
  WebResourceHost::RequestOptions options;
  options.settings = WebResourceProvider::Settings().web;
  options.settings.maxBodyBytes = std::max<int64_t>(1, fetch->Cap() - fetch->written);
  fetch->bodyThisAttempt = false;
  fetch->foreign = false;
  if (fetch->written > 0) {
    options.rangeStart = fetch->written;
    options.ifRange = fetch->validator;
    options.settings.maxBodyBytes = fetch->Cap();  // a 200 brings the whole body again
  }
  options.sink = [fetch](int32_t status, const platform::HttpHeaders& responseHeaders,
                         std::span<const std::byte> data) { return fetch->Take(status, responseHeaders, data); };
  host->Request(
      fetch->url, std::move(headers),
      [fetch](Bytes, platform::HttpHeaders responseHeaders) {
        if (!fetch->bodyThisAttempt) fetch->StartOver();  // an empty body
        Verified(fetch, responseHeaders);
      },
      [fetch](std::string error) { Failed(fetch, error != WebResourceHost::HostGone); }, std::move(options));
}

std::shared_ptr<WebResourceProvider::Fetch> NewFetch(std::string url, int32_t retries,
                                                     std::optional<std::string> key, std::string hash,
                                                     int32_t sizeKb) {
  auto fetch = std::make_shared<WebResourceProvider::Fetch>();
  fetch->url = std::move(url);
  fetch->retriesLeft = retries;
  fetch->key = std::move(key);
  fetch->expectedHash = std::move(hash);
  fetch->sizeKb = sizeKb;
  return fetch;
}

}  // namespace

void WebResourceProvider::Download(std::string url, int32_t retryCount, std::optional<std::string> encryptionKey,
                                   std::string expectedHash, BytesCallback onLoaded) {
  auto fetch = NewFetch(std::move(url), retryCount, std::move(encryptionKey), std::move(expectedHash), 0);
  fetch->waiters.push_back([onLoaded = std::move(onLoaded)](bool ok, Bytes* bytes) {
    if (ok && bytes) {
      onLoaded(std::move(*bytes));
    } else {
      onLoaded(std::nullopt);
    }
  });
  Attempt(fetch);
}

void WebResourceProvider::FetchEntry(const ResourceEntry& entry, bool wantBytes, FetchDone done) {
  const bool encryptLocal = entry.encrypted && entry.encryptionKey && !entry.encryptionKey->empty();
  const auto localPath = LocalPathOf(entry);
  auto self = std::static_pointer_cast<WebResourceProvider>(shared_from_this());

  if (localPath && !encryptLocal) {
    // Streams into the cache; the bytes, when wanted, are read back from the file.
    const auto deliver = [localPath, wantBytes, done = std::move(done)](bool ok, Bytes* memory) {
      if (!ok) {
        done(false, nullptr, 0, nullptr);
      } else if (memory) {
        done(true, memory, static_cast<int32_t>(memory->size()), nullptr);
      } else if (!wantBytes) {
        done(true, nullptr, 0, nullptr);
      } else if (auto buffer = FileBuffer::Read(*localPath)) {
        auto lent = std::make_shared<FileBuffer>(std::move(*buffer));
        done(true, lent->Data(), lent->Count(), [lent] { lent->Release(); });
        lent->Release();
      } else {
        done(false, nullptr, 0, nullptr);
      }
    };
    std::error_code error;
    if (!wantBytes && (CacheSpool::IsLanding(*localPath) || fs::is_regular_file(*localPath, error))) {
      deliver(true, nullptr);  // it appeared while earlier entries were fetched
      return;
    }
    auto& inFlight = InFlight();
    if (const auto it = inFlight.find(*localPath); it != inFlight.end()) {
      it->second->wantsBytes = it->second->wantsBytes || wantBytes;
      it->second->waiters.push_back(deliver);
      return;
    }
    auto fetch = NewFetch(entry.url, maxRetries, entry.encryptionKey, entry.hash, entry.sizeKb);
    fetch->target = *localPath;
    fetch->spool = CacheSpool::Create(*localPath);
    fetch->wantsBytes = wantBytes;
    fetch->waiters.push_back(deliver);
    inFlight.emplace(*localPath, fetch);
    Attempt(fetch);
    return;
  }

  // In memory: no cache, a name that cannot be a file name, or a copy kept encrypted.
  auto fetch = NewFetch(entry.url, maxRetries, entry.encryptionKey, entry.hash, entry.sizeKb);
  fetch->waiters.push_back([self, entry, localPath, encryptLocal, done = std::move(done)](bool ok, Bytes* bytes) {
    if (!ok || !bytes) {
      done(false, nullptr, 0, nullptr);
      return;
    }
    if (localPath) {
      if (encryptLocal) {
        if (auto sealed = EntryCipher::Encrypt(*bytes, Settings().passPhrase, *entry.encryptionKey,
                                               CipherStrength::Bits256)) {
          self->WriteCachedFile(*localPath, *sealed);
        }
      } else {
        self->WriteCachedFile(*localPath, *bytes);
      }
    }
    done(true, bytes, static_cast<int32_t>(bytes->size()), nullptr);
  });
  Attempt(fetch);
}

std::vector<ResourceEntry> WebResourceProvider::SelectMissing(const std::vector<std::string>& paths) const {
  std::vector<ResourceEntry> missing;
  for (const std::string& name : paths) {
    const ResourceEntry* entry = Find(name);
    if (!entry) continue;
    const auto localPath = LocalPathOf(*entry);
    std::error_code error;
    if (localPath && (CacheSpool::IsLanding(*localPath) || fs::exists(*localPath, error))) continue;
    missing.push_back(*entry);
  }
  return missing;
}

int32_t WebResourceProvider::GetDownloadSizeKb(const std::vector<std::string>& paths) const {
  int64_t total = 0;
  for (const ResourceEntry& entry : SelectMissing(paths)) total += entry.sizeKb;
  return static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX));
}

int32_t WebResourceProvider::AvailableSpaceMb() const {
  if (!_cacheFolder) return 0;
  return FreeSpace::Current().AvailableSpaceMb(*_cacheFolder, true);
}

bool WebResourceProvider::IsOutOfSpace(int32_t totalSizeKb, int32_t preserveExtraSpaceMb) const {
  const int32_t available = AvailableSpaceMb();
  if (available < 0) return false;
  const int64_t needed = std::max<int64_t>(0, preserveExtraSpaceMb) + (static_cast<int64_t>(totalSizeKb) + 1023) / 1024;
  return needed >= available;
}

std::optional<std::map<std::string, std::string>> WebResourceProvider::EnumerateRoot() const {
  if (!_rootFolder || !_cacheFolder) return std::nullopt;
  std::map<std::string, std::string> files;
  const std::string cache = fs::path(*_cacheFolder).lexically_normal().string();
  std::vector<fs::path> stack{fs::path(*_rootFolder)};
  while (!stack.empty()) {
    const fs::path folder = stack.back();
    stack.pop_back();
    if (folder.lexically_normal().string().starts_with(cache)) continue;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) continue;
    std::vector<fs::path> subfolders;
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) break;
      std::error_code typeError;
      if (it->is_directory(typeError)) {
        subfolders.push_back(it->path());
      } else {
        files[it->path().stem().string()] = it->path().string();
      }
    }
    // Depth first, in listing order.
    for (auto sub = subfolders.rbegin(); sub != subfolders.rend(); ++sub) stack.push_back(*sub);
  }
  return files;
}

struct WebResourceProvider::BulkRun {
  std::shared_ptr<WebResourceProvider> self;
  std::vector<ResourceEntry> list;
  int32_t totalSizeKb = 0;
  std::optional<std::map<std::string, std::string>> localCache;
  int32_t preserveExtraSpaceMb = 0;
  DownloadProgress onProgress;
  size_t index = 0;
  int32_t downloadedKb = 0;
  bool looping = false;  // the loop below is on the stack
  bool waiting = false;  // an entry is being fetched
  bool failed = false;
};

void WebResourceProvider::Download(std::vector<std::string> paths, DownloadProgress onProgress,
                                   int32_t preserveExtraSpaceMb) {
  auto run = std::make_shared<BulkRun>();
  run->self = std::static_pointer_cast<WebResourceProvider>(shared_from_this());
  run->list = SelectMissing(paths);
  int64_t total = 0;
  for (const ResourceEntry& entry : run->list) total += entry.sizeKb;
  run->totalSizeKb = static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX));
  run->preserveExtraSpaceMb = preserveExtraSpaceMb;
  run->onProgress = std::move(onProgress);
  if (IsOutOfSpace(run->totalSizeKb, preserveExtraSpaceMb)) {
    run->onProgress(0, run->totalSizeKb, true, true);
    return;
  }
  run->localCache = EnumerateRoot();
  DownloadNext(run);
}

void WebResourceProvider::DownloadNext(const std::shared_ptr<BulkRun>& run) {
  // A loop rather than recursion: cached entries complete inside the call, and a long list of
  // them would otherwise nest as deep as it is long.
  run->looping = true;
  while (true) {
    if (run->failed || run->index == run->list.size()) {
      // The last report finds every fetched file in place.
      CacheSpool::WaitForAll();
    }
    if (run->failed) {
      run->onProgress(run->downloadedKb, run->totalSizeKb, IsOutOfSpace(run->totalSizeKb, run->preserveExtraSpaceMb),
                      true);
      break;
    }
    const bool finished = run->index == run->list.size();
    run->onProgress(run->downloadedKb, run->totalSizeKb, false, finished);
    if (finished) break;
    const ResourceEntry& entry = run->list[run->index];
    if (run->localCache) {
      if (const auto it = run->localCache->find(entry.hash); it != run->localCache->end()) {
        if (const auto bytes = platform::ReadFile(it->second); bytes && EqualsIgnoringAsciiCase(Md5Hex(*bytes), entry.hash)) {
          if (const auto localPath = LocalPathOf(entry)) WriteCachedFile(*localPath, *bytes);
          run->downloadedKb += entry.sizeKb;
          ++run->index;
          continue;
        }
      }
    }
    run->waiting = true;
    const int32_t sizeKb = entry.sizeKb;
    FetchEntry(entry, false, [run, sizeKb](bool ok, Bytes*, int32_t, const std::function<void()>&) {
      run->waiting = false;
      if (ok) {
        run->downloadedKb += sizeKb;
        ++run->index;
      } else {
        run->failed = true;
      }
      if (!run->looping) run->self->DownloadNext(run);
    });
    if (run->waiting) break;
  }
  run->looping = false;
}

}  // namespace resources
