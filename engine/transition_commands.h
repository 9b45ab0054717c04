/*
 * Declares the data records of the scene transitions and, beside them, the descriptions that tie
 * each record to its full type name, its base and its fields. The duration-like and easing
 * settings shared by all transitions sit in one base record, so a concrete transition lists only
 * what it adds. A change to a record's fields or base has to be made in both halves.
 */
#pragma once

// Full-screen scene transitions (family Narrio.Player.Commands.SceneTransition).

#include <string>
#include <tuple>

#include "engine/command.h"
#include "engine/easing.h"

namespace engine {

// Base of every transition; never played itself.
struct TransitionCommand : Command {
  // Initialized here because a float member has no defined value of its own in a
  // default-initialized record.
  float time = 0.0f;
  Easing easing = Easing::Linear;
};

struct Fade : TransitionCommand {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

// Adds no data: the type alone tells it from the other transitions without fields.
struct Blend : TransitionCommand {};

struct Mask : TransitionCommand {
  std::string maskTexture;
  float soft = 0.0f;
};

struct PageCurl : TransitionCommand {};
struct WaterDrop : TransitionCommand {};
struct Zoom : TransitionCommand {};

struct Shader : TransitionCommand {
  std::string name;
};

}  // namespace engine

// Written at global scope because a specialization cannot be declared inside the unrelated engine
// namespace. It must come before the first use that would instantiate it.
template <>
struct storage::RecordInfo<engine::TransitionCommand> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.SceneTransition.TransitionCommand";
  static constexpr bool abstract = true;
  using Base = engine::Command;
  // The member pointer is checked by the compiler, the string is not: renaming the C++ field
  // leaves the quoted name as it was.
  static constexpr auto members = std::tuple{Member<&engine::TransitionCommand::time>("time"),
                                             Member<&engine::TransitionCommand::easing>("easing")};
};
template <>
struct storage::RecordInfo<engine::Fade> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.SceneTransition.Fade";
  using Base = engine::TransitionCommand;
  static constexpr auto members = std::tuple{Member<&engine::Fade::r>("r"), Member<&engine::Fade::g>("g"),
                                             Member<&engine::Fade::b>("b")};
};
template <>
struct storage::RecordInfo<engine::Blend> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.SceneTransition.Blend";
  using Base = engine::TransitionCommand;
  // Empty because time and easing are described by the base.
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<engine::Mask> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.SceneTransition.Mask";
  using Base = engine::TransitionCommand;
  static constexpr auto members =
      std::tuple{Member<&engine::Mask::maskTexture>("maskTexture"), Member<&engine::Mask::soft>("soft")};
};
template <>
struct storage::RecordInfo<engine::PageCurl> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.SceneTransition.PageCurl";
  using Base = engine::TransitionCommand;
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<engine::WaterDrop> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.SceneTransition.WaterDrop";
  using Base = engine::TransitionCommand;
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<engine::Zoom> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.SceneTransition.Zoom";
  using Base = engine::TransitionCommand;
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<engine::Shader> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.SceneTransition.Shader";
  using Base = engine::TransitionCommand;
  // Lists the added field only; Base leads to the other two.
  static constexpr auto members = std::tuple{Member<&engine::Shader::name>("name")};
};
