#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace app {

struct CommandLine {
  bool headless = false;
  uint64_t frames = 0;  // 0: until quit
  std::string dataDir;
  bool help = false;
};

struct CommandLineResult {
  std::optional<CommandLine> options;
  std::string error;  // set when options is empty
};

CommandLineResult ParseCommandLine(std::span<const char* const> args);
const char* Usage();

}  // namespace app
