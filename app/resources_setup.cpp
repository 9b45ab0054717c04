/*
 * Turns the backend's resource list into a catalogue and installs a downloading provider over it.
 * The cache folder is settled first, then the list is requested, and its arrival builds, prunes
 * and publishes the provider before the caller gets it. A failed request offers the whole setup
 * again.
 */
#include "app/resources_setup.h"

#include "app/drama_cache.h"
#include "resources/resource_provider.h"

namespace app {

std::vector<resources::ResourceEntry> CatalogueOf(const std::vector<backend::client::ResourceListItem>& items) {
  std::vector<resources::ResourceEntry> entries;
  entries.reserve(items.size());
  for (const auto& item : items) {
    resources::ResourceEntry entry;
    // A missing name, hash or url becomes an empty string, so the catalogue keeps one entry per
    // list item, in the same order.
    entry.path = item.name.value_or("");
    entry.hash = item.hash.value_or("");
    entry.url = item.url.value_or("");
    entry.encryptionKey = item.key;
    entry.sizeKb = item.sizeKb;
    entries.push_back(std::move(entry));
  }
  return entries;
}

void SetupResourcesProvider(const std::string& package, ResourceListRequest requestList, ResourcesSetupView view,
                            std::function<void(std::shared_ptr<resources::WebResourceProvider>)> onReady,
                            std::function<void()> onBadPackage) {
  if (view.setScreenVisible) view.setScreenVisible(true);
  const auto cache = DramaCacheFolder(package);
  const auto former = FormerCacheFolder(package);
  if (!cache || !former) {
    if (view.showError) view.showError("Invalid drama package", onBadPackage);
    return;
  }
  // Has to precede the provider, which opens this same folder and prunes it.
  MigrateFormerCache(*former, *cache);
  // Captures copies, since the dialog may run it after this call has returned.
  auto retry = [=] { SetupResourcesProvider(package, requestList, view, onReady, onBadPackage); };
  requestList(
      [cache = cache->string(), onReady](const std::vector<backend::client::ResourceListItem>& items) {
        auto provider = std::make_shared<resources::WebResourceProvider>(CatalogueOf(items), true, cache);
        provider->PruneCache();
        resources::ResourceProvider::SetProvider(provider);
        if (onReady) onReady(provider);
      },
      [showError = view.showError, retry](const std::string& error) {
        if (showError) showError(error, retry);
      });
}

}  // namespace app
