#include "resources/local_file_resource_provider.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/file_io.h"
#include "resources/digest.h"

namespace resources {

namespace fs = std::filesystem;

namespace {

// Moves `from` to `to` only when nothing is at `to`: a second download of an address must not
// replace the file that a first one put there while a reader may hold it.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link fails on an existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace

LocalFileResourceProvider::LocalFileResourceProvider(std::string cacheFolder) : _cacheFolder(std::move(cacheFolder)) {
  std::error_code error;
  fs::create_directories(_cacheFolder, error);
}

std::string LocalFileResourceProvider::CachePathOf(std::string_view address) const {
  return JoinPath(_cacheFolder, Base64(address));
}

void LocalFileResourceProvider::LoadDataImplementation(std::string_view name, BytesCallback onLoaded) {
  if (name.empty()) {
    onLoaded(std::nullopt);
    return;
  }
  std::string cachePath = CachePathOf(name);
  if (auto cached = platform::ReadFile(cachePath)) {
    onLoaded(std::move(cached));
    return;
  }
  LoadFromNetwork(name, [cachePath = std::move(cachePath), onLoaded = std::move(onLoaded)](std::optional<Bytes> data) {
    if (data) {
      const std::string partial = cachePath + "_";
      if (platform::WriteFileFlushed(partial, *data) && !RenameNoReplace(partial, cachePath)) {
        // Another load of the address was first; its file stays and this one goes.
        ::unlink(partial.c_str());
      }
    }
    onLoaded(std::move(data));
  });
}

}  // namespace resources
