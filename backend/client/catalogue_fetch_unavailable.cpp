/*
 * Implements both catalogue loads as failures: each logs an error, then runs its callback before
 * returning, with nullopt for text or null data of size zero.
 */
#include "backend/client/catalogue_fetch_internal.h"

#include "platform/log.h"

namespace backend::client::detail {

void LoadCatalogueText(const CatalogueFile&, resources::ResourceProvider::TextCallback onLoaded) {
  platform::Log::Error("backend", "No catalogue provider in this build");
  onLoaded(std::nullopt);
}

void LoadCatalogueData(const CatalogueFile&, resources::ResourceProvider::SizedCallback onLoaded) {
  platform::Log::Error("backend", "No catalogue provider in this build");
  onLoaded(nullptr, 0, nullptr);
}

}  // namespace backend::client::detail
