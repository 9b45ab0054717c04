#pragma once

// The base records of every script command. Records hold data only; the command modules decide
// what a command does. Texts may be missing in the data: an empty text stands for a missing one.

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "storage/record.h"

namespace engine {

// A new random GUID in its 36-character text form (8-4-4-4-12 lowercase hexadecimal digits).
std::string NewId();

struct Command {
  virtual ~Command() = default;

  // Modules use this to make unique ids of their own.
  static std::string NewId() { return engine::NewId(); }

  std::string id = engine::NewId();
  float startTime = 0.0f;  // seconds
};

using CommandPtr = std::shared_ptr<Command>;
using CommandList = std::vector<CommandPtr>;

// Base of the old Content record, converted before play.
struct MetaCommand : Command {};

// Base of the commands that wait for the user; the legacy conversion looks for the last one.
struct BlockingCommand : Command {};

// Implemented by records whose old data needs correcting before play.
class LegacyCommand {
 public:
  virtual ~LegacyCommand() = default;
  // Fixes the record in place and returns it.
  virtual Command& LegacyFix() = 0;
};

}  // namespace engine

template <>
struct storage::RecordInfo<engine::Command> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Command";
  static constexpr bool abstract = true;
  static constexpr auto members =
      std::tuple{Member<&engine::Command::id>("id"), Member<&engine::Command::startTime>("startTime")};
};
template <>
struct storage::RecordInfo<engine::MetaCommand> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.MetaCommand";
  static constexpr bool abstract = true;
  using Base = engine::Command;
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<engine::BlockingCommand> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.BlockingCommand";
  static constexpr bool abstract = true;
  using Base = engine::Command;
  static constexpr auto members = std::tuple{};
};
