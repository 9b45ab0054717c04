/*
 * Declares one Command record holding a single float and describes it to the storage code, which
 * pairs the stored key "value" with that field.
 */
#pragma once

// Experimental records (family Narrio.Player.Commands.Experimental).

#include <tuple>

#include "engine/command.h"

namespace engine {

struct TextBoxLeftMargin : Command {
  float value = 0.0f;
};

}  // namespace engine

template <>
struct storage::RecordInfo<engine::TextBoxLeftMargin> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Experimental.TextBoxLeftMargin";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&engine::TextBoxLeftMargin::value>("value")};
};
