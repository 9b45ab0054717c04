#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "resources/resource_provider.h"

namespace resources {

// Resources as plain files under one folder, named by their path relative to it with "/" between
// folders. A name that could leave the folder (absolute, "..", a backslash, an empty or "."
// segment, a NUL) is not a resource. Answers inside the call. Make it with std::make_shared.
class FolderResourceProvider final : public ResourceProvider {
 public:
  explicit FolderResourceProvider(std::filesystem::path root) : _root(std::move(root)) {}

  const std::filesystem::path& Root() const { return _root; }
  // The file a name stands for; empty when the name is not acceptable.
  std::filesystem::path Resolve(std::string_view name) const;

 protected:
  void LoadDataImplementation(std::string_view name, BytesCallback onLoaded) override;
  bool TryGetLocalPathImplementation(std::string_view name, std::string& localPath) override;

 private:
  std::filesystem::path _root;
};

}  // namespace resources
