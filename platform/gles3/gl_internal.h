#pragma once

// GL headers and the GL-side state shared by the files of this folder. Never include this from
// outside platform/gles3/.

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gles3/context.h"
#include "platform/graphics_types.h"

namespace platform::gles3 {

// What the device offers, read once per context.
struct Capabilities {
  std::string version;
  std::string renderer;
  int maxTextureSize = 0;
  int maxVertexUniformVectors = 0;
  std::vector<GLint> compressedFormats;
  bool renderable[4] = {};  // by RenderTextureFormat, probed on first ask
  bool probed[4] = {};
};

// Redundant GL calls cost measurable time on llvmpipe; everything that binds goes through here.
struct StateCache {
  static constexpr int Units = 16;
  GLuint program = 0;
  GLuint vertexArray = 0;
  GLuint framebuffer = 0;
  int activeUnit = 0;
  GLuint textures[Units] = {};
  GLenum blendSrcRgb = GL_ONE;
  GLenum blendDstRgb = GL_ZERO;
  GLenum blendSrcAlpha = GL_ONE;
  GLenum blendDstAlpha = GL_ZERO;
  GLenum blendEquation = GL_FUNC_ADD;
  int viewport[4] = {-1, -1, -1, -1};
};

// Called by the display when it made its context current, and before it destroys it.
void OnContextMade();
void OnContextGone();
// The framebuffer that stands for the screen (0 for a window, an offscreen one when headless).
void SetScreen(GLuint framebuffer, int width, int height);
GLuint ScreenFramebuffer();

Capabilities& Caps();
StateCache& State();

bool SupportsCompressed(GLenum internalFormat);
bool CanRender(RenderTextureFormat format);

void BindFramebuffer(GLuint framebuffer);
void BindTexture(int unit, GLuint texture);
// Binds `texture` on unit 0 and makes unit 0 the active one, so that the glTex* calls that follow
// reach it: BindTexture alone may find it bound already while another unit is active.
void BindTextureToEdit(GLuint texture);
void UseProgram(GLuint program);
void BindVertexArray(GLuint vertexArray);
void SetViewport(int x, int y, int width, int height);
void SetBlend(GLenum src, GLenum dst, GLenum equation);
void SetBlend(GLenum src, GLenum dst, GLenum srcAlpha, GLenum dstAlpha, GLenum equation);
// Forgets bindings of a deleted texture.
void ForgetTexture(GLuint texture);

GLenum ToGl(BlendFactor factor);
GLenum ToGl(BlendOp op);

}  // namespace platform::gles3
