#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "resources/asset_loader.h"
#include "resources/resource_key.h"
#include "resources/resource_loader.h"

namespace resources {

// What code applying prepared commands asks of a loaded set: the value loaded for some paths.
// A value comes as a share of it: it stays valid for as long as the caller keeps the pointer, even
// after the set that loaded it has been released. Keep it wherever it is still used later.
class IAssetProvider {
 public:
  virtual ~IAssetProvider() = default;

  // The value of type exactly T loaded for the paths, or null (nothing recorded under the key,
  // still loading, a loader of another value type, a load that failed).
  template <class T>
  std::shared_ptr<T> Get(std::span<const std::string> paths) {
    return AssetOf<T>(FindLoader(JoinKey(paths)));
  }
  // A braced list is a path list: Get<T>({"hero.skel", "hero.atlas"}).
  template <class T>
  std::shared_ptr<T> Get(std::initializer_list<std::string_view> paths) {
    return AssetOf<T>(FindLoader(JoinKey(std::span<const std::string_view>(paths.begin(), paths.size()))));
  }
  template <class T>
  std::shared_ptr<T> Get(std::string_view path, std::span<const std::string> extraPaths = {}) {
    return AssetOf<T>(FindLoader(JoinKey(path, extraPaths)));
  }

  // The untyped form behind Get: the loader recorded under the key, or null.
  virtual ResourceLoader* FindLoader(std::string_view key) = 0;

 private:
  template <class T>
  static std::shared_ptr<T> AssetOf(ResourceLoader* loader) {
    auto* typed = dynamic_cast<AssetLoader<T>*>(loader);
    return typed ? typed->Asset() : nullptr;
  }
};

}  // namespace resources
