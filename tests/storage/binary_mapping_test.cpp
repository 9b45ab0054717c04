// How values meet their destination types: conversions, messages, enumerations, collections,
// record types named or not named by the reader, and member order.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "storage/binary_serializer.h"
#include "tests/storage/chapter_records.h"
#include "tests/storage/fixture_bytes.h"

namespace {

// The fixed int32_t base makes numbers without a name valid values, which the tests use:
// Weather(7) and Weather(-7) must survive reading although names exist just for 0 to 2.
enum class Weather : int32_t { Clear = 0, Rain = 1, Snow = 2 };
// The one-byte base puts the top of the range at 255, so the stored integer 255 reads as Top while
// 256 is refused and leaves Zero with an invalid cast message.
enum class Small : uint8_t { Zero = 0, Top = 255 };

// The starting values of flag, number, ratio, text, list and map differ from zero or empty, so a
// test can tell a member that kept its value from one that was cleared. A null, for instance, must
// leave number at 42 but must turn text from "default" into an empty string.
struct Scalars {
  bool flag = true;
  int32_t number = 42;
  float ratio = 0.25f;
  std::string text = "default";
  uint8_t u8 = 0;
  int8_t s8 = 0;
  int16_t s16 = 0;
  uint16_t u16 = 0;
  char16_t ch = 0;
  Weather weather = Weather::Clear;
  Small small = Small::Zero;
  // Both collections start with one entry because a stored null has to empty them; starting empty,
  // they would pass that case even if the reader ignored the value.
  std::vector<std::string> list = {"kept"};
  std::map<std::string, int32_t> map = {{"kept", 1}};
  int32_t after = 0;
};

// Collections inside collections, plus two special element types: bool, where std::vector packs
// bits and gives no plain reference to an element, and shared pointers to a base class, where the
// concrete type has to come from the file.
struct Nested {
  std::vector<std::vector<int32_t>> grid;
  std::vector<std::map<std::string, int32_t>> maps;
  std::vector<bool> bools;
  std::vector<Weather> weathers;
  std::map<int32_t, std::vector<std::string>> byNumber;
  std::vector<std::shared_ptr<chapter_records::Command>> shared;
  // Reading creates new objects, so the shared commands are compared through Equals and not by
  // pointer. The size check comes first because the loop indexes both lists with one counter. Both
  // sides must hold non-null pointers, as each pair is dereferenced.
  bool operator==(const Nested& other) const {
    if (shared.size() != other.shared.size()) return false;
    for (size_t i = 0; i < shared.size(); ++i) {
      if (!shared[i]->Equals(*other.shared[i])) return false;
    }
    return grid == other.grid && maps == other.maps && bools == other.bools && weathers == other.weathers &&
           byNumber == other.byNumber;
  }
};

// This and the two records below hold number kinds the writer refuses. Their typed reads are
// tested on files built by hand, since Serialize throws for them.
struct Int64Record {
  int64_t value = 0;
};
struct DoubleRecord {
  double value = 0;
};
struct UInt32Record {
  uint32_t value = 0;
};

// Sorted sets, stored as lists.
struct Tagged {
  std::set<std::string> tags;
  // The optional separates a member missing from the file, which leaves no set, from one that is
  // present, which yields a set even if some of its elements were rejected.
  std::optional<std::set<int32_t>> numbers;
};

// Fields and properties mixed in declaration order.
struct Ordered {
  // The declaration order is part of the test. The string pool is numbered by a walk in this order
  // with the properties held back to the end, while the type entry lists the names sorted, so
  // moving a member changes the expected pool.
  std::string zeta, alpha, beta, gamma, delta;
  std::vector<std::string> list;
};

}  // namespace

// A specialization has to be declared in a namespace that encloses the template's own, so the
// unnamed namespace is closed here and reopened after the last one. They also have to precede the
// first use that would instantiate the general template for these types.
template <>
struct storage::EnumInfo<Weather> {
  static constexpr std::string_view fullName = "Narrio.Tests.Weather";
  // With enumsAsStrings these names go into the file, and reading matches them without regard to
  // case. A value that is not listed is written as its number, so Weather(7) becomes the text "7".
  static constexpr std::array names = {EnumName<Weather>{"Clear", Weather::Clear}, EnumName<Weather>{"Rain", Weather::Rain},
                                       EnumName<Weather>{"Snow", Weather::Snow}};
};
template <>
struct storage::EnumInfo<Small> {
  // Messages quote just the part after the last dot, so a value that does not fit is reported as
  // "Int32 to Small".
  static constexpr std::string_view fullName = "Narrio.Tests.Small";
  static constexpr std::array names = {EnumName<Small>{"Zero", Small::Zero}, EnumName<Small>{"Top", Small::Top}};
};
template <>
struct storage::RecordInfo<Scalars> {
  using R = Scalars;
  // Files name the type by this full text, and RecordFile callers must spell it the same way.
  // Messages shorten it to "Scalars".
  static constexpr std::string_view fullName = "Narrio.Tests.Scalars";
  // The order here is the type's own order. A file entry that lists these fourteen names in the
  // same order qualifies for the whole-record reader, and the test for that reader builds its
  // entry by walking this list.
  static constexpr auto members = std::tuple{
      Member<&R::flag>("flag"),       Member<&R::number>("number"), Member<&R::ratio>("ratio"),
      Member<&R::text>("text"),       Member<&R::u8>("u8"),         Member<&R::s8>("s8"),
      Member<&R::s16>("s16"),         Member<&R::u16>("u16"),       Member<&R::ch>("ch"),
      Member<&R::weather>("weather"), Member<&R::small>("small"),   Member<&R::list>("list"),
      Member<&R::map>("map"),         Member<&R::after>("after")};
};
template <>
struct storage::RecordInfo<Nested> {
  using R = Nested;
  static constexpr std::string_view fullName = "Narrio.Tests.Nested";
  static constexpr auto members =
      std::tuple{Member<&R::grid>("grid"), Member<&R::maps>("maps"), Member<&R::bools>("bools"),
                 Member<&R::weathers>("weathers"), Member<&R::byNumber>("byNumber"), Member<&R::shared>("shared")};
};
template <>
struct storage::RecordInfo<Int64Record> {
  static constexpr std::string_view fullName = "Narrio.Tests.Int64Record";
  static constexpr auto members = std::tuple{Member<&Int64Record::value>("value")};
};
template <>
struct storage::RecordInfo<DoubleRecord> {
  static constexpr std::string_view fullName = "Narrio.Tests.DoubleRecord";
  static constexpr auto members = std::tuple{Member<&DoubleRecord::value>("value")};
};
template <>
struct storage::RecordInfo<UInt32Record> {
  static constexpr std::string_view fullName = "Narrio.Tests.UInt32Record";
  static constexpr auto members = std::tuple{Member<&UInt32Record::value>("value")};
};
template <>
struct storage::RecordInfo<Tagged> {
  static constexpr std::string_view fullName = "Narrio.Tests.Tagged";
  static constexpr auto members = std::tuple{Member<&Tagged::tags>("tags"), Member<&Tagged::numbers>("numbers")};
};
template <>
struct storage::RecordInfo<Ordered> {
  using R = Ordered;
  static constexpr std::string_view fullName = "Narrio.Tests.Ordered";
  // The stored names Alpha and Delta differ in case from the C++ members, which lets the sort test
  // tell a culture-aware order from a byte-wise one. AsProperty puts alpha and gamma in the second
  // group, behind the fields.
  static constexpr auto members =
      std::tuple{Member<&R::zeta>("zeta"),        Member<&R::alpha>("Alpha").AsProperty(),
                 Member<&R::beta>("beta"),        Member<&R::gamma>("gamma").AsProperty(),
                 Member<&R::delta>("Delta"),      Member<&R::list>("list")};
};

namespace {

using storage::BinaryReadError;
using storage::BinarySerializer;
using storage::Compression;
using storage::SerializeOptions;
using storage::Value;
using namespace storage_test;
using namespace chapter_records;

// Write options with compression off. Serialize takes them by pointer, so callers keep the result
// in a named variable that outlives the call.
SerializeOptions Stored(bool enumsAsStrings = false) {
  SerializeOptions options;
  options.compression = Compression::None;
  options.enumsAsStrings = enumsAsStrings;
  return options;
}

// A file whose one record type names the given members, and whose root is such a record with
// the given values; `extra` follows the root's type entry (more types), `pool` is the pool.
Bytes RecordFile(std::string_view typeName, const std::vector<std::pair<std::string, std::string>>& members,
                 std::string_view extraTypes = "", int extraTypeCount = 0, std::string_view pool = "00 00 00 00") {
  // Names and values travel apart: first the type table with the names, then the pool, then the
  // root record with bare values matched to the names by position. For one weather member this
  // gives the count 1, the type name, the byte 1, "weather", an empty pool, the byte 0 for the
  // root's type index, and the value.
  Builder payload;
  // The type count is written ahead of the entries and is not derived from extraTypes, so
  // extraTypeCount must agree with that text. The member count takes a single byte, which limits
  // an entry to 255 names.
  payload.I32(1 + extraTypeCount).Str(typeName).U8(static_cast<uint8_t>(members.size()));
  for (const auto& member : members) payload.Str(member.first);
  payload.Hex(extraTypes).Hex(pool).U8(0);
  for (const auto& member : members) payload.Hex(member.second);
  return FileV2(payload.Data());
}

// One row of the conversion table. value is hex text that starts with the byte telling the kind of
// value, and check sees the whole record. message must point to a string, possibly an empty one,
// because the tests read its first character.
struct ScalarCase {
  const char* member;
  const char* value;
  std::function<bool(const Scalars&)> check;
  const char* message;  // empty: none
};

// Each value under the member it is stored into, what the record then holds, and the message.
const std::vector<ScalarCase>& ScalarCases() {
  // Built on the first call and shared by two tests. The rows fix these rules: an integer is true
  // for a bool when positive, so 5 is true and -1 false; a float loses its fraction toward zero,
  // so 2.9 gives 2 and -2.9 gives -2; a narrow integer is range-checked, so 255 fits u8 while 256
  // leaves it at 0. Null empties text and collections but leaves a number alone. A scalar of the
  // wrong kind keeps the member's value, whereas a collection where none is declared acts as null,
  // so it empties text.
  static const std::vector<ScalarCase> cases = {
      {"flag", "f8 01 00 00 00", [](const Scalars& s) { return s.flag; }, ""},
      {"flag", "f8 00 00 00 00", [](const Scalars& s) { return !s.flag; }, ""},
      {"flag", "f8 ff ff ff ff", [](const Scalars& s) { return !s.flag; }, ""},  // -1 is false
      {"flag", "f8 05 00 00 00", [](const Scalars& s) { return s.flag; }, ""},
      {"number", "f8 01 00 00 00", [](const Scalars& s) { return s.number == 1; }, ""},
      {"number", "f9 9a 99 39 40", [](const Scalars& s) { return s.number == 2; }, ""},   // 2.9
      {"number", "f9 9a 99 39 c0", [](const Scalars& s) { return s.number == -2; }, ""},  // -2.9
      {"ratio", "f9 00 00 c0 3f", [](const Scalars& s) { return s.ratio == 1.5f; }, ""},
      {"ratio", "f8 03 00 00 00", [](const Scalars& s) { return s.ratio == 3.0f; }, ""},
      {"text", "fa 02 'hi'", [](const Scalars& s) { return s.text == "hi"; }, ""},
      {"text", "ff", [](const Scalars& s) { return s.text.empty(); }, ""},
      {"number", "ff", [](const Scalars& s) { return s.number == 42; }, ""},
      {"number", "fe", [](const Scalars& s) { return s.number == 42; }, ""},
      {"number", "c8", [](const Scalars& s) { return s.number == 42; }, ""},
      {"u8", "f8 ff 00 00 00", [](const Scalars& s) { return s.u8 == 255; }, ""},
      {"s8", "f8 80 ff ff ff", [](const Scalars& s) { return s.s8 == -128; }, ""},
      {"s16", "f8 00 80 ff ff", [](const Scalars& s) { return s.s16 == -32768; }, ""},
      {"u16", "f8 ff ff 00 00", [](const Scalars& s) { return s.u16 == 65535; }, ""},
      {"ch", "f8 ac 20 00 00", [](const Scalars& s) { return s.ch == u'\u20ac'; }, ""},
      {"weather", "f8 02 00 00 00", [](const Scalars& s) { return s.weather == Weather::Snow; }, ""},
      {"small", "f8 ff 00 00 00", [](const Scalars& s) { return s.small == Small::Top; }, ""},
      {"list", "ff", [](const Scalars& s) { return s.list.empty(); }, ""},
      {"map", "ff", [](const Scalars& s) { return s.map.empty(); }, ""},
      // Values that do not fit: a message, and the member keeps its value.
      {"flag", "f9 00 00 80 3f", [](const Scalars& s) { return s.flag; }, "Invalid cast: Single to Boolean in flag"},
      {"number", "fa 01 'x'", [](const Scalars& s) { return s.number == 42; }, "Invalid cast: String to Int32 in number"},
      {"text", "f8 01 00 00 00", [](const Scalars& s) { return s.text == "default"; },
       "Invalid cast: Int32 to String in text"},
      {"u8", "f8 00 01 00 00", [](const Scalars& s) { return s.u8 == 0; }, "Invalid cast: Int32 to Byte in u8"},
      {"s8", "f8 80 00 00 00", [](const Scalars& s) { return s.s8 == 0; }, "Invalid cast: Int32 to SByte in s8"},
      {"small", "f8 00 01 00 00", [](const Scalars& s) { return s.small == Small::Zero; },
       "Invalid cast: Int32 to Small in small"},
      {"number", "00 f8 07 00 00 00 f8 01 00 00 00", [](const Scalars& s) { return s.number == 42; },
       "Invalid cast: Scalars to Int32 in number"},
      // A collection where none is declared: a message and null.
      {"number", "fc 01 00 00 00 f8 01 00 00 00", [](const Scalars& s) { return s.number == 42; },
       "Array deserialisation failed: Int32 is not an array nor list"},
      {"number", "fd 01 00 00 00 f8 01 00 00 00 f8 02 00 00 00", [](const Scalars& s) { return s.number == 42; },
       "Dictionary deserialisation failed: Int32 is not a dictionary"},
      {"text", "fc 00 00 00 00", [](const Scalars& s) { return s.text.empty(); },
       "Array deserialisation failed: String is not an array nor list"},
      {"list", "fd 00 00 00 00", [](const Scalars& s) { return s.list.empty(); },
       "Dictionary deserialisation failed: List`1 is not a dictionary"},
      {"map", "fc 00 00 00 00", [](const Scalars& s) { return s.map.empty(); },
       "Array deserialisation failed: Dictionary`2 is not an array nor list"},
      {"list", "fc 02 00 00 00 fa 01 'a' f8 01 00 00 00", [](const Scalars& s) { return s.list == std::vector<std::string>{"a", ""}; },
       "Invalid cast: Int32 to String in list"},
      {"map", "fd 01 00 00 00 fa 01 'k' fa 01 'v'", [](const Scalars& s) { return s.map.empty(); },
       "Invalid cast: String to Int32 in dictionary"},
      // A negative count builds no list, reads nothing, and the member receives null.
      {"list", "fc ff ff ff ff", [](const Scalars& s) { return s.list.empty(); },
       "Unable to instantiate array of type System.String"},
  };
  return cases;
}

// Runs each row through a file whose entry lists just two of the fourteen members, so the record
// is filled member by member and the others keep their defaults.
TEST(BinaryMapping, ScalarsConvertToTheirDestination) {
  const std::vector<ScalarCase>& cases = ScalarCases();
  for (const ScalarCase& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " <- " + c.value);
    // A last member after the one under test shows that reading went on at the right byte.
    const Bytes file = RecordFile("Narrio.Tests.Scalars", {{c.member, c.value}, {"after", "f8 07 00 00 00"}});
    // Created anew for each case, so that the list can be compared as a whole: one message means
    // exactly one, with nothing left over from the previous row.
    Messages messages;
    const auto read = BinarySerializer::Deserialize<Scalars>(file, &messages.options);
    // A value that does not fit its member is reported as a message and does not fail the read, so
    // a record is expected for the mismatching rows too.
    ASSERT_TRUE(read);
    EXPECT_TRUE(c.check(*read));
    EXPECT_EQ(read->after, 7);
    if (*c.message) {
      EXPECT_EQ(messages.list, std::vector<std::string>{c.message});
    } else {
      // The streamed text is evaluated just when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(messages.list.empty()) << messages.list.front();
    }
  }
}

// A file whose entry lists every member of the type, in the type's own order, is read by the
// generated whole-record reader instead of member by member: the same conversions and messages.
TEST(BinaryMapping, ScalarsConvertAlikeWhenTheEntryListsEveryMember) {
  // Without this check the test could pass by way of the member-by-member path and prove nothing
  // about the whole-record reader.
  const storage::RecordType& type = storage::RecordTypeOf<Scalars>();
  ASSERT_NE(type.readAll, nullptr);
  // One row starts with 00, a record of the root's own type. In the two-member file it is complete
  // with the two integers that follow its index; under a fourteen-member entry it would need
  // fourteen values and would swallow those of the members behind it.
  for (const ScalarCase& c : ScalarCases()) {
    // A value that is itself a record of the root's entry holds that entry's members: not here.
    if (std::string_view(c.value).starts_with("00")) continue;
    SCOPED_TRACE(std::string(c.member) + " <- " + c.value);
    std::vector<std::pair<std::string, std::string>> members;
    // Walking type.members gives the entry the exact names and order that the whole-record reader
    // requires. The member under test gets its value, after gets 7, and the rest get fe, which
    // leaves a member at its default without a message.
    for (const storage::MemberOps& member : type.members) {
      const std::string name(member.name);
      // name is a std::string, so these comparisons look at the text and not at the addresses of
      // the characters.
      members.emplace_back(name, name == c.member ? c.value : name == "after" ? "f8 07 00 00 00" : "fe");
    }
    Messages messages;
    const auto read = BinarySerializer::Deserialize<Scalars>(RecordFile("Narrio.Tests.Scalars", members), &messages.options);
    ASSERT_TRUE(read);
    EXPECT_TRUE(c.check(*read));
    EXPECT_EQ(read->after, 7);
    if (*c.message) {
      EXPECT_EQ(messages.list, std::vector<std::string>{c.message});
    } else {
      EXPECT_TRUE(messages.list.empty()) << messages.list.front();
    }
  }
}

// Small integers are written widened to 32 bits (sign-extended for the signed kinds) and read
// back from that, so they survive a round trip.
TEST(BinaryMapping, SmallIntegersRoundTripThroughTheWidenedInteger) {
  // The values sit at the edges of their types, where a wrong extension shows: an s8 of -1 must be
  // stored as -1 and not 255, and a u8 of 255 as 255 and not -1.
  Scalars scalars;
  scalars.u8 = 255;
  scalars.s8 = -1;
  scalars.s16 = -32768;
  scalars.u16 = 65535;
  scalars.ch = u'\uffff';
  // Set to false because the default is true; otherwise a flag lost on the way would look like one
  // that was read.
  scalars.flag = false;
  const SerializeOptions options = Stored();
  const auto written = BinarySerializer::Serialize(scalars, &options);
  ASSERT_TRUE(written);
  // The untyped read shows the integers as stored. The typed read alone could hide a widening
  // mistake, because narrowing 255 back to a signed byte gives -1 again.
  const auto tree = BinarySerializer::Deserialize(*written);
  ASSERT_TRUE(tree);
  EXPECT_EQ(*tree->Find("u8"), Value(255));
  EXPECT_EQ(*tree->Find("s8"), Value(-1));
  EXPECT_EQ(*tree->Find("s16"), Value(-32768));
  EXPECT_EQ(*tree->Find("u16"), Value(65535));
  EXPECT_EQ(*tree->Find("ch"), Value(65535));
  EXPECT_EQ(*tree->Find("flag"), Value(0));
  Messages messages;
  const auto back = BinarySerializer::Deserialize<Scalars>(*written, &messages.options);
  ASSERT_TRUE(back);
  EXPECT_TRUE(messages.list.empty());
  EXPECT_EQ(back->u8, 255);
  EXPECT_EQ(back->s8, -1);
  EXPECT_EQ(back->s16, -32768);
  EXPECT_EQ(back->u16, 65535);
  EXPECT_EQ(back->ch, u'\uffff');
  EXPECT_FALSE(back->flag);
}

// Kinds the writer refuses still take the narrower values, for records shared with other formats.
TEST(BinaryMapping, WiderDestinationsTakeNarrowerValues) {
  // The stored 32-bit -1 must stay -1 in 64 bits; widened without its sign it would become
  // 4294967295.
  const auto wide = BinarySerializer::Deserialize<Int64Record>(RecordFile("Narrio.Tests.Int64Record", {{"value", "f8 ff ff ff ff"}}));
  EXPECT_EQ(wide->value, -1);
  // 1.5 has an exact form in both float and double, so the comparison needs no tolerance.
  const auto precise = BinarySerializer::Deserialize<DoubleRecord>(RecordFile("Narrio.Tests.DoubleRecord", {{"value", "f9 00 00 c0 3f"}}));
  EXPECT_EQ(precise->value, 1.5);
  Messages messages;
  const auto unsignedValue = BinarySerializer::Deserialize<UInt32Record>(
      RecordFile("Narrio.Tests.UInt32Record", {{"value", "f8 ff ff ff ff"}}), &messages.options);
  // A negative integer has no unsigned counterpart, so it is not wrapped to 4294967295: the member
  // keeps 0 and the mismatch is reported.
  EXPECT_EQ(unsignedValue->value, 0u);
  EXPECT_EQ(messages.list, std::vector<std::string>{"Invalid cast: Int32 to UInt32 in value"});
}

TEST(BinaryMapping, WiderNumbersCannotBeWritten) {
  // Returns the error text, or "no error" if the write went through, so that a missing exception
  // appears as a readable mismatch. An exception of another type is not caught here and fails the
  // test.
  const auto message = [](auto value) {
    try {
      (void)BinarySerializer::Serialize(value);
    } catch (const storage::SerializationError& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  // The message names the type that cannot be written, not the record around it. In the last case
  // below it is likewise the element type and not the vector.
  EXPECT_EQ(message(Int64Record{}), "BinarySerializer: unsupported type System.Int64");
  EXPECT_EQ(message(DoubleRecord{}), "BinarySerializer: unsupported type System.Double");
  EXPECT_EQ(message(UInt32Record{}), "BinarySerializer: unsupported type System.UInt32");
  EXPECT_EQ(message(int64_t{5}), "BinarySerializer: unsupported type System.Int64");
  EXPECT_EQ(message(std::vector<uint64_t>{1}), "BinarySerializer: unsupported type System.UInt64");
}

TEST(BinaryMapping, EnumerationsByNameReadInAnyCase) {
  const SerializeOptions byName = Stored(true);
  Scalars scalars;
  scalars.weather = Weather::Rain;
  const auto written = BinarySerializer::Serialize(scalars, &byName);
  ASSERT_TRUE(written);
  EXPECT_EQ(*BinarySerializer::Deserialize(*written)->Find("weather"), Value("Rain"));
  EXPECT_EQ(BinarySerializer::Deserialize<Scalars>(*written)->weather, Weather::Rain);

  // Besides names in any case, text holding a number is accepted, even a negative one without a
  // name such as "-7". Plain integers still read too, so files written with and without
  // enumsAsStrings load alike.
  const std::pair<const char*, Weather> cases[] = {
      {"fa 04 'snow'", Weather::Snow}, {"fa 04 'RAIN'", Weather::Rain}, {"fa 05 'cLeAr'", Weather::Clear},
      {"fa 01 '2'", Weather::Snow},    {"fa 02 '-7'", Weather(-7)},     {"f8 01 00 00 00", Weather::Rain}};
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    Messages messages;
    const auto read =
        BinarySerializer::Deserialize<Scalars>(RecordFile("Narrio.Tests.Scalars", {{"weather", value}}), &messages.options);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->weather, expected);
    EXPECT_TRUE(messages.list.empty());
  }
}

TEST(BinaryMapping, FlagsAndUnnamedValuesReadBackWhatIsWritten) {
  // The names stand for the bits 1, 2 and 4, so 3 is written as "Bold, Italic" and 7 adds Shake.
  // The value 9 contains the unnamed bit 8, and then the whole value is written as a number and
  // not as a mix of name and rest.
  const std::pair<TextStyle, std::string> cases[] = {{TextStyle::None, "None"},
                                                     {TextStyle::Italic, "Italic"},
                                                     {TextStyle(3), "Bold, Italic"},
                                                     {TextStyle(7), "Bold, Italic, Shake"},
                                                     {TextStyle(9), "9"}};
  const SerializeOptions byName = Stored(true);
  for (const auto& [style, text] : cases) {
    SCOPED_TRACE(text);
    Text command;
    command.style = style;
    const auto written = BinarySerializer::Serialize(command, &byName);
    ASSERT_TRUE(written);
    EXPECT_EQ(*BinarySerializer::Deserialize(*written)->Find("style"), Value(text));
    EXPECT_EQ(BinarySerializer::Deserialize<Text>(*written)->style, style);
  }
  // Weather does not combine its names as flags, yet an unnamed value takes the same way out: it
  // is written as "7" and reads back as 7.
  Weather weather = Weather(7);
  const auto unnamed = BinarySerializer::Serialize(weather, &byName);
  EXPECT_EQ(*BinarySerializer::Deserialize(*unnamed), Value("7"));
  EXPECT_EQ(BinarySerializer::Deserialize<Weather>(*unnamed), Weather(7));
  // The names may come in another order and case and without a space after the comma: shake is 4
  // and BOLD is 1, which makes 5.
  const auto read = BinarySerializer::Deserialize<Text>(RecordFile("Narrio.Tests.Commands.UI.Text", {{"style", "fa 0a 'shake,BOLD'"}}));
  EXPECT_EQ(read->style, TextStyle(5));
}

TEST(BinaryMapping, UnknownEnumerationNameFailsTheWholeRead) {
  // An unknown name is stricter than other values that do not fit: it throws and does not leave a
  // message and a default. The untyped read of the same bytes succeeds, because no enumeration is
  // involved and the text is kept as it is.
  const Bytes file = RecordFile("Narrio.Tests.Scalars", {{"weather", "fa 04 'Hail'"}});
  EXPECT_THROW(BinarySerializer::Deserialize<Scalars>(file), BinaryReadError);
  EXPECT_EQ(*BinarySerializer::Deserialize(file)->Find("weather"), Value("Hail"));
  EXPECT_THROW(BinarySerializer::Deserialize<Scalars>(RecordFile("Narrio.Tests.Scalars", {{"weather", "fa 00"}})),
               BinaryReadError);
}

// Members added to a type since the file was written keep their defaults; members it lost are
// read and dropped.
TEST(BinaryMapping, MembersMatchByNameAcrossVersions) {
  Messages messages;
  // The list stored under "removed" still has to be consumed in full, or the text after it would
  // be read from the wrong byte. "Number" counts as one more unknown name, so its 9 is dropped as
  // well, and neither case produces a message.
  const auto read = BinarySerializer::Deserialize<Scalars>(
      RecordFile("Narrio.Tests.Scalars", {{"removed", "fc 01 00 00 00 fa 01 'x'"}, {"text", "fa 03 'new'"}, {"Number", "f8 09 00 00 00"}}),
      &messages.options);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, "new");
  EXPECT_EQ(read->number, 42);  // names match case-sensitively
  EXPECT_EQ(read->ratio, 0.25f);
  EXPECT_TRUE(messages.list.empty());
}

TEST(BinaryMapping, RootOfAnotherTypeIsAnInvalidCast) {
  const std::pair<Bytes, std::string> cases[] = {
      {FileV2(Hex("00 00 00 00 00 00 00 00 f8 01 00 00 00")), "Invalid cast: Int32 to String"},
      {RecordFile("Narrio.Tests.Scalars", {}), "Invalid cast: Scalars to String"},
  };
  // The requested type is a string and does not lead to Scalars, so the reader depends on the
  // registry to recognise the root's type. A name it cannot find is reported as "type not found",
  // as the test with the missing command shows.
  storage::RegisterRecords<Scalars>();
  for (const auto& [file, text] : cases) {
    Messages messages;
    // A root that does not fit gives an empty result and a message, not an exception. At the root
    // there is no member to name, so the message ends without the "in ..." part.
    EXPECT_FALSE(BinarySerializer::Deserialize<std::string>(file, &messages.options));
    EXPECT_EQ(messages.list, std::vector<std::string>{text});
  }
  Messages messages;
  EXPECT_FALSE(BinarySerializer::Deserialize<int32_t>(FileV2(Hex("00 00 00 00 00 00 00 00 fc 00 00 00 00")), &messages.options));
  EXPECT_EQ(messages.list, std::vector<std::string>{"Array deserialisation failed: Int32 is not an array nor list"});
}

// A chapter whose first command is of a type this program lacks, then a known one.
Bytes ChapterWithUnknownCommand() {
  // The types are numbered by position: 0 is the chapter, 1 the missing type and 2 the Text. The
  // first command has two values, and the reader must consume both even when it makes no object,
  // or the index 02 of the second command would be missed.
  return FileV2(Hex(
      "03 00 00 00"
      "14 'Narrio.Tests.Chapter' 01  08 'commands'"
      "11 'Narrio.Tests.Gone' 02  02 'id' 04 'text'"
      "1d 'Narrio.Tests.Commands.UI.Text' 01  02 'id'"
      "00 00 00 00"
      "00 fc 02 00 00 00"
      "   01 fa 01 'a' fa 05 'hello'"
      "   02 fa 01 'b'"));
}

TEST(BinaryMapping, TypeFactoryMakesRecordsTheProgramDoesNotName) {
  // The chapter holds its commands through a base class, so the concrete types are looked up by
  // the name in the file and have to be registered first.
  RegisterChapterRecords();
  {
    SCOPED_TRACE("no factory");
    Messages messages;
    const auto chapter = BinarySerializer::Deserialize<Chapter>(ChapterWithUnknownCommand(), &messages.options);
    ASSERT_TRUE(chapter);
    // The command that could not be made leaves a null in its place and is not removed, so the
    // other commands keep their positions.
    ASSERT_EQ(chapter->commands.size(), 2u);
    EXPECT_FALSE(chapter->commands[0]);
    EXPECT_EQ(chapter->commands[1]->id, "b");
    EXPECT_EQ(messages.list, std::vector<std::string>{"type not found: Narrio.Tests.Gone"});
  }
  {
    SCOPED_TRACE("a factory that makes nothing");
    Messages messages;
    // Records the names the factory is asked for. The missing type must be the sole entry: Text is
    // registered, so the factory is not consulted about it.
    std::vector<std::string> asked;
    messages.options.typeFactory = [&](std::string_view name) {
      asked.emplace_back(name);
      // An empty AnyRecord means that nothing was made. The slot becomes null as it does without a
      // factory, but no "type not found" message is issued.
      return storage::AnyRecord();
    };
    const auto chapter = BinarySerializer::Deserialize<Chapter>(ChapterWithUnknownCommand(), &messages.options);
    ASSERT_TRUE(chapter);
    EXPECT_FALSE(chapter->commands[0]);
    EXPECT_EQ(chapter->commands[1]->id, "b");
    EXPECT_EQ(asked, std::vector<std::string>{"Narrio.Tests.Gone"});
    EXPECT_TRUE(messages.list.empty());
  }
  {
    SCOPED_TRACE("a factory that makes a Text");
    Messages messages;
    // The factory may return a type whose name differs from the one in the file. The members are
    // then matched by name, which is how id and text end up in the Text.
    messages.options.typeFactory = [](std::string_view) { return storage::AnyRecord::Make<Text>(); };
    const auto chapter = BinarySerializer::Deserialize<Chapter>(ChapterWithUnknownCommand(), &messages.options);
    ASSERT_TRUE(chapter);
    const auto* made = dynamic_cast<const Text*>(chapter->commands[0].get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->id, "a");
    EXPECT_EQ(made->text, "hello");
    EXPECT_TRUE(messages.list.empty());
  }
  // The untyped read names the type as the file does.
  const auto tree = BinarySerializer::Deserialize(ChapterWithUnknownCommand());
  EXPECT_EQ(*(*tree->Find("commands")->AsList())[0].Find("$type"), Value("Narrio.Tests.Gone"));
}

TEST(BinaryMapping, RecordsThatDoNotFitTheirListAreInvalidCasts) {
  RegisterChapterRecords();
  // A Vector2 is no Command; a Text is a Command but no Vector2 (held by value).
  const Bytes file = FileV2(Hex(
      "04 00 00 00"
      "14 'Narrio.Tests.Chapter' 01  08 'commands'"
      "14 'Narrio.Tests.Vector2' 01  01 'x'"
      "1d 'Narrio.Tests.Commands.UI.Text' 01  02 'id'"
      "24 'Narrio.Tests.Commands.Scene.MoveNode' 01  02 'to'"
      "00 00 00 00"
      "00 fc 03 00 00 00"
      "   01 f9 00 00 80 3f"
      "   02 fa 01 'b'"
      "   03 02 fa 01 'c'"));
  // By position, 1 is Vector2, 2 is Text and 3 is MoveNode. The first element is rejected by the
  // list and becomes null; the third is a valid command whose member "to" holds a Text, so just
  // that member is rejected and the command stays. The count of three and the id "b" show that the
  // rejected values were consumed.
  Messages messages;
  const auto chapter = BinarySerializer::Deserialize<Chapter>(file, &messages.options);
  ASSERT_TRUE(chapter);
  ASSERT_EQ(chapter->commands.size(), 3u);
  EXPECT_FALSE(chapter->commands[0]);
  EXPECT_EQ(chapter->commands[1]->id, "b");
  const auto* move = dynamic_cast<const MoveNode*>(chapter->commands[2].get());
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->to, Vector2{});
  EXPECT_EQ(messages.list, (std::vector<std::string>{"Invalid cast: Vector2 to Command in list",
                                                     "Invalid cast: Text to Vector2 in to"}));
}

TEST(BinaryMapping, RepeatedDictionaryKeyTypedKeepsFirstUntypedKeepsLast) {
  // The key k appears twice with j between, so the result shows which value wins. The typed read
  // keeps "a" and reports the later pair, while the untyped read lets "b" replace it without
  // failing.
  const Bytes file = RecordFile(
      "Narrio.Tests.Chapter",
      {{"variables", "fd 03 00 00 00  fa 01 'k' fa 01 'a'  fa 01 'j' fa 01 'x'  fa 01 'k' fa 01 'b'"}});
  Messages messages;
  const auto chapter = BinarySerializer::Deserialize<Chapter>(file, &messages.options);
  ASSERT_TRUE(chapter);
  EXPECT_EQ(chapter->variables, (std::map<std::string, std::string>{{"k", "a"}, {"j", "x"}}));
  // A repeated key is reported with the invalid cast text, which is why the two types in it are
  // the same.
  EXPECT_EQ(messages.list, std::vector<std::string>{"Invalid cast: String to String in dictionary"});
  const auto tree = BinarySerializer::Deserialize(file);
  EXPECT_EQ(*tree->Find("variables"), Value(Value::Map{{"k", "b"}, {"j", "x"}}));
}

TEST(BinaryMapping, NestedCollectionsConvertEveryElement) {
  RegisterChapterRecords();
  Nested nested;
  nested.grid = {{1, 2}, {}, {3}};
  nested.maps = {{{"a", 1}}, {}};
  nested.bools = {true, false, true};
  nested.weathers = {Weather::Snow, Weather::Clear};
  // Covers a negative key, which is stored as an integer and not as text, and an empty inner list,
  // which must come back as a present entry.
  nested.byNumber = {{-1, {"x"}}, {5, {}}};
  auto text = std::make_shared<Text>();
  text->speaker = "Ann";
  // Two different concrete types in one list show that each element is restored as its own type
  // and not as the first one's.
  nested.shared = {text, std::make_shared<PlayBgm>()};
  // Both settings are needed because weathers is stored in a different form in each, and both
  // forms must read back to the same record.
  for (const bool byName : {false, true}) {
    const SerializeOptions options = Stored(byName);
    const auto written = BinarySerializer::Serialize(nested, &options);
    ASSERT_TRUE(written);
    Messages messages;
    const auto back = BinarySerializer::Deserialize<Nested>(*written, &messages.options);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == nested);
    EXPECT_TRUE(messages.list.empty());
  }
  // Elements stored as other kinds convert as members do.
  const auto read = BinarySerializer::Deserialize<Nested>(RecordFile(
      "Narrio.Tests.Nested",
      {{"bools", "fc 04 00 00 00  f8 01 00 00 00  f8 00 00 00 00  f8 ff ff ff ff  f8 05 00 00 00"},
       {"weathers", "fc 02 00 00 00  fa 04 'rAIN'  f8 02 00 00 00"},
       {"grid", "fc 01 00 00 00  fc 02 00 00 00  f9 9a 99 39 40  f8 04 00 00 00"}}));
  ASSERT_TRUE(read);
  // The rules for single members hold for elements: -1 becomes false and 5 true. In the grid
  // below, 2.9 becomes 2 two levels down.
  EXPECT_EQ(read->bools, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(read->weathers, (std::vector<Weather>{Weather::Rain, Weather::Snow}));
  EXPECT_EQ(read->grid, (std::vector<std::vector<int32_t>>{{2, 4}}));
}

TEST(BinaryMapping, SetsTravelAsListsOfTheirElementsInOrder) {
  Tagged tagged;
  // The initial order is deliberately not alphabetical. std::set iterates in sorted order, so the
  // stored list must begin with "boot".
  tagged.tags = {"hat", "coat", "boot"};
  tagged.numbers = std::set<int32_t>{7, -2};
  const SerializeOptions options = Stored();
  const auto written = BinarySerializer::Serialize(tagged, &options);
  ASSERT_TRUE(written);
  // Untyped, the file holds plain lists, sorted.
  const auto tree = BinarySerializer::Deserialize(*written);
  ASSERT_TRUE(tree);
  EXPECT_EQ(*tree->Find("tags"), Value(Value::List{Value("boot"), Value("coat"), Value("hat")}));
  EXPECT_EQ(*tree->Find("numbers"), Value(Value::List{Value(-2), Value(7)}));
  const auto back = BinarySerializer::Deserialize<Tagged>(*written);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->tags, tagged.tags);
  EXPECT_EQ(back->numbers, tagged.numbers);

  // A list as files written with list members hold it: repeats kept once, order sorted; a null
  // empties the set, a missing member leaves none.
  Messages messages;
  const auto read = BinarySerializer::Deserialize<Tagged>(
      RecordFile("Narrio.Tests.Tagged", {{"tags", "fc 03 00 00 00  fa 01 'b'  fa 01 'a'  fa 01 'b'"}}),
      &messages.options);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->tags, (std::set<std::string>{"a", "b"}));
  // The file does not mention this member, so the optional must stay without a value and not hold
  // an empty set.
  EXPECT_FALSE(read->numbers);
  EXPECT_TRUE(messages.list.empty());
  const auto nulls = BinarySerializer::Deserialize<Tagged>(RecordFile("Narrio.Tests.Tagged", {{"tags", "ff"}}));
  ASSERT_TRUE(nulls);
  EXPECT_TRUE(nulls->tags.empty());
  // An element that does not fit is an invalid cast, as in a list, and is left out.
  const auto wrong = BinarySerializer::Deserialize<Tagged>(
      RecordFile("Narrio.Tests.Tagged", {{"numbers", "fc 02 00 00 00  f8 03 00 00 00  fa 01 'x'"}}), &messages.options);
  ASSERT_TRUE(wrong);
  ASSERT_TRUE(wrong->numbers);
  // A rejected element is left out here, whereas a list keeps its place: the Scalars row with "a"
  // and an integer reads as "a" and an empty string. A set has no positions to preserve.
  EXPECT_EQ(*wrong->numbers, (std::set<int32_t>{3}));
  // These messages are shared with an earlier read, which was checked to have left none, so what
  // is found here comes from the rejected element.
  EXPECT_FALSE(messages.list.empty());
}

// Returns the member names in file order from the first type entry, which is that of the root in
// the files passed here. at() throws if the table is empty, so a broken file fails the test and
// does not read out of bounds.
std::vector<std::string> MemberNamesOf(const Bytes& file) {
  auto reader = BinarySerializer::CreateReadStream(file);
  return BinarySerializer::ReadTypeTable(*reader).at(0).memberNames;
}

// Fields sorted, then properties sorted, in a culture-aware order (case does not lead); the
// inherited members sort among the type's own.
TEST(BinaryMapping, MembersAreWrittenFieldsThenPropertiesSorted) {
  const SerializeOptions options = Stored();
  // Delta after beta is the telling pair: by byte value the capital D would sort before b. Alpha
  // comes after zeta because the properties follow the whole group of fields.
  EXPECT_EQ(MemberNamesOf(*BinarySerializer::Serialize(Ordered{}, &options)),
            (std::vector<std::string>{"beta", "Delta", "list", "zeta", "Alpha", "gamma"}));
  EXPECT_EQ(MemberNamesOf(*BinarySerializer::Serialize(Text{}, &options)),
            (std::vector<std::string>{"id", "line", "speaker", "startTime", "style", "tags", "text", "typing"}));
}

// The pool numbers strings in the order the counting walk meets them: the fields in declaration
// order, then the properties.
TEST(BinaryMapping, PoolIsNumberedFieldsFirstInDeclarationOrder) {
  // The fields are walked first: z from zeta, b from beta, d from delta, then b, p and z from the
  // list; after them come the properties, p and g. Strings met once, d and g, stay out of the
  // pool. The rest are numbered by first meeting, z, b, p. Had alpha been visited where it is
  // declared, p would come second.
  Ordered ordered;
  ordered.alpha = "p";  // a property, declared second
  ordered.zeta = "z";
  ordered.beta = "b";
  ordered.gamma = "g";
  ordered.delta = "d";
  ordered.list = {"b", "p", "z"};
  const SerializeOptions options = Stored();
  const auto file = BinarySerializer::Serialize(ordered, &options);
  // The stream is read strictly forward, so the type table has to be read, and its result dropped,
  // before the reader stands at the pool.
  auto reader = BinarySerializer::CreateReadStream(*file);
  (void)BinarySerializer::ReadTypeTable(*reader);
  EXPECT_EQ(BinarySerializer::ReadStringPool(*reader), (std::vector<std::string>{"z", "b", "p"}));
}

TEST(BinaryMapping, RegistryNamesEachTypeOnce) {
  RegisterChapterRecords();
  std::set<std::string_view> names;
  // Several tests register the same records within one process, and that must not add a second
  // entry. A repeated name makes insert() return false, and looking the name up must lead back to
  // the very same object.
  for (const storage::RecordType* type : storage::RecordRegistry::All()) {
    EXPECT_TRUE(names.insert(type->fullName).second) << type->fullName;
    EXPECT_EQ(storage::RecordRegistry::Find(type->fullName), type);
  }
  // A type declared inside another is registered under the outer name, a plus sign and its own
  // name. Comparing addresses shows that the registry hands out the same description as
  // RecordTypeOf.
  EXPECT_EQ(storage::RecordRegistry::Find("Narrio.Tests.Commands.Flow.Choice+Option"),
            &storage::RecordTypeOf<Choice::Option>());
}

}  // namespace
