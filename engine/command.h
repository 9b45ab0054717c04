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

// NewId for a new command; empty while a CommandIdsFromFile lives on this thread.
std::string NewCommandId();

// While one lives, the commands made on this thread get no fresh id: a read that takes each id
// from the file makes none for it to replace. The reader then gives a fresh id to every command
// left without one (its file had none), as a new command would have.
class CommandIdsFromFile {
 public:
  CommandIdsFromFile();
  ~CommandIdsFromFile();
  CommandIdsFromFile(const CommandIdsFromFile&) = delete;
  CommandIdsFromFile& operator=(const CommandIdsFromFile&) = delete;
};

struct Command {
  virtual ~Command() = default;

  // Modules use this to make unique ids of their own.
  static std::string NewId() { return engine::NewId(); }

  std::string id = engine::NewCommandId();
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
