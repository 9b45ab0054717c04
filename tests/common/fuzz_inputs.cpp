/*
 * Collects the paths found directly inside two fixed folders, in no dependable order within each.
 */
#include "tests/common/fuzz_inputs.h"

namespace testing_support {

std::vector<std::filesystem::path> FuzzInputFiles(const std::filesystem::path& dataDir) {
  std::vector<std::filesystem::path> files;
  for (const char* name : {"fuzz-seed", "fuzz-regressions"}) {
    const std::filesystem::path folder = dataDir / name;
    // Iterating a folder that does not exist would throw.
    if (!std::filesystem::exists(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  }
  return files;
}

}  // namespace testing_support
