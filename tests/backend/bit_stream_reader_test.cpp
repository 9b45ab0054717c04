#include "backend/bit_stream_reader.h"

#include <array>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

using backend::BitStreamReader;
using backend::EndOfStreamError;
using backend::LittleEndianReader;

template <size_t N>
std::array<std::byte, N> Bytes(const unsigned (&values)[N]) {
  std::array<std::byte, N> bytes{};
  for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<std::byte>(values[i]);
  return bytes;
}

TEST(BitStreamReader, ReadsMostSignificantBitFirstAcrossBytes) {
  const auto bytes = Bytes({0b1011'0100, 0b0101'1111, 0xC3});
  LittleEndianReader stream(bytes);
  BitStreamReader bits(stream);
  EXPECT_EQ(bits.ReadBits(1), 1u);
  EXPECT_EQ(bits.ReadBits(3), 0b011u);
  // Four bits left in the first byte, then four from the second.
  EXPECT_EQ(bits.ReadBits(8), 0b0100'0101u);
  EXPECT_EQ(bits.ReadBits(12), 0b1111'1100'0011u);
  EXPECT_EQ(stream.Remaining(), 0u);
}

TEST(BitStreamReader, ReadsThirtyTwoBitsAtOnce) {
  const auto bytes = Bytes({0xDE, 0xAD, 0xBE, 0xEF, 0x80});
  LittleEndianReader stream(bytes);
  BitStreamReader bits(stream);
  EXPECT_EQ(bits.ReadBits(32), 0xDEADBEEFu);
  EXPECT_EQ(bits.ReadBits(1), 1u);
}

TEST(BitStreamReader, FlushStartsTheNextReadOnANewByteOfTheSharedStream) {
  const auto bytes = Bytes({0xF0, 0x34, 0x12, 0xAA});
  LittleEndianReader stream(bytes);
  BitStreamReader bits(stream);
  EXPECT_EQ(bits.ReadBits(2), 0b11u);
  bits.Flush();
  // The owner reads whole bytes in between, as a row's fill bytes are skipped.
  EXPECT_EQ(stream.U16(), 0x1234u);
  EXPECT_EQ(bits.ReadBits(4), 0xAu);
}

TEST(BitStreamReader, RefusesCountsOutsideOneToThirtyTwo) {
  const auto bytes = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  LittleEndianReader stream(bytes);
  BitStreamReader bits(stream);
  for (int count : {0, -1, 33}) {
    try {
      bits.ReadBits(count);
      FAIL() << "count " << count << " was accepted";
    } catch (const std::out_of_range& error) {
      EXPECT_EQ(std::string(error.what()), "aCount must be between 1 and 32 inclusive");
    }
  }
  EXPECT_EQ(stream.Position(), 0u) << "a refused count reads nothing";
}

TEST(BitStreamReader, ReadingPastTheEndRaisesTheStreamsError) {
  const auto bytes = Bytes({0xAB});
  LittleEndianReader stream(bytes);
  BitStreamReader bits(stream);
  EXPECT_EQ(bits.ReadBits(4), 0xAu);
  EXPECT_THROW(bits.ReadBits(5), EndOfStreamError);
}

TEST(LittleEndianReader, ReadsLittleEndianAndRefusesReadsPastTheEnd) {
  const auto bytes = Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
  LittleEndianReader stream(bytes);
  EXPECT_EQ(stream.U32(), 0x04030201u);
  EXPECT_THROW(stream.U32(), EndOfStreamError);
  EXPECT_EQ(stream.Position(), 4u) << "a refused read moves nothing";
  EXPECT_EQ(stream.U16(), 0x0605u);
  stream.Seek(100);
  EXPECT_EQ(stream.Remaining(), 0u);
  EXPECT_THROW(stream.U8(), EndOfStreamError);
}

}  // namespace
