/*
 * Steps a world once per frame on the calling thread until quit is requested or the frame budget
 * is spent, pacing the starts if asked.
 */
#include "platform/frame_loop.h"

#include <chrono>
#include <thread>

#include "platform/application.h"
#include "platform/world.h"

namespace platform {

uint64_t RunFrameLoop(World& world, const FrameLoopOptions& options) {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  auto nextFrame = last;
  uint64_t frames = 0;
  while (!Application::QuitRequested() && (options.maxFrames == 0 || frames < options.maxFrames)) {
    const int rate = Application::TargetFrameRate();
    if (options.paced && rate > 0) {
      const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
      // Deadlines advance by whole periods, so small delays do not add up. At 50 frames a second,
      // a frame 15 ms late starts at once and keeps the schedule; one 45 ms late restarts it from
      // now.
      nextFrame += period;
      const auto now = Clock::now();
      if (nextFrame > now) {
        std::this_thread::sleep_until(nextFrame);
      } else if (now - nextFrame > period) {
        nextFrame = now;  // fell far behind: do not race to catch up
      }
    }
    if (options.beforeFrame) options.beforeFrame();
    const auto now = Clock::now();
    const double delta = std::chrono::duration<double>(now - last).count();
    last = now;
    world.Step(options.fixedStep > 0.0 ? options.fixedStep : delta);
    ++frames;
  }
  return frames;
}

}  // namespace platform
