#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/color.h"
#include "platform/texture.h"

namespace backend {
class LittleEndianReader;
}

namespace resources {

enum class BmpCompression : int32_t {
  BI_RGB = 0,
  BI_RLE8 = 1,
  BI_RLE4 = 2,
  BI_BITFIELDS = 3,
  BI_JPEG = 4,
  BI_PNG = 5,
  BI_ALPHABITFIELDS = 6,
  BI_CMYK = 11,
  BI_CMYKRLE8 = 12,
  BI_CMYKRLE4 = 13,
};

struct BmpFileHeader {
  uint16_t magic = 0;
  uint32_t fileSize = 0;
  uint32_t reserved = 0;
  uint32_t pixelDataOffset = 0;  // from the start of the file
};

struct BmpInfoHeader {
  uint32_t headerSize = 0;
  int32_t width = 0;
  int32_t height = 0;  // negative: rows stored top-down
  uint16_t planes = 0;
  uint16_t bitsPerPixel = 0;
  int32_t compression = 0;  // a BmpCompression
  uint32_t imageSize = 0;
  int32_t horizontalResolution = 0;
  int32_t verticalResolution = 0;
  uint32_t coloursUsed = 0;
  uint32_t coloursImportant = 0;
};

// One decoded bitmap: its headers, channel masks, colour table and |width| x |height| pixels in
// the order the file stores its rows, transparent black where nothing was written.
struct BmpPicture {
  BmpFileHeader fileHeader;
  BmpInfoHeader infoHeader;
  uint32_t redMask = 0x00FF0000;
  uint32_t greenMask = 0x0000FF00;
  uint32_t blueMask = 0x000000FF;
  uint32_t alphaMask = 0;
  std::optional<std::vector<platform::Color32>> colourTable;
  std::vector<platform::Color32> pixels;

  int Width() const;
  int Height() const;
  // A readable RGBA texture with a full mip chain, bottom row first whatever the file's row
  // order; none when the texture layer refuses the size. Flips top-down pictures in place once.
  std::unique_ptr<platform::Texture2D> ToTexture();
};

// Decodes Windows bitmaps: indexed pixels of 1 to 8 bits, 16-, 24- and 32-bit pixels with
// default or explicit masks, and 8- and 4-bit run-length pixels. One decoder per file.
class BmpDecoder {
 public:
  // Colour-table entries take their fourth byte as alpha.
  bool paletteAlpha = false;
  // The alpha mask becomes the pixel bits no colour mask uses; colour-table entries take their
  // fourth byte as alpha.
  bool alphaFromSpareBits = false;

  // None for data that is not a bitmap of a kind read here. Data that ends inside what it
  // declares, sizes past the limits and broken run-length streams raise ImageReadError. An index
  // outside the colour table in unencoded rows stops decoding and returns what came before.
  std::optional<BmpPicture> Decode(std::span<const std::byte> bytes) const;
  // The same over a stream whose position 0 is the start of the file.
  std::optional<BmpPicture> Decode(backend::LittleEndianReader& stream) const;
  // Decode, then the picture's ToTexture, with the pixels decoded straight into the texture's
  // memory: a picture of the whole pixel budget never has a copy beside the texture's. The same
  // texture, none and errors as those two give.
  std::unique_ptr<platform::Texture2D> DecodeToTexture(std::span<const std::byte> bytes) const;
};

}  // namespace resources
