#pragma once

// Resolvers: a table of known types, the standard types, a chain of resolvers, and the
// process-wide default that encoding and decoding use when given none.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "backend/record_formatters.h"

namespace backend {

template <class... Ts>
struct TypeList {
  static constexpr size_t Count = sizeof...(Ts);
};

// A fixed set of types, each mapped to a small integer and the factory of its formatter.
class FormatterTable {
 public:
  using Factory = std::unique_ptr<FormatterBase> (*)();

  template <class... Ts>
  static FormatterTable Of(TypeList<Ts...>) {
    FormatterTable table;
    table._indexes.reserve(sizeof...(Ts));
    table._factories.reserve(sizeof...(Ts));
    (table.Add(FormatterTypeId<Ts>(), &MakeFormatter<Ts>), ...);
    return table;
  }

  size_t Count() const { return _factories.size(); }
  // The small integer of a type, or -1 for a type not in the table.
  int IndexOf(uint32_t typeId) const;
  // A new formatter for a type of the table, or null.
  std::unique_ptr<FormatterBase> Create(uint32_t typeId) const;

 private:
  void Add(uint32_t typeId, Factory factory);

  std::unordered_map<uint32_t, size_t> _indexes;
  std::vector<Factory> _factories;
};

// One formatter per type, made on the type's first request and kept; remembers "none" too.
// Safe from any thread.
class FormatterCache {
 public:
  template <class Create>
  const FormatterBase* GetOrCreate(uint32_t typeId, Create&& create) {
    std::lock_guard lock(_mutex);
    if (typeId >= _slots.size()) _slots.resize(typeId + 1);
    Slot& slot = _slots[typeId];
    if (!slot.asked) {
      slot.formatter = create();
      slot.asked = true;
    }
    return slot.formatter.get();
  }

 private:
  struct Slot {
    bool asked = false;
    std::unique_ptr<FormatterBase> formatter;
  };
  std::mutex _mutex;
  std::vector<Slot> _slots;
};

// Answers the types of one table and nothing else.
class TableResolver : public IRecordResolver {
 public:
  explicit TableResolver(const FormatterTable& table) : _table(table) {}
  const FormatterBase* Find(const FormatterRequest& request) override;

 private:
  const FormatterTable& _table;
  FormatterCache _cache;
};

// Answers the standard types: Int32, Boolean, String, enumerations, lists and dictionaries.
class StandardResolver : public IRecordResolver {
 public:
  const FormatterBase* Find(const FormatterRequest& request) override;

 private:
  FormatterCache _cache;
};

// Asks each resolver in turn; the first that answers wins.
class CompositeResolver : public IRecordResolver {
 public:
  explicit CompositeResolver(std::vector<IRecordResolver*> resolvers) : _resolvers(std::move(resolvers)) {}
  const FormatterBase* Find(const FormatterRequest& request) override;

 private:
  std::vector<IRecordResolver*> _resolvers;
};

// The process-wide resolver: the one set, else (set on first use) the app's record resolver
// followed by the standard one.
IRecordResolver& DefaultResolver();
// Replaces the default; null goes back to the built-in chain. The resolver must outlive its use.
void SetDefaultResolver(IRecordResolver* resolver);

}  // namespace backend
