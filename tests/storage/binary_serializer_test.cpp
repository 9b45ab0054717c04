/*
 * Sends a chapter holding one derived and one plain command through bytes and back, and checks
 * that values and runtime types survive. The specializations give the storage layer a name and a
 * member list for the types involved; the test registers the records, serializes once, then reads
 * the same bytes first as a typed Chapter and then as a generic tree.
 */
#include "storage/binary_serializer.h"

#include <gtest/gtest.h>

namespace {

enum class Mood : int32_t { Calm = 0, Happy = 1, Angry = 2 };

struct Command {
  virtual ~Command() = default;
  std::string id;
  float startTime = 0.0f;
};

struct Text : Command {
  std::string speaker;
  std::string text;
  Mood mood = Mood::Calm;
  bool typing = true;
};

struct Chapter {
  std::string id;
  std::vector<std::unique_ptr<Command>> commands;
  std::map<std::string, std::string> variables;
  std::optional<int32_t> extra;
};

}  // namespace

// The unnamed namespace closes above because a storage template has to be specialized in a
// namespace that encloses storage, here the global one.
template <>
struct storage::EnumInfo<Mood> {
  static constexpr std::string_view fullName = "Test.Mood";
  static constexpr std::array names = {EnumName<Mood>{"Calm", Mood::Calm}, EnumName<Mood>{"Happy", Mood::Happy},
                                       EnumName<Mood>{"Angry", Mood::Angry}};
};
template <>
struct storage::RecordInfo<Command> {
  static constexpr std::string_view fullName = "Test.Command";
  static constexpr auto members = std::tuple{Member<&Command::id>("id"), Member<&Command::startTime>("startTime")};
};
template <>
struct storage::RecordInfo<Text> {
  static constexpr std::string_view fullName = "Test.Commands.Text";
  using Base = Command;
  static constexpr auto members = std::tuple{Member<&Text::speaker>("speaker"), Member<&Text::text>("text"),
                                             Member<&Text::mood>("mood"), Member<&Text::typing>("typing")};
};
template <>
struct storage::RecordInfo<Chapter> {
  static constexpr std::string_view fullName = "Test.Chapter";
  static constexpr auto members =
      std::tuple{Member<&Chapter::id>("id"), Member<&Chapter::commands>("commands"),
                 Member<&Chapter::variables>("variables"), Member<&Chapter::extra>("extra")};
};

namespace {

using storage::BinarySerializer;

TEST(BinarySerializer, RoundTripsAChapter) {
  storage::RegisterRecords<Command, Text, Chapter>();
  Chapter chapter;
  chapter.id = "c1";
  auto text = std::make_unique<Text>();
  text->id = "t1";
  text->speaker = "Ann";
  text->text = "Hello";
  text->mood = Mood::Angry;
  chapter.commands.push_back(std::move(text));
  // Following a Text with a plain Command gives the list two runtime types behind the same pointer
  // type.
  chapter.commands.push_back(std::make_unique<Command>());
  chapter.variables["a"] = "Ann";
  auto bytes = BinarySerializer::Serialize(chapter);
  ASSERT_TRUE(bytes);
  std::vector<std::string> messages;
  storage::DeserializeOptions options;
  options.onError = [&](const std::string& m) { messages.push_back(m); };
  auto back = BinarySerializer::Deserialize<Chapter>(*bytes, &options);
  ASSERT_TRUE(back);
  // The callback appends each message it receives, so an empty list means the typed read never
  // called it.
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(back->id, "c1");
  ASSERT_EQ(back->commands.size(), 2u);
  // The cast gives null unless the first element came back as a Text and not merely as a Command.
  auto* t = dynamic_cast<Text*>(back->commands[0].get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->speaker, "Ann");
  EXPECT_EQ(t->mood, Mood::Angry);
  EXPECT_EQ(back->variables.at("a"), "Ann");
  // With no target type named, the result is a tree whose root holds the fullName from
  // RecordInfo<Chapter> under $type.
  auto tree = BinarySerializer::Deserialize(*bytes, &options);
  ASSERT_TRUE(tree);
  EXPECT_EQ(*tree->Find("$type")->AsString(), "Test.Chapter");
}

}  // namespace
