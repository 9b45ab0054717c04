/*
 * Creates a uniquely named folder that is deleted along with its object, and reads whole files
 * unchanged.
 */
#include "tests/common/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "narrio-test-XXXXXX").string();
  if (char* made = ::mkdtemp(pattern.data())) _path = made;
}

TempDir::~TempDir() {
  std::error_code error;
  // The overload with an error code reports failure without throwing, as a destructor needs.
  if (!_path.empty()) std::filesystem::remove_all(_path, error);
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace testing_support
