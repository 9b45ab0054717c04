#include "backend/record_resolver.h"

#include <atomic>

namespace backend {

// Ids count up from 0, which suits FormatterCache, where an id is a vector index. Relaxed order
// suffices because only uniqueness is needed.
uint32_t NextFormatterTypeId() {
  static std::atomic<uint32_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void FormatterTable::Add(uint32_t typeId, Factory factory) {
  // A type listed twice keeps its first place.
  if (_indexes.emplace(typeId, _factories.size()).second) _factories.push_back(factory);
}

int FormatterTable::IndexOf(uint32_t typeId) const {
  auto it = _indexes.find(typeId);
  return it == _indexes.end() ? -1 : static_cast<int>(it->second);
}

std::unique_ptr<FormatterBase> FormatterTable::Create(uint32_t typeId) const {
  const int index = IndexOf(typeId);
  if (index < 0) return nullptr;
  return _factories[static_cast<size_t>(index)]();
}

const FormatterBase* TableResolver::Find(const FormatterRequest& request) {
  return _cache.GetOrCreate(request.typeId, [&] { return _table.Create(request.typeId); });
}

const FormatterBase* StandardResolver::Find(const FormatterRequest& request) {
  return _cache.GetOrCreate(request.typeId, [&]() -> std::unique_ptr<FormatterBase> {
    // A null result is remembered under the id, so a later request that does carry makeStandard
    // still gets null.
    return request.makeStandard ? request.makeStandard() : nullptr;
  });
}

const FormatterBase* CompositeResolver::Find(const FormatterRequest& request) {
  for (IRecordResolver* resolver : _resolvers) {
    if (const FormatterBase* formatter = resolver->Find(request)) return formatter;
  }
  return nullptr;
}

}  // namespace backend
