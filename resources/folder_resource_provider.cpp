#include "resources/folder_resource_provider.h"

#include <system_error>

#include "platform/file_io.h"

namespace resources {

std::filesystem::path FolderResourceProvider::Resolve(std::string_view name) const {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return {};
  std::filesystem::path path = _root;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view segment = name.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return {};
    path /= std::string(segment);
    start = end + 1;
  }
  return path;
}

void FolderResourceProvider::LoadDataImplementation(std::string_view name, BytesCallback onLoaded) {
  const std::filesystem::path path = Resolve(name);
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
    onLoaded(std::nullopt);
    return;
  }
  onLoaded(platform::ReadFile(path));
}

bool FolderResourceProvider::TryGetLocalPathImplementation(std::string_view name, std::string& localPath) {
  localPath.clear();
  const std::filesystem::path path = Resolve(name);
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return false;
  localPath = path.string();
  return true;
}

}  // namespace resources
