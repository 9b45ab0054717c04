#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace video {

// The file in the temporary cache folder named by the content's MD5 plus ".mp4", written only when
// missing, empty or holding other content. None, with `error` set, when the file system fails.
std::optional<std::filesystem::path> WriteContentCacheFile(std::span<const std::byte> content, std::string& error);

}  // namespace video
