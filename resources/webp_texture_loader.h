#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/texture.h"

namespace resources {

// Reads still WebP images: the size from the file's own chunks, the pixels through libwebp,
// which the program links. Stateless.
class WebpTextureLoader {
 public:
  struct Size {
    int32_t width = 0;
    int32_t height = 0;
  };

  // At least 16 bytes, "RIFF" at 0 and "WEBP" at 8.
  static bool IsWebp(std::span<const std::byte> bytes);
  // The size of the first top-level "VP8L" or "VP8 " chunk; none when there is none (an
  // animated file keeps its frames inside other chunks).
  static std::optional<Size> ReadWebpSize(std::span<const std::byte> bytes);
  // A not readable RGBA texture, top row of the picture on top; none when no size is found or
  // the library cannot decode the data. A size past the limits raises ImageReadError.
  static std::unique_ptr<platform::Texture2D> Load(std::span<const std::byte> bytes);
};

}  // namespace resources
