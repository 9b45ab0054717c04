#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

// A small cache from text keys to values that keeps at most `capacity` entries and forgets the
// least recently used first (parsed skeleton and atlas data by file path). Searched linearly: the
// capacities in use are small. Main thread only.
template <class T>
class RecentlyUsedCache {
 public:
  // A capacity of 0 or less keeps every entry.
  explicit RecentlyUsedCache(int32_t capacity) : _capacity(capacity) {}

  // The value under the key, made the most recent; T's default for a key that is absent or not
  // given, leaving the order as it was.
  T Get(std::optional<std::string_view> key) {
    if (!key) return T{};
    const auto it = Find(*key);
    if (it == _entries.end()) return T{};
    if (it != _entries.begin()) _entries.splice(_entries.begin(), _entries, it);
    return _entries.front().second;
  }

  // Stores the value as the most recent, replacing one under the same key. No key: nothing.
  void Add(std::optional<std::string_view> key, T value) {
    if (!key) return;
    if (const auto it = Find(*key); it != _entries.end()) _entries.erase(it);
    _entries.emplace_front(std::string(*key), std::move(value));
    if (_capacity >= 1) {
      while (_entries.size() > static_cast<size_t>(_capacity)) _entries.pop_back();
    }
  }

  void Clear() { _entries.clear(); }

  size_t Count() const { return _entries.size(); }
  int32_t Capacity() const { return _capacity; }

 private:
  using Entries = std::list<std::pair<std::string, T>>;

  typename Entries::iterator Find(std::string_view key) {
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
      if (it->first == key) return it;
    }
    return _entries.end();
  }

  Entries _entries;  // most recently used first; keys unique
  int32_t _capacity;
};

}  // namespace engine
