/*
 * Turns a resource name into a path under one root by checking its text, then reads the file or
 * lists the folder and calls back before returning. Loading goes through the local path lookup and
 * that through Resolve, so a refused name and a missing file both end as an empty answer. Listing
 * uses Resolve only for a non-empty sub path, because an empty one stands for the root itself and
 * Resolve would refuse it.
 */
#include "resources/file_resource_provider.h"

#include "platform/file_io.h"

#include <system_error>
#include <vector>

namespace resources {

namespace fs = std::filesystem;

namespace {

std::string Join(std::string_view folder, std::string_view name) {
  // Without this, "a.png" in an empty root could become "/a.png", and back() needs a non-empty
  // text.
  if (folder.empty()) return std::string(name);
  std::string joined(folder);
  if (joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

// Appends the files under `folder`, relative to `top`: its own files first, then each subfolder.
bool Walk(const fs::path& top, const fs::path& folder, std::vector<std::string>& names) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return false;
  std::vector<fs::path> subfolders;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return false;
    std::error_code typeError;
    // An entry whose type cannot be read answers false and is listed as a file.
    if (it->is_directory(typeError)) {
      subfolders.push_back(it->path());
    } else {
      // Relative to the folder the listing began in, not to the current one: with top "data",
      // "data/ui/a.png" is listed as "ui/a.png".
      names.push_back(it->path().lexically_relative(top).generic_string());
    }
  }
  for (const fs::path& sub : subfolders) {
    if (!Walk(top, sub, names)) return false;
  }
  return true;
}

}  // namespace

FileResourceProvider::FileResourceProvider(std::optional<std::string> rootPath)
    : _rootPath(rootPath ? std::move(*rootPath) : InstalledDataFolder()) {}

std::string FileResourceProvider::InstalledDataFolder() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  // Falls back to a "data" folder in the working folder when the link to the executable cannot be
  // read.
  if (error) return "data";
  return (executable.parent_path() / "data").string();
}

std::optional<std::string> FileResourceProvider::Resolve(std::string_view name) const {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return std::nullopt;
  // Resolved by text: ".." must not climb out of the root, whatever the folders hold.
  const fs::path relative = fs::path(std::string(name)).lexically_normal();
  if (relative.empty()) return std::nullopt;
  // Normalising leaves ".." only at the front of a relative path, so the first part decides:
  // "a/../b" becomes "b" and passes, "a/../../b" becomes "../b" and is refused.
  const auto first = relative.begin();
  if (first != relative.end() && *first == "..") return std::nullopt;
  return Join(_rootPath, name);
}

bool FileResourceProvider::TryGetLocalPathImplementation(std::string_view name, std::string& localPath) {
  localPath.clear();
  const auto path = Resolve(name);
  if (!path) return true;
  std::error_code error;
  if (fs::is_regular_file(*path, error)) localPath = *path;
  return true;
}

void FileResourceProvider::LoadDataImplementation(std::string_view name, BytesCallback onLoaded) {
  std::string localPath;
  TryGetLocalPathImplementation(name, localPath);
  // The lookup returns true even for a refused name, so the empty path is the sign of failure.
  if (localPath.empty()) {
    onLoaded(std::nullopt);
    return;
  }
  onLoaded(platform::ReadFile(localPath));
}

bool FileResourceProvider::ListImplementation(std::string_view subPath, ListCallback onReady) {
  std::string fullPath = _rootPath;
  if (!subPath.empty()) {
    const auto resolved = Resolve(subPath);
    if (!resolved) {
      onReady(std::nullopt);
      return false;
    }
    fullPath = *resolved;
  }
  // An empty path cannot be opened as a folder; "." names the working folder.
  const fs::path top(fullPath.empty() ? "." : fullPath);
  std::vector<std::string> names;
  if (!Walk(top, top, names)) {
    onReady(std::nullopt);
    return false;
  }
  onReady(std::move(names));
  return true;
}

}  // namespace resources
