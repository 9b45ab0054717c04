#include "app/command_line.h"

#include <charconv>
#include <string_view>

namespace app {

const char* Usage() {
  return "usage: narrio [--headless] [--frames N] [--data-dir PATH]\n"
         "  --headless       render offscreen, without a window\n"
         "  --frames N       run N frames, then exit\n"
         "  --data-dir PATH  keep saves and settings in PATH\n";
}

CommandLineResult ParseCommandLine(std::span<const char* const> args) {
  CommandLine options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= args.size()) return std::nullopt;
      return std::string_view(args[++i]);
    };
    if (arg == "--headless") {
      options.headless = true;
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
    } else if (arg == "--data-dir") {
      auto text = value();
      if (!text || text->empty()) return {std::nullopt, "--data-dir needs a path"};
      options.dataDir = std::string(*text);
    } else {
      return {std::nullopt, "unknown option '" + std::string(arg) + "'"};
    }
  }
  return {options, {}};
}

}  // namespace app
