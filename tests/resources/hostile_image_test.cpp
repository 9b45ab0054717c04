// Hostile and damaged image data through the texture loader: cut at every length, headers that
// ask for huge pictures, offsets that point away from the data. Nothing may crash, hang or take
// memory the data cannot justify.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "resources/bmp_decoder.h"
#include "resources/dds_texture_loader.h"
#include "resources/heic_image_probe.h"
#include "resources/image_reading.h"
#include "resources/ktx_texture_loader.h"
#include "resources/texture_loader.h"
#include "resources/tga_texture_loader.h"
#include "resources/webp_texture_loader.h"
#include "tests/common/fuzz_inputs.h"
#include "tests/common/log_capture.h"
#include "tests/resources/image_test_support.h"

namespace {

std::atomic<size_t> largestAllocation{0};
std::atomic<bool> tracking{false};

void Note(size_t size) {
  if (!tracking.load(std::memory_order_relaxed)) return;
  size_t seen = largestAllocation.load(std::memory_order_relaxed);
  while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
  }
}

}  // namespace

// The largest single allocation made through new while a test watches. The replacements pair
// malloc with free themselves, which the compiler cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  Note(size);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using image_test::Builder;
using image_test::Bytes;
using resources::TextureLoader;

class AllocationWatch {
 public:
  AllocationWatch() {
    largestAllocation = 0;
    tracking = true;
  }
  ~AllocationWatch() { tracking = false; }
  size_t Largest() const { return largestAllocation.load(); }
};

Bytes Ktx(uint32_t internalFormat, int32_t width, int32_t height, uint32_t levels, const Bytes& data) {
  Builder b;
  b.U8(0xAB).Text("KTX 11").U8(0xBB).U8(0x0D).U8(0x0A).U8(0x1A).U8(0x0A).U32(0x04030201);
  b.U32(0x1401).U32(1).U32(0x1908).U32(internalFormat).U32(0x1908).U32(static_cast<uint32_t>(width));
  b.U32(static_cast<uint32_t>(height)).U32(0).U32(0).U32(1).U32(levels).U32(0);
  b.U32(static_cast<uint32_t>(data.size())).Append(data);
  return b.Take();
}

Bytes Heic() {
  Builder ispe;
  ispe.U32BE(20).Text("ispe").U32(0).U32BE(640).U32BE(480);
  Builder ipco;
  ipco.U32BE(8 + 20).Text("ipco").Append(ispe.Get());
  Builder iprp;
  iprp.U32BE(8 + 28).Text("iprp").Append(ipco.Get());
  Builder file;
  file.U32BE(16).Text("ftypheic").U32(0).U32BE(12 + 36).Text("meta").U32(0).Append(iprp.Get());
  return file.Take();
}

struct SmallFile {
  std::string name;
  Bytes bytes;
  bool gives = true;  // whether the whole file gives a texture
};

std::vector<SmallFile> SmallFiles() {
  std::vector<SmallFile> files;
  std::vector<platform::Color32> pixels(12 * 7, platform::Color32{40, 80, 120, 200});
  files.push_back({"png", image_test::EncodePng(12, 7, pixels)});
  files.push_back({"jpeg", image_test::EncodeJpeg(12, 7, {40, 80, 120, 255})});
  files.push_back({"ktx", Ktx(0x1907, 5, 3, 1, Bytes(48, std::byte{3}))});
  files.push_back({"heic", Heic(), false});
  const std::tuple<const char*, const char*, bool> shared[] = {
      {"bmpsuite", "g/pal1.bmp", true},
      {"bmpsuite", "g/pal4rle.bmp", true},
      {"tga", "1x1_l_bl_rle.tga", false},  // grey: decoded, then refused
      {"tga", "200x32_rgba_tl_rle.tga", true},
      {"dds", "dxt5-colorblock-alpha-issue-4142.dds", true},
      {"webp", "small_13x1.webp", true},
      {"webp", "test.webp", true},
  };
  for (const auto& [folder, file, gives] : shared) {
    if (const auto path = image_test::SharedFolder(folder)) files.push_back({file, image_test::ReadBytes(*path / file), gives});
  }
  return files;
}

TEST(HostileImages, EveryPrefixOfASmallFileGivesATextureOrNothing) {
  testing_support::LogCapture log;
  for (const auto& [name, bytes, gives] : SmallFiles()) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(TextureLoader::Decode(name, bytes) != nullptr, gives);
    for (size_t length = 0; length < bytes.size(); ++length) {
      const auto texture = TextureLoader::Decode(name, std::span(bytes).first(length));
      if (texture) {
        EXPECT_GE(texture->Width(), 1);
        EXPECT_EQ(texture->Name(), name);
      }
    }
  }
}

// Each header claims at least 16384 x 16384 pixels over a few hundred bytes. Where the format
// tells how many bytes its pixels need, that is checked first; run-length bitmaps and WebP can
// describe a large plain picture in very few bytes, so for them the decoded-size budget is the
// bound. All at the shipped limits.
struct HugeHeader {
  std::string name;
  Bytes bytes;
};

// A small real JPEG whose frame header is patched to `width` x `height`.
Bytes JpegClaiming(int width, int height) {
  Bytes jpeg = image_test::EncodeJpeg(16, 16, {90, 60, 30, 255});
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == std::byte{0xFF} && (std::to_integer<int>(jpeg[i + 1]) & 0xFC) == 0xC0 && jpeg[i + 1] != std::byte{0xC4}) {
      jpeg[i + 5] = std::byte(height >> 8);
      jpeg[i + 6] = std::byte(height & 0xFF);
      jpeg[i + 7] = std::byte(width >> 8);
      jpeg[i + 8] = std::byte(width & 0xFF);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

std::vector<HugeHeader> HugeHeaders() {
  std::vector<HugeHeader> files;
  const Bytes little(256, std::byte{0x11});
  {
    Builder bmp;
    bmp.Text("BM").U32(0).U32(0).U32(54).U32(40).U32(16384).U32(static_cast<uint32_t>(-16384)).U16(1).U16(32);
    bmp.U32(0).Fill(20).Append(little);
    files.push_back({"bmp 32-bit", bmp.Take()});
  }
  {
    Builder bmp;  // 314 bytes: the whole picture in one run-length code
    bmp.Text("BM").U32(0).U32(0).U32(58).U32(40).U32(16384).U32(16384).U16(1).U16(8).U32(1).Fill(12).U32(1).U32(0);
    bmp.U32(0).Append(little);
    files.push_back({"bmp run-length", bmp.Take()});
  }
  {
    Builder tga;
    tga.U8(0).U8(0).U8(10).Fill(9).U16(16384).U16(16384).U8(32).U8(0).Append(little);
    files.push_back({"tga run-length", tga.Take()});
  }
  {
    Builder tga;
    tga.U8(0).U8(0).U8(2).Fill(9).U16(65535).U16(65535).U8(32).U8(0).Append(little);
    files.push_back({"tga raw", tga.Take()});
  }
  {
    Builder dds;
    dds.Text("DDS ").U32(124).U32(0x21007).U32(16384).U32(16384).U32(0).U32(0).U32(15).Fill(44).U32(32).U32(0x41);
    dds.U32(0).U32(32).U32(0xFF).U32(0xFF00).U32(0xFF0000).U32(0xFF000000).Fill(20).Append(little);
    files.push_back({"dds", dds.Take()});
  }
  files.push_back({"ktx", Ktx(0x1908, 16384, 16384, 1, little)});
  files.push_back({"ktx level count", Ktx(0x1908, 2, 2, 0x7FFFFFFF, little)});
  {
    const uint32_t bits = 16383u | 16383u << 14;
    Builder webp;  // 282 bytes
    webp.Text("RIFF").U32(0).Text("WEBP").Text("VP8L").U32(5).U8(0x2F).U32(bits).U8(0).Append(little);
    files.push_back({"webp", webp.Take()});
  }
  {
    std::vector<platform::Color32> one(1, platform::Color32{1, 2, 3, 4});
    Bytes png = image_test::EncodePng(1, 1, one);
    Builder patched;
    patched.Append(png);
    patched.PatchU32BE(16, 16384).PatchU32BE(20, 16384);
    files.push_back({"png", patched.Take()});
  }
  files.push_back({"jpeg", JpegClaiming(16384, 16384)});
  return files;
}

TEST(HostileImages, HugeSidesOverLittleDataTakeNoMemoryForThePicture) {
  EXPECT_EQ(resources::ImageLimits::maxDimension, 16384);
  EXPECT_EQ(resources::ImageLimits::maxDecodedBytes, size_t{64} << 20);
  for (const HugeHeader& file : HugeHeaders()) {
    SCOPED_TRACE(file.name);
    testing_support::LogCapture log;
    AllocationWatch watch;
    EXPECT_EQ(TextureLoader::Decode(file.name, file.bytes), nullptr);
    EXPECT_LT(watch.Largest(), size_t{16} << 20) << "the header alone asked for a gigabyte";
    // One line says which file was refused.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].text.find("image " + file.name + " refused"), std::string::npos) << log.Lines()[0].text;
  }
}

// Sides inside the limit whose decoded pixels would pass the budget: refused before decoding.
TEST(HostileImages, PicturesPastTheDecodedBudgetAreRefused) {
  testing_support::LogCapture log;
  const uint32_t bits = 4096u | 4096u << 14;  // 4097 x 4097, a little over 64 MiB decoded
  Builder webp;
  webp.Text("RIFF").U32(0).Text("WEBP").Text("VP8L").U32(5).U8(0x2F).U32(bits).U8(0).Fill(256, 0x11);
  AllocationWatch watch;
  EXPECT_EQ(TextureLoader::Decode("budget.webp", webp.Get()), nullptr);
  EXPECT_LT(watch.Largest(), size_t{1} << 20);
  EXPECT_TRUE(log.Contains("would take more than 67108864 bytes decoded"));
  Builder bmp;  // 4097 x 4096 in one run-length code
  bmp.Text("BM").U32(0).U32(0).U32(58).U32(40).U32(4097).U32(4096).U16(1).U16(8).U32(1).Fill(12).U32(1).U32(0);
  bmp.U32(0).Fill(256, 0x11);
  EXPECT_EQ(TextureLoader::Decode("budget.bmp", bmp.Get()), nullptr);
  EXPECT_LT(watch.Largest(), size_t{1} << 20);
}

// A JPEG whose scan stops early at a marker would come out with a grey rest: it is a read error.
TEST(HostileImages, TruncatedJpegIsRefused) {
  testing_support::LogCapture log;
  const Bytes whole = image_test::EncodeJpeg(256, 256, {200, 40, 90, 255});
  ASSERT_NE(TextureLoader::Decode("whole.jpg", whole), nullptr);
  size_t scan = 0;
  for (size_t i = 2; i + 1 < whole.size(); ++i) {
    if (whole[i] == std::byte{0xFF} && whole[i + 1] == std::byte{0xDA}) scan = i;
  }
  ASSERT_GT(scan, 0u);
  Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(scan + (whole.size() - scan) / 2));
  cut.push_back(std::byte{0xFF});
  cut.push_back(std::byte{0xD9});
  EXPECT_EQ(TextureLoader::Decode("cut.jpg", cut), nullptr);
  EXPECT_TRUE(log.Contains("image cut.jpg refused"));
}

TEST(HostileImages, SidesPastTheLimitAreRefusedWhateverTheData) {
  const int over = resources::ImageLimits::maxDimension + 1;
  testing_support::LogCapture log;
  Builder tga;
  tga.U8(0).U8(0).U8(2).Fill(9).U16(static_cast<uint16_t>(over)).U16(1).U8(24).U8(0).Fill(static_cast<size_t>(over) * 3, 9);
  EXPECT_EQ(TextureLoader::Decode("wide.tga", tga.Get()), nullptr);
  std::vector<platform::Color32> pixels(static_cast<size_t>(over), platform::Color32{1, 2, 3, 4});
  EXPECT_EQ(TextureLoader::Decode("wide.png", image_test::EncodePng(over, 1, pixels)), nullptr);
  EXPECT_NE(TextureLoader::Decode("fits.png", image_test::EncodePng(over - 1, 1, std::span(pixels).first(pixels.size() - 1))), nullptr);
}

TEST(HostileImages, OffsetsPointingAwayFromTheDataGiveNothing) {
  testing_support::LogCapture log;
  {
    Builder bmp;  // pixel data offset far past the end
    bmp.Text("BM").U32(0).U32(0).U32(0x7FFFFFF0).U32(40).U32(2).U32(2).U16(1).U16(24).U32(0).Fill(20).Fill(16, 1);
    EXPECT_EQ(TextureLoader::Decode("offset.bmp", bmp.Get()), nullptr);
  }
  {
    Builder bmp;  // header size that runs past the end
    bmp.Text("BM").U32(0).U32(0).U32(54).U32(0xFFFFFFF0).U32(2).U32(2).U16(1).U16(24).U32(0).Fill(20).Fill(16, 1);
    EXPECT_EQ(TextureLoader::Decode("header.bmp", bmp.Get()), nullptr);
  }
  {
    Builder tga;  // an image ID longer than the file
    tga.U8(255).U8(0).U8(2).Fill(9).U16(2).U16(2).U8(24).U8(0).Fill(12, 1);
    EXPECT_EQ(TextureLoader::Decode("id.tga", tga.Get()), nullptr);
  }
  {
    Builder ktx;  // key-value data longer than the file
    Bytes bytes = Ktx(0x1908, 1, 1, 1, Bytes(4, std::byte{1}));
    Builder patched;
    patched.Append(bytes).PatchU32(60, 0x7FFFFFF0);
    EXPECT_EQ(TextureLoader::Decode("kv.ktx", patched.Get()), nullptr);
  }
}

}  // namespace

namespace {

// The fuzzers' seeds and whatever they found (tests/data/resources/fuzz-seed, fuzz-regressions)
// give a texture, nothing or a read error through every reader; the seeds are good pictures.
TEST(HostileImages, FuzzerInputsReadOrFailCleanly) {
  testing_support::LogCapture log;
  const std::vector<std::filesystem::path> files = testing_support::FuzzInputFiles(NARRIO_TEST_DATA_DIR);
  ASSERT_FALSE(files.empty());
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const Bytes bytes = image_test::ReadBytes(file);
    const auto texture = TextureLoader::Decode(file.filename().string(), bytes);
    const bool seed = file.parent_path().filename() == "fuzz-seed";
    if (seed && file.extension() != ".heic") {
      EXPECT_NE(texture, nullptr);
    }
    const auto quietly = [&](auto read) {
      try {
        (void)read();
      } catch (const resources::ImageReadError&) {
      }
    };
    quietly([&] { return resources::BmpDecoder().Decode(bytes); });
    quietly([&] { return resources::DdsTextureLoader::Load(bytes, 1); });
    quietly([&] { return resources::KtxTextureLoader::Load(bytes); });
    quietly([&] { return resources::TgaTextureLoader::Load(bytes); });
    quietly([&] { return resources::WebpTextureLoader::Load(bytes); });
    quietly([&] { return resources::HeicImageProbe::ProbeSize(bytes); });
  }
}

}  // namespace
