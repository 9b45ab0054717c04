/*
 * Builds small DDS files in memory and checks which of three outcomes DdsTextureLoader::Load
 * gives: a texture, null for a layout or signature it does not take, or an ImageReadError for data
 * that is too short or sides that are too large. Header writes the bytes in front of the pixel
 * data, and the tests append a body to suit the format. The second argument of Load is the number
 * of largest levels to skip. The mip limit is global state that some tests change, so the fixture
 * puts it back after each one. The last three tests read sample files from a shared folder
 * instead.
 */
#include "resources/dds_texture_loader.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/quality_settings.h"
#include "resources/image_reading.h"
#include "tests/common/log_capture.h"
#include "tests/resources/image_test_support.h"

namespace {

using image_test::Builder;
using image_test::Bytes;
using platform::TextureFormat;
using resources::DdsTextureLoader;
using resources::ImageReadError;

// The pixel format part of the header. The masks apply to the whole little-endian pixel value, so
// a red mask of 0xFF means red is the first byte in the file, and 0xFF0000 in a 24-bit pixel means
// it is the third.
struct PixelFormat {
  uint32_t flags = 0;
  std::string_view fourCc;
  uint32_t bitCount = 0;
  uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// Bits of the pixel format's own flags field. Luminance has the same value as the mip count bit
// that Header sets, but that one belongs to the header's main flags, a different field.
constexpr uint32_t Rgb = 0x40, AlphaPixels = 0x1, FourCc = 0x4, AlphaOnly = 0x2, Luminance = 0x20000;

// Writes exactly 128 bytes: 32 up to the mip count, 44 of filler, 32 of pixel format and 20 of
// filler. Height comes before width in the file, although the parameters are the other way round.
// The mip count is written even when mipFlag is false, which lets a test give a count that the
// flags do not announce.
Builder Header(int width, int height, PixelFormat format, uint32_t mipCount = 0, bool mipFlag = false) {
  Builder b;
  b.Text("DDS ").U32(124).U32(0x1007 | (mipFlag ? 0x20000u : 0u)).U32(height).U32(width).U32(0).U32(0).U32(mipCount);
  b.Fill(44).U32(32).U32(format.flags);
  // The code takes four bytes whatever its length, so an empty one becomes four zeros and the
  // masks after it keep their offsets.
  for (size_t i = 0; i < 4; ++i) b.U8(i < format.fourCc.size() ? static_cast<unsigned char>(format.fourCc[i]) : 0u);
  b.U32(format.bitCount).U32(format.red).U32(format.green).U32(format.blue).U32(format.alpha).Fill(20);
  return b;
}

// The mip limit outlives a test, and a failed ASSERT leaves the test body early. Resetting it in
// TearDown covers both, so the next test starts at 0.
class DdsTest : public testing::Test {
 protected:
  void TearDown() override { platform::QualitySettings::SetGlobalTextureMipmapLimit(0); }
};

TEST_F(DdsTest, ChoosesTheFormatByThePixelLayout) {
  struct Case {
    const char* name;
    PixelFormat format;
    bool gives;
    TextureFormat expected;
    int bytesPerPixel;  // 0: blocks
  };
  const Case cases[] = {
      {"DXT1", {FourCc, "DXT1"}, true, TextureFormat::DXT1, 0},
      {"DXT5", {FourCc, "DXT5"}, true, TextureFormat::DXT5, 0},
      {"another code", {FourCc, "DXT3"}, false, {}, 0},
      {"RGBA red low", {Rgb | AlphaPixels, "", 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, true, TextureFormat::RGBA32, 4},
      {"RGB red high", {Rgb, "", 24, 0xFF0000, 0xFF00, 0xFF}, true, TextureFormat::RGB24, 3},
      {"565", {Rgb, "", 16, 0xF800, 0x7E0, 0x1F}, true, TextureFormat::RGB565, 2},
      {"4444 alpha first", {Rgb | AlphaPixels, "", 16, 0xF00, 0xF0, 0xF, 0xF000}, true, TextureFormat::RGBA4444, 2},
      {"4444 alpha last", {Rgb | AlphaPixels, "", 16, 0xF000, 0xF0, 0xF00, 0xF}, true, TextureFormat::RGBA4444, 2},
      {"alpha only", {AlphaOnly, "", 8}, true, TextureFormat::Alpha8, 1},
      {"luminance", {Luminance, "", 8}, true, TextureFormat::Alpha8, 1},
      {"luminance and alpha only", {Luminance | AlphaOnly, "", 8}, false, {}, 0},
      {"555", {Rgb, "", 16, 0x7C00, 0x3E0, 0x1F}, false, {}, 0},
      // A pixel size other than the format's would be read out of step.
      {"32-bit pixels without alpha", {Rgb, "", 32, 0xFF0000, 0xFF00, 0xFF}, false, {}, 0},
      {"16-bit luminance", {Luminance | AlphaPixels, "", 16, 0xFF, 0, 0, 0xFF00}, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b = Header(8, 4, c.format);
    // 128 bytes are enough for the largest case, 8x4 pixels of 4 bytes. The smaller formats leave
    // some of the body unread, and that must not count as an error.
    b.Fill(8 * 4 * 4, 0x11);
    const auto texture = DdsTextureLoader::Load(b.Get(), -1);
    ASSERT_EQ(texture != nullptr, c.gives);
    // Reached with null just when the case expects null, so the placeholder format in those rows
    // is never compared.
    if (!texture) continue;
    EXPECT_EQ(texture->Format(), c.expected);
    EXPECT_EQ(texture->Width(), 8);
    EXPECT_EQ(texture->Height(), 4);
    EXPECT_EQ(texture->MipmapCount(), 1);
  }
}

// With red at 0xFF0000 the bytes 1, 2, 3 are blue, green, red, so the pixel reads as red 3, green
// 2, blue 1. With red at 0xFF the same bytes stay in order. Neither layout has alpha, which reads
// back as 255.
TEST_F(DdsTest, SwapsRedAndBlueOnlyForTheBlueFirstLayout) {
  Builder blueFirst = Header(2, 1, {Rgb, "", 24, 0xFF0000, 0xFF00, 0xFF});
  blueFirst.U8(1).U8(2).U8(3).U8(4).U8(5).U8(6);
  auto texture = DdsTextureLoader::Load(blueFirst.Get(), -1);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetPixels32(), (std::vector<platform::Color32>{{3, 2, 1, 255}, {6, 5, 4, 255}}));

  Builder redFirst = Header(2, 1, {Rgb, "", 24, 0xFF, 0xFF00, 0xFF0000});
  redFirst.U8(1).U8(2).U8(3).U8(4).U8(5).U8(6);
  texture = DdsTextureLoader::Load(redFirst.Get(), -1);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetPixels32(), (std::vector<platform::Color32>{{1, 2, 3, 255}, {4, 5, 6, 255}}));
}

TEST_F(DdsTest, AlphaFirst4444BecomesTheTexturesRgbaOrder) {
  Builder b = Header(1, 1, {Rgb | AlphaPixels, "", 16, 0xF00, 0xF0, 0xF, 0xF000});
  b.U16(0x8421);  // alpha 8, red 4, green 2, blue 1
  const auto texture = DdsTextureLoader::Load(b.Get(), -1);
  ASSERT_NE(texture, nullptr);
  // Four bits widen to eight by a factor of 17, so that 15 becomes 255: red 4 gives 68, green 2
  // gives 34, blue 1 gives 17 and alpha 8 gives 136.
  EXPECT_EQ(texture->GetPixels32().front(), (platform::Color32{68, 34, 17, 136}));
}

TEST_F(DdsTest, SkipsTheLargestLevels) {
  // 256x128 DXT1 with 9 levels: level sizes 16384, 4096, 1024, 256, 64, 16, 8, 8, 8.
  Builder b = Header(256, 128, {FourCc, "DXT1"}, 9, true);
  const size_t sizes[] = {16384, 4096, 1024, 256, 64, 16, 8, 8, 8};
  // Each level is filled with its own number, counted from 1, so the first byte of the texture's
  // data tells which level the loader started at.
  for (size_t level = 0; level < 9; ++level) b.Fill(sizes[level], static_cast<unsigned>(level + 1));
  auto texture = DdsTextureLoader::Load(b.Get(), 2);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 64);
  EXPECT_EQ(texture->Height(), 32);
  EXPECT_EQ(texture->MipmapCount(), 7);
  EXPECT_EQ(texture->RawTextureData().front(), std::byte{3}) << "data starts at 128 + 16384 + 4096";

  // Both values keep all levels: a negative skip acts like none.
  for (int skip : {-1, 0}) {
    texture = DdsTextureLoader::Load(b.Get(), skip);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), 256);
    EXPECT_EQ(texture->RawTextureData().front(), std::byte{1});
  }
  // A skip beyond the chain stops at the last level, so a texture always remains: here level 8, of
  // 1x1, filled with 9.
  texture = DdsTextureLoader::Load(b.Get(), 50);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 1);
  EXPECT_EQ(texture->Height(), 1);
  EXPECT_EQ(texture->RawTextureData().front(), std::byte{9}) << "all but the last level skipped";
}

TEST_F(DdsTest, WithoutTheMipCountFlagTheFileHasOneLevel) {
  Builder b = Header(8, 8, {FourCc, "DXT5"}, 4, false);
  // Data for all four levels is there: 64 bytes for the four 16-byte blocks of 8x8, then one block
  // each for 4x4, 2x2 and 1x1. The single level in the result therefore comes from the missing
  // flag and not from a lack of data.
  b.Fill(64 + 16 + 16 + 16);
  const auto texture = DdsTextureLoader::Load(b.Get(), -1);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->MipmapCount(), 1);
}

TEST_F(DdsTest, TheMipLimitIsLiftedForUnevenBlocksAndRestoredEvenOnFailure) {
  // A 16x16 chain under a limit of 1 leaves its largest level out; 8x8 is whole blocks.
  Builder chain = Header(16, 16, {FourCc, "DXT1"}, 5, true);
  // DXT1 takes 8 bytes for each 4x4 block. The sides 16, 8, 4, 2 and 1 need 16, 4, 1, 1 and 1
  // blocks, as a side below 4 still fills a whole block.
  chain.Fill(8 * (16 + 4 + 1 + 1 + 1));
  for (const int limit : {0, 1, 2}) {
    SCOPED_TRACE(limit);
    platform::QualitySettings::SetGlobalTextureMipmapLimit(limit);
    const auto texture = DdsTextureLoader::Load(chain.Get(), -1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->MipmapCount(), 5);
    EXPECT_EQ(texture->DroppedMipLevels(), limit);
  }
  platform::QualitySettings::SetGlobalTextureMipmapLimit(1);
  Builder fits = Header(10, 10, {FourCc, "DXT1"});
  // A side of 10 rounds up to 3 blocks, so the level is 72 bytes.
  fits.Fill(8 * 3 * 3);
  const auto uneven = DdsTextureLoader::Load(fits.Get(), -1);
  ASSERT_NE(uneven, nullptr);
  EXPECT_EQ(uneven->DroppedMipLevels(), 0) << "5x5 is no whole number of blocks: the limit is lifted";
  EXPECT_EQ(platform::QualitySettings::GlobalTextureMipmapLimit(), 1);

  Builder tooShort = Header(10, 10, {FourCc, "DXT1"});
  // 8 bytes where 72 are needed: the read fails after the header has been accepted, and the limit
  // must still be 1 afterwards.
  tooShort.Fill(8);
  testing_support::LogCapture log;
  EXPECT_THROW(DdsTextureLoader::Load(tooShort.Get(), -1), ImageReadError);
  EXPECT_EQ(platform::QualitySettings::GlobalTextureMipmapLimit(), 1);
}

// Chains deep enough for the limit to drop levels: where the reduced sides are not whole blocks
// the reader lifts the limit, which keeps every level; otherwise the texture drops what it can.
TEST_F(DdsTest, TheMipLimitIsLiftedOnlyWhenBothReducedSidesAreUnevenBlocks) {
  struct Case {
    int width, height, levels, limit, dropped;
  };
  const Case cases[] = {
      {40, 40, 6, 2, 0},    // 10x10 at the limit: lifted, nothing dropped (the texture alone would drop 1)
      {40, 40, 6, 1, 1},    // 20x20 is whole blocks: the limit holds
      {32, 32, 6, 2, 2},    // 8x8: the limit holds
      {40, 32, 6, 2, 1},    // 10x8: one side whole, so no lift; the texture itself stops at 20x16
      {40, 40, 6, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at limit " + std::to_string(c.limit));
    Builder b = Header(c.width, c.height, {FourCc, "DXT1"}, static_cast<uint32_t>(c.levels), true);
    size_t bytes = 0;
    for (int level = 0; level < c.levels; ++level) {
      // Sides halve down to 1 and round up to whole blocks. For 40x40 the levels take 800, 200,
      // 72, 32, 8 and 8 bytes, 1120 together.
      bytes += 8 * static_cast<size_t>((std::max(1, c.width >> level) + 3) / 4) *
               static_cast<size_t>((std::max(1, c.height >> level) + 3) / 4);
    }
    b.Fill(bytes);
    platform::QualitySettings::SetGlobalTextureMipmapLimit(c.limit);
    const auto texture = DdsTextureLoader::Load(b.Get(), -1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->MipmapCount(), c.levels);
    EXPECT_EQ(texture->DroppedMipLevels(), c.dropped);
    // Holds whether or not the limit was lifted during the load.
    EXPECT_EQ(platform::QualitySettings::GlobalTextureMipmapLimit(), c.limit);
  }
}

TEST_F(DdsTest, WrongMagicOrHeaderSizeGivesNothingAndShortHeadersRaise) {
  Builder b = Header(4, 4, {FourCc, "DXT1"});
  b.Fill(8);
  Bytes bytes = b.Take();
  Bytes wrongMagic = bytes;
  wrongMagic[0] = std::byte{'X'};
  EXPECT_EQ(DdsTextureLoader::Load(wrongMagic, -1), nullptr);
  Bytes wrongSize = bytes;
  // Byte 4 is the low byte of the header size, so 124 becomes 100.
  wrongSize[4] = std::byte{100};
  EXPECT_EQ(DdsTextureLoader::Load(wrongSize, -1), nullptr);
  // The signature and size are right here, but the data ends inside the 128-byte header. That
  // raises, where a wrong signature gives null.
  EXPECT_THROW(DdsTextureLoader::Load(std::span(bytes).first(100), -1), ImageReadError);
  EXPECT_FALSE(DdsTextureLoader::IsDds(std::span(bytes).first(3)));
  // The four signature bytes are enough for IsDds, which does not look at the rest of the header.
  EXPECT_TRUE(DdsTextureLoader::IsDds(std::span(bytes).first(4)));
}

TEST_F(DdsTest, HugeSidesAreRefusedBeforeAnythingIsRead) {
  // At 4 bytes a pixel the first level alone would take nearly 2^64 bytes, more than a signed
  // 64-bit size holds. The skip of 1000 would leave just the last tiny level, which the 64 bytes
  // could fill, yet the file must still be refused.
  Builder b = Header(0x7FFFFFFF, 0x7FFFFFFF, {Rgb | AlphaPixels, "", 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 40, true);
  b.Fill(64);
  EXPECT_THROW(DdsTextureLoader::Load(b.Get(), 1000), ImageReadError);
}

// The suite's files whose layout is read here, against their reference pictures. DDS rows are
// handed to the texture as stored, so the texture's data rows run in the file's order.
TEST_F(DdsTest, SuiteFilesMatchTheirReferences) {
  NARRIO_REQUIRE_SHARED(folder, "dds");
  struct Case {
    const char* file;
    const char* reference;
    TextureFormat format;
    int bytesPerPixel;
    bool greyInAlpha;
  };
  const Case cases[] = {
      {"uncompressed_rgb.dds", "uncompressed_rgb.png", TextureFormat::RGBA32, 4, false},
      {"hopper.dds", "hopper.png", TextureFormat::RGB24, 3, false},
      {"uncompressed_l.dds", "uncompressed_l.png", TextureFormat::Alpha8, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto texture = DdsTextureLoader::Load(image_test::ReadBytes(folder / c.file), -1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Format(), c.format);
    const auto reference = image_test::ReadPng(folder / c.reference);
    ASSERT_TRUE(reference);
    const image_test::Picture rows = image_test::RawRows(*texture, c.bytesPerPixel);
    ASSERT_EQ(rows.width, reference->width);
    ASSERT_EQ(rows.height, reference->height);
    ASSERT_EQ(rows.pixels.size(), reference->pixels.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < rows.pixels.size(); ++i) {
      platform::Color32 expected = reference->pixels[i];
      // RGB24 stores no alpha, so the reference's own alpha is replaced by opaque before
      // comparing.
      if (c.bytesPerPixel == 3) expected.a = 255;
      if (rows.pixels[i] != expected) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

TEST_F(DdsTest, SuiteBlockFilesHandTheirBlocksOnUnchanged) {
  NARRIO_REQUIRE_SHARED(folder, "dds");
  for (const char* file : {"dxt1-rgb-4bbp-noalpha_MipMaps-1.dds", "dxt5-argb-8bbp-interpolatedalpha_MipMaps-1.dds",
                           "dxt5-colorblock-alpha-issue-4142.dds"}) {
    SCOPED_TRACE(file);
    const Bytes bytes = image_test::ReadBytes(folder / file);
    const auto texture = DdsTextureLoader::Load(bytes, -1);
    ASSERT_NE(texture, nullptr);
    const auto data = texture->RawTextureData();
    // An empty range would make the comparison below succeed without checking anything.
    ASSERT_FALSE(data.empty());
    // The blocks begin right after the 128-byte header. The comparison runs for the length of the
    // texture's data, so bytes that follow it in the file do not matter.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + 128));
  }
}

TEST_F(DdsTest, EverySuiteFileGivesATextureNothingOrAReadError) {
  NARRIO_REQUIRE_SHARED(folder, "dds");
  testing_support::LogCapture log;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".dds") continue;
    SCOPED_TRACE(entry.path().filename().string());
    // A texture, null and ImageReadError all pass. An exception of another type leaves the loop
    // and fails the test, with the file name in the trace.
    try {
      (void)DdsTextureLoader::Load(image_test::ReadBytes(entry.path()), -1);
    } catch (const ImageReadError&) {
    }
  }
}

}  // namespace
