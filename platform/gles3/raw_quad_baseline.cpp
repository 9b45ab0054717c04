/*
 * Draws a list of tinted, textured quads with direct GL calls, spending one matrix, one tint and
 * one draw call on each. The constructor builds the program, a shared unit quad and the texture;
 * DrawFrame then reuses them for every quad, and the destructor deletes them. All three need a
 * current context, and all bypass the caching setters and reset the shared state cache themselves.
 */
#include "platform/gles3/raw_quad_baseline.h"

#include "platform/gles3/gl_internal.h"

namespace platform::gles3 {
namespace {

constexpr const char* VertexSource = R"(#version 300 es
precision highp float;
in vec3 position;
in vec2 texCoord;
uniform mat4 mvp;
uniform vec4 tint;
out vec2 uv;
out vec4 color;
void main() {
  gl_Position = mvp * vec4(position, 1.0);
  uv = texCoord;
  color = tint;
}
)";

constexpr const char* FragmentSource = R"(#version 300 es
precision highp float;
in vec2 uv;
in vec4 color;
uniform sampler2D mainTexture;
out vec4 fragColor;
void main() {
  fragColor = texture(mainTexture, uv) * color;
}
)";

GLuint CompileStage(GLenum stage, const char* source) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

}  // namespace

struct RawQuadBaseline::Gl {
  GLuint program = 0;
  GLuint vertexArray = 0;
  GLuint buffers[3] = {};
  GLuint texture = 0;
  GLint mvp = -1;
  // Both locations are looked up once after linking; GL ignores uniform calls made with -1.
  GLint tint = -1;
};

RawQuadBaseline::RawQuadBaseline(std::vector<Quad> quads, std::span<const uint8_t> rgba, int textureSize)
    : _quads(std::move(quads)), _gl(std::make_unique<Gl>()) {
  Gl& gl = *_gl;
  GLuint vertex = CompileStage(GL_VERTEX_SHADER, VertexSource);
  GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, FragmentSource);
  gl.program = glCreateProgram();
  glAttachShader(gl.program, vertex);
  glAttachShader(gl.program, fragment);
  // Attribute locations take effect at link time, so they must be set before glLinkProgram. They
  // match the 0 and 1 used for the vertex arrays below.
  glBindAttribLocation(gl.program, 0, "position");
  glBindAttribLocation(gl.program, 1, "texCoord");
  glLinkProgram(gl.program);
  // Attached shaders are only marked for deletion here and live on until the program is deleted.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  gl.mvp = glGetUniformLocation(gl.program, "mvp");
  gl.tint = glGetUniformLocation(gl.program, "tint");

  // Corners run (0,0), (1,0), (0,1), (1,1), in the same order as the texture coordinates, so each
  // corner's position equals its coordinate. The indices form two triangles that share the edge
  // between corners 1 and 2.
  const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  const float uvs[] = {0, 0, 1, 0, 0, 1, 1, 1};
  const uint16_t indices[] = {0, 2, 1, 2, 3, 1};
  glGenVertexArrays(1, &gl.vertexArray);
  glBindVertexArray(gl.vertexArray);
  glGenBuffers(3, gl.buffers);
  glBindBuffer(GL_ARRAY_BUFFER, gl.buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, sizeof positions, positions, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, gl.buffers[1]);
  glBufferData(GL_ARRAY_BUFFER, sizeof uvs, uvs, GL_STATIC_DRAW);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl.buffers[2]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
  // Unbinding the vertex array keeps later index buffer binds from altering it.
  glBindVertexArray(0);

  glGenTextures(1, &gl.texture);
  glBindTexture(GL_TEXTURE_2D, gl.texture);
  // Reads textureSize × textureSize × 4 bytes, so the span must hold that many: 16384 for a size
  // of 64.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureSize, textureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // Only level 0 exists. GL's default minifying filter uses mipmaps, without which this texture
  // would be incomplete and not sample properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The renderer's state cache did not see any of this.
  State() = StateCache{};
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

RawQuadBaseline::~RawQuadBaseline() {
  Gl& gl = *_gl;
  glDeleteTextures(1, &gl.texture);
  glDeleteBuffers(3, gl.buffers);
  glDeleteVertexArrays(1, &gl.vertexArray);
  glDeleteProgram(gl.program);
  State() = StateCache{};
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBlendFunc(GL_ONE, GL_ZERO);
  glBlendEquation(GL_FUNC_ADD);
}

void RawQuadBaseline::DrawFrame(int width, int height) {
  Gl& gl = *_gl;
  glBindFramebuffer(GL_FRAMEBUFFER, ScreenFramebuffer());
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(gl.program);
  glBindVertexArray(gl.vertexArray);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gl.texture);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBlendEquation(GL_FUNC_ADD);
  // Clip space is 2 units wide, so this is the clip width of one pixel. At width 800 it is 0.0025:
  // a quad with x 400 and size 200 gets scale 0.5 and offset 400 × 0.0025 - 1 = 0, covering clip x
  // 0 to 0.5. Pixel y counts upwards from the bottom edge in the same way.
  const float sx = 2.0f / static_cast<float>(width);
  const float sy = 2.0f / static_cast<float>(height);
  for (const Quad& q : _quads) {
    // Column-major: scale the unit quad, move it, and map pixels to clip space.
    const float mvp[16] = {q.size * sx, 0, 0, 0, 0, q.size * sy, 0, 0, 0, 0, 1, 0, q.x * sx - 1.0f, q.y * sy - 1.0f, 0, 1};
    glUniformMatrix4fv(gl.mvp, 1, GL_FALSE, mvp);
    glUniform4f(gl.tint, q.r, q.g, q.b, q.a);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
  }
  // Blocks until GL has completed the frame, so time measured around this call includes the
  // drawing and not just the queueing of commands.
  glFinish();
  // Leave the renderer's state cache consistent with what is bound now.
  State() = StateCache{};
}

}  // namespace platform::gles3
