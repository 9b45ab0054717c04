/*
 * Finds the folders of a drama's current and former cache and moves the files from the second to
 * the first. Both lookups refuse a package that is no folder name, so neither can lead out of its
 * base folder.
 */
#include "app/drama_cache.h"

#include <system_error>

#include "app/find_chapter.h"
#include "platform/application.h"

namespace app {

namespace fs = std::filesystem;

std::optional<fs::path> DramaCacheFolder(std::string_view package) {
  if (!IsPackageFolderName(package)) return std::nullopt;
  return platform::Application::PersistentDataPath() / "data" / fs::path(package);
}

std::optional<fs::path> FormerCacheFolder(std::string_view package) {
  if (!IsPackageFolderName(package)) return std::nullopt;
  return platform::Application::TemporaryCachePath() / "app" / "assets" / fs::path(package);
}

void MigrateFormerCache(const fs::path& former, const fs::path& cache) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(former, error);
  if (error || !fs::exists(status)) return;
  if (fs::is_directory(status)) {
    fs::create_directories(cache, error);
    fs::directory_iterator it(former, error), end;
    for (; !error && it != end; it.increment(error)) {
      std::error_code entryError;
      // Plain files only: a link would carry the cache somewhere else.
      if (!fs::is_regular_file(it->symlink_status(entryError))) continue;
      const fs::path target = cache / it->path().filename();
      // The link itself is looked at, so a broken link also counts as a taken name.
      if (fs::exists(fs::symlink_status(target, entryError))) continue;
      // A failed move leaves the file in `former`, where it is deleted below.
      fs::rename(it->path(), target, entryError);
    }
  }
  error.clear();
  fs::remove_all(former, error);
}

}  // namespace app
