#include "resources/resource_set.h"

#include <algorithm>
#include <utility>

#include "platform/log.h"
#include "platform/out_of_memory.h"

namespace resources {

struct ResourceSet::Countdown {
  int remaining = 0;
  std::function<void()> onComplete;
  std::function<void()> onAbandoned;
  std::weak_ptr<Generation> generation;
  ResourceSet* set = nullptr;  // valid while `generation` lives
};

ResourceSet::ResourceSet() : _generation(std::make_shared<Generation>()) {}

ResourceSet::~ResourceSet() { Release(); }

void ResourceSet::RequestLoader(std::vector<std::string> paths, LoaderFactory makeLoader) {
  if (_loading || !makeLoader) return;
  std::string key = resources::JoinKey(paths);
  if (key.empty() || _index.contains(key)) return;
  std::unique_ptr<ResourceLoader> loader = makeLoader();
  if (!loader) return;
  _entries.push_back(Entry{key, std::move(paths), false, false, std::move(loader)});
  _index.emplace(std::move(key), std::prev(_entries.end()));
}

void ResourceSet::ReserveLoaders(std::type_index loaderClass, int32_t count) {
  if (!keepEnabled) return;
  // An existing list takes the new capacity; its keys are trimmed at the next touch.
  _keepLists[loaderClass].capacity = count;
}

ResourceLoader* ResourceSet::FindLoader(std::string_view key) {
  if (key.empty() || _loading) return nullptr;
  Entry* entry = Find(key);
  if (!entry) return nullptr;
  if (!_keepLists.empty()) {
    const ResourceLoader& loader = *entry->loader;
    if (auto list = _keepLists.find(typeid(loader)); list != _keepLists.end()) Touch(list->second, *entry);
  }
  return entry->loader.get();
}

void ResourceSet::Touch(KeepList& list, Entry& entry) {
  std::vector<std::string>& keys = list.keys;
  const auto at = std::find(keys.begin(), keys.end(), entry.key);
  if (at == keys.end()) {
    entry.kept = true;
    keys.insert(keys.begin(), entry.key);
  } else if (at != keys.begin()) {
    std::rotate(keys.begin(), at, at + 1);
  }
  if (list.capacity >= 1 && keys.size() > static_cast<size_t>(list.capacity)) {
    for (size_t i = static_cast<size_t>(list.capacity); i < keys.size(); ++i) {
      if (Entry* dropped = Find(keys[i])) dropped->kept = false;
    }
    keys.resize(static_cast<size_t>(list.capacity));
  }
}

void ResourceSet::Load(std::function<void()> onComplete) { Load(std::move(onComplete), nullptr); }

void ResourceSet::Load(std::function<void()> onComplete, std::function<void()> onAbandoned) {
  if (_entries.empty()) {
    if (onComplete) onComplete();
    return;
  }
  _loading = true;
  auto countdown = std::make_shared<Countdown>();
  countdown->remaining = static_cast<int>(_entries.size());
  countdown->onComplete = std::move(onComplete);
  countdown->onAbandoned = std::move(onAbandoned);
  if (countdown->onAbandoned) {
    std::erase_if(_inFlight, [](const std::weak_ptr<Countdown>& load) { return load.expired(); });
    _inFlight.push_back(countdown);
  }
  countdown->generation = _generation;
  countdown->set = this;

  std::vector<Entry*> snapshot;
  snapshot.reserve(_entries.size());
  for (Entry& entry : _entries) snapshot.push_back(&entry);

  // A completion can release or destroy this set before the walk is over; the generation says so.
  const std::weak_ptr<Generation> generation = _generation;
  for (Entry* entry : snapshot) {
    if (entry->started) {
      CountDown(*countdown);
    } else {
      // Marked first: a completion inside Load that loads the set again must not start it twice.
      entry->started = true;
      auto reported = std::make_shared<bool>(false);
      const auto report = [countdown, reported] {
        if (*reported) return;  // a loader that reports twice counts once
        *reported = true;
        CountDown(*countdown);
      };
      try {
        entry->loader->Load(entry->paths, report);
      } catch (const std::exception& error) {
        platform::RethrowOutOfMemory();
        // A loader that throws has loaded nothing: the set goes on without its asset.
        platform::Log::Error("resources", "Loading \"" + entry->key + "\" failed: " + error.what());
        report();
      } catch (...) {
        platform::RethrowOutOfMemory();
        platform::Log::Error("resources", "Loading \"" + entry->key + "\" failed");
        report();
      }
    }
    if (generation.expired()) return;
  }
}

void ResourceSet::CountDown(Countdown& countdown) {
  if (countdown.generation.expired()) return;  // the set was released: this load is abandoned
  if (--countdown.remaining > 0) return;
  countdown.set->_loading = false;
  std::function<void()> done = std::move(countdown.onComplete);
  countdown.onComplete = nullptr;
  countdown.onAbandoned = nullptr;
  if (done) done();
}

void ResourceSet::Release() {
  // New generation first, so that loaders reporting from inside their Release count nowhere.
  _generation = std::make_shared<Generation>();
  _loading = false;
  std::vector<std::function<void()>> abandoned;
  for (const std::weak_ptr<Countdown>& load : std::exchange(_inFlight, {})) {
    const std::shared_ptr<Countdown> countdown = load.lock();
    if (!countdown || !countdown->onAbandoned) continue;
    countdown->onComplete = nullptr;
    abandoned.push_back(std::exchange(countdown->onAbandoned, nullptr));
  }
  Entries entries = std::move(_entries);
  _entries.clear();
  _index.clear();
  _keepLists.clear();
  for (Entry& entry : entries) entry.loader->Retire();
  entries.clear();
  for (const std::function<void()>& callback : abandoned) callback();
}

ResourceSet::Entry* ResourceSet::Find(std::string_view key) {
  const auto it = _index.find(key);
  return it == _index.end() ? nullptr : &*it->second;
}

void ResourceSet::Discard(Entries::iterator entry) {
  // The key may already name the entry that replaces this one.
  if (const auto it = _index.find(entry->key); it != _index.end() && it->second == entry) _index.erase(it);
  std::unique_ptr<ResourceLoader> loader = std::move(entry->loader);
  _entries.erase(entry);
  loader->Retire();
}

void ResourceSet::MoveIn(ResourceSet& from, Entries::iterator entry, Entries::iterator position) {
  from._index.erase(entry->key);
  _entries.splice(position, from._entries, entry);
  _index.insert_or_assign(entry->key, entry);
}

void ResourceSet::TakeOver(ResourceSet* previous, bool keepReserved) {
  if (!previous || previous == this) return;

  if (keepReserved && !previous->_keepLists.empty()) {
    for (auto it = previous->_entries.begin(); it != previous->_entries.end();) {
      const auto next = std::next(it);
      if (it->kept) {
        const auto own = _index.find(it->key);
        if (own == _index.end()) {
          MoveIn(*previous, it, _entries.end());
        } else {
          const Entries::iterator replaced = own->second;
          MoveIn(*previous, it, replaced);
          Discard(replaced);
        }
      }
      it = next;
    }
    _keepLists = std::move(previous->_keepLists);
    previous->_keepLists.clear();
  }

  for (auto it = _entries.begin(); it != _entries.end();) {
    const auto next = std::next(it);
    if (const auto theirs = previous->_index.find(it->key); theirs != previous->_index.end()) {
      MoveIn(*previous, theirs->second, it);
      Discard(it);
    }
    it = next;
  }
}

}  // namespace resources
