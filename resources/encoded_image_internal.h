#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "platform/texture.h"

namespace resources::image {

// The platform decoder of the texture loader: JPEG and PNG data into a not readable RGBA
// texture, bottom row first. None when the data is neither, is damaged or cut short, or is
// larger than the limits allow.
std::unique_ptr<platform::Texture2D> DecodeEncodedImage(std::span<const std::byte> bytes);

}  // namespace resources::image
