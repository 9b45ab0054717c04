#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace app {

enum class DisplayChoice : uint8_t { Auto, Window, Headless };

struct CommandLine {
  DisplayChoice display = DisplayChoice::Auto;
  uint64_t frames = 0;  // 0: until quit
  std::string screenshot;  // written after the last of `frames`
  std::string dataDir;
  std::string scene;  // a scene data file to show
  std::string ui;     // a UI layout file to show
  bool help = false;
};

struct CommandLineResult {
  std::optional<CommandLine> options;
  std::string error;  // set when options is empty
};

CommandLineResult ParseCommandLine(std::span<const char* const> args);
const char* Usage();

// Whether to open a window: as asked, else when a display is there to show it.
bool UseWindow(const CommandLine& options, bool displayAvailable);

}  // namespace app
