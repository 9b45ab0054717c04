#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "resources/resource_loader.h"

namespace resources {

// The asset a loader holds, owned together with everyone it was handed to: a set may release its
// loaders (on a provider change, at once) while a dialog, an audio source or a scene node still
// shows what came from them, so the asset lives until its last holder drops it. Assigned like an
// optional value (`asset = value`, `asset.reset()`), or from a smart pointer that already owns one.
template <class T>
class SharedAsset {
 public:
  SharedAsset() = default;

  SharedAsset& operator=(std::shared_ptr<T> value) {
    _value = std::move(value);
    return *this;
  }
  template <class D>
  SharedAsset& operator=(std::unique_ptr<T, D> value) {
    _value = std::move(value);
    return *this;
  }
  SharedAsset& operator=(std::optional<T> value) {
    if (value) {
      _value = std::make_shared<T>(std::move(*value));
    } else {
      _value.reset();
    }
    return *this;
  }
  SharedAsset& operator=(std::nullopt_t) {
    _value.reset();
    return *this;
  }
  // A plain value becomes a new shared one.
  template <class U>
    requires(!std::same_as<std::remove_cvref_t<U>, SharedAsset> &&
             !std::same_as<std::remove_cvref_t<U>, std::nullptr_t> &&
             !std::same_as<std::remove_cvref_t<U>, std::nullopt_t> && std::constructible_from<T, U &&>)
  SharedAsset& operator=(U&& value) {
    _value = std::make_shared<T>(std::forward<U>(value));
    return *this;
  }
  template <class... Args>
  T& emplace(Args&&... args) {
    _value = std::make_shared<T>(std::forward<Args>(args)...);
    return *_value;
  }
  // Lets go of the loader's share; other holders keep theirs.
  void reset() { _value.reset(); }

  bool has_value() const { return _value != nullptr; }
  explicit operator bool() const { return _value != nullptr; }
  T& operator*() const { return *_value; }
  T* operator->() const { return _value.get(); }
  const std::shared_ptr<T>& Share() const { return _value; }

 private:
  std::shared_ptr<T> _value;
};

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
  std::shared_ptr<T> Asset() const { return asset.Share(); }

 protected:
  SharedAsset<T> asset;
};

}  // namespace resources
