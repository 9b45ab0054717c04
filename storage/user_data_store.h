#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"

namespace storage {

// The app's small private files (settings, progress, cached server tables, the text log) in the
// folder "usrdata" of the persistent data folder. Each file is packed: a 12-byte header (deflate
// length N, content length L, CRC-32 of the content, little-endian) and the content as one raw
// deflate stream. A write first turns the previous good file into name + ".backup"; a read falls
// back to that copy when the file is missing or fails its check.
//
// Writes are crash-safe: the packed bytes go to a temporary file in the same folder and are
// flushed before the old file is rotated and the new one renamed into place, so a kill at any
// instant leaves the old version (as the file or its backup) or the new one readable. A failed
// write leaves the previous good version in place.
//
// Names are relative to the folder: a file name, or one folder (a language code) and a file name.
// Names that could leave the folder are refused. Main thread only; two writes of one name must not
// overlap. No failure escapes: writes give false, reads give nothing.
class UserDataStore {
 public:
  static constexpr std::string_view FolderName = "usrdata";
  static constexpr std::string_view BackupSuffix = ".backup";
  static constexpr size_t HeaderSize = 12;

  // Writes the temporary file of a write; returns false on failure, removing what it wrote.
  using TemporaryWriter =
      std::function<bool(const std::filesystem::path& path, std::span<const std::byte> data, bool flush)>;

  struct Options {
    // Content or deflate lengths above this mean a damaged file (guards the allocation).
    size_t maxContentLength = size_t{64} << 20;
    // Off only for benchmarks: a power cut may then lose recent writes (a crash of the app does not).
    bool flushToDisk = true;
    // Empty: the platform's file write. Tests put a failing one here (a full disk).
    TemporaryWriter writeTemporary;
  };
  static void Configure(Options options);
  static const Options& Settings();

  // The content of the file, or of its backup copy, or nothing.
  static std::optional<std::vector<std::byte>> Read(std::string_view name);
  // The content as UTF-8 text; an empty content is the empty string.
  static std::optional<std::string> ReadText(std::string_view name);
  // Writes the content (an empty or missing one as empty content), keeping a backup copy.
  [[nodiscard]] static bool Write(std::string_view name, std::span<const std::byte> bytes);
  // Writes the text's UTF-8 bytes (no byte-order mark), keeping a backup copy.
  [[nodiscard]] static bool WriteText(std::string_view name, std::string_view text);
  // As Write, for content that only the user may read (identifiers, passwords): the file is made
  // with mode 0600 from its first byte.
  [[nodiscard]] static bool WriteOwnerOnly(std::string_view name, std::span<const std::byte> bytes);

  static std::optional<std::vector<std::byte>> ReadFile(std::string_view name, bool tryBackup);
  [[nodiscard]] static bool WriteFile(std::string_view name, std::span<const std::byte> bytes, bool keepBackup,
                                      platform::FileAccess access = platform::FileAccess::Shared);

  static std::vector<std::byte> Pack(std::span<const std::byte> bytes);
  static std::optional<std::vector<std::byte>> Unpack(std::span<const std::byte> packed);

  static std::filesystem::path FolderPath();
  // The full path of a file name; none for a name that is empty or could leave the folder.
  static std::optional<std::filesystem::path> PathOf(std::string_view name);
  // True for a name PathOf accepts.
  static bool IsSafeName(std::string_view name);
  // True for a text that may name a language folder: 1 to 16 of A-Z, a-z, 0-9, '_' and '-'.
  static bool IsLanguageCode(std::string_view code);
};

// Writes what a record encoder produced. An encoder that gave nothing writes nothing: an empty
// content would pass the check, push the good file out to the backup and lose it on the next
// write. `what` names the record in the log line.
[[nodiscard]] bool WriteEncoded(std::string_view name, const std::optional<std::vector<std::byte>>& bytes,
                                std::string_view what);

}  // namespace storage
