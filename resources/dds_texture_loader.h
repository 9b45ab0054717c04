#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "platform/texture.h"

namespace resources {

// Reads DirectDraw Surface files: DXT1, DXT5 and a fixed set of uncompressed layouts, handed to
// the texture unchanged (bar a red-blue swap for one layout), optionally without the largest mip
// levels. Stateless.
class DdsTextureLoader {
 public:
  // At least 4 bytes, and they are "DDS ".
  static bool IsDds(std::span<const std::byte> bytes);
  // Each of the first 4 bytes equals the character of `tag` at its place.
  static bool HasTag(std::span<const std::byte> bytes, std::string_view tag);

  // None for data that is not a DDS file or has a layout outside those read here. A header cut
  // short, a skip past the data and data the texture refuses raise ImageReadError; the global
  // mip limit is back at its earlier value whenever this returns or raises. A negative
  // `skipLevels` skips nothing.
  static std::unique_ptr<platform::Texture2D> Load(std::span<const std::byte> bytes, int skipLevels);
};

}  // namespace resources
