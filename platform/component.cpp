/*
 * Serves component memory from per-size free lists backed by chunks, and passes enable changes and
 * routine calls on to the owner and its world. Allocation reuses the block freed last in its class
 * before carving new memory, and deletion pushes the block back on that list. Both find the class
 * from the size alone, so the two sizes must agree.
 */
#include "platform/component.h"

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/world.h"

namespace platform {
namespace {

// Size classes of 16 bytes up to 512; larger components use the global heap. Blocks are carved
// from 64 KiB chunks that live for the whole run. Main thread only, like components themselves.
// Under AddressSanitizer the pools are off so that use-after-free is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool UsePools = false;
#else
constexpr bool UsePools = true;
#endif
constexpr size_t Granule = 16;
constexpr size_t MaxPooled = 512;
constexpr size_t ChunkSize = 64 * 1024;

// The link lies in the freed block's own first bytes, so the list needs no extra memory.
struct FreeBlock {
  FreeBlock* next;
};

struct SizeClass {
  FreeBlock* free = nullptr;
  std::byte* cursor = nullptr;
  std::byte* end = nullptr;
};

SizeClass g_classes[MaxPooled / Granule];

// Rounds up to whole granules, counted from zero: 16 bytes give class 0, 17 give 1, 512 give 31,
// the last entry.
size_t ClassOf(size_t size) { return (size + Granule - 1) / Granule - 1; }

}  // namespace

void* Component::operator new(size_t size) {
  if (!UsePools || size > MaxPooled) return ::operator new(size);
  SizeClass& sizeClass = g_classes[ClassOf(size)];
  if (FreeBlock* block = sizeClass.free) {
    sizeClass.free = block->next;
    return block;
  }
  const size_t blockSize = (ClassOf(size) + 1) * Granule;
  // A tail too short for a block is left unused: 48-byte blocks fill 65520 of 65536 bytes.
  if (sizeClass.cursor == nullptr || static_cast<size_t>(sizeClass.end - sizeClass.cursor) < blockSize) {
    sizeClass.cursor = static_cast<std::byte*>(::operator new(ChunkSize));
    sizeClass.end = sizeClass.cursor + ChunkSize;
  }
  void* block = sizeClass.cursor;
  sizeClass.cursor += blockSize;
  return block;
}

// The virtual destructor makes `size` that of the most derived type, even when deleting through a
// base pointer.
void Component::operator delete(void* pointer, size_t size) noexcept {
  if (!pointer) return;
  if (!UsePools || size > MaxPooled) {
    ::operator delete(pointer);
    return;
  }
  SizeClass& sizeClass = g_classes[ClassOf(size)];
  auto* block = static_cast<FreeBlock*>(pointer);
  block->next = sizeClass.free;
  sizeClass.free = block;
}

World& Component::GetWorld() const { return _owner->GetWorld(); }

void Component::SetEnabled(bool enabled) {
  if (_enabled == enabled) return;
  // Stored before the calls below, so that they already see the new state.
  _enabled = enabled;
  GetWorld().ComponentEnabledChanged(this);
  if (_owner) _owner->NotifyStructure();
}

bool Component::IsActiveAndEnabled() const { return _enabledNotified; }

// A component awaiting destruction counts as inactive, so StartRoutine refuses it too.
bool Component::OwnerActive() const { return _owner && _owner->ActiveInHierarchy() && !_destroyPending; }

RoutineHandle Component::StartRoutine(Routine routine) {
  if (!OwnerActive()) {
    Log::Warning("platform", "A routine cannot start on a component whose object is inactive");
    return {};
  }
  return GetWorld().Routines().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) { GetWorld().Routines().Stop(handle); }

}  // namespace platform
