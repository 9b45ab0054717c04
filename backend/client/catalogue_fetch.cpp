/*
 * Loads one backend file as text or as bytes, building a new single-entry provider for each call
 * and passing it to the matching static loader of ResourceProvider. The outcome goes to the
 * caller's callback, and the two loads share no state.
 */
#include "backend/client/catalogue_fetch_internal.h"

#include <memory>
#include <utility>
#include <vector>

#include "resources/web_resource_provider.h"

namespace backend::client::detail {
namespace {

std::shared_ptr<resources::WebResourceProvider> ProviderOf(const CatalogueFile& file) {
  resources::ResourceEntry entry;
  // Both loaders ask for file.path again, so the entry must carry that same path.
  entry.path = file.path;
  entry.hash = file.hash;
  entry.url = file.url;
  entry.encryptionKey = file.key;
  // Downloads on, no cache folder: every load fetches the entry from its address.
  return std::make_shared<resources::WebResourceProvider>(std::vector<resources::ResourceEntry>{std::move(entry)},
                                                           true);
}

}  // namespace

void LoadCatalogueText(const CatalogueFile& file, resources::ResourceProvider::TextCallback onLoaded) {
  // No reference is kept here: the provider's shared_ptr goes to the load.
  resources::ResourceProvider::LoadText(ProviderOf(file), file.path, std::move(onLoaded));
}

void LoadCatalogueData(const CatalogueFile& file, resources::ResourceProvider::SizedCallback onLoaded) {
  resources::ResourceProvider::LoadData(ProviderOf(file), file.path, std::move(onLoaded));
}

}  // namespace backend::client::detail
