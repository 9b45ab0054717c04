#include "app/command_line.h"

#include <charconv>
#include <string_view>

namespace app {

const char* Usage() {
  return "usage: narrio [--window | --headless] [--frames N] [--screenshot FILE] [--data-dir PATH] [--scene FILE] [--ui FILE]\n"
         "  --window           show the story in a window (the default when a display is present)\n"
         "  --headless         render offscreen, without a window (the default without a display)\n"
         "  --frames N         run N frames, then exit\n"
         "  --screenshot FILE  write the last frame to FILE as a PNG (needs --frames)\n"
         "  --data-dir PATH    keep saves and settings in PATH\n"
         "  --scene FILE       show the scene of a scene data file (its images next to it)\n"
         "  --ui FILE          show a UI layout file (its images next to it)\n";
}

CommandLineResult ParseCommandLine(std::span<const char* const> args) {
  CommandLine options;
  bool window = false;
  bool headless = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= args.size()) return std::nullopt;
      return std::string_view(args[++i]);
    };
    if (arg == "--headless") {
      headless = true;
    } else if (arg == "--window") {
      window = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--frames") {
      auto text = value();
      if (!text) return {std::nullopt, "--frames needs a number"};
      uint64_t frames = 0;
      auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), frames);
      if (error != std::errc() || end != text->data() + text->size() || frames == 0)
        return {std::nullopt, "--frames needs a positive number, not '" + std::string(*text) + "'"};
      options.frames = frames;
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
    } else if (arg == "--ui") {
      auto text = value();
      if (!text || text->empty()) return {std::nullopt, "--ui needs a layout file"};
      options.ui = std::string(*text);
    } else {
      return {std::nullopt, "unknown option '" + std::string(arg) + "'"};
    }
  }
  if (window && headless) return {std::nullopt, "--window and --headless cannot be used together"};
  if (!options.screenshot.empty() && options.frames == 0)
    return {std::nullopt, "--screenshot needs --frames N to know which frame to write"};
  options.display = window ? DisplayChoice::Window : headless ? DisplayChoice::Headless : DisplayChoice::Auto;
  return {options, {}};
}

bool UseWindow(const CommandLine& options, bool displayAvailable) {
  switch (options.display) {
    case DisplayChoice::Window: return true;
    case DisplayChoice::Headless: return false;
    case DisplayChoice::Auto: return displayAvailable;
  }
  return false;
}

}  // namespace app
