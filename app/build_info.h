#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The build's identity, read from "build-info" beside the program (CMake writes it), for the log
// and crash reports.
struct BuildInfo {
  std::string buildID;
  std::string date;
  std::string gitCommit;

  // A description is a few short texts; anything longer is not ours.
  static constexpr size_t MaxBytes = 64 * 1024;

  enum class ReadResult { Read, Empty, Unknown };
  // Unknown: not JSON, not an object, a key of another type or over MaxBytes. Empty: JSON null.
  static ReadResult Parse(std::string_view text, BuildInfo& info);

  // Sets the crash-report keys "buildID" and "gitCommit" and logs one line. A missing file or an
  // empty description is silent; a bad one gives "BuildInfo: unknown". Never throws.
  static void Initialize(const std::optional<std::string>& text);
  static void Initialize(const std::filesystem::path& file);
  // "build-info" in the folder of the running program.
  static std::filesystem::path DefaultPath();
};

}  // namespace app
