#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// HTTP header fields in the order they were added. Names compare without regard to ASCII case,
// as HTTP defines them; values are kept as given.
class HttpHeaders {
 public:
  using Field = std::pair<std::string, std::string>;

  // Replaces the value of the first field of that name, or adds the field at the end.
  void Set(std::string_view name, std::string_view value);
  // Adds the field at the end even when one of that name exists (response headers may repeat).
  void Add(std::string_view name, std::string_view value);
  // The value of the first field of that name, or null.
  const std::string* Find(std::string_view name) const;
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  // True when the field exists and holds exactly `value`.
  bool Holds(std::string_view name, std::string_view value) const;
  void Remove(std::string_view name);
  void Clear() { _fields.clear(); }

  size_t Size() const { return _fields.size(); }
  bool Empty() const { return _fields.empty(); }
  auto begin() const { return _fields.begin(); }
  auto end() const { return _fields.end(); }

  static bool NamesEqual(std::string_view a, std::string_view b);

 private:
  std::vector<Field> _fields;
};

}  // namespace platform
