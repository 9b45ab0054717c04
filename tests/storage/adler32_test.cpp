// The vector Adler-32 against zlib's, and the zlib wrapper the reader now takes apart itself.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

#include "storage/adler32.h"
#include "storage/binary_serializer.h"
#include "tests/storage/fixture_bytes.h"

namespace {

using storage::BinarySerializer;
using namespace storage_test;

uint32_t ZlibAdler(uint32_t adler, std::span<const std::byte> data) {
  return static_cast<uint32_t>(
      adler32(adler, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

TEST(Adler32, NothingKeepsTheStartValue) {
  EXPECT_EQ(storage::Adler32(1, {}), 1u);
  EXPECT_EQ(storage::Adler32(0x12345678, {}), 0x12345678u);
  EXPECT_EQ(storage::Adler32Narrow(0x12345678, {}), 0x12345678u);
}

// Lengths around the 16-byte steps and the reduction rounds; random bytes and all-0xff (the
// largest sums); from the start value 1 and from values in the middle of a stream.
TEST(Adler32, MatchesZlib) {
  std::mt19937 random(7);
  const size_t lengths[] = {1, 15, 16, 17, 31, 32, 33, 255, 5535, 5536, 5537, 5551, 5552, 5553, 11104, 65543,
                            (size_t{1} << 20) + 3};
  for (const size_t length : lengths) {
    Bytes noise(length), full(length, std::byte{0xff});
    for (std::byte& b : noise) b = static_cast<std::byte>(random());
    for (const Bytes* data : {&noise, &full}) {
      for (const uint32_t start : {1u, 0u, 0xfff0fff0u}) {  // each half below 65521
        SCOPED_TRACE(std::to_string(length) + " bytes from " + std::to_string(start));
        EXPECT_EQ(storage::Adler32(start, *data), ZlibAdler(start, *data));
        EXPECT_EQ(storage::Adler32Narrow(start, *data), ZlibAdler(start, *data));
      }
      // In two pieces, as a stream would be summed.
      const std::span<const std::byte> all(*data);
      const size_t cut = length / 3;
      EXPECT_EQ(storage::Adler32(storage::Adler32(1, all.first(cut)), all.subspan(cut)), ZlibAdler(1, all));
      EXPECT_EQ(storage::Adler32Narrow(storage::Adler32Narrow(1, all.first(cut)), all.subspan(cut)), ZlibAdler(1, all));
    }
  }
}

// A zlib body with one thing changed reads exactly when zlib's own inflate accepts it.
TEST(Adler32, ZlibWrapperIsCheckedAsZlibChecksIt) {
  const Bytes payload = Hex("00 00 00 00  00 00 00 00  fc 02 00 00 00  f8 07 00 00 00  fa 05 'hello'");
  const Bytes file = FileV2(payload, 1);
  const Bytes body(file.begin() + 14, file.end());
  // A valid header byte pair for CMF `cmf` and the flag bits `flags` (its check bits filled in).
  const auto header = [](uint8_t cmf, uint8_t flags) {
    const int rest = (cmf << 8 | flags) % 31;
    return std::pair{std::byte{cmf}, std::byte{static_cast<uint8_t>(flags + (rest ? 31 - rest : 0))}};
  };
  struct Case {
    const char* what;
    Bytes body;
  };
  std::vector<Case> cases;
  cases.push_back({"as written", body});
  {
    Bytes b = body;
    b.back() ^= std::byte{0x01};
    cases.push_back({"checksum changed", b});
  }
  {
    Bytes b = body;
    b[b.size() - 6] ^= std::byte{0x40};
    cases.push_back({"deflate data changed", b});
  }
  cases.push_back({"checksum missing", Bytes(body.begin(), body.end() - 4)});
  cases.push_back({"checksum cut short", Bytes(body.begin(), body.end() - 1)});
  {
    Bytes b = body;
    b.push_back(std::byte{0x55});
    cases.push_back({"bytes after the checksum", b});
  }
  for (const auto& [cmf, flags, what] : {std::tuple{0x78, 0x00, "smaller level bits"},
                                         std::tuple{0x28, 0x00, "smaller window"},
                                         std::tuple{0x88, 0x00, "window too large"},
                                         std::tuple{0x77, 0x00, "not deflate"},
                                         std::tuple{0x78, 0x20, "preset dictionary"}}) {
    Bytes b = body;
    std::tie(b[0], b[1]) = header(static_cast<uint8_t>(cmf), static_cast<uint8_t>(flags));
    cases.push_back({what, b});
  }
  {
    Bytes b = body;
    b[1] ^= std::byte{0x01};
    cases.push_back({"check bits wrong", b});
  }
  cases.push_back({"one byte", Bytes(body.begin(), body.begin() + 1)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out(payload.size() + 16);
    uLongf outSize = static_cast<uLongf>(out.size());
    uLong inSize = static_cast<uLong>(c.body.size());
    const bool zlibReads = uncompress2(reinterpret_cast<Bytef*>(out.data()), &outSize,
                                       reinterpret_cast<const Bytef*>(c.body.data()), &inSize) == Z_OK;
    const Bytes damaged = Builder().Append(std::span(file).first(14)).Append(c.body);
    Messages messages;
    const std::optional<storage::Value> read = BinarySerializer::Deserialize(damaged, &messages.options);
    EXPECT_EQ(read.has_value(), zlibReads);
    if (!zlibReads) {
      EXPECT_EQ(messages.list, std::vector<std::string>{"unable to decompress data"});
    }
  }
  EXPECT_TRUE(BinarySerializer::Deserialize(file));
}

}  // namespace
