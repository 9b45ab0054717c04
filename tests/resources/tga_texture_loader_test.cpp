/*
 * Builds small TGA images in memory, gives their bytes to the loader and checks the format and
 * pixels that come back. The cases sort input into three outcomes: a texture, a null pointer for
 * pixel kinds that are not read, and an ImageReadError for damaged data. Expected pixels follow
 * the texture's own order, in which the picture's bottom row comes first. The last test walks a
 * folder of TGA files and compares the ones that load with PNG references.
 */
#include "resources/tga_texture_loader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources/image_reading.h"
#include "tests/common/log_capture.h"
#include "tests/resources/image_test_support.h"

namespace {

using image_test::Builder;
using image_test::Bytes;
using platform::Color32;
using platform::TextureFormat;
using resources::ImageReadError;
using resources::TgaTextureLoader;

// Writes the 18-byte header, then idLength filler bytes, then the pixels. Nothing checks the sizes
// against the pixel data, which lets the damaged cases declare more than they hold.
Bytes Tga(int type, int width, int height, int depth, int descriptor, const Bytes& pixels, int idLength = 0,
          int colourMapType = 0) {
  Builder b;
  b.U8(idLength).U8(colourMapType).U8(type).U16(0).U16(0).U8(0).U16(0).U16(0).U16(width).U16(height);
  b.U8(depth).U8(descriptor).Fill(idLength, 0x49).Append(pixels);
  return b.Take();
}

Bytes Of(std::initializer_list<unsigned> values) {
  Builder b;
  for (unsigned v : values) b.U8(v);
  return b.Take();
}

TEST(TgaTextureLoader, TwentyFourBitPixelsBecomeRgb) {
  const auto texture = TgaTextureLoader::Load(Tga(2, 2, 2, 24, 0, Of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Format(), TextureFormat::RGB24);
  EXPECT_EQ(texture->MipmapCount(), 1);
  EXPECT_EQ(texture->GetPixels32().front(), (Color32{3, 2, 1, 255})) << "the file's third byte is red";
}

TEST(TgaTextureLoader, TopDownRowsGiveTheSameTextureAsBottomUp) {
  const Bytes rowA = Of({1, 2, 3, 4, 5, 6, 7, 8});
  const Bytes rowB = Of({9, 10, 11, 12, 13, 14, 15, 16});
  Bytes bottomUp = rowA, topDown = rowB;
  bottomUp.insert(bottomUp.end(), rowB.begin(), rowB.end());
  topDown.insert(topDown.end(), rowA.begin(), rowA.end());
  const auto a = TgaTextureLoader::Load(Tga(2, 2, 2, 32, 0x08, bottomUp));
  // In the descriptor, 0x20 says the rows run top-down and 0x08 counts the alpha bits, so 0x28 is
  // both. The rows are stored in swapped order here, and both textures must still begin with rowA.
  const auto b = TgaTextureLoader::Load(Tga(2, 2, 2, 32, 0x28, topDown));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->Format(), TextureFormat::BGRA32) << "32-bit pixels keep the file's byte order";
  EXPECT_EQ(a->GetPixels32(), b->GetPixels32());
  EXPECT_EQ(a->GetPixels32().front(), (Color32{3, 2, 1, 4}));
}

TEST(TgaTextureLoader, RunLengthPacketsRepeatCopyAndCrossRows) {
  // 3x2: a run of 4 (crossing into the second row), then a raw packet of 2.
  const Bytes stream = Of({0x83, 10, 20, 30, 0x01, 1, 2, 3, 4, 5, 6});
  // A packet byte with the high bit set is a run, and its low seven bits hold the length less one:
  // 0x83 repeats one pixel 3 + 1 = 4 times, 0x01 copies 1 + 1 = 2 pixels.
  const auto texture = TgaTextureLoader::Load(Tga(10, 3, 2, 24, 0, stream));
  ASSERT_NE(texture, nullptr);
  const Color32 run{30, 20, 10, 255};
  EXPECT_EQ(texture->GetPixels32(), (std::vector<Color32>{run, run, run, run, {3, 2, 1, 255}, {6, 5, 4, 255}}));
}

TEST(TgaTextureLoader, PixelDataFollowsTheImageId) {
  // If the ten id bytes were not skipped, the pixel would come from the 0x49 filler instead of 7,
  // 8, 9.
  const auto texture = TgaTextureLoader::Load(Tga(2, 1, 1, 24, 0, Of({7, 8, 9}), 10));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetPixels32().front(), (Color32{9, 8, 7, 255}));
}

TEST(TgaTextureLoader, SixteenBitPixelsAreConverted) {
  // 1-5-5-5 colour: 0xFC00 is opaque red; grey with alpha takes two bytes per pixel.
  auto texture = TgaTextureLoader::Load(Tga(2, 1, 1, 16, 0, Of({0x00, 0xFC})));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetPixels32().front(), (Color32{255, 0, 0, 255}));
  // Depth 16 means something else for type 3: the first byte is the grey level, copied to red,
  // green and blue, and the second is alpha.
  texture = TgaTextureLoader::Load(Tga(3, 1, 1, 16, 0, Of({90, 128})));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetPixels32().front(), (Color32{90, 90, 90, 128}));
}

// A null result does not depend on IsTga: 8-bit grey is recognised and then not loaded, while a
// colour-mapped file is not recognised at all.
TEST(TgaTextureLoader, EightBitAndColourMappedFilesGiveNothing) {
  EXPECT_TRUE(TgaTextureLoader::IsTga(Tga(3, 1, 1, 8, 0, Of({5}))));
  EXPECT_EQ(TgaTextureLoader::Load(Tga(3, 1, 1, 8, 0, Of({5}))), nullptr);
  EXPECT_EQ(TgaTextureLoader::Load(Tga(11, 1, 1, 8, 0, Of({0x80, 5}))), nullptr);
  EXPECT_FALSE(TgaTextureLoader::IsTga(Tga(1, 1, 1, 8, 0, Of({0}), 0, 1)));
  EXPECT_EQ(TgaTextureLoader::Load(Tga(1, 1, 1, 8, 0, Of({0}), 0, 1)), nullptr);
  EXPECT_FALSE(TgaTextureLoader::IsTga(Tga(2, 1, 1, 15, 0, Of({0, 0}))));
}

TEST(TgaTextureLoader, DamagedDataRaises) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The counts are off by little where they can be: 2x2 at 24 bits needs 12 bytes and gets 11, and
  // 0x82 is a run of 3 in a picture of 2 pixels.
  const Case cases[] = {
      {"fewer than 18 bytes", Bytes(17, std::byte{0})},
      {"pixels cut short", Tga(2, 2, 2, 24, 0, Of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}))},
      {"image id past the end", Tga(2, 1, 1, 24, 0, {}, 200)},
      {"run past the picture", Tga(10, 2, 1, 24, 0, Of({0x82, 1, 2, 3}))},
      {"raw packet past the data", Tga(10, 2, 1, 24, 0, Of({0x01, 1, 2, 3}))},
      {"stream ends early", Tga(10, 4, 1, 24, 0, Of({0x81, 1, 2, 3}))},
      // 65535 x 65535 x 4 bytes would be about 17 GB: refused for its size and its missing data.
      {"huge sides", Tga(2, 65535, 65535, 32, 0, Bytes(64, std::byte{0}))},
      {"huge run-length picture", Tga(10, 16384, 16384, 32, 0, Bytes(64, std::byte{0}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW((void)TgaTextureLoader::Load(c.bytes), ImageReadError);
  }
}

// The suite's colour and grey-with-alpha files against their pictures; grey and palette files
// are not read here.
TEST(TgaSuite, FilesMatchTheirReferencesOrAreRefused) {
  NARRIO_REQUIRE_SHARED(folder, "tga");
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".tga") continue;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    // Takes the part between the first two underscores: for "a_rgb_b" they are at 1 and 5, so it
    // is the 3 characters from 2, "rgb".
    const std::string mode = name.substr(name.find('_') + 1, name.find('_', name.find('_') + 1) - name.find('_') - 1);
    const Bytes bytes = image_test::ReadBytes(entry.path());
    std::unique_ptr<platform::Texture2D> texture;
    try {
      texture = TgaTextureLoader::Load(bytes);
    } catch (const ImageReadError& error) {
      // A file that throws is recorded as a failure and the loop goes on, so one bad file does not
      // hide the results of the others.
      ADD_FAILURE() << error.what();
      continue;
    }
    if (mode == "l" || mode == "p") {
      EXPECT_EQ(texture, nullptr);
      continue;
    }
    ASSERT_NE(texture, nullptr);
    // The reference is named by the first two parts of the name, so several TGA variants can share
    // one PNG.
    const auto reference = image_test::ReadPng(folder / (name.substr(0, name.find('_', name.find('_') + 1)) + ".png"));
    ASSERT_TRUE(reference);
    const image_test::Picture decoded = image_test::TopRowFirst(*texture);
    ASSERT_EQ(decoded.width, reference->width);
    ASSERT_EQ(decoded.height, reference->height);
    size_t differing = 0;
    // Counting mismatches gives one failure per file instead of one per pixel. The indexing relies
    // on the equal sizes asserted just above.
    for (size_t i = 0; i < decoded.pixels.size(); ++i) differing += decoded.pixels[i] != reference->pixels[i];
    EXPECT_EQ(differing, 0u);
    ++compared;
  }
  // Without this floor the test would pass on a folder where nothing was compared.
  EXPECT_GE(compared, 12);
}

}  // namespace
