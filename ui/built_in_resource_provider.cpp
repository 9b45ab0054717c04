/*
 * Serves the UI's data files by handing loads to a folder provider rooted at the environment's
 * folder or the compiled-in one.
 */
#include "ui/built_in_resource_provider.h"

#include <cstdlib>

namespace ui {

std::filesystem::path BuiltInResourceProvider::DefaultRoot() {
  // A variable set to an empty string counts as unset.
  if (const char* folder = std::getenv("NARRIO_UI_DIR"); folder && *folder) return folder;
  return NARRIO_UI_DATA_DIR;
}

BuiltInResourceProvider::BuiltInResourceProvider() : BuiltInResourceProvider(DefaultRoot()) {}

BuiltInResourceProvider::BuiltInResourceProvider(std::filesystem::path root)
    : _files(std::make_shared<resources::FolderResourceProvider>(std::move(root))) {}

void BuiltInResourceProvider::LoadDataImplementation(std::string_view name, BytesCallback onLoaded) {
  ResourceProvider::LoadData(_files, name, std::move(onLoaded));
}

}  // namespace ui
