#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/texture.h"

namespace resources {

// The first 18 bytes of a TGA file.
struct TgaHeader {
  uint8_t idLength = 0;
  uint8_t colourMapType = 0;
  uint8_t imageType = 0;  // 9, 10 and 11 are run-length encoded
  uint16_t colourMapFirstIndex = 0;
  uint16_t colourMapLength = 0;
  uint8_t colourMapEntrySize = 0;
  uint16_t xOrigin = 0;
  uint16_t yOrigin = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixelDepth = 0;
  uint8_t imageDescriptor = 0;  // bit 5: the first stored row is the top row

  // None for fewer than 18 bytes.
  static std::optional<TgaHeader> Read(std::span<const std::byte> bytes);
  // No colour map and a depth of 8, 16, 24 or 32.
  bool IsValid() const;
};

// Reads Truevision TGA images without a colour map: 24- and 32-bit true colour, raw or
// run-length encoded, either row order. Stateless.
class TgaTextureLoader {
 public:
  static bool IsTga(std::span<const std::byte> bytes);
  // None for a header that is not one read here and for 8- and 16-bit images. Fewer than 18
  // bytes, pixel data shorter than the picture and broken run-length data raise ImageReadError.
  static std::unique_ptr<platform::Texture2D> Load(std::span<const std::byte> bytes);
};

}  // namespace resources
