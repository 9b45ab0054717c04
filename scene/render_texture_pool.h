#pragma once

// Temporary render textures sized and formatted for the device: snapshots of the scene
// transitions and the pictures of object imposters come from here and go back here.

#include "platform/graphics_types.h"
#include "platform/render_texture.h"

namespace scene {

// What the pool needs to know of the device; passed in so the sizing rules can be tried
// without a GPU.
struct DeviceFacts {
  int maxTextureSize = 0;
  int systemMemoryMB = 0;
  bool renders565 = false;
  bool renders4444 = false;

  // The running device's facts.
  static DeviceFacts Current();
};

struct TextureRequest {
  int width = 0;
  int height = 0;
  platform::RenderTextureFormat format = platform::RenderTextureFormat::Default;
};

class RenderTexturePool {
 public:
  // Below this much memory pictures are smaller and cheaper.
  static constexpr int LowMemoryMB = 1900;

  // The size and format Acquire asks the platform for on a device with these facts.
  static TextureRequest Plan(const DeviceFacts& device, int width, int height, bool lowPrecision,
                             bool keepPrecisionOnLowMemory, bool needAlpha);
  // None when the platform cannot make the texture (no context, a side outside its limits).
  static platform::RenderTexture* Acquire(int width, int height, bool lowPrecision, bool keepPrecisionOnLowMemory,
                                          bool needAlpha);
  static void Release(platform::RenderTexture* texture);
};

}  // namespace scene
