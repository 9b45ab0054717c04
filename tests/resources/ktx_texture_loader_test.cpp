/*
 * Checks KtxTextureLoader against KTX files built in memory. Each test fills in a Ktx description,
 * usually with Counting data as its levels, turns it into bytes with Build and passes them to
 * Load. The tests separate three outcomes: a texture, a null result for files of an unsupported
 * kind, and an ImageReadError for damaged ones. Because Counting bytes differ from their
 * neighbours, a check on one value shows which source position it came from.
 */
#include "resources/ktx_texture_loader.h"

#include <vector>

#include <gtest/gtest.h>

#include "resources/image_reading.h"
#include "tests/common/log_capture.h"
#include "tests/resources/image_test_support.h"

namespace {

using image_test::Builder;
using image_test::Bytes;
using platform::TextureFormat;
using resources::ImageReadError;
using resources::KtxTextureLoader;

// Describes a KTX file whose defaults are a 1x1 RGBA image in little-endian order. Levels are
// written as given, so a test must include any row fill bytes itself.
struct Ktx {
  uint32_t internalFormat = 0x1908;
  int32_t width = 1;
  int32_t height = 1;
  uint32_t endianness = 0x04030201;
  Bytes keyValues;
  std::vector<Bytes> levels;
  uint32_t levelCount = 0xFFFFFFFF;  // the number of levels given unless set

  // Writes a 12-byte identifier and thirteen 32-bit fields, 64 bytes in all, then the key-value
  // data and each level behind its own size. The truncation cases below count on these offsets.
  // The pixel type and format fields stay fixed, whatever internalFormat says.
  Bytes Build() const {
    Builder b;
    b.U8(0xAB).Text("KTX 11").U8(0xBB).U8(0x0D).U8(0x0A).U8(0x1A).U8(0x0A).U32(endianness);
    b.U32(0x1401).U32(1).U32(0x1908).U32(internalFormat).U32(0x1908).U32(static_cast<uint32_t>(width));
    b.U32(static_cast<uint32_t>(height)).U32(0).U32(0).U32(1);
    b.U32(levelCount == 0xFFFFFFFF ? static_cast<uint32_t>(levels.size()) : levelCount);
    b.U32(static_cast<uint32_t>(keyValues.size())).Append(keyValues);
    for (const Bytes& level : levels) b.U32(static_cast<uint32_t>(level.size())).Append(level);
    return b.Take();
  }
};

// Gives start, start + 1 and so on, wrapping to 0 after 255.
Bytes Counting(size_t count, unsigned start = 1) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::byte>((start + i) & 0xFF);
  return bytes;
}

// Each level has exactly the size of a 4x4 image in its format: for example 48 bytes for RGB24, or
// a single 8-byte block for DXT1. The last case expects no texture, so its format is never
// compared.
TEST(KtxTextureLoader, MapsInternalFormats) {
  struct Case {
    uint32_t glInternalFormat;
    bool gives;
    TextureFormat format;
    size_t levelBytes;
  };
  const Case cases[] = {
      {0x1907, true, TextureFormat::RGB24, 4 * 4 * 3},      {0x1908, true, TextureFormat::RGBA32, 4 * 4 * 4},
      {0x8056, true, TextureFormat::RGBA4444, 4 * 4 * 2},   {0x83F1, true, TextureFormat::DXT1, 8},
      {0x83F3, true, TextureFormat::DXT5, 16},              {0x8D62, true, TextureFormat::RGB565, 4 * 4 * 2},
      {0x8D64, true, TextureFormat::ETC_RGB4, 8},           {0x9274, true, TextureFormat::ETC2_RGB, 8},
      {0x9278, true, TextureFormat::ETC2_RGBA8, 16},        {0x8C02, true, TextureFormat::PVRTC_RGBA4, 32},
      {0x8C00, true, TextureFormat::PVRTC_RGB4, 32},        {0x8C01, true, TextureFormat::PVRTC_RGB2, 32},
      {0x8C03, true, TextureFormat::PVRTC_RGBA2, 32},       {0x9276, true, TextureFormat::ETC2_RGBA1, 8},
      {0x1234, false, {}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glInternalFormat);
    Ktx ktx;
    ktx.internalFormat = c.glInternalFormat;
    ktx.width = ktx.height = 4;
    ktx.levels = {Counting(c.levelBytes)};
    testing_support::LogCapture log;
    const auto texture = KtxTextureLoader::Load(ktx.Build());
    ASSERT_EQ(texture != nullptr, c.gives);
    if (texture) {
      EXPECT_EQ(texture->Format(), c.format);
    }
  }
}

// PVRTC levels are at least 8x8 pixels (4 bits) or 16x8 (2 bits): a 4x4 level is 32 bytes.
TEST(KtxTextureLoader, PvrtcLevelsHaveTheirMinimumSize) {
  Ktx ktx;
  ktx.internalFormat = 0x8C02;
  ktx.width = ktx.height = 4;
  // One byte short of the minimum: 8 x 8 pixels at 4 bits make 32 bytes, although 4 x 4 alone
  // would need only 8.
  ktx.levels = {Counting(31)};
  testing_support::LogCapture log;
  EXPECT_THROW(KtxTextureLoader::Load(ktx.Build()), resources::ImageReadError);
  ktx.levels = {Counting(32)};
  const auto texture = KtxTextureLoader::Load(ktx.Build());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Format(), TextureFormat::PVRTC_RGBA4);
}

TEST(KtxTextureLoader, UnknownFormatsAreNamedInTheLog) {
  Ktx ktx;
  ktx.internalFormat = 0x1234;
  ktx.width = ktx.height = 4;
  ktx.levels = {Counting(16)};
  testing_support::LogCapture log;
  EXPECT_EQ(KtxTextureLoader::Load(ktx.Build()), nullptr);
  // 4660 is 0x1234 in decimal.
  EXPECT_TRUE(log.Contains("KTX texture format 4660 is not known"));
}

// KTX pads uncompressed rows to a multiple of four bytes, while the texture holds them tightly
// packed. Four RGB pixels take 12 bytes and need no fill.
TEST(KtxTextureLoader, RgbRowsLoseTheirFillBytes) {
  Ktx four;
  four.internalFormat = 0x1907;
  four.width = 4;
  four.height = 2;
  four.levels = {Counting(24)};
  auto texture = KtxTextureLoader::Load(four.Build());
  ASSERT_NE(texture, nullptr);
  const auto fourData = texture->RawTextureData();
  EXPECT_TRUE(std::equal(fourData.begin(), fourData.end(), four.levels[0].begin())) << "12-byte rows stay";

  // 5 pixels wide: 15 bytes of each 16-byte row are pixels.
  Ktx five;
  five.internalFormat = 0x1907;
  five.width = 5;
  five.height = 3;
  five.levels = {Counting(48)};
  texture = KtxTextureLoader::Load(five.Build());
  ASSERT_NE(texture, nullptr);
  const auto data = texture->RawTextureData();
  // Three rows of 16 bytes shrink to three of 15.
  ASSERT_EQ(data.size(), 45u);
  for (size_t row = 0; row < 3; ++row) {
    for (size_t i = 0; i < 15; ++i) EXPECT_EQ(data[row * 15 + i], five.levels[0][row * 16 + i]) << row << " " << i;
  }
}

TEST(KtxTextureLoader, LevelsMakeAMipChainAndFillBytesGoFromEveryLevel) {
  Ktx ktx;
  ktx.internalFormat = 0x1907;
  ktx.width = 3;
  ktx.height = 2;
  // Level 0: rows of 9 pixel bytes in 12; level 1 (1x1): 3 pixel bytes in 4.
  ktx.levels = {Counting(24, 1), Counting(4, 100)};
  const auto texture = KtxTextureLoader::Load(ktx.Build());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->MipmapCount(), 2);
  const auto data = texture->RawTextureData();
  ASSERT_EQ(data.size(), 21u);
  // The second row starts at byte 12 of the source, where counting from 1 gives 13, and lands at 9
  // once the three fill bytes are gone.
  EXPECT_EQ(data[9], std::byte{13}) << "second row of level 0";
  // Level 0 packs to 2 x 9 = 18 bytes, and the three pixel bytes of level 1 bring the total to 21.
  EXPECT_EQ(data[18], std::byte{100}) << "level 1 right after level 0";

  Ktx one;
  one.levels = {Counting(4)};
  const auto single = KtxTextureLoader::Load(one.Build());
  ASSERT_NE(single, nullptr);
  // A file with one level must not gain further mip levels on loading.
  EXPECT_EQ(single->MipmapCount(), 1);
}

TEST(KtxTextureLoader, KeyValueDataIsSkipped) {
  Ktx ktx;
  // The filler differs from the level's first byte, so reading from the wrong offset cannot pass
  // by chance.
  ktx.keyValues = Bytes(20, std::byte{0xEE});
  ktx.levels = {Counting(4, 7)};
  const auto texture = KtxTextureLoader::Load(ktx.Build());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->RawTextureData().front(), std::byte{7});
}

TEST(KtxTextureLoader, OtherIdentifiersAndByteOrdersGiveNothing) {
  Ktx bigEndian;
  // Build still writes little-endian, so this is stored as 04 03 02 01, just as a big-endian
  // writer would store the usual marker.
  bigEndian.endianness = 0x01020304;
  bigEndian.levels = {Counting(4)};
  EXPECT_EQ(KtxTextureLoader::Load(bigEndian.Build()), nullptr);
  Bytes notKtx = Ktx{}.Build();
  // Byte 5 is the first version digit, after 0xAB, the three letters and a space.
  notKtx[5] = std::byte{'2'};
  EXPECT_FALSE(KtxTextureLoader::IsKtx(notKtx));
  EXPECT_EQ(KtxTextureLoader::Load(notKtx), nullptr);
}

// Damage must raise instead of giving null, which is kept for files the loader does not support.
TEST(KtxTextureLoader, DamagedFilesRaise) {
  struct Case {
    const char* name;
    Ktx ktx;
    size_t cutTo = 0;  // 0: whole file
  };
  std::vector<Case> cases;
  {
    Case c{"level count past the size fields", {}};
    c.ktx.levels = {Counting(4)};
    // Must differ from 0xFFFFFFFF, which would make Build write the true count. The file holds one
    // level, so the reader runs out of size fields.
    c.ktx.levelCount = 0xFFFFFFF0u;
    cases.push_back(c);
  }
  {
    Case c{"second level overruns the first's room", {}};
    c.ktx.width = 2;
    c.ktx.height = 2;
    c.ktx.levels = {Counting(16)};
    // The only level ends the file, leaving nothing for the second size field.
    c.ktx.levelCount = 2;
    cases.push_back(c);
  }
  {
    Case c{"level cut short", {}};
    c.ktx.levels = {Counting(4)};
    // Header, size field and two of the four bytes that the size field promises.
    c.cutTo = 64 + 4 + 2;
    cases.push_back(c);
  }
  {
    Case c{"header cut short", {}};
    c.ktx.levels = {Counting(4)};
    c.cutTo = 40;
    cases.push_back(c);
  }
  {
    Case c{"key-value data past the end", {}};
    c.ktx.keyValues = Bytes(8, std::byte{0});
    c.ktx.levels = {Counting(4)};
    // Leaves four of the eight key-value bytes announced in the header.
    c.cutTo = 64 + 4;
    cases.push_back(c);
  }
  {
    Case c{"data too short for the texture", {}};
    c.ktx.width = 8;
    c.ktx.height = 8;
    // An 8x8 RGBA image needs 256 bytes.
    c.ktx.levels = {Counting(16)};
    cases.push_back(c);
  }
  {
    Case c{"huge sides", {}};
    // The sides multiply to 2^60 pixels, which wraps to 0 in 32 bits; a size computed that way
    // would make the 16 bytes look sufficient.
    c.ktx.width = 1 << 30;
    c.ktx.height = 1 << 30;
    c.ktx.levels = {Counting(16)};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.ktx.Build();
    // The cut is made after building, so the header still describes the whole file.
    if (c.cutTo) bytes.resize(c.cutTo);
    testing_support::LogCapture log;
    EXPECT_THROW((void)KtxTextureLoader::Load(bytes), ImageReadError);
  }
}

}  // namespace
