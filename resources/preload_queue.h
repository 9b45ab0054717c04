#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "resources/resource_key.h"
#include "resources/resource_loader.h"

namespace resources {

// What preparing code asks of a preload set: the resources its commands will need, each to be
// loaded by a new loader of the named class, and how many recently used resources of a loader
// class to keep alive across sets.
class IPreloadQueue {
 public:
  using LoaderFactory = std::unique_ptr<ResourceLoader> (*)();

  virtual ~IPreloadQueue() = default;

  template <class TLoader>
  void Request(std::vector<std::string> paths) {
    RequestLoader(std::move(paths), &MakeLoader<TLoader>);
  }
  // A braced list is a path list: Request<L>({"hero.skel", "hero.atlas"}).
  template <class TLoader>
  void Request(std::initializer_list<std::string_view> paths) {
    RequestLoader(std::vector<std::string>(paths.begin(), paths.end()), &MakeLoader<TLoader>);
  }
  template <class TLoader>
  void Request(std::string_view path, std::span<const std::string> extraPaths = {}) {
    RequestLoader(PrependPath(path, extraPaths), &MakeLoader<TLoader>);
  }
  template <class TLoader>
  void Reserve(int32_t count) {
    ReserveLoaders(typeid(TLoader), count);
  }

  // The untyped forms behind Request and Reserve.
  virtual void RequestLoader(std::vector<std::string> paths, LoaderFactory makeLoader) = 0;
  virtual void ReserveLoaders(std::type_index loaderClass, int32_t count) = 0;

  template <class TLoader>
  static std::unique_ptr<ResourceLoader> MakeLoader() {
    static_assert(std::is_base_of_v<ResourceLoader, TLoader>, "a loader derives from ResourceLoader");
    static_assert(std::is_default_constructible_v<TLoader>, "the set constructs its loaders without arguments");
    return std::make_unique<TLoader>();
  }
};

}  // namespace resources
