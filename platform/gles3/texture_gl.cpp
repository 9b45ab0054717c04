// The GPU side of textures.
#include <algorithm>
#include <string>

#include "platform/gles3/gl_internal.h"
#include "platform/log.h"
#include "platform/render_texture.h"
#include "platform/texture.h"

namespace platform {
namespace {

// The format arguments of one upload. Compressed uploads use only internalFormat.
struct GlFormat {
  GLenum internalFormat;
  GLenum format;  // 0 for compressed
  GLenum type;
};

// Each row is a combination that GL ES 3 accepts together, so the three values should be changed
// as a set. Alpha8 is stored in the red channel, and Upload sets the swizzle that moves it to
// alpha.
GlFormat ToGl(TextureFormat format) {
  switch (format) {
    case TextureFormat::Alpha8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case TextureFormat::RGB24: return {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE};
    case TextureFormat::RGBA32: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    // Uploaded as it is; the sampler swaps red and blue back.
    case TextureFormat::BGRA32: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case TextureFormat::RGB565: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case TextureFormat::RGBA4444: return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    case TextureFormat::DXT1: return {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0};
    case TextureFormat::DXT5: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0};
    case TextureFormat::ETC_RGB4: return {GL_ETC1_RGB8_OES, 0, 0};
    case TextureFormat::ETC2_RGB: return {GL_COMPRESSED_RGB8_ETC2, 0, 0};
    case TextureFormat::ETC2_RGBA8: return {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0};
    case TextureFormat::ETC2_RGBA1: return {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0};
    case TextureFormat::PVRTC_RGB2: return {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0};
    case TextureFormat::PVRTC_RGBA2: return {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0};
    case TextureFormat::PVRTC_RGB4: return {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0};
    case TextureFormat::PVRTC_RGBA4: return {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0};
  }
  // Reached only by a value outside the listed formats.
  return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

// Gives the name for Upload's refusal message, which is logged only for compressed formats.
const char* FormatName(TextureFormat format) {
  switch (format) {
    case TextureFormat::DXT1: return "DXT1";
    case TextureFormat::DXT5: return "DXT5";
    case TextureFormat::ETC_RGB4: return "ETC_RGB4";
    case TextureFormat::ETC2_RGB: return "ETC2_RGB";
    case TextureFormat::ETC2_RGBA8: return "ETC2_RGBA8";
    case TextureFormat::ETC2_RGBA1: return "ETC2_RGBA1";
    case TextureFormat::PVRTC_RGB2: return "PVRTC_RGB2";
    case TextureFormat::PVRTC_RGBA2: return "PVRTC_RGBA2";
    case TextureFormat::PVRTC_RGB4: return "PVRTC_RGB4";
    case TextureFormat::PVRTC_RGBA4: return "PVRTC_RGBA4";
    default: return "uncompressed";
  }
}

GLint ToGl(TextureWrapMode mode) {
  switch (mode) {
    case TextureWrapMode::Repeat: return GL_REPEAT;
    case TextureWrapMode::Clamp: return GL_CLAMP_TO_EDGE;
    case TextureWrapMode::Mirror: return GL_MIRRORED_REPEAT;
  }
  return GL_REPEAT;
}

}  // namespace

// Sends filter and wrap modes only after a change or for a new GL texture. While there is no live
// texture the flag stays set, so the settings are applied once one exists.
void Texture::ApplySamplerIfDirty() {
  if (!_samplerDirty || !gles3::IsLive(_gpu)) return;
  _samplerDirty = false;
  gles3::BindTextureToEdit(_gpu.name);
  const bool mips = _mipCount > 1;
  GLint minFilter = GL_LINEAR;
  GLint magFilter = GL_LINEAR;
  switch (_filter) {
    case FilterMode::Point:
      // Filters that read mip levels are used only when the texture has more than one.
      minFilter = mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
      magFilter = GL_NEAREST;
      break;
    // Bilinear blends within the nearest mip level, Trilinear also between two levels.
    // Magnification has no mip choice in GL, so both leave it at GL_LINEAR.
    case FilterMode::Bilinear: minFilter = mips ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR; break;
    case FilterMode::Trilinear: minFilter = mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR; break;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, ToGl(_wrap));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, ToGl(_wrap));
}

// The binding cache is told before the deletion because GL may reuse the name. After a context
// loss there is nothing to delete, and only the record of the texture is dropped.
void Texture::ReleaseGpu() {
  if (gles3::IsLive(_gpu)) {
    gles3::ForgetTexture(_gpu.name);
    glDeleteTextures(1, &_gpu.name);
  }
  ForgetGpu();
}

// Sends the CPU copy to the GPU, creating the GL texture when none is live. A caller needs a
// current context, as it is not checked here. The pending flag is cleared first, so a failed
// upload does not stay pending.
bool Texture2D::Upload() {
  _uploadPending = false;
  const GlFormat gl = platform::ToGl(_format);
  const bool compressed = IsCompressed(_format);
  if (compressed && !gles3::SupportsCompressed(gl.internalFormat)) {
    _refused = true;
    Log::Error("platform", std::string("Texture format ") + FormatName(_format) +
                               " is not supported by this graphics device");
    return false;
  }
  if (!gles3::IsLive(_gpu)) {
    GLuint name = 0;
    glGenTextures(1, &name);
    _gpu = {name, gles3::ContextGeneration()};
    _samplerDirty = true;
    // A new name has no storage yet, so the first upload has to define each level before any can
    // be rewritten.
    _gpuSized = false;
  }
  gles3::BindTextureToEdit(_gpu.name);
  while (glGetError() != GL_NO_ERROR) {
  }  // earlier errors are not this upload's
  // When GL builds the mips only the first level is sent. Otherwise a chain of 5 levels with 2
  // dropped sends 3.
  const int levels = _generateMips ? 1 : _mipCount - _droppedLevels;
  // The levels the mip limit drops come first in the data.
  size_t offset = DataSize(_format, _width, _height, _droppedLevels);
  // With one level dropped, a 1024x512 texture sends 512x256 as GL level 0 and 256x128 as level 1.
  // The lower bound of 1 covers long shapes, where one side reaches 1 before the other: 4x1, 2x1,
  // 1x1.
  for (int level = 0; level < levels; ++level) {
    const int w = std::max(1, _width >> (level + _droppedLevels));
    const int h = std::max(1, _height >> (level + _droppedLevels));
    const size_t size = DataSize(_format, w, h, 1);
    const std::byte* bytes = _data.data() + offset;
    if (compressed) {
      glCompressedTexImage2D(GL_TEXTURE_2D, level, gl.internalFormat, w, h, 0, static_cast<GLsizei>(size), bytes);
    } else if (_gpuSized) {
      // Same size and format as before (a video frame, say): rewrite in place.
      glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, gl.format, gl.type, bytes);
    } else {
      // Rows are sent without padding. RGB24 rows often are not a multiple of 4 bytes, so this
      // depends on the context keeping an unpack alignment of 1.
      glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(gl.internalFormat), w, h, 0, gl.format, gl.type, bytes);
    }
    offset += size;
  }
  // Tells GL where the chain ends: 5 levels with 2 dropped end at level 2. By default GL expects
  // levels down to 1x1, and a shorter chain would be incomplete under a mip filter. It is set
  // before glGenerateMipmap, which stops at this level.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, _mipCount - 1 - _droppedLevels);
  if (_format == TextureFormat::Alpha8) {
    // Alpha-only data samples as white with that alpha, so a colour tints it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
  } else if (_format == TextureFormat::BGRA32) {
    // Green and alpha keep their default mapping.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
  }
  if (_generateMips) glGenerateMipmap(GL_TEXTURE_2D);
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    // The CPU copy is still there at this point, because it is released only after success.
    // Clearing _gpuSized makes a later upload define the storage anew.
    _refused = true;
    _gpuSized = false;
    Log::Error("platform", "Texture upload failed with GL error " + std::to_string(error));
    return false;
  }
  // Mip levels that were generated rather than sent are not all allocated by level-0 uploads.
  _gpuSized = !compressed && !_generateMips;
  // Generated levels take the whole chain below the first.
  _gpuShare.Set(_generateMips ? DataSize(_format, _width, _height, _mipCount)
                              : DataSize(_format, std::max(1, _width >> _droppedLevels),
                                         std::max(1, _height >> _droppedLevels), _mipCount - _droppedLevels));
  // A texture that need not be read gives up its CPU copy once the GPU has it. clear() alone would
  // keep the memory reserved, and the count is refreshed after the change.
  if (!_readable) {
    _data.clear();
    _data.shrink_to_fit();
    CountCpuCopy();
  }
  return true;
}

// Copies pixels from the active render texture, or from the screen when none is active, into this
// texture's CPU copy. The GPU side is not touched here, so the new pixels show only after an
// upload.
bool Texture2D::ReadPixels(RectInt source, int destX, int destY) {
  if (!gles3::ContextCurrent()) {
    Log::Error("platform", "ReadPixels needs a graphics context");
    return false;
  }
  if (_format != TextureFormat::RGBA32 && _format != TextureFormat::RGB24) {
    Log::Error("platform", "ReadPixels writes only RGBA32 and RGB24 textures");
    return false;
  }
  if (source.width < 1 || source.height < 1 || destX < 0 || destY < 0 || destX + source.width > _width ||
      destY + source.height > _height) {
    Log::Error("platform", "ReadPixels rectangle does not fit the texture");
    return false;
  }
  RenderTexture* active = RenderTexture::Active();
  if (active) {
    // An active render texture may not exist on the GPU yet, and its framebuffer is needed for
    // reading.
    if (!active->EnsureCreated()) return false;
    gles3::BindFramebuffer(active->FramebufferName());
  } else {
    gles3::BindFramebuffer(gles3::ScreenFramebuffer());
  }
  // Read as four channels even for RGB24, since RGBA with unsigned bytes is the pair GL ES
  // guarantees for ordinary colour buffers. Four-byte pixels also leave no row padding to account
  // for.
  std::vector<uint8_t> rgba(static_cast<size_t>(source.width) * static_cast<size_t>(source.height) * 4);
  glReadPixels(source.x, source.y, source.width, source.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  const size_t full = DataSize(_format, _width, _height, _mipCount);
  // The copy may have been released after an upload. It then comes back as zeros, so pixels
  // outside the rectangle are zero; a copy of full size keeps them. Only the first mip level is
  // written below.
  if (_data.size() != full) _data.assign(full, std::byte{0});
  CountCpuCopy();
  const size_t bpp = _format == TextureFormat::RGBA32 ? 4 : 3;
  for (int row = 0; row < source.height; ++row) {
    for (int col = 0; col < source.width; ++col) {
      // For a 64-wide RGB24 texture with destX 2 and destY 1, the first pixel goes to byte (1 * 64
      // + 2) * 3 = 198.
      const uint8_t* from = rgba.data() + (static_cast<size_t>(row) * static_cast<size_t>(source.width) + static_cast<size_t>(col)) * 4;
      std::byte* to = _data.data() + (static_cast<size_t>(destY + row) * static_cast<size_t>(_width) +
                                      static_cast<size_t>(destX + col)) * bpp;
      // With three bytes per pixel the alpha that was read is left behind.
      for (size_t k = 0; k < bpp; ++k) to[k] = std::byte{from[k]};
    }
  }
  return true;
}

}  // namespace platform
