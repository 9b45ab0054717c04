#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "platform/texture.h"

namespace resources {

// Reads KTX 1.1 files of little-endian byte order: uncompressed RGB and RGBA variants and the
// DXT and ETC block formats, with their mip levels, handed to the texture as they are apart from
// the row fill bytes of RGB data. Stateless.
class KtxTextureLoader {
 public:
  // At least 12 bytes and the KTX 1.1 identifier.
  static bool IsKtx(std::span<const std::byte> bytes);
  // None for another identifier or byte order and for formats not read here. Data that ends
  // inside the header, the key-value data or a level, level sizes that do not fit the data and
  // data the texture refuses raise ImageReadError.
  static std::unique_ptr<platform::Texture2D> Load(std::span<const std::byte> bytes);
};

}  // namespace resources
