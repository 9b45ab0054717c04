/*
 * Keeps one process-wide copy of the GL bindings, viewport and blend settings, next to the facts
 * read from the device. OnContextMade has to run first on a new context: it raises the generation,
 * refills the capabilities and puts GL and the copy into matching start states. From then on each
 * setter compares its arguments with the copy and calls GL only when they differ, so code that
 * calls GL directly must bring the two back in line itself.
 */
#include "platform/gles3/gl_internal.h"

#include <algorithm>

namespace platform::gles3 {
namespace {

bool g_current = false;
// Grows with every context made. Meshes and render textures store it beside their GL names, so a
// name from an earlier context can be told from a current one.
uint32_t g_generation = 0;
GLuint g_screenFramebuffer = 0;
Capabilities g_caps;
StateCache g_state;

const char* String(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  // glGetString returns null on failure, and building a std::string from null is undefined, hence
  // the empty text.
  return text ? text : "";
}

}  // namespace

bool ContextCurrent() { return g_current; }
uint32_t ContextGeneration() { return g_generation; }

void OnContextMade() {
  g_current = true;
  ++g_generation;
  // The defaults equal the initial state of a new GL context, except the viewport: its width of -1
  // matches no valid request, so the first SetViewport reaches GL.
  g_state = StateCache{};
  g_caps = Capabilities{};
  g_caps.version = String(GL_VERSION);
  g_caps.renderer = String(GL_RENDERER);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &g_caps.maxTextureSize);
  glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &g_caps.maxVertexUniformVectors);
  GLint count = 0;
  glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
  g_caps.compressedFormats.resize(static_cast<size_t>(std::max(count, 0)));
  // With a count of zero the list stays empty and SupportsCompressed answers false for everything.
  if (count > 0) glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, g_caps.compressedFormats.data());
  // The fixed state of every draw: 2D content is ordered by sorting, not by a depth test.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glBlendEquation(GL_FUNC_ADD);
  // Rows are tightly packed. A row of three 16-bit pixels takes 6 bytes, while GL's default
  // alignment of 4 would step 8 and skew the image.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // What meshes without texture coordinates or colours read.
  glVertexAttrib4f(1, 0.0f, 0.0f, 0.0f, 1.0f);
  glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
}

void OnContextGone() {
  g_current = false;
  g_screenFramebuffer = 0;
}

void SetScreen(GLuint framebuffer, int width, int height) {
  g_screenFramebuffer = framebuffer;
  (void)width;
  (void)height;
}

GLuint ScreenFramebuffer() { return g_screenFramebuffer; }

Capabilities& Caps() { return g_caps; }
StateCache& State() { return g_state; }

bool SupportsCompressed(GLenum internalFormat) {
  const auto& formats = g_caps.compressedFormats;
  return std::find(formats.begin(), formats.end(), static_cast<GLint>(internalFormat)) != formats.end();
}

void BindFramebuffer(GLuint framebuffer) {
  if (g_state.framebuffer == framebuffer) return;
  g_state.framebuffer = framebuffer;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void BindTexture(int unit, GLuint texture) {
  // The unit indexes the array directly, so it must lie in 0 to 15. A hit returns without touching
  // the active unit.
  if (g_state.textures[unit] == texture) return;
  if (g_state.activeUnit != unit) {
    g_state.activeUnit = unit;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  }
  g_state.textures[unit] = texture;
  glBindTexture(GL_TEXTURE_2D, texture);
}

void BindTextureToEdit(GLuint texture) {
  BindTexture(0, texture);
  // If the texture already sits on unit 0 while unit 3 is active, BindTexture returns early and
  // unit 3 stays active; this switches to 0.
  if (g_state.activeUnit != 0) {
    g_state.activeUnit = 0;
    glActiveTexture(GL_TEXTURE0);
  }
}

void UseProgram(GLuint program) {
  if (g_state.program == program) return;
  g_state.program = program;
  glUseProgram(program);
}

void BindVertexArray(GLuint vertexArray) {
  if (g_state.vertexArray == vertexArray) return;
  g_state.vertexArray = vertexArray;
  glBindVertexArray(vertexArray);
}

void SetViewport(int x, int y, int width, int height) {
  int* v = g_state.viewport;
  if (v[0] == x && v[1] == y && v[2] == width && v[3] == height) return;
  v[0] = x;
  v[1] = y;
  v[2] = width;
  v[3] = height;
  glViewport(x, y, width, height);
}

void SetBlend(GLenum src, GLenum dst, GLenum equation) { SetBlend(src, dst, src, dst, equation); }

void SetBlend(GLenum src, GLenum dst, GLenum srcAlpha, GLenum dstAlpha, GLenum equation) {
  // The four factors go to GL in one call, so a change in any one sends them all; the equation is
  // tracked separately.
  if (g_state.blendSrcRgb != src || g_state.blendDstRgb != dst || g_state.blendSrcAlpha != srcAlpha ||
      g_state.blendDstAlpha != dstAlpha) {
    g_state.blendSrcRgb = src;
    g_state.blendDstRgb = dst;
    g_state.blendSrcAlpha = srcAlpha;
    g_state.blendDstAlpha = dstAlpha;
    glBlendFuncSeparate(src, dst, srcAlpha, dstAlpha);
  }
  if (g_state.blendEquation != equation) {
    g_state.blendEquation = equation;
    glBlendEquation(equation);
  }
}

// GL drops a deleted texture from its units and may hand out the name again. With a stale entry,
// BindTexture would take the new texture for bound and skip the call.
void ForgetTexture(GLuint texture) {
  for (GLuint& bound : g_state.textures) {
    if (bound == texture) bound = 0;
  }
}

GLenum ToGl(BlendFactor factor) {
  switch (factor) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::DstColor: return GL_DST_COLOR;
    case BlendFactor::SrcColor: return GL_SRC_COLOR;
    case BlendFactor::OneMinusDstColor: return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::DstAlpha: return GL_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::SrcAlphaSaturate: return GL_SRC_ALPHA_SATURATE;
    case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return GL_ONE;
}

GLenum ToGl(BlendOp op) {
  switch (op) {
    case BlendOp::Add: return GL_FUNC_ADD;
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::ReverseSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

}  // namespace platform::gles3
