#pragma once

#include <optional>
#include <typeindex>
#include <typeinfo>

#include "resources/resource_loader.h"

namespace resources {

// The typed layer of the loaders: holds the one loaded asset of type T, which a resource set hands
// to a caller asking for exactly a T. Every concrete loader derives from it and keeps Load and
// Release: Load stores the result in `asset` (left empty when loading failed) and then completes;
// Release destroys the asset and whatever else the loader holds.
template <class T>
class AssetLoader : public ResourceLoader {
 public:
  using AssetType = T;

  std::type_index ValueType() const final { return typeid(T); }

  // The loaded asset, or null before the load has completed, after a failure and after release.
  T* Asset() { return asset ? &*asset : nullptr; }
  const T* Asset() const { return asset ? &*asset : nullptr; }

 protected:
  std::optional<T> asset;
};

}  // namespace resources
