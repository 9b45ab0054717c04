// Textures on the CPU: no graphics context is made in these tests.
#include "platform/texture.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gles3/context.h"
#include "tests/common/log_capture.h"

namespace {

using platform::Color32;
using platform::Texture2D;
using platform::TextureFormat;

// Sizes are worked out by hand and must match both DataSize and the buffer of a created texture.
// Rows are not padded: 3x5 RGB24 is 45 bytes. Block formats round up to 4x4 blocks: 5x5 DXT5 needs
// 2 by 2 blocks of 16 bytes, 64 in all.
TEST(Texture2D, DataSizeCoversEveryFormatAndTheMipChain) {
  struct Case {
    TextureFormat format;
    int width, height;
    bool mips;
    size_t bytes;
  };
  const Case cases[] = {
      {TextureFormat::RGBA32, 4, 4, false, 64},
      {TextureFormat::RGBA32, 4, 4, true, 64 + 16 + 4},
      {TextureFormat::RGB24, 3, 5, false, 45},
      {TextureFormat::RGB565, 8, 2, true, 32 + 8 + 4 + 2},  // 8x2, 4x1, 2x1, 1x1
      {TextureFormat::RGBA4444, 1, 1, true, 2},
      {TextureFormat::Alpha8, 7, 3, false, 21},
      {TextureFormat::DXT1, 8, 8, false, 32},
      {TextureFormat::DXT1, 8, 8, true, 32 + 8 + 8 + 8},  // partial blocks still take a whole block
      {TextureFormat::DXT5, 5, 5, false, 64},
      {TextureFormat::ETC2_RGBA8, 4, 4, false, 16},
      {TextureFormat::ETC_RGB4, 16, 4, false, 32},
  };
  for (const Case& c : cases) {
    // Each level halves both sides, rounding down but not below 1, until 1x1: 8x2 gives four
    // levels.
    const int levels = c.mips ? Texture2D::FullMipCount(c.width, c.height) : 1;
    EXPECT_EQ(Texture2D::DataSize(c.format, c.width, c.height, levels), c.bytes)
        << static_cast<int>(c.format) << " " << c.width << "x" << c.height;
    auto texture = Texture2D::Create(c.width, c.height, c.format, c.mips);
    EXPECT_EQ(texture->MipmapCount(), levels);
    EXPECT_EQ(texture->RawTextureData().size(), c.bytes);
  }
}

TEST(Texture2D, RefusesShortDataAndTakesLonger) {
  testing_support::LogCapture log;
  auto texture = Texture2D::Create(4, 4, TextureFormat::RGBA32, true);
  std::vector<std::byte> data(84);
  // A marker in the first byte, by which the later check can tell whether a refused load touched
  // the data.
  data[0] = std::byte{7};
  ASSERT_TRUE(texture->LoadRawTextureData(data));
  // Level 0 alone is too short for a texture with its mip chain.
  std::vector<std::byte> levelZero(64, std::byte{9});
  EXPECT_FALSE(texture->LoadRawTextureData(levelZero));
  EXPECT_TRUE(log.Contains("Texture data too short: 64 bytes for a 4x4 RGBA32 texture with 3 mip level(s), which needs 84"));
  EXPECT_EQ(texture->RawTextureData()[0], std::byte{7}) << "a refused load changes nothing";
  // The full chain takes 64 + 16 + 4 = 84 bytes, so 16 of these 100 are surplus.
  std::vector<std::byte> longer(100, std::byte{5});
  EXPECT_TRUE(texture->LoadRawTextureData(longer));
  EXPECT_EQ(texture->RawTextureData().size(), 84u) << "the extra bytes are not kept";

  auto compressed = Texture2D::Create(8, 8, TextureFormat::DXT5);
  // 8x8 DXT5 is four blocks of 16 bytes, so 63 is one byte short and 64 just enough.
  EXPECT_FALSE(compressed->LoadRawTextureData(std::vector<std::byte>(63)));
  EXPECT_TRUE(compressed->LoadRawTextureData(std::vector<std::byte>(64)));
}

TEST(Texture2D, CreateWithRawDataTakesTheBufferOverUnderTheSameRules) {
  testing_support::LogCapture log;
  // 4x4 RGB24 with its mip chain: 48 + 12 + 3 bytes.
  EXPECT_EQ(Texture2D::CreateWithRawData(4, 4, TextureFormat::RGB24, true, std::vector<std::byte>(62)), nullptr);
  EXPECT_TRUE(log.Contains("Texture data too short"));
  // 4x4 RGB24 without mips needs only 48 bytes, so the 64 here are plenty and it is the zero width
  // that is refused.
  EXPECT_EQ(Texture2D::CreateWithRawData(0, 4, TextureFormat::RGB24, false, std::vector<std::byte>(64)), nullptr);

  // Seven bytes more than the 63 the chain takes.
  std::vector<std::byte> data(70, std::byte{9});
  data[0] = std::byte{1};
  const auto texture = Texture2D::CreateWithRawData(4, 4, TextureFormat::RGB24, true, std::move(data));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->MipmapCount(), 3);
  EXPECT_EQ(texture->RawTextureData().size(), 63u) << "the bytes beyond the chain are dropped";
  // The first pixel is made of the bytes 1, 9 and 9; RGB24 stores no alpha, which therefore reads
  // as 255.
  EXPECT_EQ(texture->GetPixels32().front(), (Color32{1, 9, 9, 255}));
  // Being unreadable does not mean the bytes are gone: both reads above still work on this
  // texture.
  EXPECT_FALSE(texture->IsReadable());
}

TEST(Texture2D, RefusesSizesOutOfRange) {
  testing_support::LogCapture log;
  EXPECT_EQ(Texture2D::Create(0, 4, TextureFormat::RGBA32), nullptr);
  EXPECT_EQ(Texture2D::Create(4, 16385, TextureFormat::RGBA32), nullptr);
  EXPECT_TRUE(log.Contains("Texture size 0x4 is outside 1..16384"));
  // The largest side allowed. One row of Alpha8 keeps the allocation at 16 KB.
  EXPECT_NE(Texture2D::Create(16384, 1, TextureFormat::Alpha8), nullptr);
}

TEST(Texture2D, PixelsConvertThroughEveryUncompressedFormat) {
  const std::vector<Color32> pixels = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {255, 255, 255, 255}};
  struct Case {
    TextureFormat format;
    std::vector<Color32> expected;
  };
  // Colours use only 0 and 255, which survive even 4, 5 or 6 bits, so just the alpha shows the
  // loss. In RGBA4444 an alpha of 128 becomes 8 of 15 and reads back as 8 * 17 = 136. Formats
  // without alpha read as 255, and Alpha8 reads as white with its alpha kept.
  const Case cases[] = {
      {TextureFormat::RGBA32, pixels},
      {TextureFormat::RGB24, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}},
      {TextureFormat::RGB565, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}},
      {TextureFormat::RGBA4444, {{255, 0, 0, 255}, {0, 255, 0, 136}, {0, 0, 255, 0}, {255, 255, 255, 255}}},
      {TextureFormat::Alpha8, {{255, 255, 255, 255}, {255, 255, 255, 128}, {255, 255, 255, 0}, {255, 255, 255, 255}}},
  };
  for (const Case& c : cases) {
    auto texture = Texture2D::Create(2, 2, c.format, false, true);
    ASSERT_TRUE(texture->SetPixels32(pixels));
    EXPECT_EQ(texture->GetPixels32(), c.expected) << static_cast<int>(c.format);
  }
  auto texture = Texture2D::Create(2, 2, TextureFormat::RGBA32);
  // Three pixels are too few for a 2x2 texture.
  EXPECT_FALSE(texture->SetPixels32(std::vector<Color32>(3)));
  // The count of 16 is right for 4x4, so it is the compressed format that is refused.
  EXPECT_FALSE(Texture2D::Create(4, 4, TextureFormat::DXT1)->SetPixels32(std::vector<Color32>(16)));
}

TEST(Texture2D, KeepsItsDataUntilUploadedWithoutAContext) {
  // The results below hold only while no context is current, so the test steps aside if another
  // one left a context behind.
  if (platform::gles3::ContextCurrent()) GTEST_SKIP() << "needs a process without a graphics context";
  auto texture = Texture2D::Create(2, 1, TextureFormat::RGB24);
  ASSERT_TRUE(texture->SetPixels32(std::vector<Color32>{{1, 2, 3, 255}, {4, 5, 6, 255}}));
  EXPECT_TRUE(texture->Apply()) << "without a context the upload waits for the first draw";
  EXPECT_EQ(texture->RawTextureData().size(), 6u);
  // With no context there is nothing to sample from, so the name is 0.
  EXPECT_EQ(texture->PrepareForSampling(), 0u);
  const platform::Color pixel = texture->GetPixel(1, 0);
  // Pixel (1, 0) is the second one, {4, 5, 6}; its green byte 5 becomes a fraction of 255.
  EXPECT_FLOAT_EQ(pixel.g, 5 / 255.0f);
}

TEST(Texture2D, BuiltInTexturesAreReadable) {
  // The call to at() throws if there is no sixth pixel, so these lines also ask for a texture of
  // at least six pixels.
  EXPECT_EQ(Texture2D::WhiteTexture()->GetPixels32().at(5), (Color32{255, 255, 255, 255}));
  EXPECT_EQ(Texture2D::BlackTexture()->GetPixels32().at(5), (Color32{0, 0, 0, 255}));
  // Differs from the black texture only in its alpha, 0 instead of 255.
  EXPECT_EQ(Texture2D::ClearTexture()->GetPixels32().at(5), (Color32{0, 0, 0, 0}));
  EXPECT_TRUE(Texture2D::WhiteTexture()->IsReadable());
}

}  // namespace
