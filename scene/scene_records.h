#pragma once

// Record declarations of the scene's descriptions, as scene data files name them.

#include <tuple>

#include "engine/scene_data.h"
#include "scene/anchor_node.h"
#include "scene/dragonbones_node.h"
#include "scene/image_node.h"
#include "scene/node.h"
#include "scene/sequence_node.h"
#include "scene/particles_node.h"
#include "scene/transform_node.h"
#include "scene/spine_node.h"
#include "scene/variants_node.h"
#include "storage/record.h"

template <>
struct storage::RecordInfo<scene::TransformNode::Description> {
  using T = scene::TransformNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.TransformNode+Description";
  using Base = scene::NodeDescription;
  static constexpr auto members = std::tuple{Member<&T::x>("x"), Member<&T::y>("y"), Member<&T::scale>("scale"),
                                             Member<&T::children>("children")};
};
template <>
struct storage::RecordInfo<scene::VariantsNode::Description> {
  using T = scene::VariantsNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.VariantsNode+Description";
  using Base = scene::NodeDescription;
  static constexpr auto members = std::tuple{Member<&T::name>("name"), Member<&T::values>("values")};
};

template <>
struct storage::RecordInfo<scene::ImageNode::Description> {
  using T = scene::ImageNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.ImageNode+Description";
  using Base = scene::NodeDescription;
  static constexpr auto members =
      std::tuple{Member<&T::path>("path"), Member<&T::layer>("layer"),         Member<&T::x>("x"),
                 Member<&T::y>("y"),       Member<&T::w>("w"),                 Member<&T::h>("h"),
                 Member<&T::blendMode>("blendMode"), Member<&T::r>("r"),       Member<&T::g>("g"),
                 Member<&T::b>("b"),       Member<&T::a>("a")};
};

template <>
struct storage::RecordInfo<scene::AnchorNode::Description> {
  using T = scene::AnchorNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.AnchorNode+Description";
  using Base = scene::NodeDescription;
  static constexpr auto members =
      std::tuple{Member<&T::layer>("layer"), Member<&T::x>("x"), Member<&T::y>("y"), Member<&T::scale>("scale")};
};

template <>
struct storage::RecordInfo<scene::SpineNode::Description> {
  using T = scene::SpineNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.SpineNode+Description";
  using Base = scene::NodeDescription;
  static constexpr auto members = std::tuple{Member<&T::path>("path"), Member<&T::atlasPath>("atlasPath"),
                                             Member<&T::layer>("layer"), Member<&T::skin>("skin"),
                                             Member<&T::animation>("animation")};
};

template <>
struct storage::RecordInfo<scene::SpineSkinNode::Description> {
  using T = scene::SpineSkinNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.SpineSkinNode+Description";
  using Base = scene::NodeDescription;
  static constexpr auto members = std::tuple{Member<&T::spineID>("spineID"), Member<&T::skin>("skin")};
};

template <>
struct storage::RecordInfo<scene::AnimationNode::Description> {
  using T = scene::AnimationNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.AnimationNode+Description";
  using Base = scene::NodeDescription;
  static constexpr auto members =
      std::tuple{Member<&T::targetID>("targetID"), Member<&T::animation>("animation"), Member<&T::track>("track"),
                 Member<&T::weight>("weight"),     Member<&T::speed>("speed"),         Member<&T::mix>("mix"),
                 Member<&T::loop>("loop")};
};

template <>
struct storage::RecordInfo<scene::SequenceNode::Frame> {
  using T = scene::SequenceNode::Frame;
  static constexpr std::string_view fullName = "Narrio.Player.SequenceNode+Frame";
  static constexpr auto members = std::tuple{Member<&T::node>("node"), Member<&T::delay>("delay")};
};
template <>
struct storage::RecordInfo<scene::SequenceNode::Description> {
  using T = scene::SequenceNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.SequenceNode+Description";
  using Base = scene::NodeDescription;
  static constexpr auto members = std::tuple{Member<&T::frames>("frames"), Member<&T::loop>("loop")};
};

template <>
struct storage::RecordInfo<scene::ParticlesNode::Description> {
  using T = scene::ParticlesNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.ParticlesNode+Description";
  using Base = scene::NodeDescription;
  static constexpr auto members =
      std::tuple{Member<&T::path>("path"),   Member<&T::atlasPath>("atlasPath"), Member<&T::emitter>("emitter"),
                 Member<&T::layer>("layer"), Member<&T::x>("x"),                 Member<&T::y>("y"),
                 Member<&T::scale>("scale"), Member<&T::rotation>("rotation")};
};

// DragonBones kinds.
template <>
struct storage::RecordInfo<scene::DragonbonesNode::Interaction::Area> {
  using T = scene::DragonbonesNode::Interaction::Area;
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesNode+Description+Interaction+Area";
  static constexpr auto members = std::tuple{Member<&T::x>("x"), Member<&T::y>("y"), Member<&T::w>("w"), Member<&T::h>("h")};
};
template <>
struct storage::RecordInfo<scene::DragonbonesNode::Interaction> {
  using T = scene::DragonbonesNode::Interaction;
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesNode+Description+Interaction";
  static constexpr auto members = std::tuple{
      Member<&T::bone>("bone"),         Member<&T::limitX>("limitX"),         Member<&T::limitY>("limitY"),
      Member<&T::limitR>("limitR"),     Member<&T::wobbleFactor>("wobbleFactor"), Member<&T::wobbleSpeed>("wobbleSpeed"),
      Member<&T::weight>("weight"),     Member<&T::interactRadius>("interactRadius"),
      Member<&T::interactArea>("interactArea"), Member<&T::drawBorder>("drawBorder")};
};
template <>
struct storage::RecordInfo<scene::DragonbonesNode::Description> {
  using T = scene::DragonbonesNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesNode+Description";
  using Base = scene::NodeDescription;
  static constexpr auto members =
      std::tuple{Member<&T::path>("path"),     Member<&T::atlasPaths>("atlasPaths"), Member<&T::armature>("armature"),
                 Member<&T::layer>("layer"),   Member<&T::animation>("animation"),
                 Member<&T::interactions>("interactions")};
};
template <>
struct storage::RecordInfo<scene::DragonbonesAnchorNode::Description> {
  using T = scene::DragonbonesAnchorNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesAnchorNode+Description";
  using Base = scene::NodeDescription;
  static constexpr auto members =
      std::tuple{Member<&T::dragonbonesID>("dragonbonesID"), Member<&T::bone>("bone"), Member<&T::scale>("scale")};
};
template <>
struct storage::RecordInfo<scene::DragonbonesSkinNode::Description> {
  using T = scene::DragonbonesSkinNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesSkinNode+Description";
  using Base = scene::NodeDescription;
  static constexpr auto members = std::tuple{Member<&T::dragonbonesID>("dragonbonesID"), Member<&T::path>("path"),
                                             Member<&T::atlasPaths>("atlasPaths")};
};
template <>
struct storage::RecordInfo<scene::DragonbonesVariantsNode::Condition> {
  using T = scene::DragonbonesVariantsNode::Condition;
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesVariantsNode+Condition";
  static constexpr auto members =
      std::tuple{Member<&T::negative>("negative"), Member<&T::name>("name"), Member<&T::values>("values")};
};
template <>
struct storage::RecordInfo<scene::DragonbonesVariantsNode::Conditions> {
  using T = scene::DragonbonesVariantsNode::Conditions;
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesVariantsNode+Conditions";
  static constexpr auto members = std::tuple{Member<&T::conditions>("conditions")};
};
template <>
struct storage::RecordInfo<scene::DragonbonesVariantsNode::Description> {
  using T = scene::DragonbonesVariantsNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesVariantsNode+Description";
  using Base = scene::NodeDescription;
  static constexpr auto members = std::tuple{Member<&T::dragonbonesID>("dragonbonesID"), Member<&T::slots>("slots"),
                                             Member<&T::animations>("animations")};
};
template <>
struct storage::RecordInfo<scene::DragonbonesTagsNode::Description> {
  using T = scene::DragonbonesTagsNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesTagsNode+Description";
  using Base = scene::NodeDescription;
  static constexpr auto members = std::tuple{Member<&T::dragonbonesID>("dragonbonesID"), Member<&T::tags>("tags"),
                                             Member<&T::ignoreSlots>("ignoreSlots")};
};

namespace scene {

using SceneRecordTypes =
    std::tuple<engine::Scene2DData, NodeDescription, LayerDescription, TransformNode::Description,
               VariantsNode::Description, ImageNode::Description, AnchorNode::Description,
               SpineNode::Description, SpineSkinNode::Description, AnimationNode::Description,
               SequenceNode::Frame, SequenceNode::Description,
               ParticlesNode::Description,
               DragonbonesNode::Interaction::Area, DragonbonesNode::Interaction, DragonbonesNode::Description,
               DragonbonesAnchorNode::Description, DragonbonesSkinNode::Description,
               DragonbonesVariantsNode::Condition, DragonbonesVariantsNode::Conditions,
               DragonbonesVariantsNode::Description, DragonbonesTagsNode::Description>;

// Registers every scene record type with the record registry. Safe to call repeatedly.
void RegisterSceneRecords();

}  // namespace scene
