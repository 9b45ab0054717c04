/*
 * Turns the bytes of a DDS file into a texture, in one pass through Load. The magic and header
 * size are checked first, then ChooseLayout maps the pixel-format fields to one texture format,
 * and LevelSize tells how many bytes each skipped mip level takes. What is left goes to the
 * texture as it stands, or through a copy when channels have to move. The global mip limit may
 * change while the texture is made, so a MipLimitRestorer lives until Load leaves.
 */
#include "resources/dds_texture_loader.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/quality_settings.h"
#include "resources/image_reading_internal.h"

namespace resources {
namespace {

using platform::TextureFormat;
using image::U32LE;

constexpr size_t HeaderEnd = 128;
constexpr uint32_t HeaderFlagMipCount = 0x20000;
constexpr uint32_t PixelAlphaPixels = 0x1;
constexpr uint32_t PixelAlphaOnly = 0x2;
constexpr uint32_t PixelFourCc = 0x4;
constexpr uint32_t PixelRgb = 0x40;
constexpr uint32_t PixelLuminance = 0x20000;

struct Layout {
  TextureFormat format;
  int blockBytes = 0;  // per 4x4 block; 0 for pixel formats
  int pixelBytes = 0;
  // Set when red is the third byte of a pixel in the file; Load then exchanges it with the first.
  bool swapRedBlue = false;
  bool alphaFirst4444 = false;  // ARGB 4:4:4:4 words, turned into the texture's RGBA 4:4:4:4
};

// Reads header fields up to byte 107 without checking the length itself, so Load calls it only
// once HeaderEnd bytes are known to be there.
std::optional<Layout> ChooseLayout(std::span<const std::byte> bytes) {
  const uint32_t flags = U32LE(bytes, 80);
  const uint32_t bitCount = U32LE(bytes, 88);
  const uint32_t red = U32LE(bytes, 92);
  const uint32_t green = U32LE(bytes, 96);
  const uint32_t blue = U32LE(bytes, 100);
  const uint32_t alpha = U32LE(bytes, 104);
  const bool rgb = (flags & PixelRgb) != 0;
  const bool alphaPixels = (flags & PixelAlphaPixels) != 0;

  if (flags & PixelFourCc) {
    const auto code = bytes.subspan(84, 4);
    if (DdsTextureLoader::HasTag(code, "DXT1")) return Layout{TextureFormat::DXT1, 8};
    if (DdsTextureLoader::HasTag(code, "DXT5")) return Layout{TextureFormat::DXT5, 16};
    // Any other code is a block format we cannot hand on: reading its blocks as pixels would
    // only give a scrambled picture.
    return std::nullopt;
  }
  std::optional<Layout> layout;
  if (rgb && green == 0xFF00 && ((red == 0xFF0000 && blue == 0xFF) || (red == 0xFF && blue == 0xFF0000))) {
    // A 32-bit file without the alpha flag gets RGB24 here and is refused by the size check below,
    // since 32 / 8 is 4, not 3.
    layout = alphaPixels ? Layout{TextureFormat::RGBA32, 0, 4} : Layout{TextureFormat::RGB24, 0, 3};
    layout->swapRedBlue = red == 0xFF0000;
  } else if (rgb && red == 0xF800 && green == 0x7E0 && blue == 0x1F) {
    layout = Layout{TextureFormat::RGB565, 0, 2};
  } else if (rgb && alphaPixels && alpha == 0xF000 && red == 0xF00 && green == 0xF0 && blue == 0xF) {
    layout = Layout{TextureFormat::RGBA4444, 0, 2, false, true};
  } else if (rgb && alphaPixels && red == 0xF000 && green == 0xF0 && blue == 0xF00 && alpha == 0xF) {
    layout = Layout{TextureFormat::RGBA4444, 0, 2};
  } else if (!rgb && ((flags & PixelAlphaOnly) != 0) != ((flags & PixelLuminance) != 0)) {
    // Comparing the two tests with != accepts exactly one of the flags; a header with both or
    // neither gets no layout.
    layout = Layout{TextureFormat::Alpha8, 0, 1};
  }
  // Pixels of another size than the format's would be read out of step.
  if (layout && bitCount / 8 != static_cast<uint32_t>(layout->pixelBytes)) return std::nullopt;
  return layout;
}

uint64_t LevelSize(const Layout& layout, uint64_t width, uint64_t height) {
  // Partial blocks count as whole ones: 10x6 in DXT1 takes 8 * 3 * 2 = 48 bytes, and 1x1 still
  // takes 8.
  if (layout.blockBytes > 0) return static_cast<uint64_t>(layout.blockBytes) * ((width + 3) / 4) * ((height + 3) / 4);
  return width * height * static_cast<uint64_t>(layout.pixelBytes);
}

// Puts the global mip limit back on every way out.
class MipLimitRestorer {
 public:
  MipLimitRestorer() : _saved(platform::QualitySettings::GlobalTextureMipmapLimit()) {}
  ~MipLimitRestorer() {
    if (platform::QualitySettings::GlobalTextureMipmapLimit() != _saved) {
      platform::QualitySettings::SetGlobalTextureMipmapLimit(_saved);
    }
  }
  // A copy would put the limit back a second time, at the end of its own scope.
  MipLimitRestorer(const MipLimitRestorer&) = delete;
  MipLimitRestorer& operator=(const MipLimitRestorer&) = delete;
  int Saved() const { return _saved; }

 private:
  int _saved;
};

}  // namespace

bool DdsTextureLoader::IsDds(std::span<const std::byte> bytes) { return bytes.size() >= 4 && HasTag(bytes, "DDS "); }

bool DdsTextureLoader::HasTag(std::span<const std::byte> bytes, std::string_view tag) {
  return tag.size() == 4 && image::MatchTag(bytes, 0, tag);
}

std::unique_ptr<platform::Texture2D> DdsTextureLoader::Load(std::span<const std::byte> bytes, int skipLevels) {
  // Data too short to judge raises, while a complete but different magic or header size returns
  // null, so a caller can tell a damaged file from another format.
  if (bytes.size() < 4) throw ImageReadError("DDS data ends inside its magic");
  if (!HasTag(bytes, "DDS ")) return nullptr;
  if (bytes.size() < 8) throw ImageReadError("DDS header cut short");
  if (U32LE(bytes, 4) != 124) return nullptr;
  if (bytes.size() < HeaderEnd) throw ImageReadError("DDS header cut short");

  const uint32_t headerFlags = U32LE(bytes, 8);
  const uint32_t fileHeight = U32LE(bytes, 12);
  const uint32_t fileWidth = U32LE(bytes, 16);
  const uint32_t mipCount = U32LE(bytes, 28);
  const std::optional<Layout> layout = ChooseLayout(bytes);
  if (!layout) return nullptr;
  image::CheckDimensions(fileWidth, fileHeight, "DDS");

  const uint64_t levels = (headerFlags & HeaderFlagMipCount) && mipCount > 1 ? mipCount : 1;
  // At least one level stays: with 5 levels, a request to skip 9 skips 4.
  const uint64_t skip = skipLevels <= 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(skipLevels), levels - 1);
  uint64_t width = fileWidth;
  uint64_t height = fileHeight;
  uint64_t offset = HeaderEnd;
  // For a 256x256 DXT1 file and a skip of 2, the offset becomes 128 + 32768 + 8192 = 41088 and the
  // sides end at 64.
  for (uint64_t level = 0; level < skip; ++level) {
    if (width == 1 && height == 1) {
      // Every level from here on is one pixel (or block): step over the rest at once.
      offset += (skip - level) * LevelSize(*layout, 1, 1);
      break;
    }
    offset += LevelSize(*layout, width, height);
    // Leaves early once the data is exceeded; the same test after the loop raises the error.
    if (offset > bytes.size()) break;
    width = std::max<uint64_t>(1, width / 2);
    height = std::max<uint64_t>(1, height / 2);
  }
  if (offset > bytes.size()) throw ImageReadError("DDS levels to skip run past the data");
  std::span<const std::byte> data = bytes.subspan(static_cast<size_t>(offset));

  std::vector<std::byte> converted;
  if (layout->swapRedBlue || layout->alphaFirst4444) {
    converted.assign(data.begin(), data.end());
    const auto step = static_cast<size_t>(layout->pixelBytes);
    if (layout->swapRedBlue) {
      // Runs over all remaining levels at once, as they lie back to back with no gaps. A tail of
      // fewer than three bytes stays as it is.
      for (size_t i = 0; i + 2 < converted.size(); i += step) std::swap(converted[i], converted[i + 2]);
    } else {
      for (size_t i = 0; i + 1 < converted.size(); i += 2) {
        // A R G B from the top nibble down becomes R G B A.
        const unsigned word = image::U8(converted, i) | image::U8(converted, i + 1) << 8;
        // The word 0xABCD, with alpha A, becomes 0xBCDA.
        const unsigned rotated = ((word << 4) | (word >> 12)) & 0xFFFFu;
        converted[i] = static_cast<std::byte>(rotated & 0xFFu);
        converted[i + 1] = static_cast<std::byte>(rotated >> 8);
      }
    }
    data = converted;
  }

  // Must be declared before the limit is changed and outlive the texture's creation; its
  // destructor runs after the return value is built, or when an error is raised.
  MipLimitRestorer limit;
  // The driver cannot drop levels of a block texture whose reduced sides are not whole blocks.
  const int t = limit.Saved();
  // Shifting a 64-bit value by 64 or more is undefined, hence the explicit zero.
  const auto reduced = [t](uint64_t side) { return t < 64 ? side >> t : 0; };
  // With a limit of 1, 100x100 reduces to 50x50, and 50 % 4 is 2, so the limit is lifted; 128x128
  // reduces to 64x64 and keeps it.
  if (layout->blockBytes > 0 && t >= 1 && reduced(width) % 4 != 0 && reduced(height) % 4 != 0) {
    platform::QualitySettings::SetGlobalTextureMipmapLimit(0);
  }
  // Hands over the converted copy itself; without one, the view of the caller's bytes is passed.
  if (!converted.empty()) {
    return image::MakeRawTexture(static_cast<int>(width), static_cast<int>(height), layout->format, levels > 1,
                                 std::move(converted));
  }
  return image::MakeRawTexture(static_cast<int>(width), static_cast<int>(height), layout->format, levels > 1, data);
}

}  // namespace resources
