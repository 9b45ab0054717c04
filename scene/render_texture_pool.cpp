/*
 * Chooses size and pixel format for temporary render textures and borrows them from the platform.
 * Acquire reads the device facts anew on each call and hands them to Plan, which works from its
 * arguments, so a plan can also be made for a device other than the current one. The texture may
 * be smaller than requested, and whoever acquires it has to give it back through Release.
 */
#include "scene/render_texture_pool.h"

#include <algorithm>
#include <cstdint>

#include "platform/graphics.h"

namespace scene {

DeviceFacts DeviceFacts::Current() {
  DeviceFacts facts;
  facts.maxTextureSize = platform::SystemInfo::MaxTextureSize();
  facts.systemMemoryMB = platform::SystemInfo::SystemMemorySizeMB();
  facts.renders565 = platform::SystemInfo::SupportsRenderTextureFormat(platform::RenderTextureFormat::RGB565);
  facts.renders4444 = platform::SystemInfo::SupportsRenderTextureFormat(platform::RenderTextureFormat::ARGB4444);
  return facts;
}

TextureRequest RenderTexturePool::Plan(const DeviceFacts& device, int width, int height, bool lowPrecision,
                                       bool keepPrecisionOnLowMemory, bool needAlpha) {
  const bool lowMemory = device.systemMemoryMB < LowMemoryMB;
  const int64_t maxSide = lowMemory ? 1024 : std::min(device.maxTextureSize, 2048);
  TextureRequest request{width, height, platform::RenderTextureFormat::Default};
  // 64-bit products: a huge side must not overflow before the division.
  if (width < height && height > maxSide) {
    // The longer side goes to the limit and the other follows in proportion: 1000 x 4000 with a
    // limit of 2048 becomes 512 x 2048.
    request.width = static_cast<int>(maxSide * width / height);
    request.height = static_cast<int>(maxSide);
  } else if (width >= height && width > maxSide) {
    request.height = static_cast<int>(maxSide * height / width);
    request.width = static_cast<int>(maxSide);
  }
  // keepPrecisionOnLowMemory cancels only the reduction caused by low memory; an explicit
  // lowPrecision still applies. Where the device cannot render the smaller format, Default stays.
  if (lowPrecision || (lowMemory && !keepPrecisionOnLowMemory)) {
    if (needAlpha && device.renders4444) request.format = platform::RenderTextureFormat::ARGB4444;
    if (!needAlpha && device.renders565) request.format = platform::RenderTextureFormat::RGB565;
  }
  return request;
}

platform::RenderTexture* RenderTexturePool::Acquire(int width, int height, bool lowPrecision,
                                                    bool keepPrecisionOnLowMemory, bool needAlpha) {
  const TextureRequest request =
      Plan(DeviceFacts::Current(), width, height, lowPrecision, keepPrecisionOnLowMemory, needAlpha);
  return platform::RenderTexture::GetTemporary(request.width, request.height, 0, request.format);
}

void RenderTexturePool::Release(platform::RenderTexture* texture) {
  if (texture) platform::RenderTexture::ReleaseTemporary(texture);
}

}  // namespace scene
