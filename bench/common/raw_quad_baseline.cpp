/*
 * Draws tinted, textured squares with direct GL ES calls, in one of two forms fixed by the
 * constructor used. The plain form keeps a single unit square and sets a matrix and a colour
 * before each draw; the batched form writes all corners into one buffer up front and draws them in
 * runs that share a texture. DrawFrame tells the forms apart by whether the list of textures is
 * empty. Constructors, drawing and destructor all need the GL context to be current, and each
 * holds a KeptState while it changes bindings.
 */
#include "bench/common/raw_quad_baseline.h"

#include <GLES3/gl3.h>

#include <cstdint>
#include <initializer_list>

namespace bench {
namespace {

// Position and colour come from uniforms here, so the plain form has to set both again for each
// quad.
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

// Serves both forms, so both vertex shaders must write `uv` and `color` under these names. The
// sampler is not set from the code and keeps its initial value 0, which is why textures are bound
// on unit 0.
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

// The batched form: positions in pixels, the colour per vertex.
constexpr const char* BatchedVertexSource = R"(#version 300 es
precision highp float;
in vec2 position;
in vec2 texCoord;
in vec4 tint;
uniform vec4 toClip;
out vec2 uv;
out vec4 color;
void main() {
  gl_Position = vec4(position * toClip.xy + toClip.zw, 0.0, 1.0);
  uv = texCoord;
  color = tint;
}
)";

// A null length array makes GL read the source up to its terminating zero. The caller has to
// delete the shader.
GLuint CompileStage(GLenum stage, const char* source) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

// The GL state the renderer keeps track of, saved on construction and put back on destruction.
class KeptState {
 public:
  KeptState() {
    glGetIntegerv(GL_CURRENT_PROGRAM, &_program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &_vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &_arrayBuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &_activeTexture);
    // This query answers for the active unit, so it must come before the switch to unit 0, which
    // is then asked separately.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &_activeUnitTexture);
    // Unit 0 stays active after this constructor. The RawQuadBaseline constructors depend on that:
    // they bind their textures without choosing a unit.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &_unit0Texture);
    glGetIntegerv(GL_BLEND_SRC_RGB, &_blendSrc);
    glGetIntegerv(GL_BLEND_DST_RGB, &_blendDst);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &_blendEquation);
    glGetIntegerv(GL_VIEWPORT, _viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, _clear);
  }
  ~KeptState() {
    glUseProgram(static_cast<GLuint>(_program));
    // Brings the index buffer back too, since that binding belongs to the vertex array. The array
    // buffer binding does not, so it is restored on its own.
    glBindVertexArray(static_cast<GLuint>(_vertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(_arrayBuffer));
    // A bind goes to the active unit, so each texture needs its unit selected first. With unit 3
    // active on entry, unit 0 gets its texture back, then unit 3 is selected and gets its own, and
    // stays active.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(_unit0Texture));
    glActiveTexture(static_cast<GLenum>(_activeTexture));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(_activeUnitTexture));
    glBlendFunc(static_cast<GLenum>(_blendSrc), static_cast<GLenum>(_blendDst));
    glBlendEquation(static_cast<GLenum>(_blendEquation));
    glViewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
    glClearColor(_clear[0], _clear[1], _clear[2], _clear[3]);
  }
  KeptState(const KeptState&) = delete;
  KeptState& operator=(const KeptState&) = delete;

 private:
  GLint _program = 0, _vertexArray = 0, _arrayBuffer = 0, _activeTexture = 0, _activeUnitTexture = 0;
  GLint _unit0Texture = 0, _blendSrc = 0, _blendDst = 0, _blendEquation = 0;
  GLint _viewport[4] = {};
  GLfloat _clear[4] = {};
};

}  // namespace

// Keeps the GL types out of the header. Each form fills only the fields it uses; the rest stay 0
// or -1, which GL's delete and uniform calls ignore.
struct RawQuadBaseline::Gl {
  GLuint program = 0;
  GLuint vertexArray = 0;
  // Plain form: positions, uvs, indices. Batched form: vertices and indices, with the third left
  // 0.
  GLuint buffers[3] = {};
  GLuint texture = 0;
  GLint mvp = -1;
  GLint tint = -1;
  // The batched form.
  std::vector<GLuint> textures;
  GLint toClip = -1;
  // `first` and `count` are in indices, six to a quad, not in quads or bytes.
  struct Run {
    GLuint texture;
    GLsizei first;
    GLsizei count;
  };
  std::vector<Run> runs;
};

namespace {

// An attribute's place in the list becomes its location, which the vertex array setup repeats as a
// number: "position" is 0, "texCoord" 1, "tint" 2.
GLuint Program(const char* vertexSource, const char* fragmentSource, std::initializer_list<const char*> attributes) {
  GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexSource);
  GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource);
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  GLuint location = 0;
  // Locations take effect at the next link, so they must be bound before it.
  for (const char* attribute : attributes) glBindAttribLocation(program, location++, attribute);
  glLinkProgram(program);
  // Shaders still attached are only marked here, and go when the program is deleted.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  return program;
}

GLuint Texture(const uint8_t* rgba, int textureSize) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureSize, textureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Only level 0 is uploaded. The default minifying filter expects mipmaps, and without this line
  // the texture would be incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

}  // namespace

// Bakes position and colour into the vertices, so a frame needs no data per quad, and a later
// change to `_quads` would not show.
RawQuadBaseline::RawQuadBaseline(std::vector<Quad> quads, const std::vector<std::vector<uint8_t>>& textures,
                                 int textureSize)
    : _quads(std::move(quads)), _gl(std::make_unique<Gl>()) {
  const KeptState kept;
  Gl& gl = *_gl;
  gl.program = Program(BatchedVertexSource, FragmentSource, {"position", "texCoord", "tint"});
  gl.toClip = glGetUniformLocation(gl.program, "toClip");
  for (const auto& rgba : textures) gl.textures.push_back(Texture(rgba.data(), textureSize));
  struct Vertex {
    float x, y, u, v, r, g, b, a;
  };
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  for (const Quad& q : _quads) {
    // Indices count from the start of the whole buffer: the third quad has base 8 and adds 8, 10,
    // 9, 10, 11, 9. Thirty-two bits leave room for more than 65,536 vertices.
    const auto base = static_cast<uint32_t>(vertices.size());
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& c : corners) {
      vertices.push_back({q.x + c[0] * q.size, q.y + c[1] * q.size, c[0], c[1], q.r, q.g, q.b, q.a});
    }
    for (uint32_t i : {0u, 2u, 1u, 2u, 3u, 1u}) indices.push_back(base + i);
    // A texture number outside the list, negative ones included, throws std::out_of_range here.
    const GLuint texture = gl.textures.at(static_cast<size_t>(q.texture));
    // Only neighbours are joined, because blending depends on the drawing order. Textures 0, 0, 1,
    // 0 give three runs, with first and count 0 and 12, 12 and 6, 18 and 6.
    if (gl.runs.empty() || gl.runs.back().texture != texture) {
      // This quad's six indices are already in the list, so its run starts six back.
      gl.runs.push_back({texture, static_cast<GLsizei>(indices.size() - 6), 0});
    }
    gl.runs.back().count += 6;
  }
  glGenVertexArrays(1, &gl.vertexArray);
  glBindVertexArray(gl.vertexArray);
  glGenBuffers(2, gl.buffers);
  glBindBuffer(GL_ARRAY_BUFFER, gl.buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
               GL_STATIC_DRAW);
  // With a buffer bound, GL takes the pointer argument as a byte offset into it. A vertex is eight
  // floats, so the attributes start at bytes 0, 8 and 16 of 32.
  const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(2 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(4 * sizeof(float)));
  // The vertex array records this binding, so it must be made while that array is bound;
  // DrawBatched then needs no bind of its own.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl.buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  glBindVertexArray(0);
}

// Expects DrawFrame to have set the program, vertex array, unit 0 and blending. The uniform scales
// pixels and shifts by -1: in a width of 1280, x = 640 becomes 640 * 2 / 1280 - 1 = 0.
void RawQuadBaseline::DrawBatched(int width, int height) {
  Gl& gl = *_gl;
  glUniform4f(gl.toClip, 2.0f / static_cast<float>(width), 2.0f / static_cast<float>(height), -1.0f, -1.0f);
  for (const Gl::Run& run : gl.runs) {
    glBindTexture(GL_TEXTURE_2D, run.texture);
    // The offset is in bytes: a run that starts at index 12 starts at byte 48.
    glDrawElements(GL_TRIANGLES, run.count, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(run.first) * sizeof(uint32_t)));
  }
}

// Leaves `textures` empty, which makes DrawFrame take the loop over single quads. The one image
// serves all of them, and Quad::texture is not read.
RawQuadBaseline::RawQuadBaseline(std::vector<Quad> quads, std::span<const uint8_t> rgba, int textureSize)
    : _quads(std::move(quads)), _gl(std::make_unique<Gl>()) {
  const KeptState kept;
  Gl& gl = *_gl;
  GLuint vertex = CompileStage(GL_VERTEX_SHADER, VertexSource);
  GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, FragmentSource);
  gl.program = glCreateProgram();
  glAttachShader(gl.program, vertex);
  glAttachShader(gl.program, fragment);
  glBindAttribLocation(gl.program, 0, "position");
  glBindAttribLocation(gl.program, 1, "texCoord");
  glLinkProgram(gl.program);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  gl.mvp = glGetUniformLocation(gl.program, "mvp");
  gl.tint = glGetUniformLocation(gl.program, "tint");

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
  glBindVertexArray(0);

  glGenTextures(1, &gl.texture);
  glBindTexture(GL_TEXTURE_2D, gl.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureSize, textureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Deleting a bound object changes the current bindings, hence the saved state here as well.
RawQuadBaseline::~RawQuadBaseline() {
  const KeptState kept;
  Gl& gl = *_gl;
  if (gl.texture) glDeleteTextures(1, &gl.texture);
  if (!gl.textures.empty()) glDeleteTextures(static_cast<GLsizei>(gl.textures.size()), gl.textures.data());
  glDeleteBuffers(3, gl.buffers);
  glDeleteVertexArrays(1, &gl.vertexArray);
  glDeleteProgram(gl.program);
}

void RawQuadBaseline::DrawFrame(int width, int height) {
  const KeptState kept;
  Gl& gl = *_gl;
  // Into whatever is bound: the screen, which the display binds after every present.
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
  if (!gl.textures.empty()) {
    DrawBatched(width, height);
    // Waits until the drawing is done, so that a timed frame holds the work itself and not just
    // the queuing of it.
    glFinish();
    return;
  }
  // Clip units per pixel. At a width of 1280, a quad of size 128 at x = 320 gets scale 0.2 and
  // offset -0.5, so it spans -0.5 to -0.3, which is pixels 320 to 448.
  const float sx = 2.0f / static_cast<float>(width);
  const float sy = 2.0f / static_cast<float>(height);
  for (const Quad& q : _quads) {
    // Column-major: scale the unit quad, move it, and map pixels to clip space.
    const float mvp[16] = {q.size * sx, 0, 0, 0, 0, q.size * sy, 0, 0, 0, 0, 1, 0, q.x * sx - 1.0f, q.y * sy - 1.0f, 0, 1};
    glUniformMatrix4fv(gl.mvp, 1, GL_FALSE, mvp);
    glUniform4f(gl.tint, q.r, q.g, q.b, q.a);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
  }
  glFinish();
}

}  // namespace bench
