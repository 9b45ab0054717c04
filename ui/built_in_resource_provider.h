#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "resources/folder_resource_provider.h"
#include "resources/resource_provider.h"

namespace ui {

// The app's built-in resources: the files under the UI data folder ("data/ui" of the install,
// or $NARRIO_UI_DIR), named by their path below it. Answers before the call returns.
class BuiltInResourceProvider final : public resources::ResourceProvider {
 public:
  BuiltInResourceProvider();
  explicit BuiltInResourceProvider(std::filesystem::path root);

  // The folder the built-in resources come from by default.
  static std::filesystem::path DefaultRoot();
  const std::filesystem::path& Root() const { return _files->Root(); }

 protected:
  void LoadDataImplementation(std::string_view name, BytesCallback onLoaded) override;

 private:
  std::shared_ptr<resources::FolderResourceProvider> _files;
};

}  // namespace ui
