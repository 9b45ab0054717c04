#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Process-wide application services: folders, identity, frame pacing, quit.
class Application {
 public:
  struct Options {
    std::filesystem::path dataDir;   // empty: NARRIO_DATA_DIR, then $XDG_DATA_HOME/narrio
    std::filesystem::path cacheDir;  // empty: NARRIO_CACHE_DIR, then $XDG_CACHE_HOME/narrio
  };
  static void Configure(const Options& options);

  // Persistent user data (saves, settings); created on first use.
  static const std::filesystem::path& PersistentDataPath();
  // Temporary cache (downloads, video files); created on first use.
  static const std::filesystem::path& TemporaryCachePath();

  static const std::string& Identifier();
  static const std::string& Version();

  // Frame pacing. A vertical-sync count that the display cannot honour falls back to the target rate.
  static void SetTargetFrameRate(int framesPerSecond);
  static int TargetFrameRate();
  static void SetVSyncCount(int count);
  static int VSyncCount();

  static void Quit();
  static bool QuitRequested();
  static void ClearQuit();
};

}  // namespace platform
