#pragma once

// A dictionary from text that keeps its entries in the order their keys were first set, and its
// form in the binary object format: a dictionary like std::map's, entries written in that order
// and read back in file order (the first of a repeated key stays).

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "storage/record_codec.h"

namespace storage {

template <class V>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, V>;

  // A new key goes last; a key already there keeps its place and takes the new value.
  void Set(std::string key, V value) {
    const auto [at, added] = _index.try_emplace(key, _entries.size());
    if (added) {
      _entries.emplace_back(std::move(key), std::move(value));
    } else {
      _entries[at->second].second = std::move(value);
    }
  }
  // Keeps the first value of a key: false when the key was there already.
  bool TryAdd(std::string key, V value) {
    const auto [at, added] = _index.try_emplace(key, _entries.size());
    if (added) _entries.emplace_back(std::move(key), std::move(value));
    return added;
  }
  const V* Find(std::string_view key) const {
    const auto at = _index.find(std::string(key));
    return at == _index.end() ? nullptr : &_entries[at->second].second;
  }
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }
  void clear() {
    _entries.clear();
    _index.clear();
  }
  void reserve(size_t count) {
    _entries.reserve(count);
    _index.reserve(count);
  }
  auto begin() const { return _entries.begin(); }
  auto end() const { return _entries.end(); }

  bool operator==(const OrderedMap& other) const { return _entries == other._entries; }

 private:
  std::vector<Entry> _entries;
  std::unordered_map<std::string, size_t> _index;
};

namespace detail {

template <class V>
struct Codec<OrderedMap<V>> {
  using Map = OrderedMap<V>;
  static ValueOps Make() {
    ValueOps ops = BaseOps<Map>(ValueKind::Dictionary, "Dictionary`2", "System.Collections.Generic.Dictionary`2");
    ops.element = &OpsPointer<V>;
    ops.key = &OpsPointer<std::string>;
    ops.fromNull = [](void* d) {
      static_cast<Map*>(d)->clear();
      return ReadResult::Ok();
    };
    ops.readDictionary = &ReadDictionary;
    ops.count = [](WriteContext& c, const void* v) {
      const ValueOps& keyOps = OpsOf<std::string>();
      const ValueOps& valueOps = OpsOf<V>();
      for (const auto& [key, value] : *static_cast<const Map*>(v)) {
        keyOps.count(c, &key);
        valueOps.count(c, &value);
      }
    };
    ops.write = [](WriteContext& c, const void* v) {
      const Map& map = *static_cast<const Map*>(v);
      const ValueOps& keyOps = OpsOf<std::string>();
      const ValueOps& valueOps = OpsOf<V>();
      c.Out().U8(static_cast<uint8_t>(ValueTag::Map));
      c.Out().I32(static_cast<int32_t>(map.size()));
      for (const auto& [key, value] : map) {
        keyOps.write(c, &key);
        valueOps.write(c, &value);
      }
    };
    return ops;
  }
  static ReadResult ReadDictionary(ReadContext& c, void* d, int32_t count) {
    Map& map = *static_cast<Map*>(d);
    map.clear();
    if (count < 0) return ReadResult::Ok();
    c.CheckCount(count, 2);
    for (int32_t i = 0; i < count; ++i) {
      std::string key;
      V value{};
      ReadResult keyResult, valueResult;
      c.MoveTo(ReadValueAt<std::string>(c, c.At(), &key, [&](ReadResult result) { keyResult = result; }));
      c.MoveTo(ReadValueAt<V>(c, c.At(), &value, [&](ReadResult result) { valueResult = result; }));
      if (keyResult.status == ReadResult::Stored && valueResult.status != ReadResult::Failed) {
        map.TryAdd(std::move(key), std::move(value));
      } else if (c.HasMessages()) {
        c.Message("Invalid cast in dictionary");
      }
    }
    return ReadResult::Ok();
  }
};

}  // namespace detail
}  // namespace storage
