#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace backend {

// The keys of a map-shaped record, matched against the raw UTF-8 bytes of a key read from the
// wire: byte for byte, case-sensitive, no text built. Bodies usually list keys in key-table
// order, so the key after the last match is tried first.
class KeyDictionary {
 public:
  // The views must outlive the dictionary (record keys are static text).
  explicit KeyDictionary(std::span<const std::string_view> keys) : _keys(keys.begin(), keys.end()) {}

  // The member index of `bytes`, or -1 for a key the record does not have.
  int Find(std::string_view bytes, size_t expected) const {
    if (expected < _keys.size() && _keys[expected] == bytes) return static_cast<int>(expected);
    for (size_t i = 0; i < _keys.size(); ++i) {
      if (_keys[i] == bytes) return static_cast<int>(i);
    }
    return -1;
  }
  size_t Size() const { return _keys.size(); }

 private:
  std::vector<std::string_view> _keys;
};

}  // namespace backend
