#include "platform/application.h"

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
};

AppState& State() {
  static AppState state;
  return state;
}

std::filesystem::path FromEnvironment(const char* own, const char* xdg, const char* homeFallback) {
  if (const char* value = std::getenv(own); value && *value) return value;
  if (const char* value = std::getenv(xdg); value && *value) return std::filesystem::path(value) / "narrio";
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / homeFallback / "narrio";
  return std::filesystem::temp_directory_path() / "narrio";
}

const std::filesystem::path& Ensure(std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) Log::Warning("platform", "Cannot create " + path.string() + ": " + error.message());
  return path;
}

}  // namespace

void Application::Configure(const Options& options) {
  AppState& state = State();
  state.options = options;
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

void Application::Quit() { State().quit = true; }
bool Application::QuitRequested() { return State().quit; }
void Application::ClearQuit() { State().quit = false; }

}  // namespace platform
