#include "resources/tga_texture_loader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "resources/image_reading_internal.h"

namespace resources {
namespace {

using platform::TextureFormat;

constexpr size_t HeaderSize = 18;

uint16_t U16LE(std::span<const std::byte> bytes, size_t offset) {
  return static_cast<uint16_t>(image::U8(bytes, offset) | image::U8(bytes, offset + 1) << 8);
}

bool IsRunLength(uint8_t imageType) { return imageType >= 9 && imageType <= 11; }
bool IsGrey(uint8_t imageType) { return imageType == 3 || imageType == 11; }

// Run-length packets into `out` (pixelCount pixels of `b` bytes), from `data`.
void DecodeRunLength(std::span<const std::byte> data, size_t b, std::byte* out, size_t pixelCount) {
  size_t in = 0;
  size_t written = 0;
  while (written < pixelCount) {
    if (in >= data.size()) throw ImageReadError("TGA run-length data ends early");
    const uint8_t packet = image::U8(data, in++);
    const size_t count = (packet & 0x7Fu) + 1u;
    if (count > pixelCount - written) throw ImageReadError("TGA run-length packet runs past the picture");
    if (packet & 0x80u) {
      if (data.size() - in < b) throw ImageReadError("TGA run-length data ends early");
      const std::byte* pixel = data.data() + in;
      in += b;
      for (size_t i = 0; i < count; ++i, ++written) std::memcpy(out + written * b, pixel, b);
    } else {
      const size_t bytes = count * b;
      if (data.size() - in < bytes) throw ImageReadError("TGA run-length data ends early");
      std::memcpy(out + written * b, data.data() + in, bytes);
      in += bytes;
      written += count;
    }
  }
}

// One row of stored pixels into texture pixels: BGR(A) becomes RGB(A); 16-bit pixels become RGBA,
// grey with alpha or 1-5-5-5 colour. `in` and `out` may be the same for 24 and 32 bits.
void ConvertRow(const std::byte* in, std::byte* out, size_t width, size_t b, bool grey) {
  switch (b) {
    case 3:
      for (size_t x = 0; x < width; ++x, in += 3, out += 3) {
        const std::byte first = in[0];
        out[0] = in[2];
        out[1] = in[1];
        out[2] = first;
      }
      break;
    case 4:
      // Whole words, so that the compiler can do many at once.
      for (size_t x = 0; x < width; ++x, in += 4, out += 4) {
        uint32_t v;
        std::memcpy(&v, in, 4);
        v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
        std::memcpy(out, &v, 4);
      }
      break;
    case 2:
      for (size_t x = 0; x < width; ++x, in += 2, out += 4) {
        if (grey) {
          out[0] = out[1] = out[2] = in[0];
          out[3] = in[1];
          continue;
        }
        const unsigned word = std::to_integer<unsigned>(in[0]) | std::to_integer<unsigned>(in[1]) << 8;
        const auto five = [](unsigned v) { return static_cast<std::byte>((v * 255 + 15) / 31); };
        out[0] = five((word >> 10) & 31u);
        out[1] = five((word >> 5) & 31u);
        out[2] = five(word & 31u);
        out[3] = (word & 0x8000u) ? std::byte{255} : std::byte{0};
      }
      break;
    default: break;
  }
}

// In place over whole words, which the compiler turns into wide shuffles.
}  // namespace

std::optional<TgaHeader> TgaHeader::Read(std::span<const std::byte> bytes) {
  if (bytes.size() < HeaderSize) return std::nullopt;
  TgaHeader header;
  header.idLength = image::U8(bytes, 0);
  header.colourMapType = image::U8(bytes, 1);
  header.imageType = image::U8(bytes, 2);
  header.colourMapFirstIndex = U16LE(bytes, 3);
  header.colourMapLength = U16LE(bytes, 5);
  header.colourMapEntrySize = image::U8(bytes, 7);
  header.xOrigin = U16LE(bytes, 8);
  header.yOrigin = U16LE(bytes, 10);
  header.width = U16LE(bytes, 12);
  header.height = U16LE(bytes, 14);
  header.pixelDepth = image::U8(bytes, 16);
  header.imageDescriptor = image::U8(bytes, 17);
  return header;
}

bool TgaHeader::IsValid() const {
  return colourMapType == 0 && colourMapFirstIndex == 0 && colourMapLength == 0 && colourMapEntrySize == 0 &&
         (pixelDepth == 8 || pixelDepth == 16 || pixelDepth == 24 || pixelDepth == 32);
}

bool TgaTextureLoader::IsTga(std::span<const std::byte> bytes) {
  const auto header = TgaHeader::Read(bytes);
  return header && header->IsValid();
}

std::unique_ptr<platform::Texture2D> TgaTextureLoader::Load(std::span<const std::byte> bytes) {
  const auto header = TgaHeader::Read(bytes);
  if (!header) throw ImageReadError("TGA header cut short");
  if (!header->IsValid()) return nullptr;
  image::CheckDecodedSize(header->width, header->height, "TGA");

  const size_t b = header->pixelDepth / 8u;
  const size_t width = header->width;
  const size_t height = header->height;
  const size_t pixelCount = width * height;
  const size_t start = HeaderSize + header->idLength;
  if (start > bytes.size()) throw ImageReadError("TGA image ID runs past the end of the data");
  const std::span<const std::byte> data = bytes.subspan(start);

  // The stored pixels, in the file's row order. Raw images are read in place.
  std::span<const std::byte> stored;
  std::vector<std::byte> decoded;
  if (IsRunLength(header->imageType)) {
    // A run packet of 1 + b bytes yields at most 128 pixels: fewer bytes than that can never fill
    // the picture, so refuse them before taking its memory.
    if (data.size() < (pixelCount + 127) / 128 * (1 + b)) throw ImageReadError("TGA run-length data ends early");
    decoded.resize(pixelCount * b);
    DecodeRunLength(data, b, decoded.data(), pixelCount);
    stored = decoded;
  } else {
    if (data.size() < pixelCount * b) throw ImageReadError("TGA pixel data ends early");
    stored = data.first(pixelCount * b);
  }
  if (header->pixelDepth == 8) return nullptr;

  const size_t outBytes = header->pixelDepth == 24 ? 3 : 4;
  const bool topDown = (header->imageDescriptor & 0x20u) != 0;
  const bool grey = IsGrey(header->imageType);
  // 32-bit colour pixels are already in the texture's BGRA order and go over as they are.
  const bool asStored = b == 4 && !grey;
  const TextureFormat format =
      header->pixelDepth == 24 ? TextureFormat::RGB24 : asStored ? TextureFormat::BGRA32 : TextureFormat::RGBA32;
  std::vector<std::byte> pixels;
  if (asStored && !topDown) {
    pixels.assign(stored.begin(), stored.end());
  } else if (asStored) {
    // Texture rows go bottom first: a top-down file fills them from the last row up.
    pixels.resize(pixelCount * 4);
    const size_t rowBytes = width * 4;
    for (size_t row = 0; row < height; ++row)
      std::memcpy(pixels.data() + (height - 1 - row) * rowBytes, stored.data() + row * rowBytes, rowBytes);
  } else if (b == outBytes && !topDown) {
    pixels.assign(stored.begin(), stored.end());
    ConvertRow(pixels.data(), pixels.data(), pixelCount, b, grey);
  } else {
    pixels.resize(pixelCount * outBytes);
    for (size_t row = 0; row < height; ++row) {
      const size_t target = topDown ? height - 1 - row : row;
      ConvertRow(stored.data() + row * width * b, pixels.data() + target * width * outBytes, width, b, grey);
    }
  }
  return image::MakeRawTexture(static_cast<int>(width), static_cast<int>(height), format, false, std::move(pixels));
}

}  // namespace resources
