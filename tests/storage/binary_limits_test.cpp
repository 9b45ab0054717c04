// Hostile files: counts and lengths beyond the data, negative counts, deep nesting, bad pool
// indexes. Each fails as a read error without a partial value, quickly and without allocating
// what the file claims.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "storage/binary_serializer.h"
#include "tests/storage/chapter_records.h"
#include "tests/common/fuzz_inputs.h"
#include "tests/storage/fixture_bytes.h"

namespace {

using storage::BinaryReadError;
using storage::BinarySerializer;
using storage::Value;
using namespace storage_test;
using chapter_records::Chapter;

const char* const NoTables = "00 00 00 00  00 00 00 00";
const char* const ChapterType = "01 00 00 00  14 'Narrio.Tests.Chapter' 02  02 'id' 09 'variables'  00 00 00 00";

TEST(BinaryLimits, DamagedPayloadsRaiseReadErrors) {
  const std::pair<const char*, std::string> cases[] = {
      {"ff ff ff 7f", "type count 2147483647"},
      {"ff ff ff ff", "negative type count"},
      {"01 00 00 00  01 'A' ff  01 'b'", "255 member names, one there"},
      {"01 00 00 00  ff ff ff ff 0f", "type name length 4294967295"},
      {"00 00 00 00  ff ff ff 7f", "pool count 2147483647"},
      {"00 00 00 00  ff ff ff ff", "negative pool count"},
      {"00 00 00 00  01 00 00 00  ff ff ff ff 0f", "pool string length 4294967295"},
      {"00 00 00 00  01 00 00 00  80 80 80 80 80 00", "six-byte length"},
      {"00 00 00 00  01 00 00 00  01 'a'  fb 01", "pool index 1 of 1"},
      {"00 00 00 00  00 00 00 00  fb 00", "pool index into an empty pool"},
      {"00 00 00 00  00 00 00 00  fc ff ff ff 7f  ff", "sequence count 2147483647"},
      {"00 00 00 00  00 00 00 00  fd ff ff ff 7f  ff ff", "map count 2147483647"},
      {"00 00 00 00  00 00 00 00  fd 00 00 00 40  ff ff", "map count 2^30"},
      {"00 00 00 00  00 00 00 00  fa 05 'abc'", "string longer than the data"},
      {"00 00 00 00  00 00 00 00  f9 00 00", "float cut short"},
      {"00 00 00 00  00 00 00 00  f8", "integer cut short"},
      {"00 00 00 00  00 00 00 00", "no root"},
      {"01 00 00 00  01 'A' 02  01 'b' 01 'c'  00 00 00 00  00 f8 01 00 00 00", "record cut short"},
  };
  for (const auto& [payload, what] : cases) {
    SCOPED_TRACE(what);
    const Bytes file = FileV2(Hex(payload));
    EXPECT_THROW(BinarySerializer::Deserialize<Chapter>(file), BinaryReadError);
    EXPECT_THROW(BinarySerializer::Deserialize(file), BinaryReadError);
  }
}

// Counts checked against the data left inside a typed record too, where the member's type
// decides how the values are read.
TEST(BinaryLimits, HugeCountsInsideTypedMembersRaise) {
  const char* const values[] = {
      "fc ff ff ff 7f ff",  // a list where a text is declared
      "fd ff ff ff 7f ff",  // a map where a text is declared
  };
  for (const char* value : values) {
    SCOPED_TRACE(value);
    const Bytes file = FileV2(Builder().Hex(ChapterType).Hex("00").Hex(value).Hex("fd 00 00 00 00").Data());
    EXPECT_THROW(BinarySerializer::Deserialize<Chapter>(file), BinaryReadError);
  }
  const Bytes hugeMap = FileV2(Builder().Hex(ChapterType).Hex("00 ff  fd ff ff ff 7f  ff ff").Data());
  EXPECT_THROW(BinarySerializer::Deserialize<Chapter>(hugeMap), BinaryReadError);
}

TEST(BinaryLimits, NegativeCountsReadNothing) {
  const Bytes file = FileV2(Builder().Hex(ChapterType).Hex("00 fa 01 'a'  fd ff ff ff ff").Data());
  const auto chapter = BinarySerializer::Deserialize<Chapter>(file);
  ASSERT_TRUE(chapter);
  EXPECT_EQ(chapter->id, "a");
  EXPECT_TRUE(chapter->variables.empty());
  const auto tree = BinarySerializer::Deserialize(FileV2(Hex("00 00 00 00 00 00 00 00  fc 02 00 00 00  fc ff ff ff ff  fd ff ff ff ff")));
  ASSERT_TRUE(tree);
  EXPECT_EQ(*tree, Value(Value::List{Value::List{}, Value::Map{}}));
  // A list that could not be built is null, so a root of one is nothing.
  Messages messages;
  EXPECT_FALSE(BinarySerializer::Deserialize<std::vector<std::string>>(
      FileV2(Hex("00 00 00 00 00 00 00 00  fc ff ff ff ff")), &messages.options));
  EXPECT_EQ(messages.list, std::vector<std::string>{"Unable to instantiate array of type System.String"});
}

// `depth` sequences, each holding the next, around a null.
Bytes NestedLists(int depth) {
  Builder payload;
  payload.Hex(NoTables);
  for (int i = 0; i < depth; ++i) payload.Hex("fc 01 00 00 00");
  return FileV2(payload.U8(0xff).Data());
}

// `depth` records of one type whose one member holds the next.
Bytes NestedRecords(int depth) {
  Builder payload;
  payload.Hex("01 00 00 00  01 'N' 01 01 'n'  00 00 00 00");
  for (int i = 0; i < depth; ++i) payload.U8(0);
  return FileV2(payload.U8(0xff).Data());
}

TEST(BinaryLimits, NestingDeeperThanTheLimitRaises) {
  EXPECT_TRUE(BinarySerializer::Deserialize(NestedLists(256)));
  EXPECT_THROW(BinarySerializer::Deserialize(NestedLists(257)), BinaryReadError);
  EXPECT_TRUE(BinarySerializer::Deserialize(NestedRecords(256)));
  EXPECT_THROW(BinarySerializer::Deserialize(NestedRecords(257)), BinaryReadError);
  // Typed, the values are dropped as they do not fit, but still may not nest too deep.
  EXPECT_FALSE(BinarySerializer::Deserialize<Chapter>(NestedLists(256)));
  EXPECT_THROW(BinarySerializer::Deserialize<Chapter>(NestedLists(257)), BinaryReadError);
  EXPECT_THROW(BinarySerializer::Deserialize<Chapter>(NestedRecords(100'000)), BinaryReadError);
  EXPECT_THROW(BinarySerializer::Deserialize<std::vector<std::vector<int32_t>>>(NestedLists(300)), BinaryReadError);

  storage::DeserializeOptions options;
  options.maxDepth = 8;
  EXPECT_TRUE(BinarySerializer::Deserialize(NestedLists(8), &options));
  EXPECT_THROW(BinarySerializer::Deserialize(NestedLists(9), &options), BinaryReadError);
}

// Found by the fuzzer (fuzz-regressions/deep-equal-map-keys.tbsd): comparing map keys that are
// equal deep trees took time exponential in their depth.
TEST(BinaryLimits, DeepEqualMapKeysReadQuickly) {
  // K(0) is null; K(d) is a map {K(d-1): null}. The root map holds K(200) twice.
  Builder key;
  for (int i = 0; i < 200; ++i) key.Hex("fd 01 00 00 00");
  key.U8(0xff);
  for (int i = 0; i < 200; ++i) key.U8(0xff);
  Builder payload;
  payload.Hex(NoTables).Hex("fd 02 00 00 00").Append(key.Data()).Hex("f8 01 00 00 00").Append(key.Data()).Hex("f8 02 00 00 00");
  const auto tree = BinarySerializer::Deserialize(FileV2(payload.Data()));
  ASSERT_TRUE(tree && tree->AsMap());
  ASSERT_EQ(tree->AsMap()->size(), 1u);
  EXPECT_EQ(tree->AsMap()->front().second, Value(2));
}

// A 1 MiB pooled string referenced 500,000 times would be half a terabyte of text.
TEST(BinaryLimits, PooledTextHasABudget) {
  const std::string big(1 << 20, 'x');
  Builder payload;
  payload.Hex("00 00 00 00  01 00 00 00").Str(big).Hex("fc 20 a1 07 00");  // 500,000 references
  for (int i = 0; i < 500'000; ++i) payload.U8(0xfb).U8(0);
  const Bytes file = FileV2(payload.Data());
  try {
    (void)BinarySerializer::Deserialize(file);
    FAIL() << "no read error";
  } catch (const BinaryReadError& error) {
    EXPECT_STREQ(error.what(), "pooled strings expand beyond 67108864 bytes");
  }
  storage::DeserializeOptions options;
  options.maxPooledText = size_t{8} << 20;
  EXPECT_THROW(BinarySerializer::Deserialize<std::vector<std::string>>(file, &options), BinaryReadError);
  // Within the budget the same references read.
  options.maxPooledText = size_t{4} << 20;
  const Bytes four = FileV2(Builder().Hex("00 00 00 00  01 00 00 00").Str(big).Hex("fc 04 00 00 00 fb 00 fb 00 fb 00 fb 00").Data());
  EXPECT_EQ(BinarySerializer::Deserialize<std::vector<std::string>>(four, &options)->size(), 4u);
  options.maxPooledText = (size_t{4} << 20) - 1;
  EXPECT_THROW(BinarySerializer::Deserialize<std::vector<std::string>>(four, &options), BinaryReadError);
}

// A count costs one byte of file per element but 8 to 40 bytes once read: a 58 KB zlib file whose
// 60 MB inflate to a list of 60 million nulls would take gigabytes. What one read builds has a
// budget, at the shipped default.
TEST(BinaryLimits, WhatAReadBuildsHasAnAllocationBudget) {
  EXPECT_EQ(storage::DeserializeOptions{}.maxAllocation, size_t{256} << 20);
  const std::string overBudget = "the values read would take more than 268435456 bytes of memory";
  // `count` elements, each the byte `element`, in a list at the root.
  const auto listOf = [](const char* tables, int32_t count, uint8_t element) {
    Bytes payload = Builder().Hex(tables).U8(0xfc).I32(count).Data();
    payload.resize(payload.size() + static_cast<size_t>(count), std::byte{element});
    return FileV2(payload, 1);
  };
  using Commands = std::vector<std::unique_ptr<chapter_records::Command>>;
  chapter_records::RegisterChapterRecords();
  const Bytes nulls = listOf(NoTables, 60'000'000, 0xff);
  EXPECT_LT(nulls.size(), 100'000u);
  // Records of a type with no members listed: one byte each in the file, an object each in memory.
  const Bytes records = listOf("01 00 00 00  1d 'Narrio.Tests.Commands.UI.Text' 00  00 00 00 00", 20'000'000, 0x00);
  const std::pair<const char*, std::function<void()>> reads[] = {
      {"untyped nulls", [&] { (void)BinarySerializer::Deserialize(nulls); }},
      {"typed nulls", [&] { (void)BinarySerializer::Deserialize<Commands>(nulls); }},
      {"untyped records", [&] { (void)BinarySerializer::Deserialize(records); }},
      {"typed records", [&] { (void)BinarySerializer::Deserialize<Commands>(records); }},
  };
  for (const auto& [what, read] : reads) {
    SCOPED_TRACE(what);
    try {
      read();
      ADD_FAILURE() << "no read error";
    } catch (const BinaryReadError& error) {
      EXPECT_EQ(error.what(), overBudget);
    }
  }
  // An honest list of a million of each reads.
  EXPECT_EQ(BinarySerializer::Deserialize(listOf(NoTables, 1'000'000, 0xff))->AsList()->size(), 1'000'000u);
  const auto made = BinarySerializer::Deserialize<Commands>(
      listOf("01 00 00 00  1d 'Narrio.Tests.Commands.UI.Text' 00  00 00 00 00", 1'000'000, 0x00));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->size(), 1'000'000u);
  EXPECT_TRUE(made->back());
}

// The tables come before any value: a pool of millions of empty texts is refused the same way.
TEST(BinaryLimits, TablesCountAgainstTheBudget) {
  Bytes payload = Builder().Hex("00 00 00 00").I32(30'000'000).Data();
  payload.resize(payload.size() + 30'000'000, std::byte{0});
  const Bytes file = FileV2(payload, 1);
  EXPECT_THROW(BinarySerializer::Deserialize(file), BinaryReadError);
  EXPECT_THROW(BinarySerializer::Deserialize<Chapter>(file), BinaryReadError);
}

TEST(BinaryLimits, LongStringsUseMultiByteLengths) {
  const std::string text(300, 'x');
  const Bytes file = FileV2(Builder().Hex(NoTables).Hex("fa ac 02").Hex("'" + text + "'").Data());
  EXPECT_EQ(BinarySerializer::Deserialize<std::string>(file), text);
  storage::SerializeOptions options;
  options.compression = storage::Compression::None;
  EXPECT_EQ(ToHex(*BinarySerializer::Serialize(text, &options)), ToHex(file));
}

// The fuzzer's seeds and the inputs it found (tests/data/storage/fuzz-seed, fuzz-regressions)
// each read or fail cleanly, typed and untyped.
TEST(BinaryLimits, FuzzerInputsReadOrFailCleanly) {
  chapter_records::RegisterChapterRecords();
  const std::vector<std::filesystem::path> files = testing_support::FuzzInputFiles(NARRIO_TEST_DATA_DIR);
  ASSERT_FALSE(files.empty());
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::span<const std::byte> data(reinterpret_cast<const std::byte*>(text.data()), text.size());
    storage::DeserializeOptions options;
    options.onError = [](const std::string&) {};
    try {
      (void)BinarySerializer::Deserialize<Chapter>(data, &options);
    } catch (const BinaryReadError&) {
    }
    try {
      (void)BinarySerializer::Deserialize(data, &options);
    } catch (const BinaryReadError&) {
    }
  }
}

}  // namespace
