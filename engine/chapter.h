#pragma once

// A chapter: an id and its states, each state an id and a list of command records.

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/command.h"
#include "storage/record.h"

namespace engine {

struct Chapter {
  struct CommandState {
    std::string id = NewId();
    // Entries are null where the data named a type this system cannot make.
    CommandList commands;
  };

  std::string id = NewId();
  std::vector<std::unique_ptr<CommandState>> states;  // may hold null entries from damaged data
};

using CommandState = Chapter::CommandState;

}  // namespace engine

template <>
struct storage::RecordInfo<engine::Chapter::CommandState> {
  static constexpr std::string_view fullName = "Narrio.Player.Chapter+CommandState";
  static constexpr auto members = std::tuple{Member<&engine::Chapter::CommandState::id>("id"),
                                             Member<&engine::Chapter::CommandState::commands>("commands")};
};
template <>
struct storage::RecordInfo<engine::Chapter> {
  static constexpr std::string_view fullName = "Narrio.Player.Chapter";
  static constexpr auto members =
      std::tuple{Member<&engine::Chapter::id>("id"), Member<&engine::Chapter::states>("states")};
};
