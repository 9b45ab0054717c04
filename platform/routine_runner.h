#pragma once

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/routine.h"

namespace platform {

// Owner of the routines started through RoutineRunner; it has no behaviour of its own.
class RoutineHost final : public Component {};

// Runs routines for code that is no component (controllers, clients, services). The host object
// is made on first use in the current world; if it is destroyed, its routines end with it and the
// next call makes a new one.
class RoutineRunner {
 public:
  static RoutineHandle Run(Routine routine);
  // Safe on a finished, stopped or unknown handle.
  static void Stop(RoutineHandle handle);
  static void EnsureHost();
  static bool IsRunning(RoutineHandle handle);

 private:
  static Handle<RoutineHost> _host;
};

}  // namespace platform
