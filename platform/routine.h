#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>
#include <deque>
#include <vector>

#include "platform/handle.h"

namespace platform {

class Component;
class FrameClock;
struct RoutineState;

// A main-thread routine: a coroutine that waits across frames with
//   co_await NextFrame{};  co_await WaitSeconds{1.5f};  co_await WaitSecondsRealtime{0.2f};
//   co_await EndOfFrame{};  co_await WaitUntil{[] { return ready; }};  co_await OtherRoutine();
// Start one with Component::StartRoutine or RoutineRunner::Run; it runs at once up to its first wait.
class [[nodiscard]] Routine {
 public:
  struct promise_type;
  using CoHandle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(CoHandle self) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    RoutineState* state = nullptr;
    std::coroutine_handle<> continuation;  // the awaiting parent routine, if nested
    std::exception_ptr exception;

    Routine get_return_object() { return Routine(CoHandle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
  Routine& operator=(Routine&& other) noexcept;
  ~Routine();

  bool Valid() const { return static_cast<bool>(_handle); }

  // Awaiting a routine runs it to its end inside the awaiting one.
  bool await_ready() const noexcept { return !_handle || _handle.done(); }
  std::coroutine_handle<> await_suspend(CoHandle parent) noexcept;
  void await_resume();

 private:
  friend class RoutineScheduler;
  explicit Routine(CoHandle handle) : _handle(handle) {}
  CoHandle Release() { return std::exchange(_handle, {}); }

  CoHandle _handle;
};

// Identifies a started routine; stale once it ends. Stopping a stale handle does nothing.
struct RoutineHandle {
  uint32_t slot = 0;
  uint32_t generation = 0;
  explicit operator bool() const { return generation != 0; }
  friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

enum class WaitKind : uint8_t { None, NextFrame, Seconds, SecondsRealtime, EndOfFrame, Until };

struct RoutineState {
  std::coroutine_handle<> leaf;  // innermost running routine
  WaitKind wait = WaitKind::None;
  uint64_t frame = 0;   // NextFrame / EndOfFrame: the frame in which to resume
  double until = 0.0;   // Seconds / SecondsRealtime: the time at which to resume
  std::function<bool()> predicate;
  class RoutineScheduler* scheduler = nullptr;
};

namespace detail {
template <class Derived>
struct WaitAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::CoHandle handle) noexcept {
    RoutineState& state = *handle.promise().state;
    state.leaf = handle;
    static_cast<Derived*>(this)->Arm(state);
  }
  void await_resume() const noexcept {}
};
}  // namespace detail

struct NextFrame : detail::WaitAwaiter<NextFrame> {
  void Arm(RoutineState& state) noexcept;
};
struct EndOfFrame : detail::WaitAwaiter<EndOfFrame> {
  void Arm(RoutineState& state) noexcept;
};
// Scaled time: with a time scale of 0 it never ends.
struct WaitSeconds : detail::WaitAwaiter<WaitSeconds> {
  explicit WaitSeconds(double s) : seconds(s) {}
  double seconds;
  void Arm(RoutineState& state) noexcept;
};
struct WaitSecondsRealtime : detail::WaitAwaiter<WaitSecondsRealtime> {
  explicit WaitSecondsRealtime(double s) : seconds(s) {}
  double seconds;
  void Arm(RoutineState& state) noexcept;
};
// Checked once per frame, from the next frame on.
struct WaitUntil : detail::WaitAwaiter<WaitUntil> {
  explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
  std::function<bool()> predicate;
  void Arm(RoutineState& state) noexcept;
};

// Runs the routines of one world. Owned by the World, which calls the phases.
class RoutineScheduler {
 public:
  explicit RoutineScheduler(const FrameClock& clock);
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  RoutineHandle Start(Component* owner, Routine routine);
  void Stop(RoutineHandle handle);
  bool IsRunning(RoutineHandle handle) const;
  size_t Count() const { return _active.size(); }

  // Resumes every routine whose wait (other than end of frame) has ended.
  void ResumeFrame();
  void ResumeEndOfFrame();
  void StopAll();

  const FrameClock& Clock() const { return _clock; }
  bool InEndOfFramePhase() const { return _inEndOfFrame; }

 private:
  struct Slot {
    Routine::CoHandle root;
    RoutineState state;
    Handle<Component> owner;
    uint32_t generation = 1;
    bool live = false;
    bool stopped = false;
  };

  bool Ready(const Slot& slot, bool endOfFrame) const;
  void Step(uint32_t index);
  void Reap();

  const FrameClock& _clock;
  std::deque<Slot> _slots{Slot{}};  // stable addresses: promises point at their state; slot 0 unused
  std::vector<uint32_t> _free;
  std::vector<uint32_t> _active;
  int _depth = 0;  // nesting of Step calls: frames are only freed at depth 0
  bool _needsReap = false;
  bool _inEndOfFrame = false;
};

}  // namespace platform
