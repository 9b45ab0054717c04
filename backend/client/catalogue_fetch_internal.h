#pragma once

// One file fetched straight from its backend address through a catalogue provider of one entry
// with no cache folder: the body is checked against the hash and capped as every download is.

#include <functional>
#include <optional>
#include <string>

#include "resources/resource_provider.h"

namespace backend::client::detail {

struct CatalogueFile {
  std::string path;
  std::string hash;
  std::string url;
  std::optional<std::string> key;  // empty or none: stored in the clear
};

void LoadCatalogueText(const CatalogueFile& file, resources::ResourceProvider::TextCallback onLoaded);
void LoadCatalogueData(const CatalogueFile& file, resources::ResourceProvider::SizedCallback onLoaded);

}  // namespace backend::client::detail
