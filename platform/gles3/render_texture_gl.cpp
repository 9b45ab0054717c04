// The GPU side of render textures.
#include <string>

#include "platform/gles3/gl_internal.h"
#include "platform/log.h"
#include "platform/render_texture.h"

namespace platform {
namespace {

// glTexStorage2D accepts only sized formats, which is why these are not plain GL_RGBA or GL_RGB.
GLenum ColorFormat(RenderTextureFormat format) {
  switch (format) {
    case RenderTextureFormat::Default:
    case RenderTextureFormat::ARGB32: return GL_RGBA8;
    case RenderTextureFormat::RGB565: return GL_RGB565;
    case RenderTextureFormat::ARGB4444: return GL_RGBA4;
  }
  return GL_RGBA8;
}

size_t PixelBytes(RenderTextureFormat format) {
  return format == RenderTextureFormat::RGB565 || format == RenderTextureFormat::ARGB4444 ? 2 : 4;
}

}  // namespace

namespace gles3 {

// Finds the answer by attaching a 4 × 4 texture of the format to a temporary framebuffer and
// asking GL whether that is complete. The result is kept until the next context resets the
// capabilities.
bool CanRender(RenderTextureFormat format) {
  Capabilities& caps = Caps();
  const auto index = static_cast<size_t>(format);
  if (!ContextCurrent()) return false;
  if (!caps.probed[index]) {
    // Set before the test, so a format that fails is also probed just once per context.
    caps.probed[index] = true;
    GLuint texture = 0;
    GLuint framebuffer = 0;
    glGenTextures(1, &texture);
    BindTextureToEdit(texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, ColorFormat(format), 4, 4);
    glGenFramebuffers(1, &framebuffer);
    BindFramebuffer(framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    caps.renderable[index] = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The probe leaves framebuffer 0 bound, not the one that was bound before the call.
    BindFramebuffer(0);
    glDeleteFramebuffers(1, &framebuffer);
    // Clears the cached binding, since the name may be given to the next texture created.
    ForgetTexture(texture);
    glDeleteTextures(1, &texture);
  }
  return caps.renderable[index];
}

}  // namespace gles3

// Returns at once when the texture and framebuffer both belong to the current context; otherwise
// builds them anew. _refused is tested first, so a target that failed once is not attempted, or
// logged, on every use.
bool RenderTexture::EnsureCreated() {
  if (!gles3::ContextCurrent() || _refused) return false;
  if (gles3::IsLive(_gpu) && gles3::IsLive(_framebuffer)) return true;
  ForgetGpu();
  _framebuffer = {};
  _depth = {};
  // Must come before the target's own framebuffer is bound, because a first probe rebinds the
  // framebuffer.
  if (!gles3::CanRender(_format)) {
    _refused = true;
    Log::Error("platform", "This graphics device cannot render to the requested render texture format");
    return false;
  }
  const uint32_t generation = gles3::ContextGeneration();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  gles3::BindTextureToEdit(texture);
  glTexStorage2D(GL_TEXTURE_2D, 1, ColorFormat(_format), _width, _height);
  _gpu = {texture, generation};
  // A new texture object starts with GL's default sampler settings, so PrepareForSampling has to
  // apply this texture's own again.
  _samplerDirty = true;
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  gles3::BindFramebuffer(framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  _framebuffer = {framebuffer, generation};
  if (_depthBits > 0) {
    GLuint depth = 0;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    // Any positive depth other than 16 gets 24 bits.
    glRenderbufferStorage(GL_RENDERBUFFER, _depthBits == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24, _width,
                          _height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    _depth = {depth, generation};
  }
  const size_t pixels = static_cast<size_t>(_width) * static_cast<size_t>(_height);
  // Depth of 24 bits is counted as 4 bytes per pixel. A 256 × 256 RGB565 target with 16-bit depth
  // counts 65536 × (2 + 2) = 262144 bytes.
  _gpuShare.Set(pixels * (PixelBytes(_format) + (_depthBits > 0 ? (_depthBits == 16 ? 2 : 4) : 0)));
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Log::Error("platform", "Render texture framebuffer is incomplete");
    // Runs after the names and the size were recorded, so the release covers all that was created
    // above.
    ReleaseTargetGpu();
    _refused = true;
    return false;
  }
  // A new target starts cleared, as every platform does not promise it.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | (_depthBits > 0 ? GL_DEPTH_BUFFER_BIT : 0u));
  return true;
}

// Creates the target on first use, so sampling one that was never drawn to reads cleared pixels. A
// result of 0 means there is no usable texture.
uint32_t RenderTexture::PrepareForSampling() {
  if (!EnsureCreated()) return 0;
  ApplySamplerIfDirty();
  return _gpu.name;
}

void RenderTexture::ReleaseTargetGpu() {
  if (gles3::IsLive(_framebuffer)) {
    // Deleting the bound framebuffer would make GL fall back to 0, which is not the screen when
    // headless, and would leave the cache holding a dead name.
    if (gles3::State().framebuffer == _framebuffer.name) gles3::BindFramebuffer(gles3::ScreenFramebuffer());
    glDeleteFramebuffers(1, &_framebuffer.name);
  }
  if (gles3::IsLive(_depth)) glDeleteRenderbuffers(1, &_depth.name);
  _framebuffer = {};
  _depth = {};
  ReleaseGpu();
}

}  // namespace platform
