#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/texture.h"

namespace resources {

// Recognises HEIC images (HEIF in ISO base media boxes) and reads their size. They are not
// decoded here: loading one gives no texture. Stateless.
class HeicImageProbe {
 public:
  struct Size {
    int32_t width = 0;
    int32_t height = 0;
  };

  // A view on some boxes of the file: `start` and `length` in bytes.
  class BoxReader {
   public:
    BoxReader(std::span<const std::byte> file, int32_t viewStart, int32_t viewLength)
        : start(viewStart), length(viewLength), _file(file) {}
    explicit BoxReader(std::span<const std::byte> file);

    // The content of the first box of `type` among the view's boxes. A box smaller than its
    // 8-byte header is stepped over and never viewed; a box running past the view ends the walk
    // without a result.
    std::optional<BoxReader> Find(std::string_view type) const;
    // The view without its first `count` bytes; none unless `count` is less than `length`.
    std::optional<BoxReader> Skip(int32_t count) const;

    int32_t start;
    int32_t length;

   private:
    std::span<const std::byte> _file;
  };

  // At least 12 bytes, "typ" at offset 5 and the brand "heic" or "mif1" at offset 8.
  static bool IsHeic(std::span<const std::byte> bytes);
  // Always none; logs "HEIC is not supported on this platform" when the size could be read.
  static std::unique_ptr<platform::Texture2D> Load(std::span<const std::byte> bytes);
  // The size from the image's "ispe" property; none when it cannot be found.
  static std::optional<Size> ProbeSize(std::span<const std::byte> bytes);
  // Each character of `type` equals the byte at `offset` + its index (false past the end).
  static bool MatchType(std::span<const std::byte> bytes, std::string_view type, size_t offset);
};

}  // namespace resources
