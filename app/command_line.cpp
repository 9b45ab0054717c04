/*
 * Turns the program's arguments into a CommandLine, or into one message that says what is wrong
 * with them. ParseCommandLine reads from left to right and gives up at the first bad argument;
 * rules about options that need or exclude one another wait until everything is read. Only the
 * form of a value is checked: no file is opened and no folder is looked for. UseWindow then
 * settles the display choice, once the caller knows whether a display is there.
 */
#include "app/command_line.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace app {

// The adjacent literals join into one constant string, so the pointer stays valid for the whole
// run and must not be freed. Nothing ties this text to ParseCommandLine: a new option has to be
// added in both places.
const char* Usage() {
  return "usage: narrio [--window | --headless] [--frames N] [--screenshot FILE] [--data-dir PATH] [--scene FILE] [--ui FILE]\n"
         "              [--chapter FILE [--auto]] [--fixed-step SECONDS] [--frame-dump DIR] [--tap FRAME:X,Y]\n"
         "              [--deep-link URL] [--video FILE] [--autoplay FILE] [--frame-every K] [--memory-report]\n"
         "  --window           show the story in a window (the default when a display is present)\n"
         "  --headless         render offscreen, without a window (the default without a display)\n"
         "  --frames N         run N frames, then exit\n"
         "  --screenshot FILE  write the last frame to FILE as a PNG (needs --frames)\n"
         "  --data-dir PATH    keep saves and settings in PATH\n"
         "  --scene FILE       show the scene of a scene data file (its images next to it)\n"
         "  --chapter FILE     play a chapter file with the story screen (on the --scene when given)\n"
         "  --auto             play the chapter in auto mode\n"
         "  --fixed-step SECONDS  advance every frame by SECONDS instead of the time it took (the app\n"
         "                     headless with --frames: a thirtieth of a second)\n"
         "  --frame-dump DIR   write every frame to DIR/frame-NNNN.png\n"
         "  --frame-every K    with --frame-dump, write only every K-th frame\n"
         "  --tap FRAME:X,Y    press the pointer at screen pixel X,Y (origin lower left) in frame FRAME\n"
         "  --deep-link URL    open the app through this link (an install referrer, for one)\n"
         "  --ui FILE          show a UI layout file (its images next to it)\n"
         "  --video FILE       show one video file, as tall as the screen\n"
         "  --autoplay FILE    play the steps of FILE (taps, choices, dialog answers...), then quit\n"
         "  --memory-report    at the last frame (the --screenshot one), print the memory the player holds:\n"
         "                     textures, font atlas and faces, audio, UI, scene, the allocator's and the\n"
         "                     process's resident figures\n";
}

// The program's own name must be left out of `args`: the first element is read as an option too
// and would come back as unknown. No element may be null. Texts are copied into the result, so
// `args` need not outlive the call. An option given twice keeps its last value.
CommandLineResult ParseCommandLine(std::span<const char* const> args) {
  CommandLine options;
  bool window = false;
  bool headless = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Takes the argument after the option and moves `i` onto it, so that the loop does not read
    // the value as an option of its own. Call it once per option. None means the option was the
    // last argument.
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= args.size()) return std::nullopt;
      return std::string_view(args[++i]);
    };
    if (arg == "--headless") {
      headless = true;
    } else if (arg == "--window") {
      window = true;
    } else if (arg == "--help" || arg == "-h") {
      // Parsing goes on after this, so an unknown option further along still gives an error
      // instead of the help.
      options.help = true;
    } else if (arg == "--frames") {
      auto text = value();
      if (!text) return {std::nullopt, "--frames needs a number"};
      uint64_t frames = 0;
      auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), frames);
      // The whole text must be digits: "12x" stops at the x, "-5" has no unsigned reading and a
      // number too large for 64 bits sets the error code. Zero is refused because `frames` 0
      // stands for running until quit.
      if (error != std::errc() || end != text->data() + text->size() || frames == 0)
        return {std::nullopt, "--frames needs a positive number, not '" + std::string(*text) + "'"};
      options.frames = frames;
    } else if (arg == "--frame-every") {
      auto text = value();
      if (!text) return {std::nullopt, "--frame-every needs a number"};
      uint64_t every = 0;
      auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), every);
      // Zero is refused because `frameEvery` is a divisor of frame numbers: with 3, frames 3, 6
      // and 9 are written.
      if (error != std::errc() || end != text->data() + text->size() || every == 0)
        return {std::nullopt, "--frame-every needs a positive number, not '" + std::string(*text) + "'"};
      options.frameEvery = every;
    } else if (arg == "--screenshot") {
      auto text = value();
      if (!text || text->empty()) return {std::nullopt, "--screenshot needs a file name"};
      options.screenshot = std::string(*text);
    } else if (arg == "--data-dir") {
      auto text = value();
      if (!text || text->empty()) return {std::nullopt, "--data-dir needs a path"};
      options.dataDir = std::string(*text);
    } else if (arg == "--scene") {
      auto text = value();
      if (!text || text->empty()) return {std::nullopt, "--scene needs a scene data file"};
      options.scene = std::string(*text);
    } else if (arg == "--chapter") {
      auto text = value();
      if (!text || text->empty()) return {std::nullopt, "--chapter needs a chapter file"};
      options.chapter = std::string(*text);
    } else if (arg == "--autoplay") {
      auto text = value();
      if (!text || text->empty()) return {std::nullopt, "--autoplay needs a steps file"};
      options.autoplay = std::string(*text);
    } else if (arg == "--video") {
      auto text = value();
      if (!text || text->empty()) return {std::nullopt, "--video needs a video file"};
      options.video = std::string(*text);
    } else if (arg == "--memory-report") {
      options.memoryReport = true;
    } else if (arg == "--auto") {
      options.autoMode = true;
    } else if (arg == "--frame-dump") {
      auto text = value();
      if (!text || text->empty()) return {std::nullopt, "--frame-dump needs a folder"};
      options.frameDump = std::string(*text);
    } else if (arg == "--fixed-step") {
      auto text = value();
      double step = 0.0;
      const char* end = text ? text->data() + text->size() : nullptr;
      // No error code is looked at, because the range test covers it: a failed or overflowing read
      // leaves `step` at 0.0, which is refused. The finite test is for "nan", which from_chars
      // accepts and which would slip through both comparisons.
      if (!text || std::from_chars(text->data(), end, step).ptr != end || !std::isfinite(step) || step <= 0.0 ||
          step > 10.0)
        return {std::nullopt, "--fixed-step needs seconds above 0 and at most 10, not '" +
                                  std::string(text ? *text : "") + "'"};
      options.fixedStep = step;
    } else if (arg == "--tap") {
      auto text = value();
      // A missing value becomes an empty text, which has no colon and so ends in the same message
      // as a malformed one.
      const std::string_view tap = text ? *text : std::string_view();
      const size_t colon = tap.find(':');
      // The search starts at the colon, so a comma before it does not count. In "12:640,360" the
      // colon is at 2 and the comma at 6, which gives frame 12, x 640 and y 360.
      const size_t comma = tap.find(',', colon == std::string_view::npos ? 0 : colon);
      uint64_t frame = 0;
      float x = 0.0f, y = 0.0f;
      const char* begin = tap.data();
      // Both separators are tested first, since the pointers below are built from their positions.
      // Each number must fill its part exactly, so spaces or trailing letters are refused.
      const bool read = colon != std::string_view::npos && comma != std::string_view::npos &&
                        std::from_chars(begin, begin + colon, frame).ptr == begin + colon &&
                        std::from_chars(begin + colon + 1, begin + comma, x).ptr == begin + comma &&
                        std::from_chars(begin + comma + 1, begin + tap.size(), y).ptr == begin + tap.size();
      if (!read || frame == 0 || !std::isfinite(x) || !std::isfinite(y))
        return {std::nullopt, "--tap needs FRAME:X,Y, not '" + std::string(tap) + "'"};
      options.tapFrame = frame;
      options.tapX = x;
      options.tapY = y;
    } else if (arg == "--deep-link") {
      auto text = value();
      if (!text || text->empty()) return {std::nullopt, "--deep-link needs a link"};
      options.deepLink = std::string(*text);
    } else if (arg == "--ui") {
      auto text = value();
      if (!text || text->empty()) return {std::nullopt, "--ui needs a layout file"};
      options.ui = std::string(*text);
    } else {
      return {std::nullopt, "unknown option '" + std::string(arg) + "'"};
    }
  }
  // These checks stand after the loop so that the order of the options does not matter: --auto may
  // come before its --chapter.
  if (window && headless) return {std::nullopt, "--window and --headless cannot be used together"};
  // With `frames` at 0 the run has no last frame, and so none to write.
  if (!options.screenshot.empty() && options.frames == 0)
    return {std::nullopt, "--screenshot needs --frames N to know which frame to write"};
  if (options.autoMode && options.chapter.empty()) return {std::nullopt, "--auto needs --chapter FILE"};
  options.display = window ? DisplayChoice::Window : headless ? DisplayChoice::Headless : DisplayChoice::Auto;
  return {options, {}};
}

bool UseWindow(const CommandLine& options, bool displayAvailable) {
  switch (options.display) {
    case DisplayChoice::Window: return true;
    case DisplayChoice::Headless: return false;
    case DisplayChoice::Auto: return displayAvailable;
  }
  // Reached only with a value outside the enum.
  return false;
}

}  // namespace app
