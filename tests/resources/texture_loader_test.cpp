/*
 * Feeds TextureLoader image files built in memory and checks what it decodes, refuses, scales and
 * destroys. Decode picks a reader by the first bytes and yields a named texture or null,
 * GetResolution reads just the header, and the loading functions fetch bytes from a provider
 * before decoding them. The size limiter, the current provider and the built-in white texture are
 * shared by the whole process, so tests put back what they change. The final tests cover
 * ownership, from a single owner to shares that outlive a set.
 */
#include "resources/texture_loader.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/handle.h"
#include "platform/texture.h"
#include "resources/memory_resource_provider.h"
#include "resources/resource_set.h"
#include "tests/common/log_capture.h"
#include "tests/resources/image_test_support.h"

namespace {

using image_test::Builder;
using image_test::Bytes;
using platform::Color32;
using platform::TextureFormat;
using resources::TextureLoader;

// Lists pixels row by row, so the pixel at x, y has index y * width + x. Red and alpha vary with x
// and green with y, which makes a mirrored or flipped picture compare unequal. The casts wrap on
// wide pictures: x = 37 gives 259, stored as 3.
std::vector<Color32> Gradient(int width, int height) {
  std::vector<Color32> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back({static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 5), 200, static_cast<uint8_t>(255 - x)});
    }
  }
  return pixels;
}

// Writes an 18-byte header for 24-bit pixels and then as many pixel bytes as asked, which need not
// match the size. A 2x2 picture needs 2 * 2 * 3 = 12 bytes, so passing fewer makes a truncated
// file.
Bytes SmallTga(int width, int height, size_t pixelBytesGiven) {
  Builder tga;
  tga.U8(0).U8(0).U8(2).U16(0).U16(0).U8(0).U16(0).U16(0).U16(width).U16(height).U8(24).U8(0);
  tga.Fill(pixelBytesGiven, 0x40);
  return tga.Take();
}

// The smallest files of each kind the loader dispatches on, and what they must give.
struct DispatchCase {
  const char* name;
  Bytes bytes;
  // When false, Decode must return null, and the size and format in the row are fillers that the
  // test never reads.
  bool gives;
  int width;
  int height;
  TextureFormat format;
};

std::vector<DispatchCase> DispatchCases() {
  std::vector<DispatchCase> cases;
  cases.push_back({"png", image_test::EncodePng(3, 2, Gradient(3, 2)), true, 3, 2, TextureFormat::RGBA32});
  cases.push_back({"jpeg", image_test::EncodeJpeg(16, 8, {10, 200, 30, 255}), true, 16, 8, TextureFormat::RGBA32});
  {
    Builder bmp;  // 2x1, 24-bit
    bmp.Text("BM").U32(62).U32(0).U32(54).U32(40).U32(2).U32(1).U16(1).U16(24).U32(0).U32(8).U32(0).U32(0).U32(0).U32(0);
    // Two 3-byte pixels make 6 bytes, and the last two zeros pad the row to a multiple of four.
    // That gives the 8 image bytes and, with the 54 before them, the file size of 62 written
    // above.
    bmp.U8(1).U8(2).U8(3).U8(4).U8(5).U8(6).U16(0);
    cases.push_back({"bmp", bmp.Take(), true, 2, 1, TextureFormat::RGBA32});
  }
  cases.push_back({"tga", SmallTga(2, 2, 12), true, 2, 2, TextureFormat::RGB24});
  {
    Builder dds;
    dds.Text("DDS ").U32(124).U32(0x1007).U32(4).U32(4).U32(0).U32(0).U32(0).Fill(44).U32(32).U32(0x4).Text("DXT1");
    // Pads to 128 bytes, the 4-byte mark plus the 124-byte header, whatever was written so far.
    // The 8 bytes after it are one DXT1 block, which covers the whole 4x4 picture.
    dds.Fill(128 - dds.Size()).Fill(8, 0x55);
    cases.push_back({"dds", dds.Take(), true, 4, 4, TextureFormat::DXT1});
  }
  {
    Builder ktx;
    ktx.U8(0xAB).Text("KTX 11").U8(0xBB).U8(0x0D).U8(0x0A).U8(0x1A).U8(0x0A).U32(0x04030201);
    ktx.U32(0x1401).U32(1).U32(0x1908).U32(0x1908).U32(0x1908).U32(1).U32(1).U32(0).U32(0).U32(1).U32(1).U32(0);
    // The length of the image data comes first, then the four bytes of the single RGBA pixel.
    ktx.U32(4).U8(9).U8(8).U8(7).U8(6);
    cases.push_back({"ktx", ktx.Take(), true, 1, 1, TextureFormat::RGBA32});
  }
  {
    Builder heic;
    // The box is exactly 16 bytes, as its length says: 4 + 8 + 4. It is long enough to be looked
    // at, so the null result comes from its kind and not from its length.
    heic.U32BE(16).Text("ftypheic").U32(0);
    cases.push_back({"heic", heic.Take(), false, 0, 0, TextureFormat::RGBA32});
  }
  // At 64 bytes it passes the length check, so the refusal rests on the unknown start.
  cases.push_back({"unknown bytes", Bytes(64, std::byte{0x5A}), false, 0, 0, TextureFormat::RGBA32});
  cases.push_back({"truncated tga", SmallTga(4, 4, 20), false, 0, 0, TextureFormat::RGBA32});
  return cases;
}

TEST(TextureLoader, DispatchesOnTheFirstBytesAndNamesTheTexture) {
  for (const DispatchCase& c : DispatchCases()) {
    SCOPED_TRACE(c.name);
    TextureLoader::Texture texture = TextureLoader::Decode(std::string("pics/") + c.name, c.bytes);
    // Stops the test on a mismatch, since the checks below would otherwise read through a null
    // texture.
    ASSERT_EQ(texture != nullptr, c.gives);
    if (!texture) continue;
    EXPECT_EQ(texture->Width(), c.width);
    EXPECT_EQ(texture->Height(), c.height);
    EXPECT_EQ(texture->Format(), c.format);
    EXPECT_EQ(texture->Name(), std::string("pics/") + c.name);
  }
}

TEST(TextureLoader, FewerThanSixteenBytesGiveNothingWithoutDecoding) {
  Bytes png = image_test::EncodePng(1, 1, Gradient(1, 1));
  // One byte under the limit, with the PNG signature still in front, so the length alone decides.
  // The empty log shows that no decoder got as far as complaining.
  png.resize(15);
  testing_support::LogCapture log;
  EXPECT_EQ(TextureLoader::Decode("tiny", png), nullptr);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(TextureLoader, PngPixelsArriveBottomRowFirst) {
  const std::vector<Color32> pixels = Gradient(5, 3);
  const auto texture = TextureLoader::Decode("g", image_test::EncodePng(5, 3, pixels));
  ASSERT_NE(texture, nullptr);
  // The texture holds its bottom row first while the source pixels start at the top, so the helper
  // reorders the rows before comparing.
  EXPECT_EQ(image_test::TopRowFirst(*texture).pixels, pixels);
}

TEST(TextureLoader, JpegDecodesToItsColours) {
  const auto texture = TextureLoader::Decode("j", image_test::EncodeJpeg(24, 16, {200, 40, 90, 255}, 100));
  ASSERT_NE(texture, nullptr);
  for (const Color32& c : texture->GetPixels32()) {
    // JPEG is lossy, so each colour may be off by up to 3. It carries no alpha, which therefore
    // has to be exactly opaque.
    EXPECT_NEAR(c.r, 200, 3);
    EXPECT_NEAR(c.g, 40, 3);
    EXPECT_NEAR(c.b, 90, 3);
    EXPECT_EQ(c.a, 255);
  }
}

TEST(TextureLoader, JpegCutShortGivesNothing) {
  Bytes jpeg = image_test::EncodeJpeg(64, 64, {1, 2, 3, 255});
  // The header is intact and still states the full size, but a picture with missing data is
  // refused rather than returned half filled.
  jpeg.resize(jpeg.size() / 2);
  EXPECT_EQ(TextureLoader::Decode("half", jpeg), nullptr);
}

TEST(TextureLoader, EightByEightResultsNeedTheHeadersWord) {
  EXPECT_NE(TextureLoader::Decode("png8", image_test::EncodePng(8, 8, Gradient(8, 8))), nullptr);
  const Bytes jpeg = image_test::EncodeJpeg(8, 8, {9, 9, 9, 255});
  EXPECT_NE(TextureLoader::Decode("jpeg8", jpeg), nullptr);
  // A fill byte before the second marker: the decoder skips it, the header walk loses its way.
  Bytes shifted = jpeg;
  // The first segment's length sits big-endian in bytes 4 and 5 and counts those two bytes itself,
  // so adding it to 4 lands on the next marker. A length of 16, for example, gives offset 20.
  const size_t afterApp0 = 4 + ((std::to_integer<size_t>(jpeg[4]) << 8) | std::to_integer<size_t>(jpeg[5]));
  shifted.insert(shifted.begin() + static_cast<std::ptrdiff_t>(afterApp0), std::byte{0xFF});
  int32_t w = 0, h = 0;
  // Makes sure that the extra byte really defeats the header walk; otherwise the null result below
  // would prove nothing about the 8x8 rule.
  ASSERT_FALSE(TextureLoader::GetResolution(shifted, w, h));
  EXPECT_EQ(TextureLoader::Decode("jpeg8-unconfirmed", shifted), nullptr);
  // The same fill byte in a larger picture changes nothing.
  Bytes wide = image_test::EncodeJpeg(16, 8, {9, 9, 9, 255});
  // Reuses the offset from the 8x8 file, which relies on the first segment having the same length
  // in both. A change to the encoder helper that breaks this would put the byte in the wrong
  // place.
  wide.insert(wide.begin() + static_cast<std::ptrdiff_t>(afterApp0), std::byte{0xFF});
  EXPECT_NE(TextureLoader::Decode("jpeg16", wide), nullptr);
}

TEST(TextureLoader, GetResolutionReadsJpegStartOfFrameAndPngHeader) {
  const auto jpeg = [](unsigned firstLength, unsigned marker) {
    Builder b;
    // The segment length includes its own two bytes, so a length of 16 is followed by 14 bytes of
    // filling.
    b.U8(0xFF).U8(0xD8).U8(0xFF).U8(0xE0).U16BE(firstLength).Fill(firstLength - 2 > 0 ? firstLength - 2 : 0);
    b.U8(0xFF).U8(0xDB).U16BE(4).U16BE(0);                           // a segment to step over
    // A start of frame stores the height before the width, hence 480 and then 640, while
    // GetResolution returns the width first.
    b.U8(0xFF).U8(marker).U16BE(17).U8(8).U16BE(480).U16BE(640);     // start of frame
    b.Fill(16);
    return b.Take();
  };
  int32_t w = -1, h = -1;
  for (unsigned marker : {0xC0u, 0xC1u, 0xC2u, 0xC3u}) {
    EXPECT_TRUE(TextureLoader::GetResolution(jpeg(16, marker), w, h)) << marker;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
  }
  EXPECT_FALSE(TextureLoader::GetResolution(jpeg(16, 0xC4), w, h)) << "0xC4 is a Huffman table";
  // A failed call also resets the output, which still held 640 from the loop.
  EXPECT_EQ(w, 0);
  Bytes zeroFirst = jpeg(16, 0xC0);
  // With a length of zero the walk can't step past the first segment, so it has to give up instead
  // of looking at the same place again.
  zeroFirst[4] = zeroFirst[5] = std::byte{0};
  EXPECT_FALSE(TextureLoader::GetResolution(zeroFirst, w, h));

  const Bytes png = image_test::EncodePng(300, 20, Gradient(300, 20));
  EXPECT_TRUE(TextureLoader::GetResolution(png, w, h));
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 20);
  // Width and height end at byte 24 of a PNG: 8 for the signature, 8 for the chunk's length and
  // type, then 4 for each value. 23 bytes cut off the last byte of the height.
  EXPECT_FALSE(TextureLoader::GetResolution(std::span(png).first(23), w, h));
  EXPECT_FALSE(TextureLoader::GetResolution(Bytes(40, std::byte{1}), w, h));
}

class SizeLimiterTest : public testing::Test {
 protected:
  // The limiter is static and some of the tests' lambdas capture locals by reference, so leaving
  // it set would let a later decode call into variables that no longer exist.
  void TearDown() override { TextureLoader::sizeLimiter = nullptr; }
};

TEST_F(SizeLimiterTest, ScalesDownToWhatTheLimiterLeavesUnderTheSameName) {
  std::string seen;
  TextureLoader::sizeLimiter = [&](std::string_view name, int32_t& width, int32_t&) {
    seen = name;
    // Width alone is halved, so 1024x512 becomes 512x512 without regard to the proportions. The
    // picture has one flat colour, which scaling must leave as it was.
    width /= 2;
  };
  std::vector<Color32> flat(1024 * 512, Color32{10, 20, 30, 255});
  const auto texture = TextureLoader::Decode("wide.png", image_test::EncodePng(1024, 512, flat));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(seen, "wide.png");
  EXPECT_EQ(texture->Width(), 512);
  EXPECT_EQ(texture->Height(), 512);
  EXPECT_EQ(texture->Name(), "wide.png");
  EXPECT_TRUE(texture->IsReadable());
  EXPECT_EQ(texture->GetPixel(100, 100).r, 10 / 255.0f);

  // Asks for an empty picture; both sides are raised to 1, so a limiter can't produce a texture
  // without pixels.
  TextureLoader::sizeLimiter = [](std::string_view, int32_t& width, int32_t& height) { width = height = 0; };
  const auto dot = TextureLoader::Decode("dot.png", image_test::EncodePng(4, 4, Gradient(4, 4)));
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->Width(), 1);
  EXPECT_EQ(dot->Height(), 1);
}

TEST_F(SizeLimiterTest, ALimiterThatLeavesTheSizeKeepsTheTexture) {
  int calls = 0;
  TextureLoader::sizeLimiter = [&](std::string_view, int32_t& width, int32_t&) {
    ++calls;
    // Asks for 16 where the picture has 6. A larger answer doesn't enlarge anything, so the
    // decoded texture is kept as it is.
    width += 10;
  };
  const auto texture = TextureLoader::Decode("p.png", image_test::EncodePng(6, 4, Gradient(6, 4)));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(texture->Width(), 6);
  EXPECT_FALSE(texture->IsReadable()) << "not replaced by a scaled copy";
}

TEST(TextureLoader, StaticLoadCallsBackOnceThroughTheGivenProvider) {
  auto provider = std::make_shared<resources::MemoryResourceProvider>();
  provider->Add("a.png", image_test::EncodePng(2, 2, Gradient(2, 2)));
  provider->SetLendsBuffer(true);
  int calls = 0;
  TextureLoader::Texture result;
  TextureLoader::Load(
      "a.png",
      [&](TextureLoader::Texture texture) {
        ++calls;
        result = std::move(texture);
      },
      provider);
  EXPECT_EQ(calls, 1);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Name(), "a.png");

  TextureLoader::Load("missing.png", [&](TextureLoader::Texture texture) {
    ++calls;
    EXPECT_EQ(texture, nullptr);
  }, provider);
  // Neither the missing file nor the empty name skips the callback; each delivers null once, which
  // brings the total to 3.
  TextureLoader::Load("", [&](TextureLoader::Texture texture) {
    ++calls;
    EXPECT_EQ(texture, nullptr);
  }, provider);
  EXPECT_EQ(calls, 3);
}

TEST(TextureLoader, APreloadSetCompletesWhenAReaderRaises) {
  auto provider = std::make_shared<resources::MemoryResourceProvider>();
  provider->Add("good.tga", SmallTga(2, 2, 12));
  // 64 * 64 * 3 = 12288 pixel bytes are needed and 100 are given, so the reader fails in the
  // middle of the set's load.
  provider->Add("short.tga", SmallTga(64, 64, 100));
  // Remembers whichever provider was installed before, so the last line can put it back.
  const auto previous = resources::ResourceProvider::Provider();
  resources::ResourceProvider::SetProvider(provider);
  {
    resources::ResourceSet set;
    set.Request<TextureLoader>("good.tga");
    set.Request<TextureLoader>("short.tga");
    int completions = 0;
    set.Load([&] { ++completions; });
    // The failed texture counts as finished, so the set completes inside Load, and its entry
    // simply gives null afterwards.
    EXPECT_EQ(completions, 1);
    TextureLoader::SharedTexture good = set.Get<platform::Texture2D>("good.tga");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->Name(), "good.tga");
    EXPECT_EQ(set.Get<platform::Texture2D>("short.tga"), nullptr);
    // The handle observes the texture without owning it, so it can tell below whether the object
    // still exists.
    const platform::Handle<platform::Texture2D> handle(good.get());
    set.Release();
    EXPECT_EQ(good->Width(), 2) << "the taker's share outlives the set";
    // A second holder takes over before the first lets go. The handle stays valid through the
    // first reset and turns false with the second.
    TextureLoader::SharedTexture last = good;
    good.reset();
    EXPECT_TRUE(handle);
    last.reset();
    EXPECT_FALSE(handle) << "destroyed with its last holder";
  }
  resources::ResourceProvider::SetProvider(previous);
}

TEST(TextureLoader, ReleaseRefusesBuiltInTextures) {
  TextureLoader::Texture none;
  // Releasing an empty texture is allowed and does nothing.
  TextureLoader::Release(none);

  testing_support::LogCapture log;
  platform::Texture2D* white = platform::Texture2D::WhiteTexture();
  // Wraps a texture that belongs to the platform in an owning pointer. Release must empty the
  // pointer and log the refusal without destroying the object, which the pixel check below
  // confirms.
  TextureLoader::Texture borrowed(white);
  TextureLoader::Release(borrowed);
  EXPECT_TRUE(log.Contains("Tried to destroy built-in texture"));
  EXPECT_EQ(borrowed, nullptr);
  EXPECT_EQ(platform::Texture2D::WhiteTexture()->GetPixels32().front(), (Color32{255, 255, 255, 255}));

  TextureLoader::Texture own = platform::Texture2D::Create(2, 2, TextureFormat::RGBA32);
  TextureLoader::Release(own);
  EXPECT_EQ(own, nullptr);
  // Shared, the rule holds when the last holder lets go.
  TextureLoader::SharedTexture shared = TextureLoader::Share(TextureLoader::Texture(white));
  EXPECT_EQ(shared.get(), white);
  // A capture of its own, because the first one already contains this message and would satisfy
  // the check whether or not the reset logged anything.
  testing_support::LogCapture atLast;
  shared.reset();
  EXPECT_TRUE(atLast.Contains("Tried to destroy built-in texture"));
  EXPECT_EQ(platform::Texture2D::WhiteTexture()->GetPixels32().front(), (Color32{255, 255, 255, 255}));
}

}  // namespace
