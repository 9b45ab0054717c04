/*
 * Builds repeatable chapters and compares them deeply, so a caller can write one out, read it back
 * and check that nothing changed. MakeChapter derives the command fields from the index, so equal
 * counts give equal chapters. SameChapter walks two chapters in step and passes each pair of
 * non-null commands to the virtual Equals, which matches runtime types before fields. The
 * specializations after the structs pair stored names with members, and RegisterChapterRecords
 * hands the family to the storage layer.
 */
#pragma once

// A record family shaped like a chapter script: a polymorphic command list with texts, numbers,
// enumerations, a flags enumeration, a nested record by value, a nested type and a map. Shared
// by the storage tests, the binary format fuzzer and its benchmark.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "storage/record_codec.h"

namespace chapter_records {

enum class Easing : int32_t { Linear = 0, InQuad = 1, OutQuad = 2, InOutQuad = 3 };
enum class Channel : int32_t { Bgm = 0, Se = 1, Voice = 2 };
// The non-zero values are single bits that combine, so 3 is Bold with Italic and has no enumerator
// of its own.
enum class TextStyle : int32_t { None = 0, Bold = 1, Italic = 2, Shake = 4 };

struct Vector2 {
  float x = 0;
  float y = 0;
  bool operator==(const Vector2&) const = default;
};

struct Command {
  virtual ~Command() = default;
  std::string id;
  float startTime = 0;
  int32_t line = 0;

  // A plain Command compares just the shared fields, yet it never equals a Text, because Same also
  // compares runtime types. A new command kind with fields of its own needs an override, or
  // differences in those fields go unnoticed.
  virtual bool Equals(const Command& other) const { return Same(other); }

 protected:
  // typeid on a polymorphic reference gives the runtime type, so both objects must be of exactly
  // the same class. The overrides call this first because their static_cast to the derived type is
  // valid only once it has succeeded. Floats are compared with ==, so a command whose startTime is
  // NaN is unequal even to itself.
  bool Same(const Command& other) const {
    return typeid(*this) == typeid(other) && id == other.id && startTime == other.startTime && line == other.line;
  }
};

struct Text : Command {
  std::string speaker;
  std::string text;
  TextStyle style = TextStyle::None;
  bool typing = true;
  std::vector<std::string> tags;

  bool Equals(const Command& other) const override {
    if (!Same(other)) return false;
    const auto& o = static_cast<const Text&>(other);
    return speaker == o.speaker && text == o.text && style == o.style && typing == o.typing && tags == o.tags;
  }
};

struct PlayBgm : Command {
  std::string track;
  float fadeIn = 0;
  bool loop = true;
  Channel channel = Channel::Bgm;

  bool Equals(const Command& other) const override {
    if (!Same(other)) return false;
    const auto& o = static_cast<const PlayBgm&>(other);
    return track == o.track && fadeIn == o.fadeIn && loop == o.loop && channel == o.channel;
  }
};

struct MoveNode : Command {
  std::string node;
  Vector2 to;
  float duration = 0;
  Easing easing = Easing::Linear;

  bool Equals(const Command& other) const override {
    if (!Same(other)) return false;
    const auto& o = static_cast<const MoveNode&>(other);
    return node == o.node && to == o.to && duration == o.duration && easing == o.easing;
  }
};

struct Choice : Command {
  struct Option {
    std::string text;
    std::string jump;
    std::optional<int32_t> price;
    // The vector comparison in Choice::Equals relies on this operator. An absent price differs
    // from a price of 0.
    bool operator==(const Option&) const = default;
  };
  std::vector<Option> options;

  bool Equals(const Command& other) const override {
    return Same(other) && options == static_cast<const Choice&>(other).options;
  }
};

struct Chapter {
  std::string id;
  int32_t version = 1;
  std::vector<std::unique_ptr<Command>> commands;
  std::map<std::string, std::string> variables;
};

inline bool SameChapter(const Chapter& a, const Chapter& b) {
  if (a.id != b.id || a.version != b.version || a.variables != b.variables) return false;
  if (a.commands.size() != b.commands.size()) return false;
  for (size_t i = 0; i < a.commands.size(); ++i) {
    // Two nulls at the same index count as equal, a null against a command as different. The
    // continue keeps a null pair from reaching the dereference below.
    if (!a.commands[i] || !b.commands[i]) {
      if (a.commands[i] || b.commands[i]) return false;
      continue;
    }
    if (!a.commands[i]->Equals(*b.commands[i])) return false;
  }
  return true;
}

// A chapter of `count` commands cycling through the kinds, with repeated speakers, tracks and
// nodes (pooled) and unique texts (inline).
inline Chapter MakeChapter(int count) {
  static const std::array<const char*, 4> Speakers = {"Ann", "Ben", "Narrator", ""};
  static const std::array<const char*, 3> Tracks = {"bgm/rain", "bgm/town", "se/door"};
  Chapter chapter;
  chapter.id = "season1/episode2/chapter3";
  chapter.version = 7;
  chapter.variables = {{"affection_ann", "3"}, {"met_ben", "true"}, {"route", "library"}};
  // count must not be negative: the cast would turn -1 into a huge size and reserve would throw.
  // Zero gives a chapter without commands.
  chapter.commands.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<Command> command;
    // Five commands in a row give two texts, one PlayBgm, one MoveNode and one Choice; a count of
    // 7 ends with two more texts, commands 5 and 6.
    switch (i % 5) {
      case 0:
      case 1: {
        auto text = std::make_unique<Text>();
        text->speaker = Speakers[static_cast<size_t>(i) % Speakers.size()];
        text->text = "Line " + std::to_string(i) + ": the rain kept falling on the old library roof.";
        // Combined flags occur as well as named ones: command 5 gets 5, Bold with Shake, and
        // command 11 gets 3, Bold with Italic.
        text->style = static_cast<TextStyle>(i % 8);
        text->typing = i % 3 != 0;
        // Multiples of 4 also select Ann as speaker, so only her lines carry tags. Command 16 gets
        // voice and ann_16, while command 5 keeps an empty list.
        if (i % 4 == 0) text->tags = {"voice", "ann_" + std::to_string(i)};
        command = std::move(text);
        break;
      }
      case 2: {
        auto bgm = std::make_unique<PlayBgm>();
        bgm->track = Tracks[static_cast<size_t>(i) % Tracks.size()];
        bgm->fadeIn = 0.25f * static_cast<float>(i % 7);
        bgm->loop = i % 2 == 0;
        bgm->channel = static_cast<Channel>(i % 3);
        command = std::move(bgm);
        break;
      }
      case 3: {
        auto move = std::make_unique<MoveNode>();
        move->node = i % 2 ? "ann" : "ben";
        // The ranges differ, so the coordinates drift apart in long chapters: command 8 moves to
        // (8, -8), command 363 to (363, -3).
        move->to = {static_cast<float>(i % 640), -static_cast<float>(i % 360)};
        move->duration = 0.5f;
        move->easing = static_cast<Easing>(i % 4);
        command = std::move(move);
        break;
      }
      default: {
        auto choice = std::make_unique<Choice>();
        // One option has no price and the other costs 30, which covers both states of the
        // optional. Command 4 offers the jumps c4a and c4b.
        choice->options = {{"Stay inside", "c" + std::to_string(i) + "a", std::nullopt},
                           {"Walk in the rain", "c" + std::to_string(i) + "b", 30}};
        command = std::move(choice);
        break;
      }
    }
    // The shared fields are set through the base pointer after the switch, so each case must leave
    // command non-null.
    command->id = "cmd" + std::to_string(i);
    command->startTime = 0.1f * static_cast<float>(i);
    command->line = i + 1;
    chapter.commands.push_back(std::move(command));
  }
  return chapter;
}

// Declared here but defined at the end of the header, since an explicit specialization must be
// declared before any use that would instantiate the primary template.
inline void RegisterChapterRecords();

}  // namespace chapter_records

template <>
struct storage::EnumInfo<chapter_records::Easing> {
  using E = chapter_records::Easing;
  static constexpr std::string_view fullName = "Narrio.Tests.Easing";
  static constexpr std::array names = {EnumName<E>{"Linear", E::Linear}, EnumName<E>{"InQuad", E::InQuad},
                                       EnumName<E>{"OutQuad", E::OutQuad}, EnumName<E>{"InOutQuad", E::InOutQuad}};
};
template <>
struct storage::EnumInfo<chapter_records::Channel> {
  using E = chapter_records::Channel;
  static constexpr std::string_view fullName = "Narrio.Tests.Channel";
  static constexpr std::array names = {EnumName<E>{"Bgm", E::Bgm}, EnumName<E>{"Se", E::Se},
                                       EnumName<E>{"Voice", E::Voice}};
};
template <>
struct storage::EnumInfo<chapter_records::TextStyle> {
  using E = chapter_records::TextStyle;
  static constexpr std::string_view fullName = "Narrio.Tests.TextStyle";
  static constexpr bool flags = true;
  static constexpr std::array names = {EnumName<E>{"None", E::None}, EnumName<E>{"Bold", E::Bold},
                                       EnumName<E>{"Italic", E::Italic}, EnumName<E>{"Shake", E::Shake}};
};

template <>
struct storage::RecordInfo<chapter_records::Vector2> {
  using R = chapter_records::Vector2;
  static constexpr std::string_view fullName = "Narrio.Tests.Vector2";
  static constexpr auto members = std::tuple{Member<&R::x>("x"), Member<&R::y>("y")};
};
template <>
struct storage::RecordInfo<chapter_records::Command> {
  using R = chapter_records::Command;
  static constexpr std::string_view fullName = "Narrio.Tests.Commands.Command";
  static constexpr auto members =
      std::tuple{Member<&R::id>("id"), Member<&R::startTime>("startTime"), Member<&R::line>("line")};
};
template <>
struct storage::RecordInfo<chapter_records::Text> {
  using R = chapter_records::Text;
  static constexpr std::string_view fullName = "Narrio.Tests.Commands.UI.Text";
  using Base = chapter_records::Command;
  // Lists only what Text adds; id, startTime and line are described by the record that Base names.
  static constexpr auto members = std::tuple{Member<&R::speaker>("speaker"), Member<&R::text>("text"),
                                             Member<&R::style>("style"), Member<&R::typing>("typing"),
                                             Member<&R::tags>("tags")};
};
template <>
struct storage::RecordInfo<chapter_records::PlayBgm> {
  using R = chapter_records::PlayBgm;
  // The stored name is a string independent of the C++ identifier: it ends in PlayBGM while the
  // struct is PlayBgm.
  static constexpr std::string_view fullName = "Narrio.Tests.Commands.Audio.PlayBGM";
  using Base = chapter_records::Command;
  static constexpr auto members = std::tuple{Member<&R::track>("track"), Member<&R::fadeIn>("fadeIn"),
                                             Member<&R::loop>("loop"), Member<&R::channel>("channel")};
};
template <>
struct storage::RecordInfo<chapter_records::MoveNode> {
  using R = chapter_records::MoveNode;
  static constexpr std::string_view fullName = "Narrio.Tests.Commands.Scene.MoveNode";
  using Base = chapter_records::Command;
  static constexpr auto members = std::tuple{Member<&R::node>("node"), Member<&R::to>("to"),
                                             Member<&R::duration>("duration"), Member<&R::easing>("easing")};
};
template <>
struct storage::RecordInfo<chapter_records::Choice::Option> {
  using R = chapter_records::Choice::Option;
  // The plus sign sets the nested type off from its enclosing Choice, in the style of .NET type
  // names.
  static constexpr std::string_view fullName = "Narrio.Tests.Commands.Flow.Choice+Option";
  static constexpr auto members =
      std::tuple{Member<&R::text>("text"), Member<&R::jump>("jump"), Member<&R::price>("price")};
};
template <>
struct storage::RecordInfo<chapter_records::Choice> {
  using R = chapter_records::Choice;
  static constexpr std::string_view fullName = "Narrio.Tests.Commands.Flow.Choice";
  using Base = chapter_records::Command;
  static constexpr auto members = std::tuple{Member<&R::options>("options")};
};
template <>
struct storage::RecordInfo<chapter_records::Chapter> {
  using R = chapter_records::Chapter;
  static constexpr std::string_view fullName = "Narrio.Tests.Chapter";
  static constexpr auto members = std::tuple{Member<&R::id>("id"), Member<&R::version>("version"),
                                             Member<&R::commands>("commands"), Member<&R::variables>("variables")};
};

// Registers the family so that files naming derived commands read before any is written.
inline void chapter_records::RegisterChapterRecords() {
  // The short names resolve because the body of a function defined by its qualified name is looked
  // up inside chapter_records. A new command kind needs an entry here as well as its own
  // RecordInfo.
  storage::RegisterRecords<Vector2, Command, Text, PlayBgm, MoveNode, Choice::Option, Choice, Chapter>();
}
