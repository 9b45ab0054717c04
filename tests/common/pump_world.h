#pragma once

#include <functional>

namespace platform {
class World;
}

namespace testing_support {

// Steps frames of `frameSeconds` until `done` holds, waiting on the network between them; false
// after `limitSeconds` of real time.
bool PumpWorld(platform::World& world, const std::function<bool()>& done, double limitSeconds = 10.0,
               double frameSeconds = 0.0);
// A few frames of no duration, for things that must not happen.
void SettleWorld(platform::World& world, int frames = 30);

}  // namespace testing_support
