#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/client/facade_records.h"
#include "resources/web_resource_provider.h"

namespace app {

// The backend's resource list, asked through the caller (which reaches its backend by handle).
using ResourceListRequest =
    std::function<void(std::function<void(const std::vector<backend::client::ResourceListItem>&)> onList,
                       std::function<void(const std::string& error)> onError)>;

struct ResourcesSetupView {
  std::function<void(bool visible)> setScreenVisible;
  // The app's error dialog; its button runs `onOk`.
  std::function<void(const std::string& errorTextOrKey, std::function<void()> onOk)> showError;
};

// Turns the resource list into the catalogue, field for field.
std::vector<resources::ResourceEntry> CatalogueOf(const std::vector<backend::client::ResourceListItem>& items);

// Prepares the drama's cache folder (an older build's copy moved in), installs a downloadable
// provider over the backend's list as the current one, its cache pruned, and hands it on. A failed
// list shows the error and its button asks again. A package that is no safe folder name fails the
// step with "Invalid drama package" and the button runs `onBadPackage` (the login, which brings
// the drama again).
void SetupResourcesProvider(const std::string& package, ResourceListRequest requestList, ResourcesSetupView view,
                            std::function<void(std::shared_ptr<resources::WebResourceProvider>)> onReady,
                            std::function<void()> onBadPackage);

}  // namespace app
