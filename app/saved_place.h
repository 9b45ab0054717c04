#pragma once

#include <functional>
#include <optional>
#include <string>

namespace app {

// Starts the prepared chapter at a saved place. A tap past a step saves that step's target, which
// is a command id or a state id, so the id goes through the engine's one-id start: a state id
// plays that state from its beginning, a command id resumes inside its state, none starts the
// first state.
void StartAtSavedPlace(const std::optional<std::string>& savedId, std::function<void()> onReady);

}  // namespace app
