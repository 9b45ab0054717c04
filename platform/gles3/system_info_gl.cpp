/*
 * Answers questions about the device: memory size comes from the operating system, while texture,
 * uniform and version answers come from the GL layer. Without a current context the limits read 0,
 * the version is empty and compressed formats count as unsupported, so answers taken that early do
 * not describe the device.
 */
#include <unistd.h>

#include "platform/gles3/gl_internal.h"
#include "platform/graphics.h"
#include "platform/texture.h"

namespace platform {

int SystemInfo::MaxTextureSize() { return gles3::ContextCurrent() ? gles3::Caps().maxTextureSize : 0; }
int SystemInfo::MaxVertexUniformVectors() {
  return gles3::ContextCurrent() ? gles3::Caps().maxVertexUniformVectors : 0;
}

int SystemInfo::SystemMemorySizeMB() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf returns -1 when it cannot tell, and that becomes 0.
  if (pages <= 0 || pageSize <= 0) return 0;
  // The product is widened first because it can exceed a 32-bit long: 1048576 pages of 4096 bytes
  // are 4096 MB.
  return static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
}

bool SystemInfo::SupportsTextureFormat(TextureFormat format) {
  if (!Texture2D::IsCompressed(format)) return true;
  if (!gles3::ContextCurrent()) return false;
  // These enums have to match those ToGl picks for uploads, since Texture2D::Upload checks support
  // by the same value.
  switch (format) {
    case TextureFormat::DXT1: return gles3::SupportsCompressed(GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    case TextureFormat::DXT5: return gles3::SupportsCompressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    case TextureFormat::ETC_RGB4: return gles3::SupportsCompressed(GL_ETC1_RGB8_OES);
    case TextureFormat::ETC2_RGB: return gles3::SupportsCompressed(GL_COMPRESSED_RGB8_ETC2);
    case TextureFormat::ETC2_RGBA8: return gles3::SupportsCompressed(GL_COMPRESSED_RGBA8_ETC2_EAC);
    case TextureFormat::ETC2_RGBA1: return gles3::SupportsCompressed(GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2);
    case TextureFormat::PVRTC_RGB2: return gles3::SupportsCompressed(GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG);
    case TextureFormat::PVRTC_RGBA2: return gles3::SupportsCompressed(GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG);
    case TextureFormat::PVRTC_RGB4: return gles3::SupportsCompressed(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG);
    case TextureFormat::PVRTC_RGBA4: return gles3::SupportsCompressed(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG);
    default: return false;
  }
}

bool SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat format) { return gles3::CanRender(format); }

std::string SystemInfo::GraphicsDeviceVersion() { return gles3::ContextCurrent() ? gles3::Caps().version : ""; }

}  // namespace platform
