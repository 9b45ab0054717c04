#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "resources/resource_provider.h"

namespace resources {

// Resources from a plain folder: a name is a path relative to the root folder, read whole and
// synchronously. Names are not case-folded; names that are rooted or lead out of the root are
// refused. Make it with std::make_shared.
class FileResourceProvider : public ResourceProvider {
 public:
  // None: the installed application's data folder. An empty text is the working folder.
  explicit FileResourceProvider(std::optional<std::string> rootPath = std::nullopt);

  const std::string& RootPath() const { return _rootPath; }

  // The "data" folder beside the executable.
  static std::string InstalledDataFolder();

  void LoadDataImplementation(std::string_view name, BytesCallback onLoaded) override;
  // Files under the folder, relative to it, a folder's own files before its subfolders'. A
  // folder that is missing, unreadable or outside the root gives none and false.
  bool ListImplementation(std::string_view subPath, ListCallback onReady) override;
  // Always true; the path only when a file is there.
  bool TryGetLocalPathImplementation(std::string_view name, std::string& localPath) override;

 private:
  // The joined path of a name that stays inside the root, or none.
  std::optional<std::string> Resolve(std::string_view name) const;

  std::string _rootPath;
};

}  // namespace resources
