#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// Whole-file reads; none when the file is missing or unreadable.
std::optional<std::vector<std::byte>> ReadFile(const std::filesystem::path& path);

// Replaces `path` so that a crash at any moment leaves either the old or the new content: writes
// a temporary file in the same folder, flushes it to disk, renames it over the target and
// flushes the folder. Creates missing folders. On failure (full disk, no permission) returns
// false and leaves the old file as it was.
[[nodiscard]] bool WriteFileAtomic(const std::filesystem::path& path, std::span<const std::byte> data);

// The temporary name WriteFileAtomic writes to before the rename.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& path);

// Flushes a folder's entries (after a rename or unlink) to disk.
bool SyncDirectory(const std::filesystem::path& folder);

}  // namespace platform
