/*
 * Ties the scene's description structs to the type names and member keys that scene data uses for
 * them. Each RecordInfo pairs C++ member pointers with key strings, and a Base alias links a node
 * description to the record it extends; EnumInfo does the same for enumerators. SceneRecordTypes
 * gathers the records, and RegisterSceneRecords hands them to the registry, so a new record needs
 * both a specialisation and an entry in that tuple. A specialisation has to be declared before any
 * code that would instantiate the template for its type.
 */
#pragma once

// Record declarations of the scene's descriptions, as scene data files name them.

#include <tuple>

#include "engine/scene_data.h"
#include "scene/anchor_node.h"
#include "scene/effect_nodes.h"
#include "scene/dragonbones_node.h"
#include "scene/image_node.h"
#include "scene/node.h"
#include "scene/sequence_node.h"
#include "scene/text_node.h"
#include "scene/particles_node.h"
#include "scene/transform_node.h"
#include "scene/spine_node.h"
#include "scene/variants_node.h"
#include "scene/video_node.h"
#include "storage/record.h"

template <>
struct storage::RecordInfo<scene::TransformNode::Description> {
  using T = scene::TransformNode::Description;
  // The type name as data spells it, with a plus sign between outer and nested type in the .NET
  // manner. It is independent of the C++ name, so moving or renaming the struct must not change
  // this string.
  static constexpr std::string_view fullName = "Narrio.Player.TransformNode+Description";
  using Base = scene::NodeDescription;
  // The member pointer is checked by the compiler, the key string is not: a renamed field breaks
  // the build, while a mistyped key compiles and no longer matches the data.
  static constexpr auto members = std::tuple{Member<&T::x>("x"), Member<&T::y>("y"), Member<&T::scale>("scale"),
                                             Member<&T::children>("children")};
};
template <>
struct storage::RecordInfo<scene::VariantsNode::Description> {
  using T = scene::VariantsNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.VariantsNode+Description";
  using Base = scene::NodeDescription;
  // Two keys of its own; whatever NodeDescription declares is reached through Base and is not
  // repeated here.
  static constexpr auto members = std::tuple{Member<&T::name>("name"), Member<&T::values>("values")};
};

// Also the base of ImageScrollNode's description, so a key added or changed here affects that
// record as well.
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
  // Takes a position and scale like the transform record, but has no children key.
  static constexpr auto members =
      std::tuple{Member<&T::layer>("layer"), Member<&T::x>("x"), Member<&T::y>("y"), Member<&T::scale>("scale")};
};

template <>
struct storage::RecordInfo<scene::SpineNode::Description> {
  using T = scene::SpineNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.SpineNode+Description";
  using Base = scene::NodeDescription;
  // The skeleton path and the atlas path are separate keys, so data has to name both files.
  static constexpr auto members = std::tuple{Member<&T::path>("path"), Member<&T::atlasPath>("atlasPath"),
                                             Member<&T::layer>("layer"), Member<&T::skin>("skin"),
                                             Member<&T::animation>("animation")};
};

template <>
struct storage::RecordInfo<scene::SpineSkinNode::Description> {
  using T = scene::SpineSkinNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.SpineSkinNode+Description";
  using Base = scene::NodeDescription;
  // Names its Spine node by id instead of holding it, so the two records stay separate in the
  // data.
  static constexpr auto members = std::tuple{Member<&T::spineID>("spineID"), Member<&T::skin>("skin")};
};

template <>
struct storage::RecordInfo<scene::AnimationNode::Description> {
  using T = scene::AnimationNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.AnimationNode+Description";
  using Base = scene::NodeDescription;
  // Also refers to its target by id. These keys are the animation's settings, and a new setting in
  // the struct is not read from data until it is listed here.
  static constexpr auto members =
      std::tuple{Member<&T::targetID>("targetID"), Member<&T::animation>("animation"), Member<&T::track>("track"),
                 Member<&T::weight>("weight"),     Member<&T::speed>("speed"),         Member<&T::mix>("mix"),
                 Member<&T::loop>("loop")};
};

// One entry of a sequence and not a node itself, so it has no Base. It still needs its own place
// in SceneRecordTypes, because registration goes by the types listed there.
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
  // The timing is not stored here: each frame carries its own delay, and this record adds only the
  // loop setting.
  static constexpr auto members = std::tuple{Member<&T::frames>("frames"), Member<&T::loop>("loop")};
};

template <>
struct storage::RecordInfo<scene::ParticlesNode::Description> {
  using T = scene::ParticlesNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.ParticlesNode+Description";
  using Base = scene::NodeDescription;
  // Has its own position, scale and rotation keys, so data can place an emitter without a
  // transform node around it.
  static constexpr auto members =
      std::tuple{Member<&T::path>("path"),   Member<&T::atlasPath>("atlasPath"), Member<&T::emitter>("emitter"),
                 Member<&T::layer>("layer"), Member<&T::x>("x"),                 Member<&T::y>("y"),
                 Member<&T::scale>("scale"), Member<&T::rotation>("rotation")};
};

// Enums are described by EnumInfo and do not appear in SceneRecordTypes, which lists records only.
template <>
struct storage::EnumInfo<scene::TextNode::TextAlignment> {
  using E = scene::TextNode::TextAlignment;
  static constexpr std::string_view fullName = "Narrio.Player.TextNode+TextAlignment";
  // Not a set of flags: a value is one of the names below, never a combination of them.
  static constexpr bool flags = false;
  // The array takes its size from the entries, so a new enumerator compiles without being added
  // here and would then have no name in data.
  static constexpr std::array names = {EnumName<E>{"Left", E::Left}, EnumName<E>{"Center", E::Center},
                                       EnumName<E>{"Right", E::Right}};
};
template <>
struct storage::RecordInfo<scene::TextNode::Description> {
  using T = scene::TextNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.TextNode+Description";
  using Base = scene::NodeDescription;
  // Color is given as four separate keys, as in the image and video records. The alignment field
  // uses the enum described above.
  static constexpr auto members =
      std::tuple{Member<&T::text>("text"), Member<&T::fontSize>("fontSize"),   Member<&T::r>("r"),
                 Member<&T::g>("g"),       Member<&T::b>("b"),                 Member<&T::a>("a"),
                 Member<&T::alignment>("alignment"), Member<&T::layer>("layer"), Member<&T::variable>("variable")};
};

template <>
struct storage::RecordInfo<scene::ImageScrollNode::Description> {
  using T = scene::ImageScrollNode::Description;
  // Extends the image record and not NodeDescription directly, so the eleven image keys apply to a
  // scrolling image too.
  static constexpr std::string_view fullName = "Narrio.Player.ImageScrollNode+Description";
  using Base = scene::ImageNode::Description;
  // Only the six added keys are listed; repeating the image keys here would declare them twice
  // along the Base chain.
  static constexpr auto members =
      std::tuple{Member<&T::speedx>("speedx"), Member<&T::speedy>("speedy"), Member<&T::perspx>("perspx"),
                 Member<&T::perspy>("perspy"), Member<&T::scalex>("scalex"), Member<&T::scaley>("scaley")};
};

template <>
struct storage::RecordInfo<scene::BreathNode::Description> {
  using T = scene::BreathNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.BreathNode+Description";
  using Base = scene::NodeDescription;
  // After target and heightmap come four groups, R, G, B and A, each with an X weight, a Y weight
  // and a speed: 14 keys in all. The keys differ by a letter or two, so take care that each string
  // matches its pointer; the compiler accepts a swapped pair of the same type.
  static constexpr auto members =
      std::tuple{Member<&T::target>("target"),     Member<&T::heightmap>("heightmap"), Member<&T::weightRX>("weightRX"),
                 Member<&T::weightRY>("weightRY"), Member<&T::speedR>("speedR"),       Member<&T::weightGX>("weightGX"),
                 Member<&T::weightGY>("weightGY"), Member<&T::speedG>("speedG"),       Member<&T::weightBX>("weightBX"),
                 Member<&T::weightBY>("weightBY"), Member<&T::speedB>("speedB"),       Member<&T::weightAX>("weightAX"),
                 Member<&T::weightAY>("weightAY"), Member<&T::speedA>("speedA")};
};

template <>
struct storage::RecordInfo<scene::CameraAlphaNode::Description> {
  using T = scene::CameraAlphaNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.CameraAlphaNode+Description";
  using Base = scene::NodeDescription;
  // Two pairs of scale and alpha, one for each end of a range, together with the targets they
  // apply to.
  static constexpr auto members =
      std::tuple{Member<&T::targets>("targets"), Member<&T::scaleFrom>("scaleFrom"),
                 Member<&T::scaleAlphaFrom>("scaleAlphaFrom"), Member<&T::scaleTo>("scaleTo"),
                 Member<&T::scaleAlphaTo>("scaleAlphaTo")};
};

template <>
struct storage::EnumInfo<scene::SeparateAlpha> {
  using E = scene::SeparateAlpha;
  // The C++ enum sits directly in the scene namespace, but its data name nests it in the video
  // node. The string has to stay that way for existing data to match.
  static constexpr std::string_view fullName = "Narrio.Player.VideoNode+SeparateAlpha";
  static constexpr bool flags = false;
  // Names are paired with enumerators explicitly, so reordering the C++ enum does not change what
  // a name means.
  static constexpr std::array names = {EnumName<E>{"Interleaved", E::Interleaved},
                                       EnumName<E>{"AlphaOnRight", E::AlphaOnRight},
                                       EnumName<E>{"AlphaOnBottom", E::AlphaOnBottom}};
};
template <>
struct storage::RecordInfo<scene::VideoNode::Description> {
  using T = scene::VideoNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.VideoNode+Description";
  using Base = scene::NodeDescription;
  // Shares the position, size and color keys of the image record but repeats them, because its
  // Base is NodeDescription and not the image description.
  static constexpr auto members =
      std::tuple{Member<&T::path>("path"), Member<&T::layer>("layer"), Member<&T::loop>("loop"),
                 Member<&T::x>("x"),       Member<&T::y>("y"),         Member<&T::w>("w"),
                 Member<&T::h>("h"),       Member<&T::r>("r"),         Member<&T::g>("g"),
                 Member<&T::b>("b"),       Member<&T::a>("a"),         Member<&T::separateAlpha>("separateAlpha")};
};

// DragonBones kinds.
template <>
struct storage::RecordInfo<scene::DragonbonesNode::Interaction::Area> {
  using T = scene::DragonbonesNode::Interaction::Area;
  // The data name nests one level deeper than the C++ type: it has Description between the node
  // and Interaction, where C++ has none. Deriving the string from the C++ name would give the
  // wrong one.
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesNode+Description+Interaction+Area";
  static constexpr auto members = std::tuple{Member<&T::x>("x"), Member<&T::y>("y"), Member<&T::w>("w"), Member<&T::h>("h")};
};
template <>
struct storage::RecordInfo<scene::DragonbonesNode::Interaction> {
  using T = scene::DragonbonesNode::Interaction;
  // Has the same extra Description level as the area record. It is a part of a node's description
  // and not a node, hence no Base.
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesNode+Description+Interaction";
  // The interactArea key stands beside interactRadius, so data can carry both; this table sets no
  // rule about which one applies.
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
  // Here atlasPaths is plural, unlike the single atlasPath of the Spine and particle records, and
  // the keys are not interchangeable.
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
  // Names the skeleton node by id and the bone by name. It has a scale but no x or y key, unlike
  // the plain anchor record.
  static constexpr auto members =
      std::tuple{Member<&T::dragonbonesID>("dragonbonesID"), Member<&T::bone>("bone"), Member<&T::scale>("scale")};
};
template <>
struct storage::RecordInfo<scene::DragonbonesSkinNode::Description> {
  using T = scene::DragonbonesSkinNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesSkinNode+Description";
  using Base = scene::NodeDescription;
  // Uses the same path and atlasPaths keys as the skeleton's own record, together with the id of
  // the node concerned.
  static constexpr auto members = std::tuple{Member<&T::dragonbonesID>("dragonbonesID"), Member<&T::path>("path"),
                                             Member<&T::atlasPaths>("atlasPaths")};
};
template <>
struct storage::RecordInfo<scene::DragonbonesVariantsNode::Condition> {
  using T = scene::DragonbonesVariantsNode::Condition;
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesVariantsNode+Condition";
  // Like the variants record it has a name and values, with a negative key added. It is a plain
  // part without a Base.
  static constexpr auto members =
      std::tuple{Member<&T::negative>("negative"), Member<&T::name>("name"), Member<&T::values>("values")};
};
template <>
struct storage::RecordInfo<scene::DragonbonesVariantsNode::Conditions> {
  using T = scene::DragonbonesVariantsNode::Conditions;
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesVariantsNode+Conditions";
  // Wraps its content in a record with one key, so data has an extra level here that must be kept
  // even though it holds nothing else.
  static constexpr auto members = std::tuple{Member<&T::conditions>("conditions")};
};
template <>
struct storage::RecordInfo<scene::DragonbonesVariantsNode::Description> {
  using T = scene::DragonbonesVariantsNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesVariantsNode+Description";
  using Base = scene::NodeDescription;
  // Slots and animations are separate keys under one skeleton id, so one node can carry both.
  static constexpr auto members = std::tuple{Member<&T::dragonbonesID>("dragonbonesID"), Member<&T::slots>("slots"),
                                             Member<&T::animations>("animations")};
};
template <>
struct storage::RecordInfo<scene::DragonbonesTagsNode::Description> {
  using T = scene::DragonbonesTagsNode::Description;
  static constexpr std::string_view fullName = "Narrio.Player.DragonbonesTagsNode+Description";
  using Base = scene::NodeDescription;
  // The last record that refers to a skeleton by dragonbonesID; the anchor, skin and variants
  // records use the same key, so a rename has to cover all four.
  static constexpr auto members = std::tuple{Member<&T::dragonbonesID>("dragonbonesID"), Member<&T::tags>("tags"),
                                             Member<&T::ignoreSlots>("ignoreSlots")};
};

namespace scene {

using SceneRecordTypes =
    std::tuple<engine::Scene2DData, NodeDescription, LayerDescription, TransformNode::Description,
               VariantsNode::Description, ImageNode::Description, AnchorNode::Description,
               SpineNode::Description, SpineSkinNode::Description, AnimationNode::Description,
               SequenceNode::Frame, SequenceNode::Description, TextNode::Description,
               ParticlesNode::Description, ImageScrollNode::Description, BreathNode::Description,
               CameraAlphaNode::Description, VideoNode::Description,
               DragonbonesNode::Interaction::Area, DragonbonesNode::Interaction, DragonbonesNode::Description,
               DragonbonesAnchorNode::Description, DragonbonesSkinNode::Description,
               DragonbonesVariantsNode::Condition, DragonbonesVariantsNode::Conditions,
               DragonbonesVariantsNode::Description, DragonbonesTagsNode::Description>;

// Registers every scene record type with the record registry. Safe to call repeatedly.
void RegisterSceneRecords();

}  // namespace scene
