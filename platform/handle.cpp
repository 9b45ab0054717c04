#include "platform/handle.h"

#include <vector>

namespace platform {
namespace {

// Slot 0 is never used, so a default id never resolves.
struct Slot {
  EngineObject* object = nullptr;
  uint32_t generation = 1;
};

struct Registry {
  std::vector<Slot> slots{Slot{}};
  std::vector<uint32_t> freeSlots;
};

// Never destroyed: objects held by other statics (the glyph atlas's textures) are destroyed at
// exit, after a registry made later than them would be gone.
Registry& GetRegistry() {
  static Registry* const registry = new Registry;
  return *registry;
}

}  // namespace

EngineObject::EngineObject() {
  Registry& registry = GetRegistry();
  uint32_t slot;
  if (!registry.freeSlots.empty()) {
    slot = registry.freeSlots.back();
    registry.freeSlots.pop_back();
  } else {
    slot = static_cast<uint32_t>(registry.slots.size());
    registry.slots.push_back(Slot{});
  }
  registry.slots[slot].object = this;
  _id = Id{slot, registry.slots[slot].generation};
}

EngineObject::~EngineObject() {
  Registry& registry = GetRegistry();
  Slot& slot = registry.slots[_id.slot];
  slot.object = nullptr;
  ++slot.generation;
  registry.freeSlots.push_back(_id.slot);
}

EngineObject* EngineObject::Resolve(Id id) {
  Registry& registry = GetRegistry();
  if (id.slot == 0 || id.slot >= registry.slots.size()) return nullptr;
  const Slot& slot = registry.slots[id.slot];
  return slot.generation == id.generation ? slot.object : nullptr;
}

}  // namespace platform
