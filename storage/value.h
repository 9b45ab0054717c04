#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace storage {

// The untyped tree an untyped read gives: null, an integer, a float, a text, a list, or a map
// (entries in file order). A record reads as a map whose first key is "$type" with its full
// type name, then one entry per member.
class Value {
 public:
  using List = std::vector<Value>;
  using Map = std::vector<std::pair<Value, Value>>;

  Value() = default;
  Value(int32_t v) : _data(v) {}  // NOLINT: implicit, like the scalar it holds
  Value(float v) : _data(v) {}  // NOLINT
  Value(std::string v) : _data(std::move(v)) {}  // NOLINT
  Value(const char* v) : _data(std::string(v)) {}  // NOLINT
  Value(List v) : _data(std::move(v)) {}  // NOLINT
  Value(Map v) : _data(std::move(v)) {}  // NOLINT

  bool IsNull() const { return std::holds_alternative<std::monostate>(_data); }
  const int32_t* AsInt() const { return std::get_if<int32_t>(&_data); }
  const float* AsFloat() const { return std::get_if<float>(&_data); }
  const std::string* AsString() const { return std::get_if<std::string>(&_data); }
  const List* AsList() const { return std::get_if<List>(&_data); }
  const Map* AsMap() const { return std::get_if<Map>(&_data); }
  List* AsList() { return std::get_if<List>(&_data); }
  Map* AsMap() { return std::get_if<Map>(&_data); }

  // Map lookup by text key; null when absent or not a map.
  const Value* Find(std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b);
  // A total order (floats by bits) so maps can index their keys.
  friend bool operator<(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, int32_t, float, std::string, List, Map> _data;
};

}  // namespace storage
