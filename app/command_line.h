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
  std::string chapter;  // a chapter file to play with the story screen
  bool autoMode = false;  // the chapter plays in auto mode
  std::string video;  // a video file to show on its own
  double fixedStep = 0.0;  // seconds per frame; 0: real time
  std::string frameDump;  // a folder that gets every frame as frame-NNNN.png
  uint64_t frameEvery = 1;  // with frameDump: only frames whose number this divides
  // A scripted primary press at screen pixel (x, y), lower-left origin, in frame tapFrame (1-based).
  uint64_t tapFrame = 0;
  float tapX = 0.0f;
  float tapY = 0.0f;
  std::string deepLink;  // the link the app was opened through
  std::string ui;     // a UI layout file to show
  std::string autoplay;  // a file of steps played by pointer and key events
  bool memoryReport = false;  // print what memory the player holds, by kind, at the last frame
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
