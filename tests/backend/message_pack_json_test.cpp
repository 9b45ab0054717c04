/*
 * Feeds hand-written MessagePack bytes and one encoded request to the JSON converter and checks
 * the resulting text. Input that is cut short, never valid or nested too deep must raise, while
 * broken UTF-8 must not. The last test checks that numbers turn into their shortest decimal text.
 */
#include "backend/message_pack_json.h"

#include <gtest/gtest.h>

#include "backend/decimal_text.h"
#include "backend/message_pack_codec.h"
#include "backend/records/app_records.h"
#include "tests/backend/test_support.h"

namespace {

using namespace backend;
using backend_test::Hex;

TEST(MessagePackToJson, ConvertsARequestBodyInItsOwnOrder) {
  UserStatusRequest request;
  request.AttachAnalytics(R"({"list":[]})");
  EXPECT_EQ(MessagePackToJson(Encode(request)),
            R"([{"id":"050001","011002":null},{"id":"011002","json":"{\"list\":[]}"}])");
  EXPECT_EQ(MessagePackToJson(Hex("83 01 c3 c0 02 a1 7a 92 ca 3f 00 00 00 d3 80 00 00 00 00 00 00 00")),
            R"({"1":true,"null":2,"z":[0.5,-9223372036854775808]})");
  EXPECT_EQ(MessagePackToJson(Hex("92 c4 02 00 ff d4 05 10")),
            R"([{"bytes":[0,255],"subtype":null},{"bytes":[16],"subtype":5}])");
}

TEST(MessagePackToJson, AnEmptyBodyIsEmptyTextAndBadBytesRaise) {
  EXPECT_EQ(MessagePackToJson({}), "");
  for (const char* bytes : {"92 01", "c1", "dd ff ff ff ff", "81 a1 61"}) {
    EXPECT_THROW(MessagePackToJson(Hex(bytes)), FormatterError) << bytes;
  }
  // A hundred one-element arrays around a nil are well formed, so only their depth can make this
  // raise.
  std::vector<std::byte> deep(100, std::byte{0x91});
  deep.push_back(std::byte{0xC0});
  EXPECT_THROW(MessagePackToJson(deep), FormatterError);
}

// Regression: map keys nested in map keys were escaped again at every level, doubling the text
// each time; 60 levels took the fuzzer's memory.
TEST(MessagePackToJson, MapKeysNestedInMapKeysStaySmall) {
  std::vector<std::byte> body(60, std::byte{0x81});
  // Each map's key is the next map. The innermost takes two nils and the other 59 one value each,
  // 61 in all.
  body.insert(body.end(), 61, std::byte{0xC0});
  const std::string json = MessagePackToJson(body);
  EXPECT_LT(json.size(), 1000u);
  EXPECT_EQ(json.substr(0, 4), "{\"{\\");
  EXPECT_EQ(MessagePackToJson(Hex("81 81 01 02 03")), R"({"{\"1\":2}":3})");
}

TEST(MessagePackToJson, ReplacesInvalidUtf8InsteadOfRaising) {
  // "a", a lone continuation byte, "b"; and a key cut inside a character.
  EXPECT_EQ(MessagePackToJson(Hex("a3 61 80 62")), "\"a\xEF\xBF\xBD" "b\"");
  // E3 81 opens a three-byte character; the two bytes give one U+FFFD, not two.
  EXPECT_EQ(MessagePackToJson(Hex("81 a2 e3 81 01")), "{\"\xEF\xBF\xBD\":1}");
}

TEST(DecimalText, IsLocaleFreeAndShortest) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c : {Case{1.0, "1"}, Case{0.25, "0.25"}, Case{-2.5, "-2.5"}, Case{0.1, "0.1"}, Case{1234567.0, "1234567"}}) {
    EXPECT_EQ(DecimalText(c.value), c.text);
  }
  // Widened to double, 0.1f would print as 0.10000000149011612.
  EXPECT_EQ(DecimalText(0.1f), "0.1");
  EXPECT_EQ(DecimalText(int32_t{-2147483647 - 1}), "-2147483648");
  EXPECT_EQ(DecimalText(int32_t{1000000}), "1000000");
}

}  // namespace
