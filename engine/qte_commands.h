/*
 * Defines two blocking records, each with a next id and a fail id, and maps them to their stored
 * form. Both derive from BlockingCommand, so LegacyCommandConverter starts a new block after them:
 * [Count, Content] becomes [Count, Text, WaitInput]. Color is held by value inside Rythm and has a
 * description of its own.
 */
#pragma once

// Quick-time-event records (family Narrio.Player.Commands.QTE).

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/command.h"

namespace engine {

struct Count : BlockingCommand {
  int32_t count = 0;
  float time = 0.0f;
  std::string nextID;
  std::string failID;
};

struct Rythm : BlockingCommand {
  struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
  };

  float speed = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  std::string bkgImg;
  float markX = 0.0f;
  std::string markImg;
  std::vector<std::string> frames;
  // All three colours start out as the same opaque white, so a pass or a fail differs from the
  // plain frame colour only once the values are set.
  Color frameColor;
  Color framePassColor;
  Color frameFailColor;
  std::string nextID;
  std::string failID;
};

}  // namespace engine

template <>
struct storage::RecordInfo<engine::Count> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.QTE.Count";
  using Base = engine::BlockingCommand;
  static constexpr auto members =
      std::tuple{Member<&engine::Count::count>("count"), Member<&engine::Count::time>("time"),
                 Member<&engine::Count::nextID>("nextID"), Member<&engine::Count::failID>("failID")};
};
// Stands before the description of Rythm, since a specialization must be declared before anything
// would instantiate it. It has no Base because Color derives from nothing.
template <>
struct storage::RecordInfo<engine::Rythm::Color> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.QTE.Rythm+Color";
  static constexpr auto members =
      std::tuple{Member<&engine::Rythm::Color::r>("r"), Member<&engine::Rythm::Color::g>("g"),
                 Member<&engine::Rythm::Color::b>("b"), Member<&engine::Rythm::Color::a>("a")};
};
template <>
struct storage::RecordInfo<engine::Rythm> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.QTE.Rythm";
  using Base = engine::BlockingCommand;
  static constexpr auto members = std::tuple{
      Member<&engine::Rythm::speed>("speed"),
      Member<&engine::Rythm::width>("width"),
      Member<&engine::Rythm::height>("height"),
      Member<&engine::Rythm::bkgImg>("bkgImg"),
      Member<&engine::Rythm::markX>("markX"),
      Member<&engine::Rythm::markImg>("markImg"),
      Member<&engine::Rythm::frames>("frames"),
      Member<&engine::Rythm::frameColor>("frameColor"),
      Member<&engine::Rythm::framePassColor>("framePassColor"),
      Member<&engine::Rythm::frameFailColor>("frameFailColor"),
      Member<&engine::Rythm::nextID>("nextID"),
      Member<&engine::Rythm::failID>("failID"),
  };
};
