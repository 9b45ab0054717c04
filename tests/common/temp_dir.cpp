#include "tests/common/temp_dir.h"

#include <cstdlib>
#include <string>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "narrio-test-XXXXXX").string();
  if (char* made = ::mkdtemp(pattern.data())) _path = made;
}

TempDir::~TempDir() {
  std::error_code error;
  if (!_path.empty()) std::filesystem::remove_all(_path, error);
}

}  // namespace testing_support
