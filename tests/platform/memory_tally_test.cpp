// The memory figures move with what textures and clips really hold, and come back when they go.
#include "platform/memory_tally.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/render_texture.h"
#include "platform/texture.h"
#include "tests/platform/render_fixture.h"

namespace {

using platform::MemoryFigure;
using platform::MemoryKind;
using platform::MemoryTally;
using platform::Texture2D;
using platform::TextureFormat;
using testing_support::RenderTest;

// The change of a kind's figures since it was made.
struct Since {
  // Must be made before the object under test. Comparing with this starting point keeps other
  // textures and clips alive in the process out of the result.
  explicit Since(MemoryKind kind) : kind(kind), start(MemoryTally::Read(kind)) {}
  int64_t Count() const { return MemoryTally::Read(kind).count - start.count; }
  int64_t Bytes() const { return MemoryTally::Read(kind).bytes - start.bytes; }
  MemoryKind kind;
  MemoryFigure start;
};

TEST_F(RenderTest, TextureFiguresFollowTheCpuCopyAndTheUpload) {
  struct Case {
    const char* name;
    TextureFormat format;
    int width, height;
    bool mipChain;
    bool readable;
    bool generateMips;
    // Bytes still held in main memory once the pixels are with GL: none unless the texture is
    // readable.
    size_t cpuAfterUpload;
    size_t glBytes;
  };
  // The sizes are worked out by hand, not taken from DataSize. 16 x 8 pixels of 4 bytes are 512,
  // and 5 x 3 of one byte are 15, so rows are counted without padding. The RGB24 chain has levels
  // of 4 x 4, 2 x 2 and 1 x 1 pixels at 3 bytes: 48, 12 and 3. DXT1 stores 4 x 4 pixels in 8
  // bytes, so 8 x 8 takes four blocks, or 32.
  const Case cases[] = {
      {"dropped after upload", TextureFormat::RGBA32, 16, 8, false, false, false, 0, 512},
      {"readable keeps its copy", TextureFormat::RGBA32, 16, 8, false, true, false, 512, 512},
      {"one-byte rows", TextureFormat::Alpha8, 5, 3, false, false, false, 0, 15},
      {"sent mip chain", TextureFormat::RGB24, 4, 4, true, false, false, 0, 48 + 12 + 3},
      {"generated mip chain", TextureFormat::RGBA32, 4, 4, true, true, true, 64 + 16 + 4, 64 + 16 + 4},
      {"blocks", TextureFormat::DXT1, 8, 8, false, false, false, 0, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Since textures(MemoryKind::Texture);
    const Since gl(MemoryKind::TextureGpu);
    {
      auto texture = Texture2D::Create(c.width, c.height, c.format, c.mipChain, c.readable);
      ASSERT_TRUE(texture);
      const int levels = c.mipChain ? Texture2D::FullMipCount(c.width, c.height) : 1;
      // The CPU copy has room for every level from the start: the 4 x 4 RGBA32 chain counts 64 +
      // 16 + 4 = 84 bytes before any upload.
      const auto full = static_cast<int64_t>(Texture2D::DataSize(c.format, c.width, c.height, levels));
      EXPECT_EQ(textures.Count(), 1);
      EXPECT_EQ(textures.Bytes(), full);
      EXPECT_EQ(gl.Count(), 0);
      if (!texture->Apply(c.generateMips)) {
        // Only a device without S3TC refuses one of these; it then holds nothing for it.
        ASSERT_TRUE(Texture2D::IsCompressed(c.format));
        EXPECT_EQ(gl.Bytes(), 0);
        // Leaves the inner block, which destroys the texture, and goes on with the next case.
        continue;
      }
      EXPECT_EQ(textures.Count(), 1);
      EXPECT_EQ(textures.Bytes(), static_cast<int64_t>(c.cpuAfterUpload));
      EXPECT_EQ(gl.Count(), 1);
      EXPECT_EQ(gl.Bytes(), static_cast<int64_t>(c.glBytes));
      // A second upload of new pixels replaces what GL holds rather than adding to it.
      if (c.readable) {
        ASSERT_TRUE(texture->Apply(c.generateMips));
        EXPECT_EQ(gl.Count(), 1);
        EXPECT_EQ(gl.Bytes(), static_cast<int64_t>(c.glBytes));
      }
    }
    // The texture went with the inner block, so both its CPU and its GL share must be gone from
    // the figures.
    EXPECT_EQ(textures.Count(), 0);
    EXPECT_EQ(textures.Bytes(), 0);
    EXPECT_EQ(gl.Count(), 0);
    EXPECT_EQ(gl.Bytes(), 0);
  }
}

TEST_F(RenderTest, RenderTargetFiguresCountColourAndDepth) {
  const Since targets(MemoryKind::RenderTarget);
  {
    auto plain = platform::RenderTexture::Create(32, 16, 0);
    // The 24 depth bits count as 4 bytes a pixel, the same as the colour. This target is 8 x 8 x 8
    // = 512 bytes and the plain one, without depth, 2048, which makes 2560 together.
    auto deep = platform::RenderTexture::Create(8, 8, 24);
    ASSERT_TRUE(plain && deep);
    EXPECT_EQ(targets.Bytes(), 0) << "nothing is given to GL before the target is made";
    ASSERT_TRUE(plain->EnsureCreated());
    ASSERT_TRUE(deep->EnsureCreated());
    EXPECT_EQ(targets.Count(), 2);
    EXPECT_EQ(targets.Bytes(), 32 * 16 * 4 + 8 * 8 * (4 + 4));
  }
  // Destroying the targets has to give back the depth part as well as the colour.
  EXPECT_EQ(targets.Count(), 0);
  EXPECT_EQ(targets.Bytes(), 0);
}

TEST(MemoryTally, DecodedClipsCountTheirSamplesWhileTheyLive) {
  const Since decoded(MemoryKind::AudioDecoded);
  {
    // 4800 frames of two channels are 9600 samples, or 38400 bytes as floats.
    auto clip = platform::AudioClip::FromSamples("tone", 2, 48000, std::vector<float>(2 * 4800, 0.25f));
    ASSERT_TRUE(clip);
    EXPECT_EQ(decoded.Count(), 1);
    EXPECT_EQ(decoded.Bytes(), static_cast<int64_t>(2 * 4800 * sizeof(float)));
    // Three samples cannot be shared out evenly between two channels. The clip is refused, and the
    // failed attempt must leave no trace in the count.
    auto refused = platform::AudioClip::FromSamples("odd", 2, 48000, std::vector<float>(3, 0.0f));
    EXPECT_FALSE(refused);
    EXPECT_EQ(decoded.Count(), 1);
  }
  EXPECT_EQ(decoded.Count(), 0);
  EXPECT_EQ(decoded.Bytes(), 0);
}

}  // namespace
