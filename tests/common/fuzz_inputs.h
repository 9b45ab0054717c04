#pragma once

#include <filesystem>
#include <vector>

namespace testing_support {

// The files a folder's fuzzers start from and the inputs they found: `dataDir`/fuzz-seed and
// `dataDir`/fuzz-regressions, whichever exist.
std::vector<std::filesystem::path> FuzzInputFiles(const std::filesystem::path& dataDir);

}  // namespace testing_support
