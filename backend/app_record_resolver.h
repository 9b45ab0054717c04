#pragma once

#include "backend/record_resolver.h"

namespace backend {

// The app's type table (records/app_record_types.h): each type mapped to a small integer, built
// once at first use, and a fresh formatter for a type of the table.
class RecordTypeTable {
 public:
  static const FormatterTable& Get();
  template <class T>
  static std::unique_ptr<FormatterBase> GetFormatter() {
    return Get().Create(FormatterTypeId<T>());
  }
};

// Answers every type of the app's type table and nothing else, keeping one formatter per type
// from its first request on. Safe from any thread.
class AppRecordResolver : public IRecordResolver {
 public:
  // The one the default resolver uses, kept for the whole process.
  static AppRecordResolver& Shared();

  const FormatterBase* Find(const FormatterRequest& request) override;

 private:
  FormatterCache _cache;
};

}  // namespace backend
