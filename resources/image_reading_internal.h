#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/graphics_types.h"
#include "platform/texture.h"
#include "resources/image_reading.h"

namespace resources::image {

inline uint8_t U8(std::span<const std::byte> bytes, size_t offset) { return std::to_integer<uint8_t>(bytes[offset]); }
inline uint16_t U16BE(std::span<const std::byte> bytes, size_t offset) {
  return static_cast<uint16_t>(U8(bytes, offset) << 8 | U8(bytes, offset + 1));
}
inline uint32_t U32BE(std::span<const std::byte> bytes, size_t offset) {
  return static_cast<uint32_t>(U8(bytes, offset)) << 24 | static_cast<uint32_t>(U8(bytes, offset + 1)) << 16 |
         static_cast<uint32_t>(U8(bytes, offset + 2)) << 8 | U8(bytes, offset + 3);
}
inline uint32_t U32LE(std::span<const std::byte> bytes, size_t offset) {
  return static_cast<uint32_t>(U8(bytes, offset + 3)) << 24 | static_cast<uint32_t>(U8(bytes, offset + 2)) << 16 |
         static_cast<uint32_t>(U8(bytes, offset + 1)) << 8 | U8(bytes, offset);
}
// True when the bytes at `offset` spell `tag`; false when they run out first.
inline bool MatchTag(std::span<const std::byte> bytes, size_t offset, std::string_view tag) {
  if (offset > bytes.size() || bytes.size() - offset < tag.size()) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    if (U8(bytes, offset + i) != static_cast<uint8_t>(tag[i])) return false;
  }
  return true;
}

// Raises ImageReadError unless both sides lie in 1..ImageLimits::maxDimension.
void CheckDimensions(int64_t width, int64_t height, std::string_view format);
// CheckDimensions, then raises ImageReadError when the picture decoded to RGBA would take more
// than ImageLimits::maxDecodedBytes.
void CheckDecodedSize(int64_t width, int64_t height, std::string_view format);
bool FitsDecodedBudget(uint64_t width, uint64_t height);

// A texture made from raw data in its own format, applied without generating mip levels and
// not readable once uploaded. Raises ImageReadError when the texture layer refuses the size or
// the data (too short for the format and mip chain).
std::unique_ptr<platform::Texture2D> MakeRawTexture(int width, int height, platform::TextureFormat format,
                                                    bool mipChain, std::span<const std::byte> data);
// The same, taking `data` over without a copy.
std::unique_ptr<platform::Texture2D> MakeRawTexture(int width, int height, platform::TextureFormat format,
                                                    bool mipChain, std::vector<std::byte>&& data);

}  // namespace resources::image
