#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace app {

// The drama's cache: the data folder, "data", then its package; none for a package that is no
// safe folder name (IsPackageFolderName), since the folder is pruned.
std::optional<std::filesystem::path> DramaCacheFolder(std::string_view package);
// Where older builds kept it: the temporary cache, "app/assets/", then the package.
std::optional<std::filesystem::path> FormerCacheFolder(std::string_view package);

// Moves the plain files directly inside `former` into `cache` under their names (one whose name is
// taken there stays behind), then deletes `former` with what is left. Every failure is ignored:
// the start goes on, and the files are downloaded again. A linked `former` only loses its link.
void MigrateFormerCache(const std::filesystem::path& former, const std::filesystem::path& cache);

}  // namespace app
