/*
 * Unpacks the scene's tuple of record types and registers them all in one call.
 */
#include "scene/scene_records.h"

#include "storage/record_codec.h"

namespace scene {

namespace {

template <class... Ts>
void RegisterAll(std::tuple<Ts...>*) {
  storage::RegisterRecords<Ts...>();
}

}  // namespace

void RegisterSceneRecords() { RegisterAll(static_cast<SceneRecordTypes*>(nullptr)); }

}  // namespace scene
