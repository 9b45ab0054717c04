/*
 * Starts the engine at a saved id, or with an empty id when none is given.
 */
#include "app/saved_place.h"

#include "engine/engine.h"

namespace app {

void StartAtSavedPlace(const std::optional<std::string>& savedId, std::function<void()> onReady) {
  engine::Engine::Load(savedId ? std::string_view(*savedId) : std::string_view(), std::move(onReady));
}

}  // namespace app
