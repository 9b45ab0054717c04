#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/data_tool.h"

int main(int argc, char** argv) {
  // RunDataTool reports its own errors; this catches what escapes even that (memory running out
  // while it writes a message).
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tools::RunDataTool(args, std::cout, std::cerr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "narrio-data: %s\n", error.what());
  } catch (...) {
    std::fputs("narrio-data: stopped by an unexpected error\n", stderr);
  }
  return 1;
}
