// Loading a 2048x2048 picture from bytes in memory. Budgets: uncompressed DDS, KTX and raw
// 32-bit TGA at no less than half the speed of a memcpy of the same bytes; a PNG through the
// texture loader at most 1.1x the time of libpng decoding it alone. 32-bit BMP and run-length
// TGA report their throughput.
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <png.h>

#include "bench/common/process_cpu.h"
#include "resources/bmp_decoder.h"
#include "resources/dds_texture_loader.h"
#include "resources/ktx_texture_loader.h"
#include "resources/texture_loader.h"
#include "resources/tga_texture_loader.h"

namespace {

using Bytes = std::vector<std::byte>;

// Builds one 2048x2048 RGBA picture in memory, wraps it as DDS, KTX, TGA, BMP and PNG files, and
// times the readers on them. Pixels() makes the picture once and the file builders take their
// pixels from it. Each benchmark builds its file before its loop, so encoding stays out of the
// time. Report() then gives speed in decoded bytes, not file bytes, which makes the figures
// comparable with BM_Memcpy, the yardstick for the uncompressed formats; BM_PngLibpngAlone is the
// one for PNG.
constexpr int Side = 2048;
// 2048 * 2048 * 4 = 16,777,216 bytes; the cast comes first so that the whole product is worked out
// in size_t.
constexpr size_t PixelBytes = static_cast<size_t>(Side) * Side * 4;

// Shifts put the low byte first, so the headers come out little-endian on any host: 2048 (0x0800)
// becomes 00 08.
void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::byte>(v & 0xFF));
  b.push_back(static_cast<std::byte>((v >> 8) & 0xFF));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Smooth colours with some noise: neither trivial to compress nor random.
const Bytes& Pixels() {
  // The local static is filled on the first call and kept until exit, so the references handed out
  // stay valid; the fixed seed repeats the same bytes in each run.
  static const Bytes pixels = [] {
    Bytes p(PixelBytes);
    std::mt19937 random(7);
    for (int y = 0; y < Side; ++y) {
      for (int x = 0; x < Side; ++x) {
        std::byte* q = &p[(static_cast<size_t>(y) * Side + x) * 4];
        // The mask wraps the sum near the right edge: at x = 2047 with noise 7, 255 + 7 = 262 is
        // stored as 6.
        q[0] = static_cast<std::byte>((x / 8 + (random() & 7)) & 0xFF);
        q[1] = static_cast<std::byte>((y / 8 + (random() & 7)) & 0xFF);
        q[2] = static_cast<std::byte>(((x + y) / 16) & 0xFF);
        q[3] = std::byte{255};
      }
    }
    return p;
  }();
  return pixels;
}

Bytes Dds() {
  Bytes b;
  for (char c : std::string_view("DDS ")) b.push_back(static_cast<std::byte>(c));
  for (uint32_t v : {124u, 0x100Fu, uint32_t{Side}, uint32_t{Side}, 0u, 0u, 0u}) Put32(b, v);
  // The magic and seven values reach byte 32; zeros fill the gap because the pixel format block
  // has to start at 76.
  b.resize(76);
  for (uint32_t v : {32u, 0x41u, 0u, 32u, 0xFFu, 0xFF00u, 0xFF0000u, 0xFF000000u}) Put32(b, v);
  // The block ends at 76 + 8 * 4 = 108, and zeros complete the header so that the pixels begin at
  // 128.
  b.resize(128);
  b.insert(b.end(), Pixels().begin(), Pixels().end());
  return b;
}

Bytes Ktx() {
  const unsigned id[] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes b;
  for (unsigned v : id) b.push_back(static_cast<std::byte>(v));
  // Twelve identifier bytes and these fourteen values put the pixels at 12 + 14 * 4 = 68. The last
  // value is the length of the image data and must match what is inserted after it.
  for (uint32_t v : {0x04030201u, 0x1401u, 1u, 0x1908u, 0x1908u, 0x1908u, uint32_t{Side}, uint32_t{Side}, 0u, 0u, 1u,
                     1u, 0u, static_cast<uint32_t>(PixelBytes)}) {
    Put32(b, v);
  }
  b.insert(b.end(), Pixels().begin(), Pixels().end());
  return b;
}

Bytes Tga(bool runLength) {
  Bytes b = {std::byte{0}, std::byte{0}, std::byte{static_cast<unsigned char>(runLength ? 10 : 2)}};
  b.resize(12);
  Put16(b, Side);
  Put16(b, Side);
  b.push_back(std::byte{32});
  b.push_back(std::byte{0x08});
  const Bytes& pixels = Pixels();
  if (!runLength) {
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  }
  // Alternating runs of 16 equal pixels and raw packets of 16, as flat areas and detail mix.
  for (size_t i = 0; i < PixelBytes / 4; i += 32) {
    // The high bit marks a run and the low seven bits hold the count less one: 0x8F repeats the
    // next pixel 16 times, and 0x0F announces 16 pixels stored one by one. Each 32 pixels thus
    // take 1 + 4 + 1 + 64 = 70 bytes instead of 128. As 2048 is a multiple of 32, no packet
    // crosses a row.
    b.push_back(std::byte{0x8F});
    b.insert(b.end(), pixels.begin() + i * 4, pixels.begin() + i * 4 + 4);
    b.push_back(std::byte{0x0F});
    b.insert(b.end(), pixels.begin() + (i + 16) * 4, pixels.begin() + (i + 32) * 4);
  }
  return b;
}

Bytes Bmp() {
  Bytes b = {std::byte{'B'}, std::byte{'M'}};
  // 54 is the length of all the headers, 2 + 6 * 4 + 2 * 2 + 6 * 4, so it has to change with any
  // field added here.
  for (uint32_t v : {static_cast<uint32_t>(54 + PixelBytes), 0u, 54u, 40u, uint32_t{Side}, uint32_t{Side}}) Put32(b, v);
  Put16(b, 1);
  Put16(b, 32);
  for (uint32_t v : {0u, static_cast<uint32_t>(PixelBytes), 2835u, 2835u, 0u, 0u}) Put32(b, v);
  b.insert(b.end(), Pixels().begin(), Pixels().end());
  return b;
}

Bytes Png() {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = Side;
  image.height = Side;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only works out the size needed; the second call writes the file, and
  // the resize afterwards trims the buffer to the bytes reported as written.
  png_image_write_to_memory(&image, nullptr, &size, 0, Pixels().data(), 0, nullptr);
  Bytes bytes(size);
  png_image_write_to_memory(&image, bytes.data(), &size, 0, Pixels().data(), 0, nullptr);
  bytes.resize(size);
  return bytes;
}

void Report(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Memcpy(benchmark::State& state) {
  const Bytes& source = Pixels();
  Bytes target(source.size());
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    // Nothing reads the target, so without these two barriers the compiler could drop the copy.
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  Report(state, PixelBytes);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_DdsUncompressed(benchmark::State& state) {
  const Bytes file = Dds();
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(resources::DdsTextureLoader::Load(file, -1));
  Report(state, PixelBytes);
}
BENCHMARK(BM_DdsUncompressed)->Unit(benchmark::kMillisecond);

void BM_KtxRgba(benchmark::State& state) {
  const Bytes file = Ktx();
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(resources::KtxTextureLoader::Load(file));
  Report(state, PixelBytes);
}
BENCHMARK(BM_KtxRgba)->Unit(benchmark::kMillisecond);

void BM_TgaRaw32(benchmark::State& state) {
  const Bytes file = Tga(false);
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(resources::TgaTextureLoader::Load(file));
  Report(state, PixelBytes);
}
BENCHMARK(BM_TgaRaw32)->Unit(benchmark::kMillisecond);

void BM_TgaRunLength32(benchmark::State& state) {
  const Bytes file = Tga(true);
  for (auto _ : state) benchmark::DoNotOptimize(resources::TgaTextureLoader::Load(file));
  Report(state, PixelBytes);
}
BENCHMARK(BM_TgaRunLength32)->Unit(benchmark::kMillisecond);

void BM_Bmp32(benchmark::State& state) {
  const Bytes file = Bmp();
  for (auto _ : state) {
    // Decoding and the conversion to a texture are both inside the timed step.
    auto picture = resources::BmpDecoder().Decode(file);
    benchmark::DoNotOptimize(picture->ToTexture());
  }
  Report(state, PixelBytes);
}
BENCHMARK(BM_Bmp32)->Unit(benchmark::kMillisecond);

void BM_PngTextureLoader(benchmark::State& state) {
  const Bytes file = Png();
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(resources::TextureLoader::Decode("bench.png", file));
  Report(state, PixelBytes);
}
BENCHMARK(BM_PngTextureLoader)->Unit(benchmark::kMillisecond);

struct PngInput {
  const Bytes* bytes;
  size_t position;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t count) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  // position never passes the size, so the subtraction cannot wrap. png_error does not return:
  // with 10 bytes left and 20 asked for, it jumps to the setjmp in DecodeWithLibpng before
  // anything is copied.
  if (count > input->bytes->size() - input->position) png_error(png, "short");
  std::memcpy(out, input->bytes->data() + input->position, count);
  input->position += count;
}

// libpng alone: the same file into RGBA rows of a buffer made for it.
void DecodeWithLibpng(const Bytes& file, std::vector<uint8_t>& out, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngInput input{&file, 0};
  // Has to be set before the first call that can fail while reading. The buffers belong to the
  // caller, so the jump back leaves only libpng's two structs to free.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  png_set_read_fn(png, &input, ReadPngBytes);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  // Makes the row size below reflect the conversions requested above; for this file it is 2048 * 4
  // = 8192 bytes.
  png_read_update_info(png, info);
  const size_t height = png_get_image_height(png, info);
  const size_t stride = png_get_rowbytes(png, info);
  // Must reach its full size before the row pointers are taken, since growing it later could move
  // the storage under them.
  out.resize(height * stride);
  rows.resize(height);
  for (size_t y = 0; y < height; ++y) rows[y] = out.data() + y * stride;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
}

void BM_PngLibpngAlone(benchmark::State& state) {
  const Bytes file = Png();
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    // Declared inside the loop so that allocating and freeing the output counts in each decode.
    std::vector<uint8_t> out;
    std::vector<png_bytep> rows;
    DecodeWithLibpng(file, out, rows);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, PixelBytes);
}
BENCHMARK(BM_PngLibpngAlone)->Unit(benchmark::kMillisecond);

}  // namespace
