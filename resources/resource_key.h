#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace resources {

// A resource's key in a set: its paths joined in order with "@" between them. An empty key (no
// paths, or one empty path) names nothing. Keys compare exactly.
std::string JoinKey(std::span<const std::string> paths);
std::string JoinKey(std::span<const std::string_view> paths);
// The key of `path` followed by `extraPaths`, without building the list.
std::string JoinKey(std::string_view path, std::span<const std::string> extraPaths);
// `path` followed by every extra path.
std::vector<std::string> PrependPath(std::string_view path, std::span<const std::string> extraPaths);

}  // namespace resources
