/*
 * Serves catalogue entries from a cache folder or by download. The constructor builds _entries, in
 * catalogue order, and _index, which maps a normalised path to a position there; loads and path
 * queries look names up through both. A load tries the cached file first, decrypting it or lending
 * its buffer, and falls back to FetchEntry when downloads are allowed. Methods that read, write or
 * delete cached files wait for CacheSpool first, and WriteCachedFile puts a file in place by a
 * rename.
 */
#include "resources/web_resource_provider.h"

#include <algorithm>
#include <system_error>

#include "platform/file_io.h"
#include "platform/game_object.h"
#include "platform/unicode.h"
#include "platform/world.h"
#include "resources/cache_spool.h"
#include "resources/digest.h"
#include "resources/entry_cipher.h"
#include "resources/file_buffer.h"
#include "resources/free_space.h"
#include "resources/web_address.h"

namespace resources {

namespace fs = std::filesystem;

platform::Handle<WebResourceHost> WebResourceProvider::_host;

WebResourceSettings& WebResourceProvider::Settings() {
  static WebResourceSettings settings;
  return settings;
}

WebResourceProvider::WebResourceProvider(std::vector<ResourceEntry> entries, bool allowDownload,
                                         std::optional<std::string> cacheFolder, std::optional<std::string> rootFolder)
    : _allowDownload(allowDownload), _cacheFolder(std::move(cacheFolder)), _rootFolder(std::move(rootFolder)) {
  if (_cacheFolder && _cacheFolder->empty()) _cacheFolder.reset();
  if (_cacheFolder) {
    // Both file system calls report through this code instead of throwing, so an unusable folder
    // turns caching off and the provider still works.
    std::error_code error;
    fs::create_directories(*_cacheFolder, error);
    if (error || !fs::is_directory(*_cacheFolder, error)) _cacheFolder.reset();
  }
  _entries.reserve(entries.size());
  for (ResourceEntry& entry : entries) {
    std::string key = NormalizePath(entry.path);
    if (const auto it = _index.find(key); it != _index.end()) {
      // With the paths a, b, A the third entry replaces the one at position 0, and _entries ends
      // with two elements.
      _entries[it->second].second = std::move(entry);
      continue;
    }
    // The size before the append is the new element's position. The key is copied here because the
    // next line moves it away.
    _index.emplace(key, _entries.size());
    _entries.emplace_back(std::move(key), std::move(entry));
  }
}

std::string WebResourceProvider::NormalizePath(std::string_view path) {
  // "UI\Wall.PNG" becomes "ui/wall.png". Leading slashes and ".." stay as they are, so two
  // spellings that differ in those remain two keys.
  std::string lowered = platform::ToLowerInvariant(path);
  std::replace(lowered.begin(), lowered.end(), '\\', '/');
  return lowered;
}

std::string WebResourceProvider::LocalFileName(const ResourceEntry& entry) {
  const size_t slash = entry.path.find_last_of("/\\");
  const std::string_view file = slash == std::string::npos ? std::string_view(entry.path)
                                                           : std::string_view(entry.path).substr(slash + 1);
  // The dot is looked for after the last separator, so a folder called "clips.mp4" does not give
  // its files the extension.
  const size_t dot = file.rfind('.');
  const bool mp4 = dot != std::string_view::npos && file.substr(dot) == ".mp4";
  return mp4 ? entry.hash + ".mp4" : entry.hash;
}

std::optional<std::string> WebResourceProvider::LocalPathOf(const ResourceEntry& entry) const {
  if (!_cacheFolder || !IsMd5Hex(entry.hash)) return std::nullopt;
  return JoinPath(*_cacheFolder, LocalFileName(entry));
}

const ResourceEntry* WebResourceProvider::Find(std::string_view name) const {
  // The pointer leads into _entries and must not outlive the provider.
  const auto it = _index.find(NormalizePath(name));
  return it == _index.end() ? nullptr : &_entries[it->second].second;
}

std::string WebResourceProvider::Md5Hex(std::span<const std::byte> bytes) { return HexOf(Md5(bytes)); }

std::array<uint8_t, 16> WebResourceProvider::GetHash(std::string_view text) { return Md5(text); }

platform::HttpHeaders WebResourceProvider::KeyHeaders(std::string_view encryptionKey) {
  platform::HttpHeaders headers;
  // The digest covers the key's own bytes, not their Base64 text, and its 16 raw bytes are encoded
  // below, which gives 24 characters.
  const Md5Digest digest = Md5(encryptionKey);
  headers.Add("x-amz-server-side-encryption-customer-algorithm", "AES256");
  headers.Add("x-amz-server-side-encryption-customer-key", Base64(encryptionKey));
  headers.Add("x-amz-server-side-encryption-customer-key-MD5",
              Base64(std::span<const std::byte>(reinterpret_cast<const std::byte*>(digest.data()), digest.size())));
  return headers;
}

WebResourceHost* WebResourceProvider::SharedHost() {
  WebResourceHost* host = _host.Get();
  // A host marked for destruction can still be reached through the handle, but requests given to
  // it would end with HostGone, so a new one takes its place.
  if (!host || host->IsDestroyPending() || host->Owner()->IsDestroyPending()) {
    platform::World* world = platform::World::Current();
    // Without a world there is nowhere to put the host; callers must expect null.
    if (!world) return nullptr;
    host = world->CreateObject("WebResProvider")->AddComponent<WebResourceHost>();
    _host = host;
  }
  host->maxConnections = maxConnections;
  return host;
}

void WebResourceProvider::LoadDataImplementation(std::string_view name, SizedCallback onLoaded) {
  LoadDataImplementation(name, _allowDownload, std::move(onLoaded));
}

void WebResourceProvider::LoadDataImplementation(std::string_view name, BytesCallback onLoaded) {
  LoadDataImplementation(name, _allowDownload,
                         SizedCallback([onLoaded = std::move(onLoaded)](Bytes* bytes, int32_t size,
                                                                       const std::function<void()>& release) {
                           if (!bytes) {
                             onLoaded(std::nullopt);
                             return;
                           }
                           // The size counts, not the vector's length: 10 bytes with size 6 give
                           // 6, a negative size gives none, and a size past the end is cut to the
                           // vector.
                           const size_t length = size <= 0 ? 0 : std::min(bytes->size(), static_cast<size_t>(size));
                           // A release action marks the bytes as lent, so they are copied; bytes
                           // without one are moved when the whole vector is wanted.
                           if (!release && length == bytes->size()) {
                             onLoaded(std::move(*bytes));
                             return;
                           }
                           onLoaded(Bytes(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(length)));
                         }));
}

void WebResourceProvider::LoadDataImplementation(std::string_view name, bool allowDownload, SizedCallback onLoaded) {
  const ResourceEntry* found = Find(name);
  if (!found) {
    onLoaded(nullptr, 0, nullptr);
    return;
  }
  const ResourceEntry& entry = *found;
  // An entry marked encrypted whose key is missing or empty is read as a plain file.
  const bool encryptLocal = entry.encrypted && entry.encryptionKey && !entry.encryptionKey->empty();
  if (const auto localPath = LocalPathOf(entry)) {
    CacheSpool::WaitFor(*localPath);
    if (auto buffer = FileBuffer::Read(*localPath)) {
      if (encryptLocal) {
        auto plain = EntryCipher::Decrypt(
            std::span<const std::byte>(buffer->Data()->data(), static_cast<size_t>(buffer->Count())),
            Settings().passPhrase, *entry.encryptionKey, CipherStrength::Bits256);
        // Decrypt reads through a span over this buffer, so the release has to come after it.
        buffer->Release();
        // A file that does not decrypt is treated like a missing one: control falls through to the
        // download.
        if (plain) {
          const auto size = static_cast<int32_t>(plain->size());
          // The plain bytes live on this stack frame and come without a release action, so the
          // receiver must take them before it returns.
          onLoaded(&*plain, size, nullptr);
          return;
        }
      } else {
        // The release action may outlive this call in the receiver's hands; it must stay safe.
        auto lent = std::make_shared<FileBuffer>(std::move(*buffer));
        onLoaded(lent->Data(), lent->Count(), [lent] { lent->Release(); });
        // Runs whether or not the receiver released the buffer itself, so lent bytes are good
        // during the callback only and Release must bear a second call.
        lent->Release();
        return;
      }
    }
  }
  // The permission is asked after the cache, so a cached file is served even with downloads off.
  if (!allowDownload) {
    onLoaded(nullptr, 0, nullptr);
    return;
  }
  FetchEntry(entry, true,
             [onLoaded = std::move(onLoaded)](bool ok, Bytes* bytes, int32_t size, std::function<void()> release) {
               if (!ok || !bytes) {
                 onLoaded(nullptr, 0, nullptr);
                 return;
               }
               onLoaded(bytes, size, std::move(release));
             });
}

bool WebResourceProvider::ListImplementation(std::string_view subPath, ListCallback onReady) {
  std::vector<std::string> names;
  if (subPath.empty()) {
    names.reserve(_entries.size());
    for (const auto& [key, entry] : _entries) names.push_back(key);
  } else {
    const std::string prefix = NormalizePath(subPath);
    for (const auto& [key, entry] : _entries) {
      // The prefix is plain text, not a folder: "ui/" lists "ui/a.png" as "a.png", while "ui"
      // gives "/a.png" and also turns "uikit/b.png" into "kit/b.png".
      if (key.starts_with(prefix)) names.push_back(key.substr(prefix.size()));
    }
  }
  onReady(std::move(names));
  return true;
}

bool WebResourceProvider::TryGetLocalPathImplementation(std::string_view name, std::string& localPath) {
  localPath.clear();
  const ResourceEntry* entry = Find(name);
  // The result is true here as well; an empty localPath is what tells the caller that there is
  // none.
  if (!entry) return true;
  if (const auto path = LocalPathOf(*entry)) {
    CacheSpool::WaitFor(*path);
    std::error_code error;
    if (fs::is_regular_file(*path, error)) {
      localPath = *path;
      return true;
    }
  }
  // A player streams the address unverified: only from a server whose identity is checked.
  const bool plain = !entry->encryptionKey || entry->encryptionKey->empty();
  if (_allowDownload && plain) {
    const auto address = WebAddress::Parse(entry->url);
    if (address && address->IsSecureOrLoopback()) localPath = entry->url;
  }
  return true;
}

void WebResourceProvider::PruneCache(const std::optional<std::set<std::string>>& keep) {
  if (!_cacheFolder) return;
  CacheSpool::WaitForAll();  // their temporary files are no strays
  std::set<std::string> names = keep.value_or(std::set<std::string>{});
  // Names are kept for all entries, cached or not, so a file that an entry would use survives.
  for (const auto& [key, entry] : _entries) names.insert(LocalFileName(entry));
  std::error_code error;
  fs::directory_iterator it(*_cacheFolder, error);
  if (error) return;
  // Collected first and deleted after the walk, since it is unspecified whether a directory
  // iterator notices changes made under it.
  std::vector<fs::path> doomed;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return;
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    if (!names.contains(it->path().filename().string())) doomed.push_back(it->path());
  }
  // A file that cannot be removed is passed over and stays for a later call.
  for (const fs::path& path : doomed) fs::remove(path, error);
}

bool WebResourceProvider::WriteCachedFile(const std::string& localPath, std::span<const std::byte> bytes) const {
  CacheSpool::WaitFor(localPath);  // its temporary file would be this one's
  const bool flush = Settings().flushCacheWrites;
  const fs::path target(localPath);
  std::error_code error;
  // The error is not looked at: if the folder is missing, the write below fails and reports it.
  fs::create_directories(target.parent_path(), error);
  const fs::path temporary = localPath + ".tmp";
  if (!platform::WriteFileFlushed(temporary, bytes, flush)) return false;
  // The temporary file lies beside the target, so the rename stays within one folder and a reader
  // finds the old file or the whole new one, not a half-written one.
  fs::rename(temporary, target, error);
  if (error) {
    fs::remove(temporary, error);
    return false;
  }
  if (flush) platform::SyncDirectory(target.parent_path());
  return true;
}

}  // namespace resources
