#pragma once

#include <cstdint>
#include <memory>

#include "platform/texture.h"

namespace platform {

// A texture that cameras and blits draw into. Its GPU objects are made when first needed, so one
// can be created before the context. Owned by its creator, or by the temporary pool.
class RenderTexture final : public Texture {
 public:
  // None (with a log line) for a side outside 1..16384 or a depth other than 0, 16 or 24.
  static std::unique_ptr<RenderTexture> Create(int width, int height, int depthBits = 0,
                                               RenderTextureFormat format = RenderTextureFormat::Default);
  ~RenderTexture() override;

  // A texture of that description from the pool, reused when one was released before. Every
  // texture taken must be given back; textures left unused for a while are freed.
  static RenderTexture* GetTemporary(int width, int height, int depthBits = 0,
                                     RenderTextureFormat format = RenderTextureFormat::Default);
  static void ReleaseTemporary(RenderTexture* texture);
  // Pool upkeep, once per rendered frame.
  static void EndFrame();
  // Textures the pool holds, in use or free.
  static size_t TemporaryCount();

  // The target of ReadPixels; none means the screen.
  static RenderTexture* Active();
  static void SetActive(RenderTexture* texture);

  RenderTextureFormat Format() const { return _format; }
  int DepthBits() const { return _depthBits; }

  // Makes the GPU objects; false without a context or when the device cannot render the format.
  bool EnsureCreated();
  uint32_t FramebufferName() const { return _framebuffer.name; }
  uint32_t PrepareForSampling() override;

 private:
  RenderTexture(int width, int height, int depthBits, RenderTextureFormat format);
  void ReleaseTargetGpu();

  RenderTextureFormat _format;
  int _depthBits;
  gles3::GpuName _framebuffer;
  gles3::GpuName _depth;
  bool _refused = false;
};

}  // namespace platform
