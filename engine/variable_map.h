#pragma once

// The map of script variables: name to text value, keyed by exact (ordinal) name and looked up
// with string views too. It counts changes of its key set, so that compiled conditions can keep
// where a name's value lives and look it up again only when keys come or go.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace engine {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

class VariableMap {
 public:
  using Map = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;
  using value_type = Map::value_type;
  using iterator = Map::iterator;
  using const_iterator = Map::const_iterator;

  VariableMap() = default;
  VariableMap(std::initializer_list<value_type> items) : _map(items) {}
  VariableMap(const VariableMap& other) : _map(other._map) {}
  VariableMap(VariableMap&& other) noexcept : _map(std::move(other._map)) { other.KeysChanged(); }
  VariableMap& operator=(const VariableMap& other) {
    if (this != &other) {
      _map = other._map;
      KeysChanged();
    }
    return *this;
  }
  VariableMap& operator=(VariableMap&& other) noexcept {
    _map = std::move(other._map);
    KeysChanged();
    other.KeysChanged();
    return *this;
  }
  VariableMap& operator=(std::initializer_list<value_type> items) {
    _map = items;
    KeysChanged();
    return *this;
  }

  // The value under `name`, made empty when it was absent.
  std::string& operator[](std::string_view name) {
    auto found = _map.find(name);
    if (found != _map.end()) return found->second;
    KeysChanged();
    std::string key(name.data(), name.size());
    return _map.try_emplace(std::move(key)).first->second;
  }
  std::string& at(std::string_view name) { return const_cast<std::string&>(std::as_const(*this).at(name)); }
  const std::string& at(std::string_view name) const {
    auto found = _map.find(name);
    if (found == _map.end()) throw std::out_of_range("no such variable");
    return found->second;
  }
  iterator find(std::string_view name) { return _map.find(name); }
  const_iterator find(std::string_view name) const { return _map.find(name); }
  bool contains(std::string_view name) const { return _map.find(name) != _map.end(); }

  std::pair<iterator, bool> insert_or_assign(std::string name, std::string value) {
    auto result = _map.insert_or_assign(std::move(name), std::move(value));
    if (result.second) KeysChanged();
    return result;
  }
  size_t erase(std::string_view name) {
    auto found = _map.find(name);
    if (found == _map.end()) return 0;
    erase(found);
    return 1;
  }
  iterator erase(const_iterator position) {
    KeysChanged();
    return _map.erase(position);
  }
  void clear() {
    KeysChanged();
    _map.clear();
  }

  size_t size() const { return _map.size(); }
  bool empty() const { return _map.empty(); }
  iterator begin() { return _map.begin(); }
  iterator end() { return _map.end(); }
  const_iterator begin() const { return _map.begin(); }
  const_iterator end() const { return _map.end(); }

  friend bool operator==(const VariableMap& a, const VariableMap& b) { return a._map == b._map; }

  // Changes whenever a key is added or removed, or the map is replaced; never repeats.
  uint64_t KeyVersion() const { return _keyVersion; }

 private:
  static uint64_t NextVersion() {
    static std::atomic<uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  void KeysChanged() { _keyVersion = NextVersion(); }

  Map _map;
  uint64_t _keyVersion = NextVersion();
};

}  // namespace engine
