#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// A fresh folder under the system temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return _path; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return _path / name; }

 private:
  std::filesystem::path _path;
};

// The whole of a file as text; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

}  // namespace testing_support
