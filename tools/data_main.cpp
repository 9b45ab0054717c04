#include <iostream>
#include <string>
#include <vector>

#include "platform/out_of_memory.h"
#include "tools/data_tool.h"

int main(int argc, char** argv) {
  // RunDataTool reports its own errors; this ends what escapes even that (memory running out
  // among it) with a message and status 1.
  return platform::RunProgram("narrio-data", [&] {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tools::RunDataTool(args, std::cout, std::cerr);
  });
}
