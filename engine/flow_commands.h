/*
 * Holds the flow records as plain data: three carry ids or expression text, and the fourth is old
 * content that LegacyCommandConverter splits up. Each RecordInfo ties a stored type name and
 * stored keys to a struct's own fields, while Base leads to the inherited ones.
 */
#pragma once

// Flow and legacy content records (family Narrio.Player.Commands).

#include <string>
#include <tuple>

#include "engine/command.h"

namespace engine {

// Not a BlockingCommand, so the converter starts no new block after it: [Jump, Content] becomes
// [Text, Jump, WaitInput].
struct Jump : Command {
  std::string nextID;
};

// `expression` is one statement: an assignment, increment or decrement.
struct Expression : Command {
  std::string expression;
};

struct Condition : Command {
  std::string condition;
  std::string nextID;
  std::string elseID;
};

// The old content record; converted into Text plus WaitInput before play.
struct Content : MetaCommand {
  // Both strings are copied to the new Text. The inherited id and startTime pass to the WaitInput,
  // which takes this record's place in the list.
  std::string speaker;
  std::string text;
};

}  // namespace engine

template <>
struct storage::RecordInfo<engine::Jump> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Jump";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&engine::Jump::nextID>("nextID")};
};
template <>
struct storage::RecordInfo<engine::Expression> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Expression";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&engine::Expression::expression>("expression")};
};
template <>
struct storage::RecordInfo<engine::Condition> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Condition";
  using Base = engine::Command;
  static constexpr auto members =
      std::tuple{Member<&engine::Condition::condition>("condition"), Member<&engine::Condition::nextID>("nextID"),
                 Member<&engine::Condition::elseID>("elseID")};
};
template <>
struct storage::RecordInfo<engine::Content> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Content";
  using Base = engine::MetaCommand;
  static constexpr auto members =
      std::tuple{Member<&engine::Content::speaker>("speaker"), Member<&engine::Content::text>("text")};
};
