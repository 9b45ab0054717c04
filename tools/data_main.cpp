#include <iostream>
#include <string>
#include <vector>

#include "tools/data_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tools::RunDataTool(args, std::cout, std::cerr);
}
