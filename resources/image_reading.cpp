/*
 * Checks picture sizes against the limits before memory is taken for them, and turns raw pixel
 * data into textures. The sides are checked first, so that the later size arithmetic works on
 * bounded numbers. The span version of MakeRawTexture copies what the texture needs and hands it
 * to the vector version, which checks again and creates the texture. Failures found here are
 * thrown as ImageReadError.
 */
#include "resources/image_reading_internal.h"

#include <string>

namespace resources::image {

void CheckDimensions(int64_t width, int64_t height, std::string_view format) {
  const int64_t limit = ImageLimits::maxDimension;
  if (width < 1 || height < 1 || width > limit || height > limit) {
    throw ImageReadError(std::string(format) + " image of " + std::to_string(width) + "x" + std::to_string(height) +
                         " is outside 1.." + std::to_string(limit));
  }
}

bool FitsDecodedBudget(uint64_t width, uint64_t height) {
  // The budget is divided instead of the product multiplied: 64 MiB allows 16777216 pixels, so
  // 4096x4096 just fits and 4096x4097 does not. The caller must make sure that width * height
  // cannot wrap.
  return width * height <= ImageLimits::maxDecodedBytes / 4;
}

void CheckDecodedSize(int64_t width, int64_t height, std::string_view format) {
  // Must come first: a negative side would turn into a huge unsigned number in the casts below.
  CheckDimensions(width, height, format);
  if (!FitsDecodedBudget(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
    throw ImageReadError(std::string(format) + " image of " + std::to_string(width) + "x" + std::to_string(height) +
                         " would take more than " + std::to_string(ImageLimits::maxDecodedBytes) +
                         " bytes decoded");
  }
}

namespace {

// Checked before anything takes memory for what the data cannot fill.
size_t NeededBytes(int width, int height, platform::TextureFormat format, bool mipChain, size_t given) {
  // Rejects zero and negative sides before they reach the mip count and size calculations.
  CheckDimensions(width, height, "texture");
  const int mipCount = mipChain ? platform::Texture2D::FullMipCount(width, height) : 1;
  const size_t needed = platform::Texture2D::DataSize(format, width, height, mipCount);
  if (given < needed) {
    throw ImageReadError("texture data too short: " + std::to_string(given) + " bytes for " + std::to_string(width) +
                         "x" + std::to_string(height) + " with " + std::to_string(mipCount) + " level(s), which needs " +
                         std::to_string(needed));
  }
  return needed;
}

}  // namespace

std::unique_ptr<platform::Texture2D> MakeRawTexture(int width, int height, platform::TextureFormat format,
                                                    bool mipChain, std::span<const std::byte> data) {
  const size_t needed = NeededBytes(width, height, format, mipChain, data.size());
  // The check above guarantees that the span holds this many bytes; any beyond them are dropped.
  // The temporary vector selects the overload below, so this does not call itself.
  return MakeRawTexture(width, height, format, mipChain, std::vector<std::byte>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(needed)));
}

std::unique_ptr<platform::Texture2D> MakeRawTexture(int width, int height, platform::TextureFormat format,
                                                    bool mipChain, std::vector<std::byte>&& data) {
  (void)NeededBytes(width, height, format, mipChain, data.size());
  // The vector is given away here, so the caller must not rely on its content afterwards, even
  // when an exception follows.
  auto texture = platform::Texture2D::CreateWithRawData(width, height, format, mipChain, std::move(data), false);
  if (!texture) throw ImageReadError("texture of " + std::to_string(width) + "x" + std::to_string(height) + " refused");
  texture->Apply(false);
  return texture;
}

}  // namespace resources::image
