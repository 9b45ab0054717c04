#include "storage/record_type.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace storage {
namespace {

struct Registry {
  std::shared_mutex mutex;
  std::unordered_map<std::string_view, const RecordType*> byName;
  std::unordered_map<std::type_index, const RecordType*> byType;
  std::vector<const RecordType*> all;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

const MemberOps* RecordType::FindMember(std::string_view name) const {
  for (const MemberOps& member : members) {
    if (member.name == name) return &member;
  }
  return nullptr;
}

void RecordRegistry::Add(const RecordType* type) {
  Registry& registry = GetRegistry();
  std::unique_lock lock(registry.mutex);
  // The first registration of a name wins; a second C++ type with the same file name is a
  // declaration mistake that the registry test catches.
  if (registry.byType.emplace(type->cppType, type).second) registry.all.push_back(type);
  registry.byName.emplace(type->fullName, type);
}

const RecordType* RecordRegistry::Find(std::string_view fullName) {
  Registry& registry = GetRegistry();
  std::shared_lock lock(registry.mutex);
  auto it = registry.byName.find(fullName);
  return it == registry.byName.end() ? nullptr : it->second;
}

const RecordType* RecordRegistry::Find(std::type_index cppType) {
  Registry& registry = GetRegistry();
  std::shared_lock lock(registry.mutex);
  auto it = registry.byType.find(cppType);
  return it == registry.byType.end() ? nullptr : it->second;
}

namespace {
void Reach(const ValueOps& ops, std::unordered_set<const ValueOps*>& seen) {
  if (!seen.insert(&ops).second) return;
  if (ops.record) {
    for (const MemberOps& member : ops.record()->members) Reach(*member.type, seen);
  }
  if (ops.element) Reach(*ops.element(), seen);
  if (ops.key) Reach(*ops.key(), seen);
}
}  // namespace

void RecordRegistry::AddReachable(const ValueOps& ops) {
  std::unordered_set<const ValueOps*> seen;
  Reach(ops, seen);
}

std::vector<const RecordType*> RecordRegistry::All() {
  Registry& registry = GetRegistry();
  std::shared_lock lock(registry.mutex);
  return registry.all;
}

}  // namespace storage
