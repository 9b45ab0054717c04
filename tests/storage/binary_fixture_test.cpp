// Files written by hand from the byte layout decode to the expected records, and the writer
// reproduces them byte for byte.
#include <gtest/gtest.h>

#include <utility>

#include "storage/binary_serializer.h"
#include "tests/storage/chapter_records.h"
#include "tests/storage/fixture_bytes.h"

namespace {

// The explicit values are what the file stores: Happy goes out as the integer tag f8 followed by
// 01 00 00 00, so renumbering an enumerator breaks the hand-written payload below.
enum class Mood : int32_t { Calm = 0, Happy = 1, Angry = 2 };

struct Say {
  std::string text;  // declared before speaker: the pool numbers "Hi" first
  std::string speaker;
  Mood mood = Mood::Calm;
  bool typing = true;
  float delay = 0;
  bool operator==(const Say&) const = default;
};

// The key "Ann" in flags and the speaker "Ann" in lines share one pool entry, which is how the
// fixture shows that map keys are pooled together with member values.
struct Scene {
  std::string name;
  std::vector<Say> lines;
  std::map<std::string, int32_t> flags;
  bool operator==(const Scene&) const = default;
};

}  // namespace

// Like the two record specialisations after it, this has to come before the first Serialize or
// Deserialize call that needs it, and outside the unnamed namespace, because it specialises a
// template of namespace storage.
template <>
struct storage::EnumInfo<Mood> {
  static constexpr std::string_view fullName = "Narrio.Tests.Mood";
  static constexpr std::array names = {EnumName<Mood>{"Calm", Mood::Calm}, EnumName<Mood>{"Happy", Mood::Happy},
                                       EnumName<Mood>{"Angry", Mood::Angry}};
};
template <>
struct storage::RecordInfo<Say> {
  static constexpr std::string_view fullName = "Narrio.Tests.Say";
  // The tuple keeps text ahead of speaker, so the walk meets "Hi" first and gives it pool index 0.
  // Sorted order would put speaker first and swap the two indices, although the sorted order is
  // the one used for writing the members.
  static constexpr auto members = std::tuple{Member<&Say::text>("text"), Member<&Say::speaker>("speaker"),
                                             Member<&Say::mood>("mood"), Member<&Say::typing>("typing"),
                                             Member<&Say::delay>("delay")};
};
template <>
struct storage::RecordInfo<Scene> {
  static constexpr std::string_view fullName = "Narrio.Tests.Scene";
  // Here too the order shows in the pool: lines comes before flags, so "Hi" is met before the map
  // key "Ann". With flags first, "Ann" would become entry 0 and each fb index in the payload would
  // change.
  static constexpr auto members = std::tuple{Member<&Scene::name>("name"), Member<&Scene::lines>("lines"),
                                             Member<&Scene::flags>("flags")};
};

namespace {

using storage::BinarySerializer;
using storage::Compression;
using storage::SerializeOptions;
using storage::Value;
using namespace storage_test;

// Scene{"intro", [Say{"Hi", "Ann", Happy, typing, 0.5}, Say{"Hi", "Ann", Calm, not typing, 0}],
// {"Ann": 2}}. "Hi" and "Ann" occur more than once and are pooled in the order the walk meets
// them (text before speaker), while members are written sorted; "intro" occurs once, inline.
const char* const ScenePayload =
    "02 00 00 00"                                                 // two record types
    "12 'Narrio.Tests.Scene' 03"                                  // 0: three members
    "  05 'flags' 05 'lines' 04 'name'"                           //    sorted by name
    "10 'Narrio.Tests.Say' 05"                                    // 1: five members
    "  05 'delay' 04 'mood' 07 'speaker' 04 'text' 06 'typing'"   //
    "02 00 00 00  02 'Hi'  03 'Ann'"                              // pool: 0 "Hi", 1 "Ann"
    "00"                                                          // root: a Scene
    "  fd 01 00 00 00  fb 01  f8 02 00 00 00"                     // flags: {pool[1]: 2}
    "  fc 02 00 00 00"                                            // lines: two values
    "    01 f9 00 00 00 3f  f8 01 00 00 00  fb 01  fb 00  f8 01 00 00 00"  // 0.5, Happy, Ann, Hi, 1
    "    01 f9 00 00 00 00  f8 00 00 00 00  fb 01  fb 00  f8 00 00 00 00"  // 0, Calm, Ann, Hi, 0
    "  fa 05 'intro'";                                            // name, inline

// The same payload as a whole version-2 file: no compression, length 166, its CRC-32.
const std::string SceneFileHeader = "'TBSD' 02 00  a6 00 00 00  a5 e2 14 86";

// This is the value form of ScenePayload. A change here needs the same change in the payload, and
// then a new length and CRC in SceneFileHeader.
Scene ExpectedScene() {
  return Scene{"intro", {{"Hi", "Ann", Mood::Happy, true, 0.5f}, {"Hi", "Ann", Mood::Calm, false, 0.0f}}, {{"Ann", 2}}};
}

// Without compression the payload follows the 14-byte header as it is, so tests can compare whole
// files with literal bytes. The default options would deflate it.
SerializeOptions Stored() {
  SerializeOptions options;
  options.compression = Compression::None;
  return options;
}

TEST(BinaryFixture, HandWrittenSceneDecodes) {
  const Bytes file = Hex(SceneFileHeader + ScenePayload);
  Messages messages;
  // The header string supplies 14 bytes (signature 4, version 1, compression 1, length 4, CRC 4)
  // and the payload the remaining 166.
  const std::optional<Scene> scene = BinarySerializer::Deserialize<Scene>(file, &messages.options);
  ASSERT_TRUE(scene);
  EXPECT_EQ(*scene, ExpectedScene());
  // A value alone does not prove a clean read, since the reader reports problems through the
  // options; the empty list shows that it had nothing to report.
  EXPECT_TRUE(messages.list.empty());
}

TEST(BinaryFixture, WriterReproducesTheHandWrittenFile) {
  const SerializeOptions options = Stored();
  const auto written = BinarySerializer::Serialize(ExpectedScene(), &options);
  ASSERT_TRUE(written);
  // Both sides are turned into hex text, so a mismatch prints as readable bytes. Passing the
  // fixture through Hex and back drops its spacing and quoted strings.
  EXPECT_EQ(ToHex(*written), ToHex(Hex(SceneFileHeader + ScenePayload)));
}

TEST(BinaryFixture, EveryCompressionAndVersionOneReadAlike) {
  const Bytes payload = Hex(ScenePayload);
  // The bodies are built from the same payload by the test helpers and not by the writer, so a
  // fault shared by writer and reader cannot hide here.
  const std::pair<const char*, Bytes> files[] = {
      {"zlib", FileV2(payload, 1)}, {"deflate", FileV2(payload, 2)}, {"version 1", FileV1(payload)}};
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    Messages messages;
    const auto scene = BinarySerializer::Deserialize<Scene>(file, &messages.options);
    ASSERT_TRUE(scene);
    EXPECT_EQ(*scene, ExpectedScene());
    EXPECT_TRUE(messages.list.empty());
  }
}

// Length and CRC describe the payload before compression, which is why both methods must carry the
// same a6 00 00 00 and a5 e2 14 86 as the stored file; only the byte at offset 5 differs.
TEST(BinaryFixture, CompressedFilesCarryTheStoredPayloadsLengthAndCrc) {
  const Bytes payload = Hex(ScenePayload);
  for (const Compression compression : {Compression::Zlib, Compression::Deflate}) {
    SCOPED_TRACE(static_cast<int>(compression));
    SerializeOptions options;
    options.compression = compression;
    const auto written = BinarySerializer::Serialize(ExpectedScene(), &options);
    ASSERT_TRUE(written);
    const Bytes header = Builder().Hex("'TBSD' 02").U8(static_cast<uint8_t>(compression)).Hex("a6 00 00 00 a5 e2 14 86");
    EXPECT_EQ(ToHex(std::span(*written).first(14)), ToHex(header));
    // The payload is compared after inflation, so the test does not depend on the exact compressed
    // bytes that zlib chooses.
    EXPECT_EQ(ToHex(PayloadOf(*written)), ToHex(payload));
  }
  // The default options compress with zlib.
  const auto byDefault = BinarySerializer::Serialize(ExpectedScene());
  ASSERT_TRUE(byDefault);
  // Offset 5 is the compression byte, after four signature bytes and the version. The cast is
  // needed because std::byte does not compare with an int.
  EXPECT_EQ(static_cast<int>((*byDefault)[5]), 1);
}

// No Scene or Say type is named in this read: the record and member names come from the type table
// in the file itself.
TEST(BinaryFixture, UntypedTreeNamesEachRecordFirst) {
  const auto tree = BinarySerializer::Deserialize(Hex(SceneFileHeader + ScenePayload));
  ASSERT_TRUE(tree);
  // The map pointer refers into the tree, so tree has to outlive root and the lines pointer taken
  // further down.
  const Value::Map* root = tree->AsMap();
  ASSERT_TRUE(root);
  std::vector<std::string> keys;
  for (const auto& [key, value] : *root) keys.push_back(*key.AsString());
  EXPECT_EQ(keys, (std::vector<std::string>{"$type", "flags", "lines", "name"}));
  EXPECT_EQ(*tree->Find("$type")->AsString(), "Narrio.Tests.Scene");
  EXPECT_EQ(*tree->Find("name")->AsString(), "intro");
  // The key is stored as fb 01, so this also checks that the untyped reader resolves pool indices
  // in map keys.
  EXPECT_EQ(*tree->Find("flags"), Value(Value::Map{{Value("Ann"), Value(2)}}));
  const Value::List* lines = tree->Find("lines")->AsList();
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 2u);
  // The file keeps no trace of enum or bool: Happy and true are both stored as f8 01 00 00 00, so
  // the untyped tree shows the integer 1 for each. The delay has its own tag f9 and stays a float,
  // with 00 00 00 3f giving 0.5.
  EXPECT_EQ((*lines)[0], Value(Value::Map{{Value("$type"), Value("Narrio.Tests.Say")},
                                          {Value("delay"), Value(0.5f)},
                                          {Value("mood"), Value(1)},
                                          {Value("speaker"), Value("Ann")},
                                          {Value("text"), Value("Hi")},
                                          {Value("typing"), Value(1)}}));
}

// A chapter naming only some members of each type (the others keep their defaults), a derived
// command in the base-typed list, and a null element.
const char* const ChapterPayload =
    "03 00 00 00"
    "14 'Narrio.Tests.Chapter' 02  08 'commands' 02 'id'"
    "1d 'Narrio.Tests.Commands.UI.Text' 03  02 'id' 07 'speaker' 04 'text'"
    "23 'Narrio.Tests.Commands.Audio.PlayBGM' 02  04 'loop' 05 'track'"
    "00 00 00 00"                                  // empty pool
    "00"                                           // Chapter
    "  fc 03 00 00 00"                             // commands
    "    01  fa 01 'a'  fa 03 'Ann'  fa 02 'Hi'"   // Text a: Ann, Hi
    "    02  f8 00 00 00 00  fa 04 'rain'"         // PlayBGM: no loop, rain
    "    ff"                                       // null
    "  fa 02 'c1'";                                // id

TEST(BinaryFixture, DerivedCommandsReadBackThroughTheBaseList) {
  using namespace chapter_records;
  // Registration comes before the read, because the list is declared with the base type and the
  // reader must find Text and PlayBgm by the names in the type table.
  RegisterChapterRecords();
  Messages messages;
  const auto chapter = BinarySerializer::Deserialize<Chapter>(FileV2(Hex(ChapterPayload)), &messages.options);
  ASSERT_TRUE(chapter);
  EXPECT_TRUE(messages.list.empty());
  EXPECT_EQ(chapter->id, "c1");
  // The payload names only commands and id for Chapter, so this 1 is the member's default, left
  // untouched by the reader. The checks of typing and channel below work the same way.
  EXPECT_EQ(chapter->version, 1);
  ASSERT_EQ(chapter->commands.size(), 3u);
  // The cast tests the dynamic type of the element: its leading byte 01 selects entry 1 of the
  // type table, the Text record.
  const auto* text = dynamic_cast<const Text*>(chapter->commands[0].get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->id, "a");
  EXPECT_EQ(text->speaker, "Ann");
  EXPECT_EQ(text->text, "Hi");
  EXPECT_TRUE(text->typing);
  const auto* bgm = dynamic_cast<const PlayBgm*>(chapter->commands[1].get());
  ASSERT_NE(bgm, nullptr);
  EXPECT_EQ(bgm->track, "rain");
  EXPECT_FALSE(bgm->loop);
  EXPECT_EQ(bgm->channel, Channel::Bgm);
  // The null tag ff gives an empty pointer but still takes its place in the list, which is why the
  // size above is 3 and not 2.
  EXPECT_FALSE(chapter->commands[2]);
}

// The root is null: empty tables and the single tag 255.
TEST(BinaryFixture, NullRootIsAValidEmptyFile) {
  // The declared length of 9 is made up of two four-byte zero counts, for types and pool, and the
  // one tag byte ff.
  const Bytes expected = Hex("'TBSD' 02 00  09 00 00 00  23 fb 0b cb   00 00 00 00  00 00 00 00  ff");
  const SerializeOptions options = Stored();
  const auto null = BinarySerializer::SerializeNull(&options);
  ASSERT_TRUE(null);
  EXPECT_EQ(ToHex(*null), ToHex(expected));
  const auto absent = BinarySerializer::Serialize(std::unique_ptr<chapter_records::Command>(), &options);
  ASSERT_TRUE(absent);
  EXPECT_EQ(ToHex(*absent), ToHex(expected));

  Messages messages;
  // An empty optional stands both for a null root and for an unreadable file. Only the message
  // list separates the two, so it must stay empty after both reads.
  EXPECT_FALSE(BinarySerializer::Deserialize<chapter_records::Chapter>(expected, &messages.options));
  EXPECT_FALSE(BinarySerializer::Deserialize(expected, &messages.options));
  EXPECT_TRUE(messages.list.empty());
}

TEST(BinaryFixture, EmptyCollectionsAreTheTagAndAZeroCount) {
  const SerializeOptions options = Stored();
  const auto list = BinarySerializer::Serialize(std::vector<int32_t>{}, &options);
  const auto map = BinarySerializer::Serialize(std::map<std::string, int32_t>{}, &options);
  ASSERT_TRUE(list && map);
  // Reading from the left: no types, no pooled strings, the tag (fc for a list, fd for a map),
  // then a four-byte count of zero. No element type is recorded.
  EXPECT_EQ(ToHex(PayloadOf(*list)), "00 00 00 00 00 00 00 00 fc 00 00 00 00");
  EXPECT_EQ(ToHex(PayloadOf(*map)), "00 00 00 00 00 00 00 00 fd 00 00 00 00");
}

// The pool index is one byte below 256 pooled strings, two below 65,536, else four. Each string
// occurs twice, so all are pooled, numbered in the order first met.
TEST(BinaryFixture, PoolIndexWidthFollowsThePoolSize) {
  // Each pair sits on one side of a switch. The number of strings decides, not the largest index:
  // with 256 strings the last index, 255, would still fit one byte, yet two are used, and 65536
  // strings take four bytes although index 65535 fits two.
  const std::pair<uint32_t, int> cases[] = {{255, 1}, {256, 2}, {65535, 2}, {65536, 4}};
  for (const auto& [poolSize, width] : cases) {
    SCOPED_TRACE(poolSize);
    std::vector<std::string> list;
    // The rounds run one after the other, so the first round alone fixes the numbering s0, s1, s2
    // and so on, and the second only repeats it.
    for (int round = 0; round < 2; ++round) {
      for (uint32_t i = 0; i < poolSize; ++i) list.push_back("s" + std::to_string(i));
    }
    Builder payload;
    payload.I32(0).I32(static_cast<int32_t>(poolSize));
    for (uint32_t i = 0; i < poolSize; ++i) payload.Str("s" + std::to_string(i));
    payload.U8(0xfc).I32(static_cast<int32_t>(list.size()));
    for (size_t n = 0; n < list.size(); ++n) {
      // The second round wraps to the same indices: with 255 strings, element 254 has index 254,
      // element 255 is s0 again with index 0, and element 509 ends on 254.
      const uint32_t index = static_cast<uint32_t>(n % poolSize);
      payload.U8(0xfb);
      if (width == 1) payload.U8(static_cast<uint8_t>(index));
      if (width == 2) payload.U16(static_cast<uint16_t>(index));
      if (width == 4) payload.U32(index);
    }
    const SerializeOptions options = Stored();
    const auto written = BinarySerializer::Serialize(list, &options);
    ASSERT_TRUE(written);
    // A plain comparison inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would try to print
    // containers with up to 131072 elements.
    EXPECT_TRUE(PayloadOf(*written) == payload.Data());
    const auto back = BinarySerializer::Deserialize<std::vector<std::string>>(FileV2(payload.Data()));
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == list);
    const auto tree = BinarySerializer::Deserialize(FileV2(payload.Data()));
    ASSERT_TRUE(tree && tree->AsList());
    // The last element uses the highest pool index, the one that goes wrong first if the width is
    // read too narrow.
    EXPECT_EQ(*tree->AsList()->back().AsString(), list.back());
  }
}

// Record types numbered by a template, to reach the limit of 127 types in one file.
struct NumberedBase {
  // The virtual destructor makes the type polymorphic, which the dynamic_cast in the test needs,
  // and lets a unique_ptr to the base delete a derived object correctly.
  virtual ~NumberedBase() = default;
};
template <int N>
struct Numbered : NumberedBase {};

// Builds the record name at compile time, because fullName must be a constant view and each N
// needs its own text with static lifetime behind it.
template <int N>
struct NumberedName {
  static constexpr auto text = [] {
    // Zero filling ends the text: the prefix takes 21 characters and the digits at most 3, so at
    // least 8 zeros remain, and the view below finds its length by stopping at the first.
    std::array<char, 32> out{};
    constexpr std::string_view prefix = "Narrio.Tests.Numbered";
    size_t at = 0;
    for (char c : prefix) out[at++] = c;
    if (N >= 100) out[at++] = static_cast<char>('0' + N / 100);
    // The test is on N and not on the digit, so an inner zero is kept: 107 gives '1', then 107 /
    // 10 % 10 = 0 as '0', then '7'. The scheme holds for N from 0 to 999.
    if (N >= 10) out[at++] = static_cast<char>('0' + N / 10 % 10);
    out[at++] = static_cast<char>('0' + N % 10);
    return out;
  }();
  static constexpr std::string_view view{text.data(), std::string_view(text.data()).size()};
};

}  // namespace

template <>
struct storage::RecordInfo<NumberedBase> {
  // The base name carries no number, so it differs from the name of every Numbered<N>.
  static constexpr std::string_view fullName = "Narrio.Tests.Numbered";
  static constexpr auto members = std::tuple{};
};
template <int N>
struct storage::RecordInfo<Numbered<N>> {
  static constexpr std::string_view fullName = NumberedName<N>::view;
  using Base = NumberedBase;
  // With no members, a record in the file is nothing but its type index, so the tests measure the
  // type table alone.
  static constexpr auto members = std::tuple{};
};

namespace {

template <int... N>
std::vector<std::unique_ptr<NumberedBase>> OneOfEach(std::integer_sequence<int, N...>) {
  // The pack registers the types and then creates one object of each in ascending order, so
  // element i is a Numbered<i>. The test calls this with 127 and then 128, which registers the
  // first 127 types a second time.
  storage::RegisterRecords<Numbered<N>...>();
  std::vector<std::unique_ptr<NumberedBase>> list;
  (list.push_back(std::make_unique<Numbered<N>>()), ...);
  return list;
}

TEST(BinaryFixture, WriterHolds127RecordTypesAndNotOneMore) {
  const SerializeOptions options = Stored();
  const auto types127 = OneOfEach(std::make_integer_sequence<int, 127>{});
  const auto written = BinarySerializer::Serialize(types127, &options);
  ASSERT_TRUE(written);
  const auto back = BinarySerializer::Deserialize<std::vector<std::unique_ptr<NumberedBase>>>(*written);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 127u);
  // Indices run from 0 to 126, so the last element checks that the highest allowed type index
  // survives the round trip.
  EXPECT_NE(dynamic_cast<Numbered<126>*>(back->back().get()), nullptr);

  // One type more makes the whole call return nothing, rather than a file that lacks the last
  // record.
  EXPECT_FALSE(BinarySerializer::Serialize(OneOfEach(std::make_integer_sequence<int, 128>{}), &options));
}

// Builds by hand a file that the writer refuses to produce once count exceeds 127. The entries T0,
// T1 and so on have zero members and no value refers to them.
Bytes TypeTableOf(int count) {
  Builder payload;
  payload.I32(count);
  for (int i = 0; i < count; ++i) payload.Str("T" + std::to_string(i)).U8(0);
  payload.I32(0).Hex("f8 05 00 00 00");  // no pool; the root is the integer 5
  return FileV2(payload.Data());
}

// The typed reader goes by the declared count alone: the root is a plain integer that uses none of
// the types, and 128 is still refused, with a message instead of an exception.
TEST(BinaryFixture, TypedReaderRefusesMoreThan127TypesUntypedDoesNot) {
  Messages messages;
  EXPECT_EQ(BinarySerializer::Deserialize<int32_t>(TypeTableOf(127), &messages.options), 5);
  EXPECT_TRUE(messages.list.empty());
  EXPECT_FALSE(BinarySerializer::Deserialize<int32_t>(TypeTableOf(128), &messages.options));
  EXPECT_EQ(messages.list, (std::vector<std::string>{"unimplemented extended types 128 > 127\n"}));
  const auto tree = BinarySerializer::Deserialize(TypeTableOf(128));
  ASSERT_TRUE(tree);
  EXPECT_EQ(*tree, Value(5));
}

TEST(BinaryFixture, ChapterRoundTripsExactlyInEveryForm) {
  using namespace chapter_records;
  RegisterChapterRecords();
  const Chapter chapter = MakeChapter(60);
  for (const Compression compression : {Compression::None, Compression::Zlib, Compression::Deflate}) {
    for (const bool enumsAsStrings : {false, true}) {
      // The trace number packs both loop variables: the tens digit is the compression and the
      // units digit the enum form, so 21 means deflate with enums as strings.
      SCOPED_TRACE(static_cast<int>(compression) * 10 + enumsAsStrings);
      SerializeOptions options;
      options.compression = compression;
      // Only the writer is told which form is used. The read below passes no such setting, so the
      // reader has to accept enum names and numbers alike.
      options.enumsAsStrings = enumsAsStrings;
      const auto written = BinarySerializer::Serialize(chapter, &options);
      ASSERT_TRUE(written);
      Messages messages;
      const auto back = BinarySerializer::Deserialize<Chapter>(*written, &messages.options);
      ASSERT_TRUE(back);
      EXPECT_TRUE(messages.list.empty());
      // The commands are held through pointers, whose own comparison would look at addresses, so a
      // helper compares the contents.
      EXPECT_TRUE(SameChapter(*back, chapter));
      // The same tree gives the same bytes, and so does the tree read back.
      EXPECT_TRUE(BinarySerializer::Serialize(chapter, &options) == written);
      // Writing the tree that was read back also catches a difference that SameChapter might not
      // look at, as long as it reaches the written bytes.
      EXPECT_TRUE(BinarySerializer::Serialize(*back, &options) == written);
    }
  }
}

}  // namespace
