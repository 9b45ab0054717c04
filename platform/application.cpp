/*
 * Holds the application's process-wide settings in a single state object and answers the static
 * calls from it. The two folders are resolved lazily: the first request picks the configured
 * option or falls back to the environment, creates the folder and caches the path until Configure
 * clears it. Links pass one syntax and scheme check before they reach either the replacement
 * opener or SDL. Frame pacing and the quit flag are only stored here for other code to read.
 */
#include "platform/application.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/log.h"

#ifndef NARRIO_PACKAGE_ID
#define NARRIO_PACKAGE_ID "com.narrio.player"
#endif
#ifndef NARRIO_VERSION
#define NARRIO_VERSION "0.0.0"
#endif

namespace platform {
namespace {

struct AppState {
  Application::Options options;
  std::filesystem::path dataPath;
  std::filesystem::path cachePath;
  std::string identifier = NARRIO_PACKAGE_ID;
  std::string version = NARRIO_VERSION;
  int targetFrameRate = -1;
  int vSyncCount = 0;
  bool quit = false;
  std::vector<std::string> openUrlSchemes;
  Application::UrlOpener urlOpener;
};

// Built on the first call, so code that runs during static initialisation elsewhere can already
// use it.
AppState& State() {
  static AppState state;
  return state;
}

// An empty variable counts as unset. The program's own variable is used exactly as given, while
// the shared locations get a "narrio" subfolder: with only HOME=/home/u set and the fallback
// ".cache", the result is /home/u/.cache/narrio.
std::filesystem::path FromEnvironment(const char* own, const char* xdg, const char* homeFallback) {
  if (const char* value = std::getenv(own); value && *value) return value;
  if (const char* value = std::getenv(xdg); value && *value) return std::filesystem::path(value) / "narrio";
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / homeFallback / "narrio";
  return std::filesystem::temp_directory_path() / "narrio";
}

const std::filesystem::path& Ensure(std::filesystem::path& path) {
  // The error_code overload reports failure without throwing. A folder that cannot be created is
  // only logged, so callers still get the path and meet the error when they use it; an existing
  // folder is no error.
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) Log::Warning("platform", "Cannot create " + path.string() + ": " + error.message());
  return path;
}

}  // namespace

void Application::Configure(const Options& options) {
  AppState& state = State();
  state.options = options;
  // An empty path means "not resolved yet", so clearing both makes the next request apply the new
  // options. References handed out earlier refer to these same objects and see the change.
  state.dataPath.clear();
  state.cachePath.clear();
}

const std::filesystem::path& Application::PersistentDataPath() {
  AppState& state = State();
  if (state.dataPath.empty()) {
    state.dataPath = state.options.dataDir.empty() ? FromEnvironment("NARRIO_DATA_DIR", "XDG_DATA_HOME", ".local/share")
                                                   : state.options.dataDir;
    Ensure(state.dataPath);
  }
  return state.dataPath;
}

const std::filesystem::path& Application::TemporaryCachePath() {
  AppState& state = State();
  if (state.cachePath.empty()) {
    state.cachePath = state.options.cacheDir.empty() ? FromEnvironment("NARRIO_CACHE_DIR", "XDG_CACHE_HOME", ".cache")
                                                     : state.options.cacheDir;
    Ensure(state.cachePath);
  }
  return state.cachePath;
}

const std::string& Application::Identifier() { return State().identifier; }
const std::string& Application::Version() { return State().version; }

void Application::SetTargetFrameRate(int framesPerSecond) { State().targetFrameRate = framesPerSecond; }
int Application::TargetFrameRate() { return State().targetFrameRate; }
void Application::SetVSyncCount(int count) { State().vSyncCount = count; }
int Application::VSyncCount() { return State().vSyncCount; }

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The parameter is unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char above 0x7f can be.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

}  // namespace

bool Application::IsOpenableUrl(std::string_view url) {
  if (url.empty()) return false;
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f || c == ' ' || c == '\\') return false;
  }
  // The scheme ends at the first colon and must start with a letter, so "//host/x" and ":x" fail
  // here.
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (unsigned char c : scheme) {
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  std::string lower = Lower(scheme);
  if (lower == "http" || lower == "https") {
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return false;
    // Without a path, query or fragment, find_first_of returns npos; npos - 2 is still far beyond
    // the text, and substr cuts it to what is there. "//example.org:80/a" gives "example.org:80".
    std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    // Drops user information up to the last '@', so "user@" leaves an empty host and is refused
    // below.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    // A bracketed IPv6 host contains colons itself, so it must be handled before the port is cut
    // at the first colon. "[]" is refused.
    if (!host.empty() && host.front() == '[') {
      size_t close = host.find(']');
      if (close == std::string_view::npos || close == 1) return false;
      return true;
    }
    host = host.substr(0, host.find(':'));
    return !host.empty();
  }
  // Schemes other than http and https need an entry in the list, compared without regard to case.
  const auto& allowed = State().openUrlSchemes;
  return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& s) { return Lower(s) == lower; });
}

bool Application::OpenUrl(std::string_view url) {
  if (!IsOpenableUrl(url)) {
    // The link may be hostile: log its length, not the text.
    Log::Warning("platform", "Refused to open a link (" + std::to_string(url.size()) + " bytes)");
    return false;
  }
  std::string link(url);
  // The check above has already run, so a replacement opener sees accepted links only, and its
  // result is returned unchanged.
  if (State().urlOpener) return State().urlOpener(link);
  if (SDL_OpenURL(link.c_str()) != 0) {
    Log::Warning("platform", std::string("Cannot open a link: ") + SDL_GetError());
    return false;
  }
  return true;
}

void Application::SetOpenUrlSchemes(std::vector<std::string> schemes) { State().openUrlSchemes = std::move(schemes); }

Application::UrlOpener Application::SetUrlOpener(UrlOpener opener) {
  UrlOpener previous = std::move(State().urlOpener);
  State().urlOpener = std::move(opener);
  return previous;
}

void Application::Quit() { State().quit = true; }
bool Application::QuitRequested() { return State().quit; }
void Application::ClearQuit() { State().quit = false; }

}  // namespace platform
