/*
 * Checks the MessagePack writer and reader byte by byte against encodings written as hex. A helper
 * gathers writer output and trims the buffer to what was written, and the integer and string tests
 * read the same encodings back. The reader tests feed valid and broken input straight in and
 * expect a FormatterError where a type, a length, a count or the nesting depth does not fit.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "backend/formatter_error.h"
#include "backend/message_pack_reader.h"
#include "backend/message_pack_writer.h"
#include "tests/backend/test_support.h"

namespace {

using backend::FormatterError;
using backend::MessagePackReader;
using backend::MessagePackWriter;
using backend_test::Hex;
using backend_test::ToHex;

// Runs write on a writer that starts at offset 0 of an empty buffer. The buffer may have grown
// past the last byte written, so it is cut to Position() before it is returned.
template <class Write>
std::vector<std::byte> Written(Write&& write) {
  std::vector<std::byte> buffer;
  MessagePackWriter writer(buffer, 0);
  write(writer);
  buffer.resize(writer.Position());
  return buffer;
}

struct IntCase {
  int32_t value;
  const char* bytes;
};

TEST(MessagePackWriter, WritesTheShortestIntegerForm) {
  // The values sit on both sides of each change of form: 127 still fits one byte, 128 needs cc and
  // a byte, 256 needs cd and two.
  const IntCase cases[] = {
      {0, "00"},
      {127, "7f"},
      {128, "cc 80"},
      {255, "cc ff"},
      {256, "cd 01 00"},
      {65535, "cd ff ff"},
      {65536, "ce 00 01 00 00"},
      {std::numeric_limits<int32_t>::max(), "ce 7f ff ff ff"},
      {-1, "ff"},
      {-32, "e0"},
      {-33, "d0 df"},
      {-128, "d0 80"},
      {-129, "d1 ff 7f"},
      {-32768, "d1 80 00"},
      {-32769, "d2 ff ff 7f ff"},
      {std::numeric_limits<int32_t>::min(), "d2 80 00 00 00"},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(ToHex(Written([&](MessagePackWriter& w) { w.WriteInt32(c.value); })), c.bytes) << c.value;
    const auto readerBytes = Hex(c.bytes);
    MessagePackReader reader(readerBytes);
    EXPECT_EQ(reader.ReadInt32(), c.value);
    EXPECT_EQ(reader.Remaining(), 0u);
  }
}

TEST(MessagePackWriter, WritesTheShortestStringHeaderByByteLength) {
  struct Case {
    size_t length;
    const char* header;
  };
  const Case cases[] = {{0, "a0"},          {31, "bf"},          {32, "d9 20"},          {255, "d9 ff"},
                        {256, "da 01 00"}, {65535, "da ff ff"}, {65536, "db 00 01 00 00"}};
  for (const Case& c : cases) {
    const std::string text(c.length, 'x');
    const auto bytes = Written([&](MessagePackWriter& w) { w.WriteString(text); });
    const auto header = Hex(c.header);
    // Stops here on a wrong size, since the next check slices header.size() bytes off the front.
    ASSERT_EQ(bytes.size(), header.size() + c.length) << c.length;
    EXPECT_EQ(ToHex({bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(header.size())}), c.header);
    MessagePackReader reader(bytes);
    EXPECT_EQ(reader.ReadString(), text);
  }
  // Length counts bytes: eleven three-byte characters are 33 bytes, past a fixstr.
  std::string kana;
  // 33 is 0x21, the length byte after d9; a fixstr holds at most 31 bytes.
  for (int i = 0; i < 11; ++i) kana += "\xE3\x81\x82";
  EXPECT_EQ(ToHex(Written([&](MessagePackWriter& w) { w.WriteString(kana); })).substr(0, 5), "d9 21");
}

TEST(MessagePackWriter, WritesHeadersNilAndBooleans) {
  EXPECT_EQ(ToHex(Written([](MessagePackWriter& w) {
              // Headers only, with no elements behind them: 15 still fits the one-byte map form
              // 8f, 16 needs array16 and 65536 needs map32.
              w.WriteMapHeader(0);
              w.WriteArrayHeader(0);
              w.WriteMapHeader(15);
              w.WriteArrayHeader(16);
              w.WriteMapHeader(65536);
              w.WriteNil();
              w.WriteBool(false);
              w.WriteBool(true);
            })),
            "80 90 8f dc 00 10 df 00 01 00 00 c0 c2 c3");
}

TEST(MessagePackWriter, StartsAtTheOffsetAndEnlargesTheBuffer) {
  // Writing starts over the third byte. The text takes a str16 header of three bytes and 300 of
  // content, so Position(), which counts from the buffer's start, ends at 2 + 3 + 300 = 305.
  std::vector<std::byte> buffer(3, std::byte{0x11});
  MessagePackWriter writer(buffer, 2);
  writer.WriteString(std::string(300, 'y'));
  EXPECT_EQ(writer.Position(), 2u + 3u + 300u);
  EXPECT_GE(buffer.size(), writer.Position());
  EXPECT_EQ(buffer[0], std::byte{0x11});
  EXPECT_EQ(buffer[2], std::byte{0xDA});
}

TEST(MessagePackReader, ReadsEveryIntegerFormWithinRange) {
  // The reader must take longer forms than the writer would choose, such as 5 spread over eight
  // bytes, as long as the value fits an int32.
  const IntCase cases[] = {{5, "cc 05"},   {5, "cd 00 05"},   {5, "ce 00 00 00 05"}, {5, "cf 00 00 00 00 00 00 00 05"},
                           {-5, "d0 fb"},  {-5, "d1 ff fb"}, {-5, "d2 ff ff ff fb"}, {-5, "d3 ff ff ff ff ff ff ff fb"},
                           {-32, "e0"}};
  for (const IntCase& c : cases) {
    const auto readerBytes = Hex(c.bytes);
    MessagePackReader reader(readerBytes);
    EXPECT_EQ(reader.ReadInt32(), c.value) << c.bytes;
    EXPECT_EQ(reader.Remaining(), 0u);
  }
}

TEST(MessagePackReader, RefusesWhatIsNotAnInt32) {
  const char* cases[] = {
      "ce 80 00 00 00",              // 2^31
      "cf 00 00 00 01 00 00 00 00",  // 2^32
      "cf ff ff ff ff ff ff ff ff",  // 2^64 - 1
      "d3 ff ff ff ff 7f ff ff ff",  // -2^31 - 1
      "c0",                          // nil
      "a1 31",                       // "1"
      "c3",                          // true
      "ca 3f 80 00 00",              // 1.0f
      "90",                          // []
      "",                            // nothing
      "cd 01",                       // cut short
  };
  for (const char* bytes : cases) {
    const auto readerBytes = Hex(bytes);
    MessagePackReader reader(readerBytes);
    EXPECT_THROW((void)reader.ReadInt32(), FormatterError) << bytes;
  }
}

TEST(MessagePackReader, AcceptsOnlyTheTwoBooleanBytes) {
  // 00 and 01 are the integers 0 and 1, and they must not pass for false and true.
  for (const char* bytes : {"00", "01", "c0", "a0"}) {
    const auto readerBytes = Hex(bytes);
    MessagePackReader reader(readerBytes);
    EXPECT_THROW((void)reader.ReadBool(), FormatterError) << bytes;
  }
  const auto readerBytes = Hex("c2 c3");
    MessagePackReader reader(readerBytes);
  EXPECT_FALSE(reader.ReadBool());
  EXPECT_TRUE(reader.ReadBool());
}

TEST(MessagePackReader, BoundsEveryCountAndLengthByTheBytesLeft) {
  // A count is refused when the rest could not hold it at one byte per item: five items in three
  // bytes, or two map entries, which need four bytes at least, in three.
  const char* cases[] = {
      "dd ff ff ff ff",     // array32 of 4294967295 elements
      "dc 00 05 01 02 03",  // array16 of 5 with 3 bytes
      "df ff ff ff ff",     // map32
      "de 00 02 a1 61 01",  // map16 of 2 entries with 3 bytes
      "db ff ff ff ff 61",  // str32
      "d9 05 61 62",        // str8
      "c6 ff ff ff ff",     // bin32
      "c9 ff ff ff ff 01",  // ext32
      "a5 61",              // fixstr
  };
  for (const char* bytes : cases) {
    const auto readerBytes = Hex(bytes);
    MessagePackReader reader(readerBytes);
    EXPECT_THROW(reader.Skip(), FormatterError) << bytes;
  }
  const auto arraysBytes = Hex("dd ff ff ff ff");
    MessagePackReader arrays(arraysBytes);
  try {
    (void)arrays.ReadArrayHeader();
    FAIL() << "no raise";
  } catch (const FormatterError& error) {
    // Byte 0 is where the array's header starts; the five header bytes are already taken, so 0 are
    // left.
    EXPECT_STREQ(error.what(), "MessagePack: array at byte 0 claims 4294967295 items, more than the 0 bytes left can hold");
  }
}

TEST(MessagePackReader, SkipsWholeValuesOfEveryKind) {
  const auto bytes = Hex(
      "82 a1 61 93 01 c4 02 00 ff d7 ff 00 00 00 00 00 00 00 00"  // {"a": [1, bin, timestamp], ...
      " a1 62 81 c0 92 cb 3f f0 00 00 00 00 00 00 90"              //  "b": {nil: [1.0, []]}}
      " 2a");
  MessagePackReader reader(bytes);
  reader.Skip();
  // Reading 42 from the last byte, 2a, shows that Skip stopped exactly at the end of the map.
  EXPECT_EQ(reader.ReadInt32(), 42);
}

TEST(MessagePackReader, StopsNestingAtTheLimit) {
  // Gives that many one-element arrays inside each other with a nil in the innermost.
  auto nested = [](int levels) {
    std::vector<std::byte> bytes(static_cast<size_t>(levels), std::byte{0x91});
    bytes.push_back(std::byte{0xC0});
    return bytes;
  };
  {
    // The default limit is 64 levels, and the nil at the bottom does not count as one.
    const auto readerBytes = nested(64);
    MessagePackReader reader(readerBytes);
    EXPECT_NO_THROW(reader.Skip());
  }
  {
    const auto readerBytes = nested(65);
    MessagePackReader reader(readerBytes);
    EXPECT_THROW(reader.Skip(), FormatterError);
  }
  {
    // A million levels under a raised limit: skipped without recursing, so no stack overflows.
    const auto readerBytes = nested(1'000'000);
    MessagePackReader reader(readerBytes, 0, 2'000'000);
    EXPECT_NO_THROW(reader.Skip());
  }
  {
    const auto readerBytes = nested(3);
    // The third argument is the limit, here lower than the default, so three levels are too many.
    MessagePackReader reader(readerBytes, 0, 2);
    EXPECT_THROW(reader.Skip(), FormatterError);
  }
}

TEST(MessagePackReader, RefusesTheNeverUsedByteAndABadOffset) {
  const auto readerBytes = Hex("c1");
    MessagePackReader reader(readerBytes);
  EXPECT_THROW(reader.Skip(), FormatterError);
  const auto nil = Hex("c0");
  // The input is one byte long, so offset 2 lies past its end and the constructor itself raises.
  EXPECT_THROW(MessagePackReader(nil, 2), FormatterError);
}

}  // namespace
