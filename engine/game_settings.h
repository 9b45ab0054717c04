#pragma once

// The player's settings; the stored user settings record extends it.

#include <tuple>

#include "storage/record.h"

namespace engine {

struct GameSettings {
  virtual ~GameSettings() = default;

  float mainVolume = 1.0f;            // master volume, 0..1
  float textBackgroundAlpha = 0.6f;   // opacity of the text box background
  float autoModeSpeed = 0.5f;         // 0..1
  bool textAnimation = true;          // texts are typed out letter by letter
};

}  // namespace engine

template <>
struct storage::RecordInfo<engine::GameSettings> {
  using T = engine::GameSettings;
  static constexpr std::string_view fullName = "Narrio.Player.GameSettings";
  static constexpr auto members =
      std::tuple{Member<&T::mainVolume>("mainVolume"), Member<&T::textBackgroundAlpha>("textBackgroundAlpha"),
                 Member<&T::autoModeSpeed>("autoModeSpeed"), Member<&T::textAnimation>("textAnimation")};
};
