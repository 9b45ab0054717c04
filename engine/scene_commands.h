/*
 * Defines the scene commands as plain data and describes each one to the storage code. The structs
 * refer to objects, targets and layers by text, so looking those up is left to whoever applies the
 * command. Below them, one RecordInfo per struct gives the stored type name, the stored keys and
 * the Base that supplies the inherited fields; a field added to a struct needs an entry there too.
 * None of them is a BlockingCommand, so LegacyCommandConverter keeps them inside the current
 * block. Only ObjectTransition carries code, which the converter runs before a state is prepared.
 */
#pragma once

// Scene records (family Narrio.Player.Commands.Scene2D).

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/command.h"
#include "engine/easing.h"

namespace engine {

// The converter turns [AddObject, Content] into [Text, AddObject, WaitInput], and the Text takes
// this record's startTime. With start times 0 and 2, the Text starts at 0 and the WaitInput at 2.
struct AddObject : Command {
  std::string objectID;
  std::string descriptionID;
  std::string condition;
};

struct RemoveObject : Command {
  std::string objectID;
};

// Base of the object moves; never played itself.
struct MoveObject : Command {
  // A dynamic_cast to MoveObject matches both derived moves, so code that needs the destination
  // must test for the derived type.
  std::string objectID;
  float time = 0.0f;
  Easing easing = Easing::Linear;
};

struct MoveObjectXY : MoveObject {
  float x = 0.0f;
  float y = 0.0f;
  float scale = 1.0f;
};

struct MoveObjectID : MoveObject {
  std::string targetID;
  std::string anchor;
};

struct FollowObject : Command {
  std::string objectID;
  std::string targetID;
  std::string anchor;
  float time = 0.0f;
};

struct AnimateObject : Command {
  std::string objectID;
  std::string animation;
  float time = 0.0f;
};

struct SetObjectVars : Command {
  std::string objectID;
  // Names and values are both text, so a number is kept as its digits. The map holds one value per
  // key and iterates in sorted key order: "a10" comes before "a2", whatever order they were added
  // in.
  std::map<std::string, std::string> variables;
};

struct SetObjectColor : Command {
  std::string objectID;
  // The defaults are white with saturation 1. There is no alpha here, unlike in Rythm::Color.
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float saturation = 1.0f;
  float time = 0.0f;
};

struct FlipObject : Command {
  std::string objectID;
};

struct PushObjectFront : Command {
  std::string objectID;
};

// The converter finds the LegacyCommand base with a dynamic_cast from Command and keeps the list
// entry as it is, so the fix must change this object and not return a new one. The converted list
// shares its records with the list it was made from, so the change shows in both.
struct ObjectTransition : Command, LegacyCommand {
  // Explicit values keep each name tied to its number when entries are added or reordered. FadeIn
  // and FadeOut must stay so that old records can still be expressed; after LegacyFix neither
  // remains.
  enum class Type : int32_t {
    FadeIn = 0,
    FadeOut = 1,
    Fade = 2,
    Blur = 3,
    Flip = 4,
    PopBottom = 5,
    PopLeft = 6,
    PopRight = 7,
    WipeBottom = 8,
    WipeLeft = 9,
    WipeRight = 10,
  };

  std::string objectID;
  float time = 0.0f;
  Type type = Type::Fade;
  // LegacyFix sets this for FadeOut and otherwise leaves it alone: type 1 with false becomes type
  // 2 with true, while type 0 with false becomes type 2 with false.
  bool outTransition = false;

  // FadeIn becomes Fade; FadeOut becomes Fade with outTransition set.
  Command& LegacyFix() override;
};

struct SetObjectClickable : Command {
  std::string objectID;
  std::string nextID;
};

// Base of the camera moves; never played itself.
struct MoveCamera : Command {
  float time = 0.0f;
  Easing easing = Easing::Linear;
};

struct MoveCameraXY : MoveCamera {
  float x = 0.0f;
  float y = 0.0f;
  float scale = 1.0f;
};

struct MoveCameraID : MoveCamera {
  std::string targetID;
  std::string anchor;
};

// A dynamic_cast to MoveCameraID matches this record too, so code that tells the two apart must
// test for MoveCameraIDS first or it misses the scale.
struct MoveCameraIDS : MoveCameraID {
  float scale = 1.0f;
};

struct CameraFollow : Command {
  std::string targetID;
  std::string anchor;
  float time = 0.0f;
};

struct ShakeCamera : Command {
  std::vector<std::string> layers;
  float amountX = 0.0f;
  float amountY = 0.0f;
  float time = 0.0f;
};

struct CameraColor : Command {
  std::vector<std::string> layers;
  // The same colour fields and defaults as SetObjectColor, but paired with a list of layer names
  // in place of one object id.
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float saturation = 1.0f;
  float time = 0.0f;
};

struct Particles : Command {
  std::string path;
  std::string atlasPath;
  std::string emitter;
  std::string layer;
  float x = 0.0f;
  float y = 0.0f;
  float scale = 1.0f;
  float rotation = 0.0f;
};

struct Video : Command {
  std::string path;
  std::string layer;
};

}  // namespace engine

// A specialization of a storage template cannot be written inside namespace engine, so these stand
// outside it. Member needs no prefix because names in the body are looked up in storage as well.
template <>
struct storage::RecordInfo<engine::AddObject> {
  using T = engine::AddObject;
  // Files name a record by this text, not by the C++ name. Renaming the struct leaves stored data
  // alone, but changing the text means that records stored under the old one no longer match.
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.AddObject";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&T::objectID>("objectID"),
                                             Member<&T::descriptionID>("descriptionID"),
                                             Member<&T::condition>("condition")};
};
template <>
struct storage::RecordInfo<engine::RemoveObject> {
  using T = engine::RemoveObject;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.RemoveObject";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&T::objectID>("objectID")};
};
template <>
struct storage::RecordInfo<engine::MoveObject> {
  using T = engine::MoveObject;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.MoveObject";
  // MoveObject adds no pure virtual function, so this flag, not the C++ type, marks it as a base
  // only.
  static constexpr bool abstract = true;
  using Base = engine::Command;
  static constexpr auto members =
      std::tuple{Member<&T::objectID>("objectID"), Member<&T::time>("time"), Member<&T::easing>("easing")};
};
template <>
struct storage::RecordInfo<engine::MoveObjectXY> {
  using T = engine::MoveObjectXY;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.MoveObjectXY";
  using Base = engine::MoveObject;
  // Only the fields declared by this struct are listed. objectID, time and easing come through
  // Base, so repeating them here would describe them twice.
  static constexpr auto members =
      std::tuple{Member<&T::x>("x"), Member<&T::y>("y"), Member<&T::scale>("scale")};
};
template <>
struct storage::RecordInfo<engine::MoveObjectID> {
  using T = engine::MoveObjectID;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.MoveObjectID";
  using Base = engine::MoveObject;
  static constexpr auto members = std::tuple{Member<&T::targetID>("targetID"), Member<&T::anchor>("anchor")};
};
template <>
struct storage::RecordInfo<engine::FollowObject> {
  using T = engine::FollowObject;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.FollowObject";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&T::objectID>("objectID"), Member<&T::targetID>("targetID"),
                                             Member<&T::anchor>("anchor"), Member<&T::time>("time")};
};
template <>
struct storage::RecordInfo<engine::AnimateObject> {
  using T = engine::AnimateObject;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.AnimateObject";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&T::objectID>("objectID"), Member<&T::animation>("animation"),
                                             Member<&T::time>("time")};
};
template <>
struct storage::RecordInfo<engine::SetObjectVars> {
  using T = engine::SetObjectVars;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.SetObjectVars";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&T::objectID>("objectID"), Member<&T::variables>("variables")};
};
template <>
struct storage::RecordInfo<engine::SetObjectColor> {
  using T = engine::SetObjectColor;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.SetObjectColor";
  using Base = engine::Command;
  static constexpr auto members =
      std::tuple{Member<&T::objectID>("objectID"), Member<&T::r>("r"),       Member<&T::g>("g"),
                 Member<&T::b>("b"),               Member<&T::saturation>("saturation"), Member<&T::time>("time")};
};
template <>
struct storage::RecordInfo<engine::FlipObject> {
  using T = engine::FlipObject;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.FlipObject";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&T::objectID>("objectID")};
};
template <>
struct storage::RecordInfo<engine::PushObjectFront> {
  using T = engine::PushObjectFront;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.PushObjectFront";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&T::objectID>("objectID")};
};
// Placed before the ObjectTransition description, because an explicit specialization has to be
// declared before the first use that would instantiate it.
template <>
struct storage::EnumInfo<engine::ObjectTransition::Type> {
  using E = engine::ObjectTransition::Type;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.ObjectTransition+Type";
  // The values are plain numbers, not bits to combine: PopLeft is 6, which as bits would also read
  // as Fade (2) plus Flip (4).
  static constexpr bool flags = false;
  // The array takes its size from this list, so a missing enumerator gives no compile error here.
  // A new Type value needs its own entry.
  static constexpr std::array names = {
      EnumName<E>{"FadeIn", E::FadeIn},         EnumName<E>{"FadeOut", E::FadeOut},
      EnumName<E>{"Fade", E::Fade},             EnumName<E>{"Blur", E::Blur},
      EnumName<E>{"Flip", E::Flip},             EnumName<E>{"PopBottom", E::PopBottom},
      EnumName<E>{"PopLeft", E::PopLeft},       EnumName<E>{"PopRight", E::PopRight},
      EnumName<E>{"WipeBottom", E::WipeBottom}, EnumName<E>{"WipeLeft", E::WipeLeft},
      EnumName<E>{"WipeRight", E::WipeRight},
  };
};
template <>
struct storage::RecordInfo<engine::ObjectTransition> {
  using T = engine::ObjectTransition;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.ObjectTransition";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&T::objectID>("objectID"), Member<&T::time>("time"),
                                             Member<&T::type>("type"), Member<&T::outTransition>("outTransition")};
};
template <>
struct storage::RecordInfo<engine::SetObjectClickable> {
  using T = engine::SetObjectClickable;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.SetObjectClickable";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&T::objectID>("objectID"), Member<&T::nextID>("nextID")};
};
template <>
struct storage::RecordInfo<engine::MoveCamera> {
  using T = engine::MoveCamera;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.MoveCamera";
  static constexpr bool abstract = true;
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&T::time>("time"), Member<&T::easing>("easing")};
};
template <>
struct storage::RecordInfo<engine::MoveCameraXY> {
  using T = engine::MoveCameraXY;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.MoveCameraXY";
  using Base = engine::MoveCamera;
  static constexpr auto members =
      std::tuple{Member<&T::x>("x"), Member<&T::y>("y"), Member<&T::scale>("scale")};
};
template <>
struct storage::RecordInfo<engine::MoveCameraID> {
  using T = engine::MoveCameraID;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.MoveCameraID";
  using Base = engine::MoveCamera;
  static constexpr auto members = std::tuple{Member<&T::targetID>("targetID"), Member<&T::anchor>("anchor")};
};
template <>
struct storage::RecordInfo<engine::MoveCameraIDS> {
  using T = engine::MoveCameraIDS;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.MoveCameraIDS";
  using Base = engine::MoveCameraID;
  // The chain has two steps before Command: targetID and anchor come from MoveCameraID, time and
  // easing from MoveCamera, which leaves scale as the one field to list.
  static constexpr auto members = std::tuple{Member<&T::scale>("scale")};
};
template <>
struct storage::RecordInfo<engine::CameraFollow> {
  using T = engine::CameraFollow;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.CameraFollow";
  using Base = engine::Command;
  static constexpr auto members =
      std::tuple{Member<&T::targetID>("targetID"), Member<&T::anchor>("anchor"), Member<&T::time>("time")};
};
template <>
struct storage::RecordInfo<engine::ShakeCamera> {
  using T = engine::ShakeCamera;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.ShakeCamera";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&T::layers>("layers"), Member<&T::amountX>("amountX"),
                                             Member<&T::amountY>("amountY"), Member<&T::time>("time")};
};
template <>
struct storage::RecordInfo<engine::CameraColor> {
  using T = engine::CameraColor;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.CameraColor";
  using Base = engine::Command;
  static constexpr auto members =
      std::tuple{Member<&T::layers>("layers"), Member<&T::r>("r"),       Member<&T::g>("g"),
                 Member<&T::b>("b"),           Member<&T::saturation>("saturation"), Member<&T::time>("time")};
};
template <>
struct storage::RecordInfo<engine::Particles> {
  using T = engine::Particles;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.Particles";
  using Base = engine::Command;
  // x, y and scale are declared by Particles itself, not inherited from a move, so they are listed
  // here.
  static constexpr auto members = std::tuple{
      Member<&T::path>("path"), Member<&T::atlasPath>("atlasPath"), Member<&T::emitter>("emitter"),
      Member<&T::layer>("layer"), Member<&T::x>("x"), Member<&T::y>("y"), Member<&T::scale>("scale"),
      Member<&T::rotation>("rotation")};
};
template <>
struct storage::RecordInfo<engine::Video> {
  using T = engine::Video;
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Scene2D.Video";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&T::path>("path"), Member<&T::layer>("layer")};
};
