/*
 * Declares the audio commands as plain data and describes each one to the storage layer. A struct
 * holds the values; its RecordInfo specialisation gives the type name used in chapter files, the
 * base record and the members the type adds itself. Nothing here plays a sound. A new record also
 * has to join the X-macro lists in command_records.h, from which registration and the codec
 * instantiations are made.
 */
#pragma once

// Audio records (family Narrio.Player.Commands.Audio). StopAllSFX and StopAllVoices derive from
// PlayCommand and so carry a name; StopAmbient and StopBGM do not.

#include <string>
#include <tuple>

#include "engine/command.h"

namespace engine {

// Base of the commands that name a sound; never played itself.
struct PlayCommand : Command {
  std::string name;
};

struct PlayAmbient : PlayCommand {
  float fadeTime = 0.0f;
};

struct StopAmbient : Command {
  float fadeTime = 0.0f;
};

struct PlayBGM : PlayCommand {
  float fadeTime = 0.0f;
};

struct StopBGM : Command {
  float fadeTime = 0.0f;
};

struct PlaySFX : PlayCommand {};
struct StopAllSFX : PlayCommand {};
struct PlayVoice : PlayCommand {};
struct StopAllVoices : PlayCommand {};

}  // namespace engine

template <>
struct storage::RecordInfo<engine::PlayCommand> {
  // The names have to match the text in chapter files exactly: a name in the Commands family that
  // the registry does not hold is read as an UnknownCommand, which keeps only its id and start
  // time.
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Audio.PlayCommand";
  // The struct has no pure virtual function, so C++ itself would let it be made; this flag is what
  // marks it as a base.
  static constexpr bool abstract = true;
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&engine::PlayCommand::name>("name")};
};
template <>
struct storage::RecordInfo<engine::PlayAmbient> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Audio.PlayAmbient";
  using Base = engine::PlayCommand;
  // Lists only what PlayAmbient adds: name is described by PlayCommand, and id and startTime by
  // Command, along the chain of Base.
  static constexpr auto members = std::tuple{Member<&engine::PlayAmbient::fadeTime>("fadeTime")};
};
template <>
struct storage::RecordInfo<engine::StopAmbient> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Audio.StopAmbient";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&engine::StopAmbient::fadeTime>("fadeTime")};
};
template <>
struct storage::RecordInfo<engine::PlayBGM> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Audio.PlayBGM";
  using Base = engine::PlayCommand;
  static constexpr auto members = std::tuple{Member<&engine::PlayBGM::fadeTime>("fadeTime")};
};
template <>
struct storage::RecordInfo<engine::StopBGM> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Audio.StopBGM";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&engine::StopBGM::fadeTime>("fadeTime")};
};
template <>
struct storage::RecordInfo<engine::PlaySFX> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Audio.PlaySFX";
  using Base = engine::PlayCommand;
  // Empty because the type adds no field; its name is still described through Base.
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<engine::StopAllSFX> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Audio.StopAllSFX";
  using Base = engine::PlayCommand;
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<engine::PlayVoice> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Audio.PlayVoice";
  using Base = engine::PlayCommand;
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<engine::StopAllVoices> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Audio.StopAllVoices";
  using Base = engine::PlayCommand;
  static constexpr auto members = std::tuple{};
};
