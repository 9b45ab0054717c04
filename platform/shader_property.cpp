/*
 * Interns names under one lock: `ids` maps a name to its id, and `names` maps back, with the id as
 * index.
 */
#include "platform/shader_property.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

struct NameTable {
  std::mutex mutex;
  std::unordered_map<std::string, PropertyId> ids;
  std::vector<std::string> names;
};

NameTable& Table() {
  static NameTable* table = new NameTable();  // never destroyed: ids outlive static destructors
  return *table;
}

}  // namespace

PropertyId ShaderPropertyId(std::string_view name) {
  NameTable& table = Table();
  std::lock_guard lock(table.mutex);
  // The next free index is the new id; a known name keeps its old one.
  auto [it, added] = table.ids.try_emplace(std::string(name), static_cast<PropertyId>(table.names.size()));
  if (added) table.names.emplace_back(name);
  return it->second;
}

std::string ShaderPropertyName(PropertyId id) {
  NameTable& table = Table();
  std::lock_guard lock(table.mutex);
  if (id < 0 || static_cast<size_t>(id) >= table.names.size()) return {};
  // Returns a copy, since `names` may reallocate once the lock is released.
  return table.names[static_cast<size_t>(id)];
}

}  // namespace platform
