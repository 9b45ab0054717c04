#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <span>
#include <vector>

namespace platform {

// Who may read a written file: everyone (0644, less the umask), or only its owner (0600, for files
// that hold identifiers or keys).
enum class FileAccess : uint8_t { Shared, OwnerOnly };

// Whole-file reads into a buffer of the file's size; none when the file is missing or unreadable.
std::optional<std::vector<std::byte>> ReadFile(const std::filesystem::path& path);

struct InputFileLimits {
  // The largest data file a program reads when a user names it: a scene, a chapter, a JSON source.
  static inline size_t maxBytes = size_t{256} << 20;
};

// Reads a file a user named: only a regular file (not a folder, FIFO or device, which could block
// or never end) of at most InputFileLimits::maxBytes. None otherwise, with `problem` saying why in
// a few words ("not a regular file", "larger than 268435456 bytes", the system's error).
std::optional<std::vector<std::byte>> ReadInputFile(const std::filesystem::path& path, std::string& problem);

// Replaces `path` so that a crash at any moment leaves either the old or the new content: writes
// a temporary file in the same folder under a new unique name (never an existing file, such as an
// input named like a temporary), flushes it to disk, renames it over the target and flushes the
// folder. Creates missing folders. On failure (full disk, no permission) returns
// false and leaves the old file as it was.
[[nodiscard]] bool WriteFileAtomic(const std::filesystem::path& path, std::span<const std::byte> data,
                                   FileAccess access = FileAccess::Shared);

// Creates or truncates `path` and writes `data` to it, flushed to disk unless `flush` is off (a
// crash of the process loses nothing either way; only a power cut does). Does not rename: callers
// that replace a file write a temporary name with this and move it into place themselves. On
// failure removes the partial file, keeps errno and returns false. Logs nothing.
[[nodiscard]] bool WriteFileFlushed(const std::filesystem::path& path, std::span<const std::byte> data,
                                    bool flush = true, FileAccess access = FileAccess::Shared);

// Creates a new empty file beside `path` under a name no file had (so never one the caller
// reads), for a writer that fills it itself and renames it over `path`; none when it cannot.
std::optional<std::filesystem::path> CreateTemporaryBeside(const std::filesystem::path& path,
                                                           FileAccess access = FileAccess::Shared);

// A fixed temporary name beside `path` (path + ".tmp"), for a store that writes only files whose
// names it chose itself.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& path);

// Flushes a folder's entries (after a rename or unlink) to disk.
bool SyncDirectory(const std::filesystem::path& folder);

}  // namespace platform
