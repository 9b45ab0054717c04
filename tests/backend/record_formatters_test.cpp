/*
 * Pins the MessagePack bytes that record and list formatters write, and checks which bodies they
 * accept or refuse. Expected bytes are built by hand from hex and text pieces, then compared as
 * hex text, so a failure prints a readable difference. Records go through the test resolver; the
 * lists of records go through a chain that adds the standard resolver. Decoding has three outcomes
 * that the tests keep apart: a value, an empty optional for nil, and a FormatterError for a body
 * that does not fit.
 */
#include "backend/record_formatters.h"

#include <gtest/gtest.h>

#include "backend/message_pack_codec.h"
#include "tests/backend/test_support.h"

namespace {

using backend::Decode;
using backend::DecodeOptions;
using backend::Encode;
using backend::FormatterError;
using backend_test::Concat;
using backend_test::Hex;
using backend_test::Inner;
using backend_test::Mood;
using backend_test::Sample;
using backend_test::Str;
using backend_test::ToHex;
using backend_test::Triple;

// An empty result means the body was nil; a malformed body leaves as a FormatterError, which the
// EXPECT_THROW checks below rely on.
std::optional<Sample> DecodeSample(const std::vector<std::byte>& bytes, const DecodeOptions& options = {}) {
  return Decode<Sample>(bytes, backend_test::TestResolver(), options);
}

// The members set here differ from what a new Sample holds (count 7, flag true, name "made", mood
// 2), so a member the decoder failed to assign shows up. The id is left at the constructor's
// value.
Sample FullSample() {
  Sample sample;
  sample.count = 300;
  sample.flag = false;
  sample.name = "Ann";
  sample.tags = std::vector<std::string>{"a", "b"};
  sample.scores = std::map<std::string, int32_t>{{"x", -1}};
  sample.inner = Inner{2, "deep"};
  sample.mood = Mood::Calm;
  return sample;
}

// Leaves out id, because the entries below carry a different one on purpose. The ASSERT stops only
// this helper, not the calling test; it is there so that the two lines after it do not dereference
// an empty inner.
void ExpectSameAsFull(const Sample& s) {
  EXPECT_EQ(s.count, 300);
  EXPECT_FALSE(s.flag);
  EXPECT_EQ(s.name, "Ann");
  EXPECT_EQ(s.tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.scores, (std::map<std::string, int32_t>{{"x", -1}}));
  ASSERT_TRUE(s.inner);
  EXPECT_EQ(s.inner->level, 2);
  EXPECT_EQ(s.inner->label, "deep");
  EXPECT_EQ(s.mood, Mood::Calm);
}

// The full sample's entries, each a complete key and value, in key-table order.
std::vector<std::vector<std::byte>> FullEntries() {
  // The tests pick entries by position: 0 is the id and 6 is the nested record, so a new entry in
  // between shifts them. The id "999999" differs from the constructor's to show whether the wire
  // value was taken. 300 is 0x012c and needs the two-byte form cd 01 2c.
  return {Concat({Str("id"), Str("999999")}),
          Concat({Str("count"), Hex("cd 01 2c")}),
          Concat({Str("flag"), Hex("c2")}),
          Concat({Str("name"), Str("Ann")}),
          Concat({Str("tags"), Hex("92"), Str("a"), Str("b")}),
          Concat({Str("scores"), Hex("81"), Str("x"), Hex("ff")}),
          Concat({Str("inner"), Hex("82"), Str("level"), Hex("02"), Str("label"), Str("deep")}),
          Concat({Str("mood"), Hex("00")})};
}

// The count sits in the low four bits of the header, so this holds at most 15 entries: 8 give
// 0x88, but 16 would give 0x90, which is the header of an empty array.
std::vector<std::byte> MapOf(const std::vector<std::vector<std::byte>>& entries) {
  std::vector<std::byte> bytes{static_cast<std::byte>(0x80 | entries.size())};
  for (const auto& entry : entries) bytes.insert(bytes.end(), entry.begin(), entry.end());
  return bytes;
}

TEST(MapRecordFormatter, WritesKeysInKeyTableOrderWithOneByteHeader) {
  Sample sample = FullSample();
  auto entries = FullEntries();
  // The writer emits the id the object really holds, so the deliberately wrong one is swapped out
  // before comparing.
  entries[0] = Concat({Str("id"), Str("000001")});
  EXPECT_EQ(ToHex(Encode(sample, backend_test::TestResolver())), ToHex(MapOf(entries)));
  // An untouched Sample still writes all eight keys; optional members without a value become c0
  // rather than being left out.
  EXPECT_EQ(ToHex(Encode(Sample{}, backend_test::TestResolver())),
            ToHex(Concat({Hex("88"), Str("id"), Str("000001"), Str("count"), Hex("07"), Str("flag"), Hex("c3"),
                          Str("name"), Str("made"), Str("tags"), Hex("c0"), Str("scores"), Hex("c0"), Str("inner"),
                          Hex("c0"), Str("mood"), Hex("02")})));
}

TEST(MapRecordFormatter, ReadsKeysInAnyOrderAndSkipsUnknownOnesWhole) {
  auto entries = FullEntries();
  // The reversed body puts the nested record and the collections before the scalars, so a reader
  // that relied on table order would fail here.
  std::vector<std::vector<std::byte>> reversed(entries.rbegin(), entries.rend());
  // Unknown keys holding nested maps and arrays, and a binary and an extension.
  auto withExtras = entries;
  // The value is {"a": [1, {"b": []}], "c": nil}. Skipping only its outer header would leave "a"
  // to be taken for the next key of the record.
  withExtras.insert(withExtras.begin() + 2, Concat({Str("extra"), Hex("82 a1 61 92 01 81 a1 62 90 a1 63 c0")}));
  // Position 5 counts the entry just inserted. The value is an array of three: [[{}]], a one-byte
  // binary, and an extension with four data bytes, whose lengths have to be stepped over exactly.
  // With ten entries the one-byte header still suffices.
  withExtras.insert(withExtras.begin() + 5, Concat({Str("more"), Hex("93 91 91 80 c4 01 00 d6 ff 00 00 00 01")}));
  for (const auto& body : {MapOf(entries), MapOf(reversed), MapOf(withExtras)}) {
    const auto sample = DecodeSample(body);
    ASSERT_TRUE(sample) << ToHex(body);
    ExpectSameAsFull(*sample);
  }
}

TEST(MapRecordFormatter, AMissingKeyGivesZeroOrNullAndTheReadOnlyIdStays) {
  // A map with no entries: the members are reset although no key names them, so the constructor's
  // values for count, flag and name must not show through.
  const auto sample = DecodeSample(Hex("80"));
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->id, "000001");  // the constructor's, never the wire's
  EXPECT_EQ(sample->count, 0);      // not the constructor's 7
  EXPECT_FALSE(sample->flag);
  EXPECT_FALSE(sample->name);
  EXPECT_FALSE(sample->tags);
  EXPECT_FALSE(sample->inner);
  EXPECT_EQ(sample->mood, Mood::Calm);

  // The value is read and then dropped. It still has to be text: an integer in its place is
  // refused in the invalid shapes test.
  const auto withId = DecodeSample(MapOf({FullEntries()[0]}));  // "id": "999999"
  ASSERT_TRUE(withId);
  EXPECT_EQ(withId->id, "000001");
}

TEST(MapRecordFormatter, TheSameKeyTwiceKeepsTheLaterValue) {
  // The header counts both entries, and a duplicate is no error: 1 is stored first, then 2
  // replaces it.
  const auto sample = DecodeSample(Concat({Hex("82"), Str("count"), Hex("01"), Str("count"), Hex("02")}));
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->count, 2);
}

TEST(MapRecordFormatter, NilIsNullBothWays) {
  // The type is spelled out because it cannot be deduced from nullptr.
  EXPECT_EQ(ToHex(Encode<Sample>(nullptr, backend_test::TestResolver())), "c0");
  // The ff after the nil must stay unread. The reported size is therefore 1, and starting readSize
  // at -1 shows that it was set even though no record came back.
  std::vector<std::byte> bytes = Hex("c0 ff");
  int32_t readSize = -1;
  auto& formatter = backend_test::TestResolver().RequireFormatter<Sample>();
  EXPECT_FALSE(formatter.Deserialize(bytes, 0, backend_test::TestResolver(), readSize));
  EXPECT_EQ(readSize, 1);
}

TEST(MapRecordFormatter, SerializesAtAnOffsetAndReportsTheSizes) {
  auto& resolver = backend_test::TestResolver();
  auto& formatter = resolver.RequireFormatter<Inner>();
  // Two bytes stand before the value, so writing starts at offset 2 and the formatter has to make
  // the room it needs.
  std::vector<std::byte> buffer(2);
  const Inner inner{1, "x"};
  const int32_t written = formatter.Serialize(buffer, 2, &inner, resolver);
  const auto expected = Concat({Hex("82"), Str("level"), Hex("01"), Str("label"), Str("x")});
  // The returned size covers the value alone, without the offset: 1 header byte, 6 for "level", 1
  // for its number, 6 for "label" and 2 for "x" make 16.
  EXPECT_EQ(written, static_cast<int32_t>(expected.size()));
  // Ends the buffer right after the value, whatever size the formatter left it with, so that the
  // extra byte added next directly follows the value.
  buffer.resize(2 + static_cast<size_t>(written));
  buffer.push_back(std::byte{0x2A});  // bytes after the value are not looked at
  int32_t readSize = 0;
  const auto back = formatter.Deserialize(buffer, 2, resolver, readSize);
  ASSERT_TRUE(back);
  EXPECT_EQ(readSize, written);
  EXPECT_EQ(back->label, "x");
}

TEST(MapRecordFormatter, RefusesInvalidShapesWithAnError) {
  struct Case {
    const char* what;
    std::vector<std::byte> body;
  };
  // Each body is complete, well-formed MessagePack, so the error comes from the kind or range of a
  // value and not from running out of bytes. In the out-of-range case ce 80 00 00 00 is
  // 2147483648, one more than an int32 can hold.
  const Case cases[] = {
      {"int32 holding nil", Concat({Hex("81"), Str("count"), Hex("c0")})},
      {"int32 holding a string", Concat({Hex("81"), Str("count"), Str("1")})},
      {"int32 out of range", Concat({Hex("81"), Str("count"), Hex("ce 80 00 00 00")})},
      {"bool holding 1", Concat({Hex("81"), Str("flag"), Hex("01")})},
      {"string holding an integer", Concat({Hex("81"), Str("name"), Hex("05")})},
      {"integer key", Hex("81 01 02")},
      {"nil key", Hex("81 c0 02")},
      {"record member holding a scalar", Concat({Hex("81"), Str("inner"), Hex("05")})},
      {"list member holding a map", Concat({Hex("81"), Str("tags"), Hex("80")})},
      {"dictionary with an integer key", Concat({Hex("81"), Str("scores"), Hex("81 01 01")})},
      {"record as an array", Hex("90")},
      {"record as a string", Str("x")},
      {"read-only id holding an integer", Concat({Hex("81"), Str("id"), Hex("01")})},
  };
  // The description is printed on failure, since the loop gives no other hint of which case it
  // was.
  for (const Case& c : cases) EXPECT_THROW(DecodeSample(c.body), FormatterError) << c.what;
}

TEST(MapRecordFormatter, ATruncatedBodyIsAnErrorAndAssignsNothing) {
  const auto body = MapOf(FullEntries());
  // Cuts the body at every length from 0 to one byte short, so the end falls inside headers, keys,
  // texts and nested values alike.
  for (size_t length = 0; length < body.size(); ++length) {
    std::optional<Sample> out = Sample{};
    // 12345 is neither the constructor's 7 nor the body's 300, so either a reset or a
    // half-finished decode would be noticed.
    out->count = 12345;
    std::string error;
    const std::vector<std::byte> cut(body.begin(), body.begin() + static_cast<ptrdiff_t>(length));
    EXPECT_FALSE(backend::TryDecode(cut, out, error, backend_test::TestResolver())) << length;
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->count, 12345) << length;
  }
  // The uncut body must succeed, or the failures above would prove nothing about the cutting.
  std::optional<Sample> out;
  std::string error;
  EXPECT_TRUE(backend::TryDecode(body, out, error, backend_test::TestResolver()));
  ASSERT_TRUE(out);
  ExpectSameAsFull(*out);
}

TEST(MapRecordFormatter, NestingBombsAndCountBombsAreErrors) {
  // Builds one-element arrays nested the given number of times around a nil. They sit under a key
  // the record does not know, so the depth limit is tested on values that are skipped.
  auto deep = [](int levels) {
    std::vector<std::byte> value(static_cast<size_t>(levels), std::byte{0x91});
    value.push_back(std::byte{0xC0});
    return Concat({Hex("81"), Str("junk"), value});
  };
  // The record is the first level: 63 more fit the default limit of 64, 64 more do not.
  EXPECT_NO_THROW(DecodeSample(deep(63)));
  // 1 level for the record plus 64 arrays makes 65, one over the limit.
  EXPECT_THROW(DecodeSample(deep(64)), FormatterError);
  // This body is only about 100 kB long, yet following it without a limit would take a call or a
  // stack entry per byte if done by nesting.
  EXPECT_THROW(DecodeSample(deep(100'000)), FormatterError);
  DecodeOptions shallow;
  // The same boundary with a limit of 3: the record and two arrays fit, a third array does not.
  shallow.maxDepth = 3;
  EXPECT_NO_THROW(DecodeSample(deep(2), shallow));
  EXPECT_THROW(DecodeSample(deep(3), shallow), FormatterError);
  // Nested records count as levels too: Sample > Inner is two.
  shallow.maxDepth = 1;
  EXPECT_THROW(DecodeSample(MapOf({FullEntries()[6]}), shallow), FormatterError);

  // Headers that promise 4294967295 and 65535 entries with nothing behind them. An allocation
  // failure would not pass either, since the exception has to be a FormatterError.
  const char* bombs[] = {"df ff ff ff ff", "de ff ff"};
  for (const char* bomb : bombs) EXPECT_THROW(DecodeSample(Hex(bomb)), FormatterError) << bomb;
  // The same for a member: the list announces 2147483647 elements and holds one. The text and the
  // dictionary below announce that number as well.
  EXPECT_THROW(DecodeSample(Concat({Hex("81"), Str("tags"), Hex("dd 7f ff ff ff c0")})), FormatterError);
  EXPECT_THROW(DecodeSample(Concat({Hex("81"), Str("name"), Hex("db 7f ff ff ff 61")})), FormatterError);
  EXPECT_THROW(DecodeSample(Concat({Hex("81"), Str("scores"), Hex("df 7f ff ff ff")})), FormatterError);
}

TEST(ArrayRecordFormatter, WritesMembersByIndexWithNilInTheGaps) {
  const Triple triple{9, "c", std::nullopt};
  // Four slots for three members: index 1 belongs to no member and index 3 is the empty optional,
  // and both are written as the same c0.
  EXPECT_EQ(ToHex(Encode(triple, backend_test::TestResolver())), "94 09 c0 a1 63 c0");
}

TEST(ArrayRecordFormatter, FewerElementsLeaveZeroAndSurplusOnesAreSkipped) {
  auto& resolver = backend_test::TestResolver();
  // Only index 0 is present (2a is 42); the members behind it become zero or null as if nil had
  // been given.
  const auto shorter = Decode<Triple>(Hex("91 2a"), resolver);
  ASSERT_TRUE(shorter);
  EXPECT_EQ(shorter->first, 42);
  EXPECT_FALSE(shorter->third);

  const auto empty = Decode<Triple>(Hex("90"), resolver);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->first, 0);  // not the constructor's 5

  // Six elements: 1, {"a": []} in the gap, "c", nil, then [{}, [], nil] and 42 past the last
  // member. The gap may hold anything, and it must be skipped whole for "c" to be found at index
  // 2.
  const auto longer = Decode<Triple>(Hex("96 01 81 a1 61 90 a1 63 c0 93 80 90 c0 2a"), resolver);
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->first, 1);
  EXPECT_EQ(longer->third, "c");

  EXPECT_THROW(Decode<Triple>(Hex("80"), resolver), FormatterError);
}

TEST(RecordWithoutMembers, WritesAnEmptyMapAndReadsAnyMap) {
  auto& resolver = backend_test::TestResolver();
  EXPECT_EQ(ToHex(Encode(backend_test::Empty{}, resolver)), "80");
  EXPECT_EQ(ToHex(Encode<backend_test::Empty>(nullptr, resolver)), "c0");
  // The second body is {"a": [{}], 1: true}: with no members to match, even an integer key passes,
  // which a record with members refuses. The third uses the longer map header for a single entry.
  for (const char* body : {"80", "82 a1 61 91 80 01 c3", "de 00 01 a0 c0"}) {
    EXPECT_TRUE(Decode<backend_test::Empty>(Hex(body), resolver)) << body;
  }
  EXPECT_FALSE(Decode<backend_test::Empty>(Hex("c0"), resolver));
  EXPECT_THROW(Decode<backend_test::Empty>(Hex("90"), resolver), FormatterError);
}

TEST(ListFormatter, NullElementsAndNilLists) {
  auto& resolver = backend_test::TestResolver();
  EXPECT_EQ(ToHex(Encode(std::vector<std::string>{"a"}, resolver)), "91 a1 61");
  EXPECT_EQ(ToHex(Encode<std::vector<std::string>>(nullptr, resolver)), "c0");
  // A list element that cannot be null reads nil as the empty text.
  const auto strings = Decode<std::vector<std::string>>(Hex("dc 00 02 c0 a1 62"), resolver);
  ASSERT_TRUE(strings);
  EXPECT_EQ(*strings, (std::vector<std::string>{"", "b"}));
  EXPECT_FALSE(Decode<std::vector<std::string>>(Hex("c0"), resolver));
  backend::StandardResolver standard;
  // The chain refers to both resolvers by address, so they are declared before it and outlive it.
  backend::CompositeResolver chain({&resolver, &standard});
  // Two records: an empty map, then one with level 3. The second is only found if the first took
  // exactly one byte.
  const auto inners = Decode<std::vector<Inner>>(Concat({Hex("92 80 81"), Str("level"), Hex("03")}), chain);
  ASSERT_TRUE(inners);
  ASSERT_EQ(inners->size(), 2u);
  EXPECT_EQ((*inners)[1].level, 3);
}

// A nil element of a list of records reads as the record with no members given, in its place:
// constructor values reset to zero or null, read-only members kept, the elements around it read.
TEST(ListFormatter, NilRecordElementsReadAsRecordsWithNoMembersGiven) {
  auto& resolver = backend_test::TestResolver();
  backend::StandardResolver standard;
  backend::CompositeResolver chain({&resolver, &standard});

  // The list is nil, {"count": 4}, nil, so a nil is tried both before and after a real record.
  const auto samples =
      Decode<std::vector<backend_test::Sample>>(Concat({Hex("93 c0 81"), Str("count"), Hex("04 c0")}), chain);
  ASSERT_TRUE(samples);
  ASSERT_EQ(samples->size(), 3u);
  for (const size_t i : {size_t{0}, size_t{2}}) {
    const backend_test::Sample& empty = (*samples)[i];
    EXPECT_EQ(empty.id, "000001") << i;
    EXPECT_EQ(empty.count, 0) << i;
    EXPECT_FALSE(empty.flag) << i;
    EXPECT_FALSE(empty.name) << i;
    EXPECT_EQ(empty.mood, backend_test::Mood::Calm) << i;
  }
  EXPECT_EQ((*samples)[1].count, 4);

  // The first triple is [1, nil, "t"], with its last slot missing; the second is nil and gets 0,
  // not the constructor's 5.
  const auto triples = Decode<std::vector<backend_test::Triple>>(Concat({Hex("92 93 01 c0"), Str("t"), Hex("c0")}), chain);
  ASSERT_TRUE(triples);
  ASSERT_EQ(triples->size(), 2u);
  EXPECT_EQ((*triples)[0].first, 1);
  EXPECT_EQ((*triples)[0].third, "t");
  EXPECT_EQ((*triples)[1].first, 0);
  EXPECT_FALSE((*triples)[1].third);

  // The element after a nil is read from the right byte: a list nested in a list.
  const auto nested =
      Decode<std::vector<std::vector<Inner>>>(Concat({Hex("92 92 c0 81"), Str("level"), Hex("09 91 c0")}), chain);
  // The bytes are [[nil, {"level": 9}], [nil]]. A nil counted as more or less than one byte would
  // misplace the record behind it and the second list.
  ASSERT_TRUE(nested);
  ASSERT_EQ(nested->size(), 2u);
  ASSERT_EQ((*nested)[0].size(), 2u);
  EXPECT_EQ((*nested)[0][1].level, 9);
  ASSERT_EQ((*nested)[1].size(), 1u);
  EXPECT_EQ((*nested)[1][0].level, 0);
}

}  // namespace
