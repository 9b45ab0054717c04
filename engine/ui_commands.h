/*
 * Declares the data records of the text, choice, popup and chapter commands, followed by the
 * descriptions that give each one its full name, base and fields. Text and HideText are plain
 * commands; the other commands derive from BlockingCommand, directly or through Choice. The
 * records hold data only, with no playing logic here. The Base alias in a description repeats the
 * C++ base by hand, so the two must be changed together.
 */
#pragma once

// Records played by the content module (family Narrio.Player.Commands.UI).

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/command.h"

namespace engine {

struct Text : Command {
  std::string speaker;
  std::string text;
  // The strings start out empty by themselves, but a bool needs this initializer to have a defined
  // value.
  bool disableTyping = false;
};

struct HideText : Command {};

struct WaitInput : BlockingCommand {
  std::string nextID;
};

// `text` and `purchaseID` are properties in the data files, the other two fields.
struct Choice : BlockingCommand {
  std::string condition;
  std::string nextID;
  std::string text;
  std::string purchaseID;
};

// Carries the same four fields as Choice and differs by type alone. It also converts to Choice, so
// code that tells the two apart has to test for this type first.
struct PremiumChoice : Choice {};

struct Popup : BlockingCommand {
  std::string title;
  std::string text;
};

// Repeats title and text instead of deriving from Popup, so code that handles a Popup does not
// receive this record.
struct PopupYesNo : BlockingCommand {
  std::string title;
  std::string text;
  std::string nextYesID;
  std::string nextNoID;
};

struct Banner : BlockingCommand {
  std::string image;
  std::string url;
};

struct ChapterEnd : BlockingCommand {};

struct JumpToChapter : BlockingCommand {
  std::string chapterId;
};

struct EpisodeEnd : BlockingCommand {};

struct TextArrow : BlockingCommand {
  // The capitalized member names match the quoted names in the description of this type.
  struct kvp {
    std::string Key;
    std::string Value;
  };
  // A vector keeps the pairs in their given order and does not rule out a repeated Key, so a
  // lookup has to decide which one counts.
  std::vector<kvp> characters;
};

struct AIChat : BlockingCommand {
  enum class ChatType : int32_t { General = 1, YesNo = 2 };  // a new record holds 0, no member
  // Zero is a valid value for the enum because its underlying type is fixed, yet it equals neither
  // enumerator. A switch over the type needs to allow for it.
  ChatType type = ChatType{0};
  std::string profile;
  std::string affection;  // an expression, read as a whole number when the command plays
};

}  // namespace engine

template <>
struct storage::RecordInfo<engine::Text> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.Text";
  using Base = engine::Command;
  static constexpr auto members =
      std::tuple{Member<&engine::Text::speaker>("speaker"), Member<&engine::Text::text>("text"),
                 Member<&engine::Text::disableTyping>("disableTyping")};
};
template <>
struct storage::RecordInfo<engine::HideText> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.HideText";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<engine::WaitInput> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.WaitInput";
  using Base = engine::BlockingCommand;
  static constexpr auto members = std::tuple{Member<&engine::WaitInput::nextID>("nextID")};
};
template <>
struct storage::RecordInfo<engine::Choice> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.Choice";
  using Base = engine::BlockingCommand;
  // The two AsProperty marks carry the field and property split noted at the struct. Without its
  // mark, text or purchaseID would be described like condition and nextID.
  static constexpr auto members =
      std::tuple{Member<&engine::Choice::condition>("condition"), Member<&engine::Choice::nextID>("nextID"),
                 Member<&engine::Choice::text>("text").AsProperty(),
                 Member<&engine::Choice::purchaseID>("purchaseID").AsProperty()};
};
template <>
struct storage::RecordInfo<engine::PremiumChoice> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.PremiumChoice";
  using Base = engine::Choice;
  // Nothing is listed because the four fields belong to Choice, which Base names.
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<engine::Popup> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.Popup";
  using Base = engine::BlockingCommand;
  static constexpr auto members =
      std::tuple{Member<&engine::Popup::title>("title"), Member<&engine::Popup::text>("text")};
};
template <>
struct storage::RecordInfo<engine::PopupYesNo> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.PopupYesNo";
  using Base = engine::BlockingCommand;
  // title and text are listed again here, since Base is BlockingCommand and not Popup.
  static constexpr auto members =
      std::tuple{Member<&engine::PopupYesNo::title>("title"), Member<&engine::PopupYesNo::text>("text"),
                 Member<&engine::PopupYesNo::nextYesID>("nextYesID"),
                 Member<&engine::PopupYesNo::nextNoID>("nextNoID")};
};
template <>
struct storage::RecordInfo<engine::Banner> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.Banner";
  using Base = engine::BlockingCommand;
  static constexpr auto members =
      std::tuple{Member<&engine::Banner::image>("image"), Member<&engine::Banner::url>("url")};
};
template <>
struct storage::RecordInfo<engine::ChapterEnd> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.ChapterEnd";
  using Base = engine::BlockingCommand;
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<engine::JumpToChapter> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.JumpToChapter";
  using Base = engine::BlockingCommand;
  static constexpr auto members = std::tuple{Member<&engine::JumpToChapter::chapterId>("chapterId")};
};
template <>
struct storage::RecordInfo<engine::EpisodeEnd> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.EpisodeEnd";
  using Base = engine::BlockingCommand;
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<engine::TextArrow::kvp> {
  // The plus sign is how .NET writes a nested type in a full name; C++ would use a double colon.
  // This description has no Base, as kvp is a plain struct and not a command.
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.TextArrow+kvp";
  static constexpr auto members =
      std::tuple{Member<&engine::TextArrow::kvp::Key>("Key"), Member<&engine::TextArrow::kvp::Value>("Value")};
};
template <>
struct storage::RecordInfo<engine::TextArrow> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.TextArrow";
  using Base = engine::BlockingCommand;
  // The elements are kvp records, whose own description stands above so that it is declared before
  // anything here could need it.
  static constexpr auto members = std::tuple{Member<&engine::TextArrow::characters>("characters")};
};
template <>
struct storage::EnumInfo<engine::AIChat::ChatType> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.AIChat+ChatType";
  // The values 1 and 2 could pass for bits, but they are alternatives and are not combined.
  static constexpr bool flags = false;
  // The array takes its size from the entries, so a new enumerator must be added here by hand; the
  // compiler does not report a missing one. The initial value 0 has no entry.
  static constexpr std::array names = {
      EnumName<engine::AIChat::ChatType>{"General", engine::AIChat::ChatType::General},
      EnumName<engine::AIChat::ChatType>{"YesNo", engine::AIChat::ChatType::YesNo}};
};
template <>
struct storage::RecordInfo<engine::AIChat> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.AIChat";
  using Base = engine::BlockingCommand;
  // affection is described as text, like the struct member; its conversion to a number is not part
  // of the record.
  static constexpr auto members =
      std::tuple{Member<&engine::AIChat::type>("type"), Member<&engine::AIChat::profile>("profile"),
                 Member<&engine::AIChat::affection>("affection")};
};
