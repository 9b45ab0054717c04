#pragma once

#include <cstdint>
#include <functional>

namespace platform {

class World;

// Drives a world with real time until Application::Quit or a frame budget ends.
struct FrameLoopOptions {
  uint64_t maxFrames = 0;  // 0: no limit
  // Sleep so that frames start no faster than Application::TargetFrameRate. Off when rendering
  // headless for a bounded number of frames, which runs as fast as it can.
  bool paced = true;
  std::function<void()> beforeFrame;  // event polling, for the window layer
  double fixedStep = 0.0;  // when above 0, every frame lasts this many seconds, whatever it took
};

// Returns the number of frames run.
uint64_t RunFrameLoop(World& world, const FrameLoopOptions& options);

}  // namespace platform
