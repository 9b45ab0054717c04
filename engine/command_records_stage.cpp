// The scene, camera and transition records' codecs; see command_records.h.

#include "engine/command_records.h"
#include "storage/record_codec.h"

#define NARRIO_ENGINE_RECORD_INSTANCE(T)                         \
  template const storage::ValueOps& storage::OpsOf<engine::T>(); \
  template const storage::RecordType& storage::RecordTypeOf<engine::T>();
NARRIO_ENGINE_RECORDS_STAGE(NARRIO_ENGINE_RECORD_INSTANCE)
#undef NARRIO_ENGINE_RECORD_INSTANCE
