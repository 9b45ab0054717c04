/*
 * Checks WebpTextureLoader against a shared folder of WebP files with known pictures, and against
 * small byte arrays built here. For the first kind, decoded textures are turned top row first and
 * compared by MD5 digest or pixel by pixel with PNG pictures. For the second, Vp8lChunk and Riff
 * put together just enough of a container for ReadWebpSize to walk its chunks. Those arrays carry
 * headers without a real image stream, so they suit size reading and refusal but not a successful
 * decode.
 */
#include "resources/webp_texture_loader.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources/texture_loader.h"
#include "tests/resources/image_test_support.h"

namespace {

using image_test::Builder;
using image_test::Bytes;
using resources::WebpTextureLoader;

// A picture as the reference decoder writes it for its digest list: a PAM file, RGBA rows top
// first.
std::string PamDigest(const platform::Texture2D& texture) {
  // The digest covers the header text too, so its spelling, field order and line breaks must stay
  // byte for byte as they are.
  const image_test::Picture picture = image_test::TopRowFirst(texture);
  std::string header = "P7\nWIDTH " + std::to_string(picture.width) + "\nHEIGHT " + std::to_string(picture.height) +
                       "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  Bytes pam(header.size() + picture.pixels.size() * 4);
  std::memcpy(pam.data(), header.data(), header.size());
  // An empty vector may return a null data pointer, which memcpy must not get even for zero bytes.
  if (!picture.pixels.empty()) std::memcpy(pam.data() + header.size(), picture.pixels.data(), picture.pixels.size() * 4);
  return image_test::Md5Hex(pam);
}

// Maps a WebP file name to the digest of its decoded picture. A list that cannot be opened gives
// an empty map, not an error, so the caller has to check the size.
std::map<std::string, std::string> PamDigests(const std::filesystem::path& folder) {
  std::map<std::string, std::string> digests;
  std::ifstream list(folder / "libwebp_tests.md5");
  std::string digest, file;
  while (list >> digest >> file) {
    const std::string suffix = ".webp.pam";
    // The size test keeps the subtraction from wrapping on short names. Cutting four characters
    // then drops just ".pam": "a.webp.pam" becomes "a.webp".
    if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0) {
      digests[file.substr(0, file.size() - 4)] = digest;
    }
  }
  return digests;
}

TEST(WebpConformance, FilesDecodeToTheirPublishedDigests) {
  NARRIO_REQUIRE_SHARED(folder, "webp");
  const auto digests = PamDigests(folder);
  // Without this floor an empty or unreadable list would let the loop below pass without decoding
  // anything.
  ASSERT_GT(digests.size(), 50u);
  int matched = 0;
  for (const auto& [file, digest] : digests) {
    SCOPED_TRACE(file);
    const auto texture = WebpTextureLoader::Load(image_test::ReadBytes(folder / file));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(PamDigest(*texture), digest);
    ++matched;
  }
  EXPECT_EQ(matched, static_cast<int>(digests.size()));
}

TEST(WebpConformance, LosslessVectorsDecodeToTheirGrids) {
  NARRIO_REQUIRE_SHARED(folder, "webp");
  const auto grid = image_test::ReadPng(folder / "grid.png");
  const auto peak = image_test::ReadPng(folder / "peak.png");
  ASSERT_TRUE(grid && peak);
  for (int set : {1, 2}) {
    for (int i = 0; i <= 15; ++i) {
      const std::string file = "lossless_vec_" + std::to_string(set) + "_" + std::to_string(i) + ".webp";
      SCOPED_TRACE(file);
      const auto texture = WebpTextureLoader::Load(image_test::ReadBytes(folder / file));
      ASSERT_NE(texture, nullptr);
      const image_test::Picture decoded = image_test::TopRowFirst(*texture);
      // Set 1 is compared with the grid picture and set 2 with the peak picture. The pixel lists
      // are compared, not width and height.
      EXPECT_EQ(decoded.pixels, (set == 1 ? grid : peak)->pixels);
    }
  }
}

// The decoded result is thrown away on purpose: any answer is accepted, and the test is about
// Decode returning at all.
TEST(WebpConformance, EveryFileGivesATextureOrNothingThroughTheLoader) {
  NARRIO_REQUIRE_SHARED(folder, "webp");
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".webp") continue;
    SCOPED_TRACE(entry.path().filename().string());
    (void)resources::TextureLoader::Decode("w", image_test::ReadBytes(entry.path()));
  }
}

// A lossless chunk of width x height (14 bits each, minus one).
Bytes Vp8lChunk(int width, int height) {
  // Width sits in bits 0 to 13 and height in bits 14 to 27, so both must be 1 to 16384. For 300 x
  // 17 this is 299 | 16 << 14 = 0x4012B, written low byte first as 2B 01 04 00. The last zero byte
  // pads the 5-byte payload to an even length.
  const uint32_t bits = static_cast<uint32_t>(width - 1) | static_cast<uint32_t>(height - 1) << 14;
  Builder b;
  b.Text("VP8L").U32(5).U8(0x2F).U8(bits & 0xFF).U8((bits >> 8) & 0xFF).U8((bits >> 16) & 0xFF).U8(bits >> 24).U8(0);
  return b.Take();
}

// The RIFF size field stays 0, so these tests also need a reader that does not rely on it.
Bytes Riff(std::initializer_list<Bytes> chunks) {
  Builder b;
  b.Text("RIFF").U32(0).Text("WEBP");
  for (const Bytes& c : chunks) b.Append(c);
  return b.Take();
}

TEST(WebpTextureLoader, ReadsTheSizeFromTheFirstImageChunk) {
  auto size = WebpTextureLoader::ReadWebpSize(Riff({Vp8lChunk(1, 1)}));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 1);
  EXPECT_EQ(size->height, 1);

  Builder extended;
  extended.Text("VP8X").U32(10).Fill(10);
  size = WebpTextureLoader::ReadWebpSize(Riff({extended.Take(), Vp8lChunk(300, 17)}));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 300);
  EXPECT_EQ(size->height, 17);

  // A payload of 5 is followed by a fill byte: the image chunk starts 14 bytes later.
  Builder odd;
  odd.Text("ICCP").U32(5).Fill(5).U8(0);
  size = WebpTextureLoader::ReadWebpSize(Riff({odd.Take(), Vp8lChunk(16384, 2)}));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 16384);

  Builder lossy;
  // Three bytes of frame tag, the start code 9D 01 2A, then two 16-bit sides whose top two bits
  // hold a scale: 0xC280 & 0x3FFF is 640.
  lossy.Text("VP8 ").U32(10).U8(0).U8(0).U8(0).U8(0x9D).U8(0x01).U8(0x2A).U16(0xC000 | 640).U16(0x4000 | 480);
  size = WebpTextureLoader::ReadWebpSize(Riff({lossy.Take()}));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 640) << "the scale bits are dropped";
  EXPECT_EQ(size->height, 480);

  Builder animation;
  animation.Text("ANIM").U32(6).Fill(6).Text("ANMF").U32(16).Fill(16);
  EXPECT_FALSE(WebpTextureLoader::ReadWebpSize(Riff({animation.Take()})));
  Builder huge;
  // In 32-bit arithmetic the next chunk would be at 12 + 8 + 0xFFFFFFF0, which wraps to 4 and
  // leads backwards. The valid chunk that follows must not be reached.
  huge.Text("XXXX").U32(0xFFFFFFF0u).Fill(8);
  EXPECT_FALSE(WebpTextureLoader::ReadWebpSize(Riff({huge.Take(), Vp8lChunk(2, 2)})));
}

TEST(WebpTextureLoader, ShortOrUndecodableDataGivesNothing) {
  // After the 12-byte file header, 16 leaves half a chunk header and 20 leaves a whole one with no
  // payload.
  for (size_t length : {16u, 20u}) {
    Builder b;
    b.Text("RIFF").U32(0).Text("WEBP").Fill(length - 12, 0);
    EXPECT_TRUE(WebpTextureLoader::IsWebp(b.Get()));
    EXPECT_EQ(WebpTextureLoader::Load(b.Get()), nullptr);
  }
  // A size that reads well over a stream that does not decode.
  EXPECT_EQ(WebpTextureLoader::Load(Riff({Vp8lChunk(4, 4)})), nullptr);
}

TEST(WebpTextureLoader, TheTopRowStaysOnTop) {
  NARRIO_REQUIRE_SHARED(folder, "webp");
  const auto texture = WebpTextureLoader::Load(image_test::ReadBytes(folder / "lossless_vec_2_0.webp"));
  const auto peak = image_test::ReadPng(folder / "peak.png");
  ASSERT_TRUE(texture && peak);
  EXPECT_FALSE(texture->IsReadable());
  const auto bottomFirst = texture->GetPixels32();
  // GetPixels32 starts with the bottom row, so its last element is the end of the top row. The
  // peak picture starts with the top row, where that same pixel has index width - 1.
  EXPECT_EQ(bottomFirst.back(), peak->pixels[static_cast<size_t>(peak->width) - 1]) << "top-right pixel";
  EXPECT_EQ(bottomFirst.front(), peak->At(0, peak->height - 1)) << "bottom-left pixel";
}

}  // namespace
