#include "resources/resource_key.h"

namespace resources {

std::string JoinKey(std::span<const std::string> paths) {
  if (paths.empty()) return {};
  return JoinKey(paths.front(), paths.subspan(1));
}

std::string JoinKey(std::span<const std::string_view> paths) {
  size_t length = 0;
  for (std::string_view path : paths) length += path.size() + 1;
  std::string key;
  key.reserve(length);
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) key += '@';
    key += paths[i];
  }
  return key;
}

std::string JoinKey(std::string_view path, std::span<const std::string> extraPaths) {
  size_t length = path.size();
  for (const std::string& extra : extraPaths) length += 1 + extra.size();
  std::string key;
  key.reserve(length);
  key += path;
  for (const std::string& extra : extraPaths) {
    key += '@';
    key += extra;
  }
  return key;
}

std::vector<std::string> PrependPath(std::string_view path, std::span<const std::string> extraPaths) {
  std::vector<std::string> paths;
  paths.reserve(1 + extraPaths.size());
  paths.emplace_back(path);
  paths.insert(paths.end(), extraPaths.begin(), extraPaths.end());
  return paths;
}

}  // namespace resources
