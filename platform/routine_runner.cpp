/*
 * Passes calls on to one shared host, looked up through the `_host` handle on each call because
 * the object behind it may have been destroyed since the last one.
 */
#include "platform/routine_runner.h"

#include "platform/log.h"
#include "platform/world.h"

namespace platform {

Handle<RoutineHost> RoutineRunner::_host;

void RoutineRunner::EnsureHost() {
  // A host already waiting for destruction counts as gone, so new routines do not start on it.
  if (RoutineHost* host = _host.Get(); host && !host->IsDestroyPending()) return;
  World* world = World::Current();
  if (!world) return;
  _host = world->CreateObject("")->AddComponent<RoutineHost>();
}

RoutineHandle RoutineRunner::Run(Routine routine) {
  EnsureHost();
  RoutineHost* host = _host.Get();
  if (!host) {
    Log::ErrorOnce("platform", "RoutineRunner: there is no world to run routines in");
    return {};
  }
  return host->StartRoutine(std::move(routine));
}

void RoutineRunner::Stop(RoutineHandle handle) {
  EnsureHost();
  if (RoutineHost* host = _host.Get()) host->StopRoutine(handle);
}

bool RoutineRunner::IsRunning(RoutineHandle handle) {
  // Only looks: without a host the answer is false, and none is made.
  RoutineHost* host = _host.Get();
  return host && host->GetWorld().Routines().IsRunning(handle);
}

}  // namespace platform
