// Compiling shader variants.
#include <string>

#include "platform/gles3/program_internal.h"
#include "platform/log.h"
#include "platform/shader.h"

namespace platform {
namespace {

constexpr const char* Preamble =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n";

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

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
  std::string info(static_cast<size_t>(length > 0 ? length : 1), '\0');
  glGetShaderInfoLog(shader, length, nullptr, info.data());
  log = "Shader '" + shaderName + "' " + (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
        " stage does not compile: " + info.c_str();
  glDeleteShader(shader);
  return 0;
}

void Build(const Shader& shader, uint32_t mask, gles3::ShaderProgram& out) {
  const ShaderSource& source = shader.Source();
  std::string defines;
  for (size_t i = 0; i < source.keywords.size(); ++i) {
    if (mask & (1u << i)) defines += "#define " + source.keywords[i] + " 1\n";
  }
  const std::string head = std::string(Preamble) + defines + "#line 1\n";
  std::string log;
  GLuint vertex = Compile(GL_VERTEX_SHADER, head + source.vertex, shader.Name(), log);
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
  glBindAttribLocation(program, 0, "narrio_Vertex");
  glBindAttribLocation(program, 1, "narrio_TexCoord");
  glBindAttribLocation(program, 2, "narrio_Color");
  glLinkProgram(program);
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
    if (EndsWith(name, "[0]")) name.resize(name.size() - 3);
    slot.location = glGetUniformLocation(program, name.c_str());
    if (slot.location < 0) continue;
    if (name == "narrio_MatrixMVP") {
      slot.source = gles3::UniformSlot::Source::MatrixMVP;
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
      if (nextUnit >= gles3::StateCache::Units) {
        Log::ErrorOnce("platform", "Shader '" + shader.Name() + "' uses too many textures");
        continue;
      }
      slot.unit = nextUnit++;
      glUniform1i(slot.location, slot.unit);
    }
    out.uniforms.push_back(slot);
  }
}

}  // namespace

void gles3::ShaderProgramDeleter::operator()(ShaderProgram* program) const {
  if (program && IsLive(program->program)) {
    if (State().program == program->program.name) UseProgram(0);
    glDeleteProgram(program->program.name);
  }
  delete program;
}

gles3::ShaderProgram* Shader::Variant(uint32_t keywordMask) const {
  if (!gles3::ContextCurrent()) return nullptr;
  gles3::ShaderProgram* program = nullptr;
  for (auto& [mask, variant] : _variants) {
    if (mask == keywordMask) program = variant.get();
  }
  if (!program) {
    _variants.emplace_back(keywordMask, std::unique_ptr<gles3::ShaderProgram, gles3::ShaderProgramDeleter>(
                                            new gles3::ShaderProgram()));
    program = _variants.back().second.get();
  }
  const bool stale = program->failed ? program->program.generation != gles3::ContextGeneration()
                                     : !gles3::IsLive(program->program);
  if (stale) {
    *program = gles3::ShaderProgram{};
    program->program.generation = gles3::ContextGeneration();
    Build(*this, keywordMask, *program);
    if (program->failed) program->program.generation = gles3::ContextGeneration();
  }
  return program->failed ? nullptr : program;
}

}  // namespace platform
