#pragma once

#include <cstdint>

namespace platform {

// Time as the frame sees it. Advanced once at the start of every frame by the World.
class FrameClock {
 public:
  // Starts a frame that lasted `unscaledDelta` seconds of real time.
  void Advance(double unscaledDelta) {
    _unscaledDelta = unscaledDelta;
    _delta = unscaledDelta * _timeScale;
    _time += _delta;
    _unscaledTime += unscaledDelta;
    ++_frameCount;
  }

  // Scaled seconds of the current frame.
  float DeltaTime() const { return static_cast<float>(_delta); }
  float UnscaledDeltaTime() const { return static_cast<float>(_unscaledDelta); }
  // Scaled seconds since the world began.
  double Time() const { return _time; }
  double UnscaledTime() const { return _unscaledTime; }
  // Real seconds since the world began; the same as UnscaledTime for a world stepped by the loop.
  double TimeSinceStartup() const { return _unscaledTime; }
  uint64_t FrameCount() const { return _frameCount; }

  float TimeScale() const { return static_cast<float>(_timeScale); }
  void SetTimeScale(float scale) { _timeScale = scale < 0.0f ? 0.0 : scale; }

 private:
  double _delta = 0.0;
  double _unscaledDelta = 0.0;
  double _time = 0.0;
  double _unscaledTime = 0.0;
  double _timeScale = 1.0;
  uint64_t _frameCount = 0;
};

}  // namespace platform
