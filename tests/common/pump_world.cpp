/*
 * Steps a world until a condition holds or real time runs out, or for a fixed number of frames,
 * letting network requests progress between steps.
 */
#include "tests/common/pump_world.h"

#include <chrono>
#include <thread>

#include "platform/web_request.h"
#include "platform/world.h"

namespace testing_support {

bool PumpWorld(platform::World& world, const std::function<bool()>& done, double limitSeconds, double frameSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    world.Step(frameSeconds);
    if (done()) return true;
    if (platform::WebRequest::RunningCount() > 0) {
      platform::WebRequest::WaitForActivity(5);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  // Asks once more, as the condition may have come true during the last wait.
  return done();
}

void SettleWorld(platform::World& world, int frames) {
  for (int i = 0; i < frames; ++i) {
    world.Step(0.0);
    platform::WebRequest::WaitForActivity(1);
  }
}

}  // namespace testing_support
