/*
 * Runs coroutines across frames. Start puts a routine in a slot and steps it to its first wait;
 * ResumeFrame and ResumeEndOfFrame step those whose wait is over. A root routine and those nested
 * in it share one RoutineState, where Arm records the wait and leaf names the coroutine to resume.
 * Stopping only marks a slot; Reap destroys the coroutine frames when no step or resume loop is
 * under way.
 */
#include "platform/routine.h"

#include <string>

#include "platform/component.h"
#include "platform/frame_clock.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/out_of_memory.h"

namespace platform {

// Returning the parent's handle continues it at once, within the same Step; leaf moves first so it
// no longer names the finished child. A root has no continuation, so control goes back to Step,
// with the root suspended at its end where done() and the exception can still be read.
std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(CoHandle self) noexcept {
  promise_type& promise = self.promise();
  if (promise.continuation) {
    promise.state->leaf = promise.continuation;
    return promise.continuation;
  }
  return std::noop_coroutine();
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (_handle) _handle.destroy();
    _handle = std::exchange(other._handle, {});
  }
  return *this;
}

Routine::~Routine() {
  if (_handle) _handle.destroy();
}

// The child borrows the parent's state and starts at once through the returned handle. If A awaits
// B and B waits for a frame, leaf is B, so the next Step resumes B directly.
std::coroutine_handle<> Routine::await_suspend(CoHandle parent) noexcept {
  promise_type& child = _handle.promise();
  child.state = parent.promise().state;
  child.continuation = parent;
  child.state->leaf = _handle;
  return _handle;
}

void Routine::await_resume() {
  // Rethrows the child's failure at the parent's co_await, where the parent may catch it.
  if (_handle && _handle.promise().exception) std::rethrow_exception(_handle.promise().exception);
}

void NextFrame::Arm(RoutineState& state) noexcept {
  state.wait = WaitKind::NextFrame;
  state.frame = state.scheduler->Clock().FrameCount() + 1;
}

void EndOfFrame::Arm(RoutineState& state) noexcept {
  state.wait = WaitKind::EndOfFrame;
  const uint64_t frame = state.scheduler->Clock().FrameCount();
  // Armed earlier in frame 10, the wait ends in frame 10's end phase; armed during that phase, it
  // ends in frame 11, so a loop of such waits runs once per frame.
  state.frame = state.scheduler->InEndOfFramePhase() ? frame + 1 : frame;
}

void WaitSeconds::Arm(RoutineState& state) noexcept {
  const FrameClock& clock = state.scheduler->Clock();
  state.wait = WaitKind::Seconds;
  // Both limits must pass, so a wait of 0 seconds still lasts until the next frame. Armed at time
  // 2.0 with 1.5 seconds, it ends in the first later frame whose time is at least 3.5.
  state.frame = clock.FrameCount() + 1;
  state.until = clock.Time() + seconds;
}

void WaitSecondsRealtime::Arm(RoutineState& state) noexcept {
  const FrameClock& clock = state.scheduler->Clock();
  state.wait = WaitKind::SecondsRealtime;
  state.frame = clock.FrameCount() + 1;
  state.until = clock.UnscaledTime() + seconds;
}

void WaitUntil::Arm(RoutineState& state) noexcept {
  state.wait = WaitKind::Until;
  state.frame = state.scheduler->Clock().FrameCount() + 1;
  state.predicate = std::move(predicate);
}

RoutineScheduler::RoutineScheduler(const FrameClock& clock) : _clock(clock) {}

RoutineScheduler::~RoutineScheduler() { StopAll(); }

RoutineHandle RoutineScheduler::Start(Component* owner, Routine routine) {
  if (!routine.Valid()) return {};
  uint32_t index;
  if (!_free.empty()) {
    index = _free.back();
    _free.pop_back();
  } else {
    index = static_cast<uint32_t>(_slots.size());
    _slots.emplace_back();
  }
  Slot& slot = _slots[index];
  // Takes over the coroutine frame, leaving the parameter empty so its destructor frees nothing.
  slot.root = routine.Release();
  slot.state = RoutineState{};
  slot.state.scheduler = this;
  slot.state.leaf = slot.root;
  slot.root.promise().state = &slot.state;
  slot.owner = owner;
  slot.live = true;
  slot.stopped = false;
  _active.push_back(index);
  // Taken before Step, because a routine that ends at once may be reaped below, which raises the
  // generation; the caller then gets a handle that is already stale.
  const RoutineHandle handle{index, slot.generation};
  Step(index);
  if (_depth == 0) Reap();
  return handle;
}

void RoutineScheduler::Stop(RoutineHandle handle) {
  // Slot 0 is never handed out, so a default handle ends here.
  if (handle.slot == 0 || handle.slot >= _slots.size()) return;
  Slot& slot = _slots[handle.slot];
  if (!slot.live || slot.generation != handle.generation || slot.stopped) return;
  slot.stopped = true;
  _needsReap = true;
  // A routine that stops itself is still running, at a depth above 0, so its frame is left for a
  // later Reap.
  if (_depth == 0) Reap();
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
  if (handle.slot == 0 || handle.slot >= _slots.size()) return false;
  const Slot& slot = _slots[handle.slot];
  return slot.live && !slot.stopped && slot.generation == handle.generation;
}

bool RoutineScheduler::Ready(const Slot& slot, bool endOfFrame) const {
  const RoutineState& state = slot.state;
  if (endOfFrame) return state.wait == WaitKind::EndOfFrame && _clock.FrameCount() >= state.frame;
  switch (state.wait) {
    case WaitKind::NextFrame: return _clock.FrameCount() >= state.frame;
    case WaitKind::Seconds: return _clock.FrameCount() >= state.frame && _clock.Time() >= state.until;
    case WaitKind::SecondsRealtime:
      return _clock.FrameCount() >= state.frame && _clock.UnscaledTime() >= state.until;
    // The frame test comes first, so the predicate is not called in the frame that armed it. It is
    // caller code and may throw, which ResumeFrame handles.
    case WaitKind::Until: return _clock.FrameCount() >= state.frame && state.predicate && state.predicate();
    case WaitKind::EndOfFrame:
    case WaitKind::None: return false;
  }
  return false;
}

void RoutineScheduler::Step(uint32_t index) {
  Slot& slot = _slots[index];
  // Cleared before resuming, since the routine may arm a new wait while it runs.
  slot.state.wait = WaitKind::None;
  slot.state.predicate = nullptr;
  ++_depth;
  slot.state.leaf.resume();
  --_depth;
  if (slot.root.done()) {
    // A nested routine's exception gets here only if no awaiting parent caught it. It is logged
    // and the routine ends.
    if (slot.root.promise().exception) {
      try {
        std::rethrow_exception(slot.root.promise().exception);
      } catch (const std::exception& e) {
        platform::RethrowOutOfMemory();
        Log::ErrorOnce("platform", std::string("Routine failed: ") + e.what());
      } catch (...) {
        platform::RethrowOutOfMemory();
        Log::ErrorOnce("platform", "Routine failed with an unknown exception");
      }
    }
    slot.stopped = true;
    _needsReap = true;
  }
}

void RoutineScheduler::ResumeFrame() {
  ++_depth;
  // Routines started during the loop are appended and have already run to their first wait, so
  // they are left out. Indexing stays valid if _active reallocates, and the raised depth keeps
  // Reap from shrinking it.
  const size_t count = _active.size();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t index = _active[i];
    Slot& slot = _slots[index];
    if (slot.stopped) continue;
    const Component* owner = slot.owner.Get();
    // A missing or inactive owner ends the routine for good; it does not pause it.
    if (!owner || !owner->OwnerActive()) {
      slot.stopped = true;
      _needsReap = true;
      continue;
    }
    bool ready;
    try {
      ready = Ready(slot, false);
    } catch (const std::exception& e) {
      platform::RethrowOutOfMemory();
      Log::ErrorOnce("platform", std::string("Routine wait failed: ") + e.what());
      slot.stopped = true;
      _needsReap = true;
      continue;
    }
    if (ready) Step(index);
  }
  --_depth;
  if (_depth == 0) Reap();
}

void RoutineScheduler::ResumeEndOfFrame() {
  _inEndOfFrame = true;
  ++_depth;
  const size_t count = _active.size();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t index = _active[i];
    Slot& slot = _slots[index];
    // Readiness is tested before the owner, so routines in other waits are left to ResumeFrame.
    if (slot.stopped || !Ready(slot, true)) continue;
    const Component* owner = slot.owner.Get();
    if (!owner || !owner->OwnerActive()) {
      slot.stopped = true;
      _needsReap = true;
      continue;
    }
    Step(index);
  }
  --_depth;
  _inEndOfFrame = false;
  if (_depth == 0) Reap();
}

void RoutineScheduler::StopAll() {
  for (uint32_t index : _active) {
    _slots[index].stopped = true;
  }
  _needsReap = true;
  if (_depth == 0) Reap();
}

void RoutineScheduler::Reap() {
  // Destroying a frame runs its locals' destructors, which may start or stop routines.
  while (_needsReap) {
    _needsReap = false;
    // Keeps Start and Stop calls made by those destructors from entering Reap again.
    ++_depth;
    for (size_t i = 0; i < _active.size(); ++i) {
      Slot& slot = _slots[_active[i]];
      if (!slot.stopped || !slot.root) continue;
      // Emptied before the destroy; the empty root also tells the second pass that this slot can
      // be recycled.
      auto root = std::exchange(slot.root, {});
      root.destroy();
    }
    --_depth;
    size_t kept = 0;
    for (size_t i = 0; i < _active.size(); ++i) {
      const uint32_t index = _active[i];
      Slot& slot = _slots[index];
      // A slot stopped after the first pass went by it still has its root, so it stays listed, and
      // the flag set by Stop brings another round.
      if (slot.stopped && !slot.root) {
        slot.live = false;
        slot.state = RoutineState{};
        slot.owner.Reset();
        // Makes old handles stale: after slot 3 is reused with generation 2, stopping {3, 1} does
        // nothing.
        ++slot.generation;
        _free.push_back(index);
      } else {
        _active[kept++] = index;
      }
    }
    _active.resize(kept);
  }
}

}  // namespace platform
