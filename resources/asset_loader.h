#pragma once

#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "resources/resource_loader.h"

namespace resources {

// The typed layer of the loaders: holds the one loaded asset of type T, which a resource set hands
// to a caller asking for exactly a T. Every concrete loader derives from it and keeps Load and
// Release: Load stores the result in `asset` (left empty when loading failed) and then completes;
// Release lets go of the asset and frees whatever else the loader holds.
template <class T>
class AssetLoader : public ResourceLoader {
 public:
  using AssetType = T;

  std::type_index ValueType() const final { return typeid(T); }

  // A share of the loaded asset, or null before the load has completed, after a failure and after
  // release.
  std::shared_ptr<T> Asset() const { return asset; }

 protected:
  // Shared with whoever takes it, so that releasing the loader frees nothing still in use.
  std::shared_ptr<T> asset;
};

}  // namespace resources
