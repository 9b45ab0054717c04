#pragma once

// The scene's Particles command: at its time, a new scene object that plays one emitter of a
// preloaded bundle in a layer.

#include "engine/command.h"

namespace engine {
class Timeline;
}
namespace resources {
class IAssetProvider;
}

namespace scene {

class Scene2D;

struct ParticlesCommand {
  // Schedules the spawn for a Particles command and returns true; false for any other command.
  static bool Apply(Scene2D& scene, engine::Timeline& timeline, const engine::CommandPtr& command,
                    resources::IAssetProvider& assets);
};

}  // namespace scene
