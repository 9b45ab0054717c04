// Textures rewritten in place from rows with their own pitch.
#include <string>

#include "platform/gles3/gl_internal.h"
#include "platform/log.h"
#include "platform/stream_texture.h"

namespace platform {

namespace {
constexpr int MaxSide = 16384;
}  // namespace

StreamTexture::StreamTexture(int width, int height, Channels channels)
    : Texture(width, height, 1, MemoryKind::RenderTarget), _channels(channels) {
  _wrap = TextureWrapMode::Clamp;
}

// The size is checked here because the constructor does not do it. No GL call is made yet; storage
// comes with the first update or sampling.
std::unique_ptr<StreamTexture> StreamTexture::Create(int width, int height, Channels channels) {
  if (width < 1 || height < 1 || width > MaxSide || height > MaxSide) {
    Log::Error("platform", "Texture size " + std::to_string(width) + "x" + std::to_string(height) +
                               " is outside 1.." + std::to_string(MaxSide));
    return nullptr;
  }
  return std::unique_ptr<StreamTexture>(new StreamTexture(width, height, channels));
}

// Does nothing when storage is live. A GL failure sets _refused, which stops later calls from
// trying and logging again, while a missing context only postpones the work.
bool StreamTexture::Allocate() {
  if (gles3::IsLive(_gpu)) return true;
  if (_refused || !gles3::ContextCurrent()) return false;
  while (glGetError() != GL_NO_ERROR) {
  }  // earlier errors are not ours
  GLuint name = 0;
  glGenTextures(1, &name);
  gles3::BindTextureToEdit(name);
  // Immutable storage: updates only copy rows, they never reallocate.
  glTexStorage2D(GL_TEXTURE_2D, 1, _channels == Channels::Rgba ? GL_RGBA8 : GL_R8, _width, _height);
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    // GL can hand out a deleted name again, so the binding cache must drop it first.
    gles3::ForgetTexture(name);
    glDeleteTextures(1, &name);
    _refused = true;
    Log::Error("platform", "Stream texture allocation failed with GL error " + std::to_string(error));
    return false;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  _gpu = {name, gles3::ContextGeneration()};
  _gpuShare.Set(static_cast<size_t>(_width) * static_cast<size_t>(_height) * static_cast<size_t>(BytesPerPixel()));
  // A new GL texture starts with default sampler settings, so the wrap and filter modes have to be
  // sent again.
  _samplerDirty = true;
  return true;
}

// Bad arguments are rejected before anything is allocated. Comparing count with _height - first
// avoids overflow in first + count. GL takes the row length in pixels, hence the divisible pitch:
// 512 bytes with 4-byte pixels is a row length of 128.
bool StreamTexture::UpdateRows(int first, int count, const uint8_t* rows, int pitch) {
  const int pixelBytes = BytesPerPixel();
  if (!rows || first < 0 || count < 1 || count > _height - first || pitch < _width * pixelBytes ||
      pitch % pixelBytes != 0 || !Allocate())
    return false;
  gles3::BindTextureToEdit(_gpu.name);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / pixelBytes);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, _width, count, _channels == Channels::Rgba ? GL_RGBA : GL_RED,
                  GL_UNSIGNED_BYTE, rows);
  // Other uploads send tight rows (the context keeps an alignment of 1).
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  return true;
}

// Returns 0 as the texture name when there is no storage.
uint32_t StreamTexture::PrepareForSampling() {
  if (!Allocate()) return 0;
  ApplySamplerIfDirty();
  return _gpu.name;
}

}  // namespace platform
