/*
 * Turns WebP bytes into a texture. ReadWebpSize walks the RIFF chunks for the picture's size, and
 * Load checks that size, lets libwebp decode into a buffer made for it, flips the rows and hands
 * the pixels over.
 */
#include "resources/webp_texture_loader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <webp/decode.h>

#include "resources/image_reading_internal.h"

namespace resources {

bool WebpTextureLoader::IsWebp(std::span<const std::byte> bytes) {
  return bytes.size() >= 16 && image::MatchTag(bytes, 0, "RIFF") && image::MatchTag(bytes, 8, "WEBP");
}

std::optional<WebpTextureLoader::Size> WebpTextureLoader::ReadWebpSize(std::span<const std::byte> bytes) {
  const uint64_t n = bytes.size();
  const auto at = [&](uint64_t offset) { return static_cast<uint32_t>(image::U8(bytes, static_cast<size_t>(offset))); };
  uint64_t p = 12;
  while (p + 8 < n) {
    // Chunks are padded to even length: a payload of 5 bytes takes 8 + 6 = 14 with its header.
    const uint64_t s = image::U32LE(bytes, static_cast<size_t>(p + 4));
    if (image::MatchTag(bytes, static_cast<size_t>(p), "VP8L") && p + 12 < n) {
      // Two 14-bit fields, each holding the size less one. The bytes 8F C1 4A 00 give 1 + 143 +
      // 256 = 400 wide and 1 + 3 + 74 * 4 = 300 high.
      const Size size{static_cast<int32_t>(1 + (at(p + 9) + (at(p + 10) & 0x3F) * 256)),
                      static_cast<int32_t>(1 + ((at(p + 10) >> 6) + at(p + 11) * 4 + (at(p + 12) & 0x0F) * 1024))};
      return size;
    }
    if (image::MatchTag(bytes, static_cast<size_t>(p), "VP8 ") && p + 17 < n) {
      // The upper two bits of each pair are a scaling hint and are masked off; 90 01 gives 400.
      const Size size{static_cast<int32_t>(at(p + 14) + (at(p + 15) & 0x3F) * 256),
                      static_cast<int32_t>(at(p + 16) + (at(p + 17) & 0x3F) * 256)};
      if (size.width > 0 && size.height != 0) return size;
      return std::nullopt;
    }
    // 64-bit sums: a chunk size reaching past the data ends the walk instead of wrapping.
    p += 8 + s + (s & 1);
  }
  return std::nullopt;
}

std::unique_ptr<platform::Texture2D> WebpTextureLoader::Load(std::span<const std::byte> bytes) {
  if (bytes.empty()) return nullptr;
  const std::optional<Size> size = ReadWebpSize(bytes);
  if (!size) return nullptr;
  // Has to come before the buffer is allocated, as the size is just what the file claims.
  image::CheckDecodedSize(size->width, size->height, "WebP");

  const auto width = static_cast<size_t>(size->width);
  const auto height = static_cast<size_t>(size->height);
  const size_t stride = 4 * width;
  const size_t length = stride * height;
  // Zeroed, so that no stale memory could reach the texture whatever the library leaves out.
  std::vector<std::byte> pixels(length);
  auto* out = reinterpret_cast<uint8_t*>(pixels.data());
  if (!WebPDecodeRGBAInto(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, length,
                          static_cast<int>(stride))) {
    return nullptr;
  }
  // The library writes the top row first; texture rows go bottom first.
  for (size_t r = 0; r < height / 2; ++r) {
    // Half the rows suffice: of five, 0 and 4 change places, then 1 and 3, and row 2 stays.
    std::swap_ranges(out + r * stride, out + (r + 1) * stride, out + (height - 1 - r) * stride);
  }
  return image::MakeRawTexture(size->width, size->height, platform::TextureFormat::RGBA32, false, std::move(pixels));
}

}  // namespace resources
