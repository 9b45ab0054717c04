/*
 * Compiles the codecs of the story records, matching the header's extern templates, and registers
 * every engine record type.
 */
#include "engine/command_records.h"

#include "storage/record_codec.h"

#define NARRIO_ENGINE_RECORD_INSTANCE(T)                         \
  template const storage::ValueOps& storage::OpsOf<engine::T>(); \
  template const storage::RecordType& storage::RecordTypeOf<engine::T>();
NARRIO_ENGINE_RECORDS_STORY(NARRIO_ENGINE_RECORD_INSTANCE)
#undef NARRIO_ENGINE_RECORD_INSTANCE

namespace engine {

namespace {

template <class... Ts>
void RegisterAll(std::tuple<Ts...>*) {
  storage::RegisterRecords<Ts...>();
}

}  // namespace

// The null pointer is never dereferenced; its type alone lets Ts be deduced.
void RegisterEngineRecords() { RegisterAll(static_cast<EngineRecordTypes*>(nullptr)); }

}  // namespace engine
