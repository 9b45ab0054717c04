#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

  // Opens a link in the browser or the app that handles it. Links come from the backend and its
  // response headers, so only http(s) with a host, or a scheme of the allow-list (empty by default),
  // without control characters, spaces or backslashes, is opened; anything else is logged and dropped.
  static bool OpenUrl(std::string_view url);
  static bool IsOpenableUrl(std::string_view url);
  static void SetOpenUrlSchemes(std::vector<std::string> schemes);
  // Replaces the system's opener (tests); an empty one restores it. Returns the previous one.
  using UrlOpener = std::function<bool(const std::string& url)>;
  static UrlOpener SetUrlOpener(UrlOpener opener);

  static void Quit();
  static bool QuitRequested();
  static void ClearQuit();
};

}  // namespace platform
