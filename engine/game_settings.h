#pragma once

// The player's settings (master volume, text box opacity, auto mode speed, typing). The record
// lives with the stored user settings, which extend it; modules take it as GameSettings.

#include "storage/local_user_settings.h"

namespace engine {

using GameSettings = storage::PlaySettings;

}  // namespace engine
