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

std::unique_ptr<platform::Texture2D> MakeRawTexture(int width, int height, platform::TextureFormat format,
                                                    bool mipChain, std::span<const std::byte> data) {
  // Checked before the texture takes memory for what the data cannot fill.
  const int mipCount = mipChain ? platform::Texture2D::FullMipCount(width, height) : 1;
  if (width >= 1 && height >= 1 && data.size() < platform::Texture2D::DataSize(format, width, height, mipCount)) {
    throw ImageReadError("texture data too short: " + std::to_string(data.size()) + " bytes for " +
                         std::to_string(width) + "x" + std::to_string(height) + " with " + std::to_string(mipCount) +
                         " level(s)");
  }
  auto texture = platform::Texture2D::Create(width, height, format, mipChain, false);
  if (!texture) throw ImageReadError("texture of " + std::to_string(width) + "x" + std::to_string(height) + " refused");
  if (!texture->LoadRawTextureData(data)) throw ImageReadError("texture data refused");
  texture->Apply(false);
  return texture;
}

}  // namespace resources::image
