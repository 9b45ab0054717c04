/*
 * Checks that the engine's command records survive the binary format and start with the right
 * defaults. One group writes records, reads them back and compares, first for each type in
 * engine::EngineRecordTypes and then for a whole chapter whose commands are held through their
 * base. The other group builds records directly and looks at ids, default values and the repair of
 * old fades. The reading tests need the records registered first, since derived types are found by
 * name.
 */
#include "engine/command_records.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "storage/binary_serializer.h"

namespace {

using storage::BinarySerializer;

// SetUp runs before each test of the fixture, so registering the records must bear being repeated.
// Read errors gather in messages, which a test expects to stay empty.
class CommandRecords : public ::testing::Test {
 protected:
  void SetUp() override { engine::RegisterEngineRecords(); }

  storage::DeserializeOptions Options() {
    storage::DeserializeOptions options;
    // The callback holds this fixture's address, so the options must not be used after the test
    // ends.
    options.onError = [this](const std::string& message) { messages.push_back(message); };
    return options;
  }

  std::vector<std::string> messages;
};

// Writes a default instance and reads it back twice, once as T and once as an untyped tree whose
// "$type" must carry the registered name. It returns void because the ASSERT macros leave the
// function with a plain return.
template <class T>
void RoundTripDefault(const storage::DeserializeOptions& options, const std::vector<std::string>& messages) {
  // Names the type in each failure, as one test runs this for all the records.
  SCOPED_TRACE(std::string(storage::RecordInfo<T>::fullName));
  const T original{};
  const auto bytes = BinarySerializer::Serialize(original);
  ASSERT_TRUE(bytes);
  // Tests only whether RecordInfo<T> declares a member called abstract, not its value. The branch
  // is chosen at compile time for each type.
  if constexpr (requires { storage::RecordInfo<T>::abstract; }) {
    // A base of other commands only: a file that names it does not make one.
    storage::DeserializeOptions quiet;
    // Reading is meant to fail here, so it uses options without the fixture's callback; a message
    // recorded now would make the checks of later types fail.
    EXPECT_FALSE(BinarySerializer::Deserialize<T>(*bytes, &quiet));
    return;
  }
  const auto back = BinarySerializer::Deserialize<T>(*bytes, &options);
  ASSERT_TRUE(back);
  // The list is shared by all the types and not cleared between them, so after one type reports an
  // error the later ones fail here too; the first failure is the one to look at.
  EXPECT_TRUE(messages.empty());
  // The writer is deterministic, so equal bytes mean every member came back.
  EXPECT_EQ(BinarySerializer::Serialize(*back), bytes);
  const auto tree = BinarySerializer::Deserialize(*bytes, &options);
  ASSERT_TRUE(tree);
  EXPECT_EQ(*tree->Find("$type")->AsString(), storage::RecordInfo<T>::fullName);
  const storage::RecordType* registered = storage::RecordRegistry::Find(storage::RecordInfo<T>::fullName);
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(registered->cppType, std::type_index(typeid(T)));
}

// Turns a tuple of types into a tuple of null pointers to them. std::apply can then deduce each
// type from its pointer without a record being built. The argument serves only for deduction and
// is never dereferenced, so callers pass null.
template <class... Ts>
std::tuple<Ts*...> AsPointers(std::tuple<Ts...>*) {
  return {};
}

template <class... Ts>
size_t RoundTripAll(std::tuple<Ts...>*, const storage::DeserializeOptions& options,
                    const std::vector<std::string>& messages) {
  (RoundTripDefault<Ts>(options, messages), ...);
  // The number of types in the tuple, counted whether or not their checks passed.
  return sizeof...(Ts);
}

TEST_F(CommandRecords, EveryRecordRoundTripsItsDefaultInstance) {
  const size_t count = RoundTripAll(static_cast<engine::EngineRecordTypes*>(nullptr), Options(), messages);
  // 55 commands, 7 abstract bases, the chapter and its state, two nested records.
  EXPECT_EQ(count, 66u);
  // No two declarations share a file name.
  std::set<std::string_view> names;
  // Each pointer's type is stripped back to the record type to reach its name. The set drops
  // repeats, so two types with one name would leave 65 names against a count of 66.
  std::apply([&](auto*... types) { (names.insert(storage::RecordInfo<std::remove_pointer_t<decltype(types)>>::fullName), ...); },
             AsPointers(static_cast<engine::EngineRecordTypes*>(nullptr)));
  EXPECT_EQ(names.size(), count);
}

TEST_F(CommandRecords, ChapterWithCommandsRoundTripsThroughTheirBase) {
  engine::Chapter chapter;
  chapter.id = "c1";
  auto state = std::make_unique<engine::CommandState>();
  state->id = "s1";
  auto text = std::make_shared<engine::Text>();
  text->id = "t1";
  text->startTime = 1.5f;
  text->speaker = "Ann";
  text->text = "Hello";
  auto choice = std::make_shared<engine::PremiumChoice>();
  choice->condition = "gold > 4";
  choice->nextID = "s2";
  choice->text = "Buy";
  choice->purchaseID = "p1";
  auto rythm = std::make_shared<engine::Rythm>();
  rythm->frames = {"a.png", "b.png"};
  rythm->framePassColor.g = 0.25f;
  auto vars = std::make_shared<engine::SetObjectVars>();
  vars->variables["mood"] = "calm";
  auto move = std::make_shared<engine::MoveObjectXY>();
  move->easing = engine::Easing::OutBounce;
  auto transition = std::make_shared<engine::ObjectTransition>();
  transition->type = engine::ObjectTransition::Type::WipeLeft;
  auto chat = std::make_shared<engine::AIChat>();
  chat->type = engine::AIChat::ChatType::YesNo;
  auto arrow = std::make_shared<engine::TextArrow>();
  arrow->characters.push_back({"k", "v"});
  // The order matters, as the checks below pick each command by its index. All are stored as base
  // pointers, so the casts succeed only if the reader rebuilt the derived types.
  state->commands = {text, choice, rythm, vars, move, transition, chat, arrow};
  chapter.states.push_back(std::move(state));

  // The reader gets the same options both times, so it has to recognise from the data whether an
  // enum was written as a name or a number.
  for (bool enumsAsStrings : {false, true}) {
    SCOPED_TRACE(enumsAsStrings ? "enums as names" : "enums as numbers");
    storage::SerializeOptions write;
    write.enumsAsStrings = enumsAsStrings;
    const auto bytes = BinarySerializer::Serialize(chapter, &write);
    ASSERT_TRUE(bytes);
    const auto options = Options();
    const auto back = BinarySerializer::Deserialize<engine::Chapter>(*bytes, &options);
    ASSERT_TRUE(back);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(back->states.size(), 1u);
    const auto& commands = back->states[0]->commands;
    ASSERT_EQ(commands.size(), 8u);
    auto* t = dynamic_cast<engine::Text*>(commands[0].get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, "t1");
    EXPECT_EQ(t->startTime, 1.5f);
    EXPECT_EQ(t->text, "Hello");
    auto* c = dynamic_cast<engine::PremiumChoice*>(commands[1].get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->condition, "gold > 4");
    EXPECT_EQ(c->text, "Buy");
    EXPECT_EQ(c->purchaseID, "p1");
    auto* r = dynamic_cast<engine::Rythm*>(commands[2].get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->frames, (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(r->framePassColor.g, 0.25f);
    // This colour was never set, so its green must still be 1 while the pass colour beside it came
    // back as 0.25.
    EXPECT_EQ(r->frameFailColor.g, 1.0f);
    EXPECT_EQ(dynamic_cast<engine::SetObjectVars*>(commands[3].get())->variables.at("mood"), "calm");
    EXPECT_EQ(dynamic_cast<engine::MoveObjectXY*>(commands[4].get())->easing, engine::Easing::OutBounce);
    EXPECT_EQ(dynamic_cast<engine::ObjectTransition*>(commands[5].get())->type,
              engine::ObjectTransition::Type::WipeLeft);
    EXPECT_EQ(dynamic_cast<engine::AIChat*>(commands[6].get())->type, engine::AIChat::ChatType::YesNo);
    EXPECT_EQ(dynamic_cast<engine::TextArrow*>(commands[7].get())->characters.at(0).Value, "v");
  }
}

TEST_F(CommandRecords, ChoiceCarriesTextAndPurchaseIdAsProperties) {
  const storage::RecordType& type = storage::RecordTypeOf<engine::Choice>();
  // The kind is part of what the record type declares: these two must be properties, while the
  // plain members below must be fields. Lookup on Choice also has to find id and startTime, which
  // engine::Command holds.
  for (const char* name : {"text", "purchaseID"}) {
    ASSERT_NE(type.FindMember(name), nullptr) << name;
    EXPECT_EQ(type.FindMember(name)->kind, storage::MemberKind::Property) << name;
  }
  for (const char* name : {"condition", "nextID", "id", "startTime"}) {
    ASSERT_NE(type.FindMember(name), nullptr) << name;
    EXPECT_EQ(type.FindMember(name)->kind, storage::MemberKind::Field) << name;
  }
}

// 8-4-4-4-12 lowercase hexadecimal digits.
bool IsGuid(const std::string& text) {
  // 32 digits and 4 dashes make 36 characters.
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // A dash position accepts only a dash, and any other position only a digit or a to f, so
    // capitals fail. The first dash is at index 8, after eight digits, and the next at 8 + 1 + 4 =
    // 13.
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

TEST(CommandDefaults, NewRecordsHaveFreshGuidsAndTheirDefaults) {
  std::set<std::string> ids;
  for (int i = 0; i < 200; ++i) {
    engine::Text text;
    EXPECT_TRUE(IsGuid(text.id)) << text.id;
    ids.insert(text.id);
  }
  // The set keeps one copy of each id, so a size of 200 means that no two texts share one.
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_TRUE(IsGuid(engine::Command::NewId()));
  EXPECT_TRUE(IsGuid(engine::Chapter{}.id));

  EXPECT_EQ(engine::MoveObjectXY{}.scale, 1.0f);
  EXPECT_EQ(engine::MoveCameraXY{}.scale, 1.0f);
  EXPECT_EQ(engine::MoveCameraIDS{}.scale, 1.0f);
  EXPECT_EQ(engine::Particles{}.scale, 1.0f);
  const engine::SetObjectColor color;
  // Four channels at 1 add up to 4.
  EXPECT_EQ(color.r + color.g + color.b + color.saturation, 4.0f);
  const engine::CameraColor camera;
  EXPECT_EQ(camera.r + camera.g + camera.b + camera.saturation, 4.0f);
  const engine::Rythm rythm;
  for (const auto* c : {&rythm.frameColor, &rythm.framePassColor, &rythm.frameFailColor})
    EXPECT_EQ(c->r + c->g + c->b + c->a, 4.0f);
  EXPECT_NE(&rythm.frameColor, &rythm.framePassColor);
  const engine::ObjectTransition transition;
  EXPECT_EQ(transition.type, engine::ObjectTransition::Type::Fade);
  EXPECT_FALSE(transition.outTransition);
  EXPECT_EQ(static_cast<int>(engine::AIChat{}.type), 0);
  EXPECT_TRUE(engine::SetObjectVars{}.variables.empty());
  EXPECT_EQ(engine::MoveObjectID{}.easing, engine::Easing::Linear);
}

TEST(CommandDefaults, LegacyFixTurnsOldFadesIntoFade) {
  using Type = engine::ObjectTransition::Type;
  struct Case {
    Type before;
    Type after;
    bool out;
  };
  // FadeOut is the only case that sets the flag, since Fade alone no longer tells the direction.
  // Fade and PopLeft must come through unchanged.
  for (const Case& c : {Case{Type::FadeIn, Type::Fade, false}, Case{Type::FadeOut, Type::Fade, true},
                        Case{Type::Fade, Type::Fade, false}, Case{Type::PopLeft, Type::PopLeft, false}}) {
    engine::ObjectTransition transition;
    transition.type = c.before;
    engine::LegacyCommand& legacy = transition;
    engine::Command& fixed = legacy.LegacyFix();
    // The fix works in place and returns the same object; the cast compares both addresses as
    // Command pointers.
    EXPECT_EQ(&fixed, static_cast<engine::Command*>(&transition));
    EXPECT_EQ(transition.type, c.after);
    EXPECT_EQ(transition.outTransition, c.out);
  }
}

}  // namespace
