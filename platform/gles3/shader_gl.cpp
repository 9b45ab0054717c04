// Compiling shader variants.
#include <algorithm>
#include <optional>
#include <regex>
#include <string>

#include "platform/gles3/program_internal.h"
#include "platform/log.h"
#include "platform/shader.h"

namespace platform {
namespace {

// GLSL ES accepts #version only at the very start of a source, so this text has to stay ahead of
// the keyword defines, and a stage's own text cannot carry another #version. Fragment stages have
// no default precision for floats, so without these lines each shader would have to declare its
// own.
constexpr const char* Preamble =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n";

// The size test comes first because the unsigned subtraction would wrap around for a text shorter
// than the suffix.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Returns a shader name that the caller must delete, or 0 with the reason written to log. On
// success log is left untouched.
GLuint Compile(GLenum stage, const std::string& source, const std::string& shaderName, std::string& log) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The driver may report a length of 0, so the buffer holds at least one byte. Appending through
  // c_str() further down stops at the first zero byte and so drops the terminator that GL counts
  // in the length.
  std::string info(static_cast<size_t>(length > 0 ? length : 1), '\0');
  glGetShaderInfoLog(shader, length, nullptr, info.data());
  log = "Shader '" + shaderName + "' " + (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
        " stage does not compile: " + info.c_str();
  glDeleteShader(shader);
  return 0;
}

// The most matrices a batched draw carries, and the uniform vectors left to the stage's own.
constexpr int MostPaletteMatrices = 1024;
constexpr int ReservedUniformVectors = 64;

// A mat4 fills four uniform vectors. With 256 vectors this gives (256 - 64) / 4 = 48 matrices, and
// the cap of 1024 is reached from 4160 vectors on. A very small limit can give zero or less, which
// Build turns away by asking for at least 2.
int PaletteSize() {
  return std::min(MostPaletteMatrices, (gles3::Caps().maxVertexUniformVectors - ReservedUniformVectors) / 4);
}

// The vertex stage with its MVP matrix taken from the palette by the vertex's batch index; none
// when the stage declares the matrix in another form.
std::optional<std::string> BatchedVertexSource(const std::string& vertex, int paletteSize) {
  // Static, so the pattern is compiled once. Only a plain or highp mat4 declared on its own
  // matches; another precision, an array or several names in one declaration yields nullopt.
  static const std::regex declaration(R"(uniform\s+(highp\s+)?mat4\s+narrio_MatrixMVP\s*;)");
  std::smatch found;
  if (!std::regex_search(vertex, found, declaration)) return std::nullopt;
  // Only the declaration is cut out. Later uses of the old name stay in the text and expand
  // through the macro to the palette entry of the vertex. The directive needs the newline before
  // it to start its own line. The inserted text shifts what follows a one-line declaration down by
  // four lines in compile logs.
  return found.prefix().str() + "\nuniform mat4 narrio_BatchMVP[" + std::to_string(paletteSize) +
         "];\nin uint narrio_BatchIndex;\n#define narrio_MatrixMVP narrio_BatchMVP[narrio_BatchIndex]\n" +
         found.suffix().str();
}

// Whether a draw's values are all uniforms that a batch can take from its first draw: a value
// the renderer does not set (an array, a matrix, other types) would keep each program's last one.
bool Batchable(const gles3::ShaderProgram& program) {
  // Without an active MVP uniform there is nothing for the palette to replace, so such a program
  // is not batchable.
  bool mvp = false;
  for (const gles3::UniformSlot& slot : program.uniforms) {
    switch (slot.source) {
      case gles3::UniformSlot::Source::MatrixMVP: mvp = true; break;
      case gles3::UniformSlot::Source::ObjectToWorld:
      case gles3::UniformSlot::Source::DestinationColor:
      case gles3::UniformSlot::Source::BatchMVP: return false;
      case gles3::UniformSlot::Source::Property:
        // A size above 1 marks an array.
        if (slot.size != 1) return false;
        if (slot.type != GL_SAMPLER_2D && slot.type != GL_FLOAT && slot.type != GL_INT && slot.type != GL_FLOAT_VEC2 &&
            slot.type != GL_FLOAT_VEC3 && slot.type != GL_FLOAT_VEC4)
          return false;
        break;
      // The view-projection matrix, the destination rectangle and the _ST and _TexelSize vectors
      // arrive here and do not prevent batching.
      default: break;
    }
  }
  return mvp;
}

void Build(const Shader& shader, uint32_t mask, bool batched, gles3::ShaderProgram& out) {
  const ShaderSource& source = shader.Source();
  std::string defines;
  for (size_t i = 0; i < source.keywords.size(); ++i) {
    // Bit i of the mask switches on keyword i: mask 5 (binary 101) defines the first and the third
    // keyword.
    if (mask & (1u << i)) defines += "#define " + source.keywords[i] + " 1\n";
  }
  // Restarts the line count so that compile errors point into the stage's own text and not past
  // the preamble and defines.
  const std::string head = std::string(Preamble) + defines + "#line 1\n";
  std::string vertexSource = source.vertex;
  if (batched) {
    const int paletteSize = PaletteSize();
    // A palette of one matrix could not join any draws. This failure is not logged; Variant just
    // returns null for the batched form.
    std::optional<std::string> rewritten =
        paletteSize >= 2 ? BatchedVertexSource(source.vertex, paletteSize) : std::nullopt;
    if (!rewritten) {
      out.failed = true;
      return;
    }
    vertexSource = std::move(*rewritten);
    out.paletteSize = paletteSize;
  }
  std::string log;
  GLuint vertex = Compile(GL_VERTEX_SHADER, head + vertexSource, shader.Name(), log);
  // The fragment stage is skipped once the vertex stage has failed, so log keeps the message of
  // the stage that broke.
  GLuint fragment = vertex ? Compile(GL_FRAGMENT_SHADER, head + source.fragment, shader.Name(), log) : 0;
  if (!vertex || !fragment) {
    if (vertex) glDeleteShader(vertex);
    Log::ErrorOnce("platform", log);
    out.failed = true;
    return;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  // Attribute locations take effect only at link time, so they are bound before glLinkProgram.
  // Fixed numbers let one vertex layout serve all programs built here.
  glBindAttribLocation(program, 0, "narrio_Vertex");
  glBindAttribLocation(program, 1, "narrio_TexCoord");
  glBindAttribLocation(program, 2, "narrio_Color");
  if (batched) glBindAttribLocation(program, 3, "narrio_BatchIndex");
  glLinkProgram(program);
  // Deleting an attached shader only marks it; GL frees it together with the program.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string info(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, length, nullptr, info.data());
    Log::ErrorOnce("platform", "Shader '" + shader.Name() + "' does not link: " + info.c_str());
    glDeleteProgram(program);
    out.failed = true;
    return;
  }
  out.program = {program, gles3::ContextGeneration()};
  // glUniform1i in the loop below writes to the program in use, so this one has to be bound first.
  gles3::UseProgram(program);
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  int nextUnit = 0;
  for (GLint i = 0; i < count; ++i) {
    char buffer[256];
    GLsizei length = 0;
    gles3::UniformSlot slot;
    glGetActiveUniform(program, static_cast<GLuint>(i), sizeof buffer, &length, &slot.size, &slot.type, buffer);
    std::string name(buffer, static_cast<size_t>(length));
    // GL reports an array by its first element: "_Weights[0]" becomes "_Weights", while slot.size
    // holds the element count.
    if (EndsWith(name, "[0]")) name.resize(name.size() - 3);
    slot.location = glGetUniformLocation(program, name.c_str());
    // Members of uniform blocks are listed as active too but have no location, so there is nothing
    // to set by slot.
    if (slot.location < 0) continue;
    if (name == "narrio_MatrixMVP") {
      slot.source = gles3::UniformSlot::Source::MatrixMVP;
    } else if (batched && name == "narrio_BatchMVP" && slot.type == GL_FLOAT_MAT4) {
      slot.source = gles3::UniformSlot::Source::BatchMVP;
    } else if (name == "narrio_ObjectToWorld") {
      slot.source = gles3::UniformSlot::Source::ObjectToWorld;
      out.usesObjectToWorld = true;
    } else if (name == "narrio_MatrixVP") {
      slot.source = gles3::UniformSlot::Source::MatrixVP;
      out.usesViewProjection = true;
    } else if (name == "narrio_DestTex" && slot.type == GL_SAMPLER_2D) {
      slot.source = gles3::UniformSlot::Source::DestinationColor;
    } else if (name == "narrio_DestRect" && slot.type == GL_FLOAT_VEC4) {
      slot.source = gles3::UniformSlot::Source::DestinationRect;
    } else if (EndsWith(name, "_ST") && slot.type == GL_FLOAT_VEC4) {
      slot.source = gles3::UniformSlot::Source::TextureST;
      slot.id = ShaderPropertyId(name.substr(0, name.size() - 3));
    } else if (EndsWith(name, "_TexelSize") && slot.type == GL_FLOAT_VEC4) {
      slot.source = gles3::UniformSlot::Source::TexelSize;
      slot.id = ShaderPropertyId(name.substr(0, name.size() - 10));
    } else {
      slot.id = ShaderPropertyId(name);
    }
    if (slot.type == GL_SAMPLER_2D) {
      // Samplers take units in the order GL lists them, one each. Past the last unit the slot is
      // not recorded in out.uniforms.
      if (nextUnit >= gles3::StateCache::Units) {
        Log::ErrorOnce("platform", "Shader '" + shader.Name() + "' uses too many textures");
        continue;
      }
      slot.unit = nextUnit++;
      // The unit number is stored in the program object, so it needs setting only once per build.
      glUniform1i(slot.location, slot.unit);
    }
    out.uniforms.push_back(slot);
  }
  // Judged on the ordinary variant, whose uniform list still shows the single MVP matrix.
  if (!batched) out.batchable = Batchable(out);
}

}  // namespace

// GL calls are made only for a program of the live context; a name from an earlier context could
// belong to a different object by now. A program in use is unbound first, because GL would
// otherwise postpone its deletion and the cached state would go on naming it.
void gles3::ShaderProgramDeleter::operator()(ShaderProgram* program) const {
  if (program && IsLive(program->program)) {
    if (State().program == program->program.name) UseProgram(0);
    glDeleteProgram(program->program.name);
  }
  delete program;
}

// Builds a variant at its first request and returns the stored one afterwards. The result is null
// without a context or when the build failed, and the shader keeps ownership of it.
gles3::ShaderProgram* Shader::Variant(uint32_t keywordMask, bool batched) const {
  if (!gles3::ContextCurrent()) return nullptr;
  // Bit 32 lies above the 32-bit keyword mask, so both forms of one mask get separate entries:
  // mask 5 gives key 5, or 0x100000005 when batched.
  const uint64_t key = keywordMask | (batched ? uint64_t{1} << 32 : 0);
  gles3::ShaderProgram* program = nullptr;
  for (auto& [variantKey, variant] : _variants) {
    if (variantKey == key) program = variant.get();
  }
  if (!program) {
    _variants.emplace_back(key, std::unique_ptr<gles3::ShaderProgram, gles3::ShaderProgramDeleter>(
                                    new gles3::ShaderProgram()));
    // The entry lives on the heap, so the pointer stays valid when _variants grows.
    program = _variants.back().second.get();
  }
  // A failed variant has no program to test, so its generation is compared instead. A broken
  // shader is therefore compiled once per context and not at each request.
  const bool stale = program->failed ? program->program.generation != gles3::ContextGeneration()
                                     : !gles3::IsLive(program->program);
  if (stale) {
    *program = gles3::ShaderProgram{};
    program->program.generation = gles3::ContextGeneration();
    Build(*this, keywordMask, batched, *program);
    if (program->failed) program->program.generation = gles3::ContextGeneration();
  }
  return program->failed ? nullptr : program;
}

}  // namespace platform
