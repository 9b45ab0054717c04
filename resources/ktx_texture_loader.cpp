/*
 * Parses the header of a KTX file, steps over its key-value data and builds one texture from the
 * mip levels that follow. Load checks the identifier and translates running out of data; Read does
 * the rest in two passes, first noting each level as a view and adding up the sizes, then copying
 * the levels into one buffer. An unsupported byte order or format gives a warning and null, while
 * broken data raises ImageReadError. The views point into the caller's bytes, which must stay
 * alive during the call.
 */
#include "resources/ktx_texture_loader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "backend/bit_stream_reader.h"
#include "platform/log.h"
#include "resources/image_reading_internal.h"

namespace resources {
namespace {

using platform::TextureFormat;

constexpr std::array<uint8_t, 12> Identifier = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                                0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
// What the file's byte order mark reads as in little-endian order; a file of the other order gives
// 0x01020304.
constexpr uint32_t NativeOrder = 0x04030201;
constexpr uint32_t GlRgb = 0x1907;

struct FormatEntry {
  uint32_t glInternalFormat;
  std::optional<TextureFormat> format;  // none: a format the texture layer cannot take yet
  const char* name;
};

// The internal format alone selects the row, since Read skips glType and glFormat. A new row
// therefore has to describe the pixel layout completely.
constexpr FormatEntry Formats[] = {
    {0x1907, TextureFormat::RGB24, "GL_RGB"},
    {0x1908, TextureFormat::RGBA32, "GL_RGBA"},
    {0x8056, TextureFormat::RGBA4444, "GL_RGBA4"},
    {0x83F1, TextureFormat::DXT1, "GL_COMPRESSED_RGBA_S3TC_DXT1_EXT"},
    {0x83F3, TextureFormat::DXT5, "GL_COMPRESSED_RGBA_S3TC_DXT5_EXT"},
    {0x8C00, TextureFormat::PVRTC_RGB4, "GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG"},
    {0x8C01, TextureFormat::PVRTC_RGB2, "GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG"},
    {0x8C02, TextureFormat::PVRTC_RGBA4, "GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG"},
    {0x8C03, TextureFormat::PVRTC_RGBA2, "GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG"},
    {0x8D62, TextureFormat::RGB565, "GL_RGB565"},
    {0x8D64, TextureFormat::ETC_RGB4, "GL_ETC1_RGB8_OES"},
    {0x9274, TextureFormat::ETC2_RGB, "GL_COMPRESSED_RGB8_ETC2"},
    {0x9276, TextureFormat::ETC2_RGBA1, "GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2"},
    {0x9278, TextureFormat::ETC2_RGBA8, "GL_COMPRESSED_RGBA8_ETC2_EAC"},
};

std::unique_ptr<platform::Texture2D> Read(std::span<const std::byte> bytes) {
  backend::LittleEndianReader reader(bytes);
  // Load has already compared these bytes; Read must not be called without that check.
  reader.Skip(Identifier.size());
  if (reader.U32() != NativeOrder) {
    platform::Log::Warning("resources", "KTX file of the other byte order is not supported");
    return nullptr;
  }
  reader.Skip(12);  // glType, glTypeSize, glFormat
  const uint32_t glInternalFormat = reader.U32();
  reader.Skip(4);  // glBaseInternalFormat
  const int32_t width = reader.I32();
  const int32_t height = reader.I32();
  reader.Skip(12);  // pixelDepth, numberOfArrayElements, numberOfFaces
  const uint32_t levelCount = reader.U32();
  const int32_t keyValueBytes = reader.I32();
  if (keyValueBytes > 0) reader.Skip(static_cast<size_t>(keyValueBytes));

  const auto entry = std::find_if(std::begin(Formats), std::end(Formats),
                                  [&](const FormatEntry& e) { return e.glInternalFormat == glInternalFormat; });
  if (entry == std::end(Formats)) {
    platform::Log::Warning("resources", "KTX texture format " + std::to_string(glInternalFormat) + " is not known");
    return nullptr;
  }
  if (!entry->format) {
    platform::Log::Warning("resources", std::string("KTX texture format ") + entry->name + " is not supported");
    return nullptr;
  }
  // The sides were read as signed numbers, so one of 2^31 or more is negative and fails here,
  // before the conversions to size_t below.
  image::CheckDimensions(width, height, "KTX");

  // A count of 0 asks for generated levels; the file still holds the first one.
  const uint64_t levels = std::max<uint32_t>(levelCount, 1);
  // Every remaining byte but the levels' size fields: more levels than size fields fit in the
  // data cannot be read.
  if (levels * 4 > reader.Remaining()) throw ImageReadError("KTX level count does not fit the data");
  // No texture has more levels than its sides have bits.
  if (levels > 32) throw ImageReadError("KTX level count " + std::to_string(levels) + " is too large");
  // The bytes left for level data once every size field is set aside: 100 remaining bytes and 2
  // levels leave 92. The check of levels * 4 above keeps the subtraction from wrapping.
  const size_t capacity = reader.Remaining() - static_cast<size_t>(levels) * 4;

  struct Level {
    std::span<const std::byte> data;
    size_t rows = 0;  // rows to copy without their fill bytes; 0 to copy the data whole
    size_t fileRow = 0;
    size_t packedRow = 0;
  };
  std::vector<Level> found;
  size_t total = 0;
  const bool rgb = glInternalFormat == GlRgb;
  for (uint64_t level = 0; level < levels; ++level) {
    const uint32_t imageSize = reader.U32();
    Level next{reader.Bytes(imageSize)};
    // A level adds at most its imageSize to total, and only after this test, so total never
    // exceeds capacity and the subtraction cannot wrap.
    if (imageSize > capacity - total) throw ImageReadError("KTX levels overrun the size fields");
    // Each level halves the sides, rounding down and never below 1: a width of 5 gives 5, 2, 1, 1.
    const size_t levelWidth = std::max<size_t>(1, static_cast<size_t>(width) >> std::min<uint64_t>(level, 31));
    const size_t levelHeight = std::max<size_t>(1, static_cast<size_t>(height) >> std::min<uint64_t>(level, 31));
    next.packedRow = 3 * levelWidth;
    // Rounds up to a multiple of 4: at 3 bytes a pixel, a width of 5 gives 15 packed bytes and 16
    // in the file, while a width of 4 gives 12 for both and needs no stripping.
    next.fileRow = (next.packedRow + 3) / 4 * 4;
    // Rows of RGB data are filled to 4 bytes in the file but follow one another in the texture.
    if (rgb && next.fileRow != next.packedRow && (levelHeight - 1) * next.fileRow + next.packedRow <= imageSize) {
      // The last row may lack its fill, so a 5x2 level needs 16 + 15 = 31 bytes to count as
      // filled. One of 30 bytes is taken as already packed and copied whole.
      next.rows = levelHeight;
    }
    total += next.rows ? next.rows * next.packedRow : imageSize;
    found.push_back(next);
  }
  // A single level with no fill to strip needs no joining, so its view goes straight to the
  // texture and is copied once.
  if (found.size() == 1 && found[0].rows == 0) {
    return image::MakeRawTexture(width, height, *entry->format, false, found[0].data);
  }
  std::vector<std::byte> buffer;
  buffer.reserve(total);
  for (const Level& level : found) {
    if (level.rows == 0) {
      buffer.insert(buffer.end(), level.data.begin(), level.data.end());
      continue;
    }
    for (size_t row = 0; row < level.rows; ++row) {
      // Takes only the pixels of the row; the offset steps by the filled length, so the fill is
      // left behind.
      const auto from = level.data.subspan(row * level.fileRow, level.packedRow);
      buffer.insert(buffer.end(), from.begin(), from.end());
    }
  }
  // More than one level asks for a full mip chain, so the buffer must hold enough bytes for all of
  // it, or MakeRawTexture raises ImageReadError.
  return image::MakeRawTexture(width, height, *entry->format, levels > 1, std::move(buffer));
}

}  // namespace

bool KtxTextureLoader::IsKtx(std::span<const std::byte> bytes) {
  if (bytes.size() < Identifier.size()) return false;
  for (size_t i = 0; i < Identifier.size(); ++i) {
    if (image::U8(bytes, i) != Identifier[i]) return false;
  }
  return true;
}

std::unique_ptr<platform::Texture2D> KtxTextureLoader::Load(std::span<const std::byte> bytes) {
  if (!IsKtx(bytes)) return nullptr;
  try {
    // Read does not test the length before each header field; it relies on the reader throwing at
    // the end of the data, which is translated here so that callers meet one exception type for
    // broken files.
    return Read(bytes);
  } catch (const backend::EndOfStreamError&) {
    throw ImageReadError("KTX data ends early");
  }
}

}  // namespace resources
