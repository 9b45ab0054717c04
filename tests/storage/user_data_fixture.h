#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/application.h"
#include "platform/log.h"
#include "storage/user_data_store.h"
#include "tests/common/temp_dir.h"

namespace storage_test {

inline std::vector<std::byte> Bytes(std::string_view text) {
  auto view = std::as_bytes(std::span(text.data(), text.size()));
  return {view.begin(), view.end()};
}

// Every test gets its own persistent data folder ("data" inside a temporary folder, so that a
// file escaping it can be seen) and the store's default options.
class UserDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Log::ResetOnce();
    platform::Application::Configure({_root / "data", {}});
    storage::UserDataStore::Configure({});
  }
  void TearDown() override {
    storage::UserDataStore::Configure({});
    platform::Application::Configure({});
  }

  std::filesystem::path Folder() const { return storage::UserDataStore::FolderPath(); }
  std::filesystem::path PathOf(std::string_view name) const { return Folder() / std::string(name); }

  // Every file below the temporary folder, relative to it.
  std::vector<std::string> FilesOnDisk() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(_root.Path())) {
      if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), _root.Path()).string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  testing_support::TempDir _root;
};

}  // namespace storage_test
