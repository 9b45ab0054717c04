#include "backend/app_record_resolver.h"

#include <atomic>

#include "backend/records/app_record_types.h"

namespace backend {

const FormatterTable& RecordTypeTable::Get() {
  static const FormatterTable table = FormatterTable::Of(AppRecordTypes{});
  return table;
}

AppRecordResolver& AppRecordResolver::Shared() {
  static AppRecordResolver* resolver = new AppRecordResolver();  // outlives every static that encodes
  return *resolver;
}

const FormatterBase* AppRecordResolver::Find(const FormatterRequest& request) {
  return _cache.GetOrCreate(request.typeId, [&] { return RecordTypeTable::Get().Create(request.typeId); });
}

namespace {

std::atomic<IRecordResolver*> chosenDefault{nullptr};

IRecordResolver& BuiltInDefault() {
  static StandardResolver* standard = new StandardResolver();
  static CompositeResolver* chain = new CompositeResolver({&AppRecordResolver::Shared(), standard});
  return *chain;
}

}  // namespace

IRecordResolver& DefaultResolver() {
  if (IRecordResolver* chosen = chosenDefault.load(std::memory_order_acquire)) return *chosen;
  return BuiltInDefault();
}

void SetDefaultResolver(IRecordResolver* resolver) { chosenDefault.store(resolver, std::memory_order_release); }

}  // namespace backend
