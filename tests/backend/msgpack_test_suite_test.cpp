// The public msgpack-test-suite: every value it lists, in every valid encoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "backend/message_pack_codec.h"
#include "backend/message_pack_json.h"
#include "tests/backend/test_support.h"

namespace {

using namespace backend;
using backend_test::Hex;
using backend_test::ToHex;
using Json = nlohmann::json;

// One value of the suite: its JSON form and its encodings, shortest first.
struct Entry {
  std::string group;  // "20.number-positive.yaml"
  std::string kind;   // "number", "string", "array", ...
  Json value;
  // The first one is what the encoder must produce; the tests compare its output with
  // encodings[0].
  std::vector<std::vector<std::byte>> encodings;
};

class MessagePackTestSuite : public ::testing::Test {
 protected:
  // Flattens the suite's JSON, groups of items, into _entries before each test. In an item, the
  // key msgpack lists the encodings as hex and another key names the kind and holds the value.
  void SetUp() override {
    const std::filesystem::path path = std::filesystem::path(NARRIO_SHARED_TESTDATA_DIR) / "msgpack-test-suite.json";
    // Without the data file the tests are skipped, not failed.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "public test suite not found at " << path;
    std::ifstream file(path);
    const Json suite = Json::parse(file);
    for (const auto& [group, values] : suite.items()) {
      for (const Json& item : values) {
        Entry entry;
        entry.group = group;
        for (const auto& [key, value] : item.items()) {
          if (key == "msgpack") {
            for (const Json& hex : value) entry.encodings.push_back(Hex(hex.get<std::string>()));
          } else if (key != "bignum" || entry.kind.empty()) {
            // An item can give a value both as a number and as a bignum. The bignum is taken only
            // while no kind is set, and a later number replaces it, so the number wins in either
            // order.
            entry.kind = key;
            entry.value = value;
          }
        }
        _entries.push_back(std::move(entry));
      }
    }
    // An empty or cut-down suite would let the loops in the tests pass without checking anything.
    ASSERT_GT(_entries.size(), 50u);
  }

  std::vector<Entry> _entries;
};

// True when value is a whole number from -2^31 to 2^31 - 1. An unsigned value past the int64 range
// wraps in get<int64_t>, so 2^64 - 1 would look like -1; the last condition catches it by
// comparing as unsigned.
bool FitsInt32(const Json& value) {
  return value.is_number_integer() && value.get<int64_t>() >= INT32_MIN && value.get<int64_t>() <= INT32_MAX &&
         !(value.is_number_unsigned() && value.get<uint64_t>() > INT32_MAX);
}

// Looks only at the first byte, ca for float32 and cb for float64, so bytes must not be empty.
bool IsFloatForm(const std::vector<std::byte>& bytes) {
  return bytes[0] == std::byte{0xCA} || bytes[0] == std::byte{0xCB};
}

TEST_F(MessagePackTestSuite, Int32MembersAcceptEveryIntegerFormAndRefuseTheRest) {
  int checked = 0;
  for (const Entry& entry : _entries) {
    if (entry.kind == "bignum") {
      // An entry that has only a bignum form must not fit an int32, so none of its encodings may
      // decode.
      for (const auto& bytes : entry.encodings) EXPECT_THROW(Decode<int32_t>(bytes), FormatterError) << ToHex(bytes);
    }
    if (entry.kind != "number") continue;
    for (const auto& bytes : entry.encodings) {
      // The form matters as well as the value: 1 sent as a float is refused although 1 fits.
      if (FitsInt32(entry.value) && !IsFloatForm(bytes)) {
        EXPECT_EQ(Decode<int32_t>(bytes), entry.value.get<int32_t>()) << ToHex(bytes);
        ++checked;
      } else {
        // Floats and integers past 32 bits are no Int32.
        EXPECT_THROW(Decode<int32_t>(bytes), FormatterError) << ToHex(bytes);
      }
    }
    if (FitsInt32(entry.value)) {
      EXPECT_EQ(ToHex(Encode(entry.value.get<int32_t>())), ToHex(entry.encodings[0]));
    }
  }
  // Keeps the test from passing when hardly any value took the int32 branch.
  EXPECT_GT(checked, 80);
}

TEST_F(MessagePackTestSuite, StringsNilAndBooleansInEveryForm) {
  for (const Entry& entry : _entries) {
    if (entry.kind == "string") {
      const std::string text = entry.value.get<std::string>();
      for (const auto& bytes : entry.encodings) EXPECT_EQ(Decode<std::string>(bytes), text) << ToHex(bytes);
      EXPECT_EQ(ToHex(Encode(text)), ToHex(entry.encodings[0])) << text;
    } else if (entry.kind == "bool") {
      for (const auto& bytes : entry.encodings) EXPECT_EQ(Decode<bool>(bytes), entry.value.get<bool>());
      EXPECT_EQ(ToHex(Encode(entry.value.get<bool>())), ToHex(entry.encodings[0]));
    } else if (entry.kind == "nil") {
      for (const auto& bytes : entry.encodings) {
        // Nil decodes to no value, for a text as for a list, which differs from an empty one.
        EXPECT_FALSE(Decode<std::string>(bytes));
        EXPECT_FALSE(Decode<std::vector<int32_t>>(bytes));
      }
      // A null text encodes as nil, the counterpart of the two decodes above.
      EXPECT_EQ(ToHex(Encode<std::string>(nullptr)), ToHex(entry.encodings[0]));
    }
  }
}

// Lists and dictionaries of the member types the records use; nested ones through lists of lists
// and lists of dictionaries.
TEST_F(MessagePackTestSuite, ArraysAndMapsInEveryForm) {
  int checked = 0;
  for (const Entry& entry : _entries) {
    const Json& v = entry.value;
    for (const auto& bytes : entry.encodings) {
      std::vector<std::byte> again;
      // Emptiness is tested first because the branches below look at v[0], which an empty array
      // does not have.
      if (entry.kind == "array" && v.empty()) {
        EXPECT_EQ(Decode<std::vector<int32_t>>(bytes), std::vector<int32_t>{});
        again = Encode(std::vector<int32_t>{});
      } else if (entry.kind == "array" && v[0].is_number()) {
        EXPECT_EQ(Decode<std::vector<int32_t>>(bytes), v.get<std::vector<int32_t>>());
        again = Encode(v.get<std::vector<int32_t>>());
      } else if (entry.kind == "array" && v[0].is_string()) {
        EXPECT_EQ(Decode<std::vector<std::string>>(bytes), v.get<std::vector<std::string>>());
        again = Encode(v.get<std::vector<std::string>>());
      } else if (entry.kind == "array" && v[0].is_array()) {
        // Expected as a fixed value, one empty inner list, unlike the flat cases that take it from
        // the suite. A nested value with other content would fail here.
        EXPECT_EQ(Decode<std::vector<std::vector<int32_t>>>(bytes), (std::vector<std::vector<int32_t>>{{}}));
        again = Encode(std::vector<std::vector<int32_t>>{{}});
      } else if (entry.kind == "array" && v[0].is_object()) {
        using Maps = std::vector<std::map<std::string, int32_t>>;
        EXPECT_EQ(Decode<Maps>(bytes), Maps{{}});
        again = Encode(Maps{{}});
      } else if (entry.kind == "map" && (v.empty() || v.begin()->is_number())) {
        using Map = std::map<std::string, int32_t>;
        EXPECT_EQ(Decode<Map>(bytes), v.get<Map>());
        again = Encode(v.get<Map>());
      } else if (entry.kind == "map" && v.begin()->is_string()) {
        using Map = std::map<std::string, std::string>;
        EXPECT_EQ(Decode<Map>(bytes), v.get<Map>());
        again = Encode(v.get<Map>());
      } else if (entry.kind == "map" && v.begin()->is_array()) {
        using Map = std::map<std::string, std::vector<int32_t>>;
        EXPECT_EQ(Decode<Map>(bytes), (Map{{"a", {}}}));
        again = Encode(Map{{"a", {}}});
      } else if (entry.kind == "map" && v.begin()->is_object()) {
        using Map = std::map<std::string, std::map<std::string, int32_t>>;
        EXPECT_EQ(Decode<Map>(bytes), (Map{{"a", {}}}));
        again = Encode(Map{{"a", {}}});
      } else {
        continue;
      }
      // Whatever form was decoded, encoding the same value again must give the shortest one.
      EXPECT_EQ(ToHex(again), ToHex(entry.encodings[0])) << entry.group << " " << v.dump();
      ++checked;
    }
  }
  EXPECT_GT(checked, 30);
}

// Kinds no record member has (binaries, floats, big numbers, timestamps, extensions) are skipped
// whole under an unknown key and as a surplus array element, and converted for the request log.
TEST_F(MessagePackTestSuite, EveryEncodingIsSkippedWholeAndConverts) {
  for (const Entry& entry : _entries) {
    for (const auto& bytes : entry.encodings) {
      // The encoding lands between the key unknown and the key level. If skipping it stopped a
      // byte early or late, level would not be read as 3.
      std::vector<std::byte> record = Hex("82 a7 75 6e 6b 6e 6f 77 6e");  // {"unknown": value, "level": 3}
      record.insert(record.end(), bytes.begin(), bytes.end());
      const auto tail = Hex("a5 6c 65 76 65 6c 03");
      record.insert(record.end(), tail.begin(), tail.end());
      const auto inner = Decode<backend_test::Inner>(record, backend_test::TestResolver());
      ASSERT_TRUE(inner) << ToHex(bytes);
      EXPECT_EQ(inner->level, 3) << ToHex(bytes);

      // An array of five: 1, three nils and the encoding as the last element.
      std::vector<std::byte> triple = Hex("95 01 c0 c0 c0");
      triple.insert(triple.end(), bytes.begin(), bytes.end());
      EXPECT_TRUE(Decode<backend_test::Triple>(triple, backend_test::TestResolver())) << ToHex(bytes);

      // Every encoding of a value converts to the same JSON value (1 and 1.0 alike).
      EXPECT_EQ(Json::parse(MessagePackToJson(bytes)), Json::parse(MessagePackToJson(entry.encodings[0])))
          << ToHex(bytes);
    }
    // Only kinds whose suite value is itself the expected JSON are compared; a number that is
    // listed first as a float is left out, as are binaries, bignums, timestamps and extensions.
    if (entry.kind == "nil" || entry.kind == "bool" || entry.kind == "string" || entry.kind == "array" ||
        entry.kind == "map" || (entry.kind == "number" && !IsFloatForm(entry.encodings[0]))) {
      EXPECT_EQ(Json::parse(MessagePackToJson(entry.encodings[0])), entry.value) << entry.group;
    }
  }
}

}  // namespace
