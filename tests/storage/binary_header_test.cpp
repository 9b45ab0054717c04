// The file header: signature, versions, compression, the inflation cap, and damaged files.
#include <gtest/gtest.h>

#include <zlib.h>

#include "storage/binary_serializer.h"
#include "tests/storage/chapter_records.h"
#include "tests/storage/fixture_bytes.h"

namespace {

using storage::BinaryReadError;
using storage::BinarySerializer;
using namespace storage_test;
using chapter_records::Chapter;

// A small valid payload: no types, no pool, the root a sequence of the integer 7 and "x".
const char* const SmallPayload = "00 00 00 00  00 00 00 00  fc 02 00 00 00  f8 07 00 00 00  fa 01 'x'";

TEST(BinaryHeader, SignatureNeedsEightBytesStartingWithTbsd) {
  EXPECT_TRUE(BinarySerializer::HasSignature(Hex("'TBSD' 00 00 00 00")));
  EXPECT_FALSE(BinarySerializer::HasSignature(Hex("'TBSD' 02 00 00")));
  EXPECT_FALSE(BinarySerializer::HasSignature(Hex("'TBSd' 02 00 00 00")));
  EXPECT_FALSE(BinarySerializer::HasSignature({}));
}

// Each of these gives one message and nothing, from the typed and the untyped read alike.
TEST(BinaryHeader, UnreadableHeadersGiveTheirMessage) {
  const std::pair<Bytes, std::string> cases[] = {
      {Hex(""), "unsupported format"},
      {Hex("'TBSD' 02 00 00"), "unsupported format"},
      {Hex("'TBSX' 02 00 00 00 00 00 00 00 00 00 00"), "unsupported format"},
      {Hex("'TBSD' 00 00 00 00 00 00 00 00 00 00"), "unsupported version 0"},
      {Hex("'TBSD' 03 00 00 00 00 00 00 00 00 00"), "unsupported version 3"},
      {Hex("'TBSD' ff 00 00 00 00 00 00 00 00 00"), "unsupported version 255"},
      {Hex("'TBSD' 02 03 00 00 00 00 00 00 00 00"), "unsupported compression 3"},
      {Hex("'TBSD' 02 ff 00 00 00 00 00 00 00 00"), "unsupported compression 255"},
      {Hex("'TBSD' 02 01 00 00 00 00 00 00 00 00  12 34 56 78"), "unable to decompress data"},
      {Hex("'TBSD' 02 02 00 00 00 00 00 00 00 00  ff ff ff ff"), "unable to decompress data"},
  };
  const std::byte storage[1] = {};
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(text + " from " + ToHex(bytes));
    // An empty file that is still present data.
    const std::span<const std::byte> data = bytes.empty() ? std::span(storage, 0) : std::span(bytes);
    Messages typed, untyped;
    EXPECT_FALSE(BinarySerializer::Deserialize<Chapter>(data, &typed.options));
    EXPECT_FALSE(BinarySerializer::Deserialize(data, &untyped.options));
    EXPECT_EQ(typed.list, std::vector<std::string>{text});
    EXPECT_EQ(untyped.list, std::vector<std::string>{text});
    // Without options the messages are dropped.
    EXPECT_FALSE(BinarySerializer::Deserialize<Chapter>(data));
  }
}

TEST(BinaryHeader, AbsentDataGivesNothingSilently) {
  Messages messages;
  EXPECT_FALSE(BinarySerializer::Deserialize<Chapter>(std::span<const std::byte>(), &messages.options));
  EXPECT_FALSE(BinarySerializer::Deserialize(std::span<const std::byte>(), &messages.options));
  EXPECT_TRUE(messages.list.empty());
}

TEST(BinaryHeader, LengthAndCrcAreNotChecked) {
  for (const uint8_t compression : {0, 1, 2}) {
    SCOPED_TRACE(compression);
    Bytes file = FileV2(Hex(SmallPayload), compression);
    for (size_t i = 6; i < 14; ++i) file[i] = std::byte{0xee};
    const auto tree = BinarySerializer::Deserialize(file);
    ASSERT_TRUE(tree);
    EXPECT_EQ(*tree, storage::Value(storage::Value::List{7, "x"}));
  }
}

TEST(BinaryHeader, VersionTwoWithoutItsLengthAndCrcIsTruncated) {
  const Bytes eightBytes = Hex("'TBSD' 02 00 00 00");
  EXPECT_THROW(BinarySerializer::Deserialize<Chapter>(eightBytes), BinaryReadError);
  EXPECT_THROW(BinarySerializer::Deserialize(eightBytes), BinaryReadError);
}

// Cutting a file anywhere gives no value: a header message before 8 bytes, a read error from
// there on, or inside a compressed body the inflate message.
TEST(BinaryHeader, TruncatedAtEveryOffsetGivesNoValue) {
  const Bytes payload = Hex(
      "02 00 00 00"
      "14 'Narrio.Tests.Chapter' 02  02 'id' 08 'commands'"
      "23 'Narrio.Tests.Commands.Audio.PlayBGM' 02  06 'fadeIn' 05 'track'"
      "01 00 00 00  04 'rain'"
      "00  fa 02 'c1'  fc 02 00 00 00"
      "      01 f9 00 00 80 3f fb 00"
      "      01 f9 00 00 00 40 fb 00");
  chapter_records::RegisterChapterRecords();
  for (const uint8_t compression : {0, 1}) {
    const Bytes file = FileV2(payload, compression);
    ASSERT_TRUE(BinarySerializer::Deserialize<Chapter>(file));
    for (size_t size = 0; size < file.size(); ++size) {
      SCOPED_TRACE(std::to_string(compression) + ": " + std::to_string(size) + " bytes");
      const std::span<const std::byte> cut(file.data(), size);
      Messages messages;
      bool raised = false;
      try {
        EXPECT_FALSE(BinarySerializer::Deserialize<Chapter>(cut, &messages.options));
      } catch (const BinaryReadError&) {
        raised = true;
      }
      try {
        EXPECT_FALSE(BinarySerializer::Deserialize(cut, &messages.options));
      } catch (const BinaryReadError&) {
        raised = true;
      }
      if (size < 8) {
        EXPECT_EQ(messages.list, (std::vector<std::string>{"unsupported format", "unsupported format"}));
      } else if (compression == 0 || size < 14) {
        EXPECT_TRUE(raised);
        EXPECT_TRUE(messages.list.empty());
      } else {
        // A zlib stream cut short, even in its checksum alone, has not ended: it does not inflate.
        EXPECT_FALSE(raised);
        EXPECT_EQ(messages.list, (std::vector<std::string>{"unable to decompress data", "unable to decompress data"}));
      }
    }
  }
}

// A zlib stream of `size` zero bytes, made in 1 MiB steps so the test never holds the whole.
Bytes ZerosCompressed(size_t size) {
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, Z_BEST_SPEED), Z_OK);
  const std::vector<Bytef> zeros(1 << 20);
  Bytes out(1 << 20);
  size_t left = size;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    const size_t step = std::min(left, zeros.size());
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(step);
    left -= step;
    do {
      if (stream.total_out == out.size()) out.resize(out.size() * 2);
      stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
      stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
      status = deflate(&stream, left ? Z_NO_FLUSH : Z_FINISH);
    } while (stream.avail_out == 0 || (!left && status != Z_STREAM_END));
  }
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return Builder().Hex("'TBSD' 02 01 00 00 00 00 00 00 00 00").Append(out);
}

TEST(BinaryHeader, DeflateBombStopsAtTheInflationCap) {
  // 65 MiB of zeros in under 300 KiB (the fastest level, to keep the test quick); the default cap
  // is 64 MiB.
  const Bytes bomb = ZerosCompressed(size_t{65} << 20);
  ASSERT_LT(bomb.size(), 300'000u);
  try {
    (void)BinarySerializer::Deserialize(bomb);
    FAIL() << "no read error";
  } catch (const BinaryReadError& error) {
    EXPECT_STREQ(error.what(), "decompressed data exceeds 67108864 bytes");
  }
  EXPECT_THROW(BinarySerializer::Deserialize<Chapter>(bomb), BinaryReadError);
}

TEST(BinaryHeader, InflationCapIsInclusive) {
  const Bytes payload = Hex(SmallPayload);
  for (const uint8_t compression : {1, 2}) {
    const Bytes file = FileV2(payload, compression);
    storage::DeserializeOptions options;
    options.maxInflatedSize = payload.size();
    EXPECT_TRUE(BinarySerializer::Deserialize(file, &options));
    options.maxInflatedSize = payload.size() - 1;
    EXPECT_THROW(BinarySerializer::Deserialize(file, &options), BinaryReadError);
    options.maxInflatedSize = SIZE_MAX;  // no cap at all
    EXPECT_TRUE(BinarySerializer::Deserialize(file, &options));
  }
}

// The declared length only sizes the first buffer: one too small, exact, too large or far too
// large reads the same payload, and a cap below the payload still refuses it.
TEST(BinaryHeader, AnyDeclaredLengthInflatesTheWholeBody) {
  const Bytes payload = Hex(SmallPayload);
  const int32_t size = static_cast<int32_t>(payload.size());
  for (const uint8_t compression : {1, 2}) {
    for (const int32_t declared : {1, size - 1, size, size + 1, size * 1000, INT32_MAX}) {
      SCOPED_TRACE(std::to_string(compression) + " declaring " + std::to_string(declared));
      Bytes file = FileV2(payload, compression);
      const auto bits = static_cast<uint32_t>(declared);
      for (int i = 0; i < 4; ++i) file[6 + i] = std::byte{static_cast<uint8_t>(bits >> (8 * i))};
      const auto tree = BinarySerializer::Deserialize(file);
      ASSERT_TRUE(tree);
      EXPECT_EQ(*tree, storage::Value(storage::Value::List{7, "x"}));
      storage::DeserializeOptions options;
      options.maxInflatedSize = payload.size() - 1;
      EXPECT_THROW(BinarySerializer::Deserialize(file, &options), BinaryReadError);
    }
  }
}

// A payload of some hundred kilobytes (room the reader takes from the system rather than the heap)
// reads back whole whatever length the header declares, in both compressed forms.
TEST(BinaryHeader, ALargePayloadReadsBackWholeWhateverItsDeclaredLength) {
  std::vector<int32_t> numbers(120000);
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<int32_t>(i * 7919);
  for (const storage::Compression compression : {storage::Compression::Zlib, storage::Compression::Deflate}) {
    storage::SerializeOptions options;
    options.compression = compression;
    const auto written = BinarySerializer::Serialize(numbers, &options);
    ASSERT_TRUE(written);
    const auto size = static_cast<int32_t>(BinarySerializer::Serialize(numbers)->size() - 14);
    ASSERT_GT(size, 256 * 1024);
    for (const int32_t declared : {size, size / 3, size + 200000}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(compression)) + " declaring " + std::to_string(declared));
      Bytes file = *written;
      const auto bits = static_cast<uint32_t>(declared);
      for (int i = 0; i < 4; ++i) file[6 + i] = std::byte{static_cast<uint8_t>(bits >> (8 * i))};
      const auto back = BinarySerializer::Deserialize<std::vector<int32_t>>(file);
      ASSERT_TRUE(back);
      EXPECT_TRUE(*back == numbers);
    }
  }
}

TEST(BinaryHeader, CreateReadStreamStartsAtThePayload) {
  const Bytes payload = Hex("02 00 00 00  01 'A' 01 01 'b'  03 'B.C' 00  01 00 00 00  02 'hi'  ff");
  for (const Bytes& file : {FileV2(payload, 0), FileV2(payload, 1), FileV2(payload, 2), FileV1(payload)}) {
    std::optional<storage::ByteReader> reader = BinarySerializer::CreateReadStream(file);
    ASSERT_TRUE(reader);
    const std::vector<storage::TypeEntry> types = BinarySerializer::ReadTypeTable(*reader);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].index, 0);
    EXPECT_EQ(types[0].name, "A");
    EXPECT_EQ(types[0].memberNames, std::vector<std::string>{"b"});
    EXPECT_EQ(types[1].index, 1);
    EXPECT_EQ(types[1].name, "B.C");
    EXPECT_TRUE(types[1].memberNames.empty());
    EXPECT_EQ(BinarySerializer::ReadStringPool(*reader), std::vector<std::string>{"hi"});
    EXPECT_EQ(reader->Remaining(), 1u);
  }
}

}  // namespace
