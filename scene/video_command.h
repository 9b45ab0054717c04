#pragma once

// The scene's Video command: at its time, a new scene object that plays a video standing on the
// canvas's bottom edge, centred, as tall as the canvas.

#include "engine/command.h"

namespace engine {
class Timeline;
}
namespace resources {
class IAssetProvider;
}

namespace scene {

class Scene2D;

struct VideoCommand {
  // Schedules the show for a Video command and returns true; false for any other command.
  static bool Apply(Scene2D& scene, engine::Timeline& timeline, const engine::CommandPtr& command,
                    resources::IAssetProvider& assets);
};

}  // namespace scene
