#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "resources/asset_provider.h"
#include "resources/preload_queue.h"
#include "resources/resource_key.h"
#include "resources/resource_loader.h"

namespace resources {

// A preload set: the loaders that one batch of script commands needs, one per key (the paths
// joined with "@"), started together with one completion. It hands out the loaded values by type,
// takes loaded values over from the previous set, and keeps a bounded list of recently fetched
// resources per loader class alive from one set to the next. It owns its loaders. Main thread only.
//
// How the engine uses it: make a set, let every module Reserve and Request; TakeOver the previous
// set when the current provider is still the one it was loaded from (otherwise release that one at
// once); Load; on completion apply the commands and Get values; only then release the previous set.
// Releasing a set while it loads abandons that load: its completion never runs (its abandon
// callback runs instead, when it gave one), and loads that finish later are dropped.
class ResourceSet final : public IPreloadQueue, public IAssetProvider {
 public:
  // Keep lists work only while this is set (from start-up on).
  static inline bool keepEnabled = true;

  ResourceSet();
  ~ResourceSet() override;
  ResourceSet(const ResourceSet&) = delete;
  ResourceSet& operator=(const ResourceSet&) = delete;

  static std::string JoinKey(std::span<const std::string> paths) { return resources::JoinKey(paths); }
  static std::vector<std::string> PrependPath(std::string_view path, std::span<const std::string> extraPaths) {
    return resources::PrependPath(path, extraPaths);
  }

  // Ignored while loading, for an empty key, and for a key already in the set (the first
  // request's paths and loader class stay).
  void RequestLoader(std::vector<std::string> paths, LoaderFactory makeLoader) override;
  // Keep up to `count` recently fetched resources of the exact loader class; below 1, no limit.
  void ReserveLoaders(std::type_index loaderClass, int32_t count) override;
  // Null while loading. Marks the resource recently used on its loader class's keep list.
  ResourceLoader* FindLoader(std::string_view key) override;

  // Starts every loader not started before and calls `onComplete` once when all have reported
  // (loaders started earlier count at once). With nothing in the set it completes inside the call
  // without loading. The completion may run before Load returns.
  void Load(std::function<void()> onComplete);
  // The same; when the set is released (or destroyed) before the load completes, `onAbandoned`
  // runs instead of `onComplete`, from inside that release, after the set is emptied. It must not
  // use the set, which may be in its destructor.
  void Load(std::function<void()> onComplete, std::function<void()> onAbandoned);
  // Releases every loader and empties the set; a load in flight is abandoned. The set may be
  // filled and loaded again.
  void Release();
  // Before this set loads: with `keepReserved`, moves in the entries that `previous` keeps and its
  // keep lists; then every key requested here that `previous` holds moves over with its loader,
  // in place of the new one. `previous` keeps the rest. Null does nothing.
  void TakeOver(ResourceSet* previous, bool keepReserved);

  bool IsLoading() const { return _loading; }
  size_t Count() const { return _entries.size(); }
  bool Contains(std::string_view key) const { return _index.contains(key); }

 private:
  struct Entry {
    std::string key;
    std::vector<std::string> paths;
    bool started = false;
    bool kept = false;
    std::unique_ptr<ResourceLoader> loader;
  };
  struct KeepList {
    int32_t capacity = 0;
    std::vector<std::string> keys;  // most recently used first
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  // Alive while the set holds its current contents; replaced on release, so that the countdowns
  // of an abandoned load find it gone.
  struct Generation {};
  struct Countdown;

  using Entries = std::list<Entry>;

  static void CountDown(Countdown& countdown);
  void Touch(KeepList& list, Entry& entry);
  Entry* Find(std::string_view key);
  void Discard(Entries::iterator entry);
  // Moves `entry` of `from` into this set before `position`.
  void MoveIn(ResourceSet& from, Entries::iterator entry, Entries::iterator position);

  Entries _entries;
  std::unordered_map<std::string, Entries::iterator, KeyHash, std::equal_to<>> _index;
  std::unordered_map<std::type_index, KeepList> _keepLists;
  std::shared_ptr<Generation> _generation;
  std::vector<std::weak_ptr<Countdown>> _inFlight;  // loads not yet complete, for their abandon callbacks
  bool _loading = false;
};

}  // namespace resources
