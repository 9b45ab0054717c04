#include "engine/command_records.h"

#include "storage/record_codec.h"

namespace engine {

namespace {

template <class... Ts>
void RegisterAll(std::tuple<Ts...>*) {
  storage::RegisterRecords<Ts...>();
}

}  // namespace

void RegisterEngineRecords() { RegisterAll(static_cast<EngineRecordTypes*>(nullptr)); }

}  // namespace engine
