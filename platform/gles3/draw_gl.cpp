// Executing draws.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "platform/gles3/program_internal.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/render_pipeline_internal.h"
#include "platform/render_texture.h"
#include "platform/shader.h"
#include "platform/texture.h"

namespace platform::gles3 {
namespace {

uint64_t g_drawCalls = 0;
uint64_t g_batchedDraws = 0;

GLenum ToGl(MeshTopology topology) {
  switch (topology) {
    case MeshTopology::Triangles: return GL_TRIANGLES;
    case MeshTopology::Lines: return GL_LINES;
    case MeshTopology::Points: return GL_POINTS;
  }
  return GL_TRIANGLES;
}

Texture* DefaultTexture(const Shader& shader, PropertyId id) {
  const ShaderDefault* d = shader.FindDefault(id);
  if (d && d->texture == "black") return Texture2D::BlackTexture();
  if (d && d->texture == "clear") return Texture2D::ClearTexture();
  return Texture2D::WhiteTexture();
}

struct Lookup {
  const PropertySheet* block;
  const PropertySheet& material;
  const PropertySheet::Value* Find(PropertyId id) const {
    if (block) {
      if (const auto* v = block->Find(id)) return v;
    }
    return material.Find(id);
  }
};

Texture* ResolveTexture(const Lookup& lookup, const Shader& shader, PropertyId id) {
  const PropertySheet::Value* v = lookup.Find(id);
  Texture* texture = v ? v->texture.Get() : nullptr;
  return texture ? texture : DefaultTexture(shader, id);
}

void SetPropertyUniform(const UniformSlot& slot, const Lookup& lookup, const Shader& shader) {
  const PropertySheet::Value* v = lookup.Find(slot.id);
  const ShaderDefault* d = v ? nullptr : shader.FindDefault(slot.id);
  const glm::vec4 vector = v ? v->vector : d ? d->value : glm::vec4(0.0f);
  switch (slot.type) {
    case GL_FLOAT: glUniform1f(slot.location, vector.x); break;
    case GL_INT:
      glUniform1i(slot.location, v ? (v->kind == PropertySheet::Kind::Int ? v->integer : static_cast<GLint>(vector.x))
                                   : static_cast<GLint>(vector.x));
      break;
    case GL_FLOAT_VEC2: glUniform2f(slot.location, vector.x, vector.y); break;
    case GL_FLOAT_VEC3: glUniform3f(slot.location, vector.x, vector.y, vector.z); break;
    case GL_FLOAT_VEC4:
      if (slot.size > 1) {
        if (v && v->kind == PropertySheet::Kind::VectorArray && !v->array.empty()) {
          const auto count = std::min<size_t>(static_cast<size_t>(slot.size), v->array.size());
          glUniform4fv(slot.location, static_cast<GLsizei>(count), glm::value_ptr(v->array[0]));
        }
      } else {
        glUniform4f(slot.location, vector.x, vector.y, vector.z, vector.w);
      }
      break;
    default: break;
  }
}

// The copy of the destination that blend shaders read; one, reused, grown to the viewport.
struct DestinationCopy {
  GLuint texture = 0;
  GLuint framebuffer = 0;
  int width = 0;
  int height = 0;
  uint32_t generation = 0;
};
DestinationCopy g_destination;

// Copies the viewport of the bound framebuffer; the copy's texture, bound at `unit`.
GLuint CopyDestination(int unit) {
  const int* viewport = State().viewport;
  const int width = std::max(viewport[2], 1);
  const int height = std::max(viewport[3], 1);
  DestinationCopy& copy = g_destination;
  if (copy.generation != ContextGeneration()) copy = {};  // the old names died with their context
  if (!copy.texture) {
    glGenTextures(1, &copy.texture);
    glGenFramebuffers(1, &copy.framebuffer);
    copy.generation = ContextGeneration();
  }
  BindTexture(unit, copy.texture);
  if (copy.width != width || copy.height != height) {
    // The cache may have found the copy bound already, on a unit that is not the active one.
    if (State().activeUnit != unit) {
      State().activeUnit = unit;
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy.framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copy.texture, 0);
    copy.width = width;
    copy.height = height;
  }
  // The bound framebuffer is the read one; a blit also resolves a multisampled target.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy.framebuffer);
  glBlitFramebuffer(viewport[0], viewport[1], viewport[0] + width, viewport[1] + height, 0, 0, width, height,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, State().framebuffer);
  return copy.texture;
}

}  // namespace

uint64_t& DrawCallCounter() { return g_drawCalls; }
uint64_t& BatchedDrawCounter() { return g_batchedDraws; }

bool BeginPass(RenderTexture* target, RectInt viewport, CameraClearFlags clear, Color background, int targetWidth,
               int targetHeight) {
  if (!ContextCurrent()) return false;
  GLuint framebuffer = ScreenFramebuffer();
  if (target) {
    if (!target->EnsureCreated()) return false;
    framebuffer = target->FramebufferName();
  }
  BindFramebuffer(framebuffer);
  SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  if (clear == CameraClearFlags::Nothing) return true;
  // A clear of the whole target is far cheaper for the driver than a scissored one.
  const bool whole = viewport.x == 0 && viewport.y == 0 && viewport.width == targetWidth &&
                     viewport.height == targetHeight;
  if (!whole) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport.x, viewport.y, viewport.width, viewport.height);
  }
  if (clear == CameraClearFlags::SolidColor) {
    glClearColor(background.r, background.g, background.b, background.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  if (!whole) glDisable(GL_SCISSOR_TEST);
  return true;
}

namespace {

// The same function for both paths, so that a batched draw's matrices are the plain draw's to
// the bit.
[[gnu::noinline]] glm::mat4 ItemMvp(const glm::mat4& viewProjection, const glm::mat4& objectToWorld) {
  return viewProjection * objectToWorld;
}

// Binds the program and sets its blend state, textures and uniforms for a draw of `item`'s
// material and property block; a batched program takes the matrices of `palette`.
void Bind(ShaderProgram& program, const Shader& shader, Material& material, const DrawItem& item,
          const glm::mat4& viewProjection, std::span<const glm::mat4> palette) {
  UseProgram(program.program.name);
  const BlendState blend = material.ResolvedBlend();
  if (blend.separateAlpha) {
    SetBlend(gles3::ToGl(blend.src), gles3::ToGl(blend.dst), gles3::ToGl(blend.srcAlpha), gles3::ToGl(blend.dstAlpha),
             gles3::ToGl(blend.op));
  } else {
    SetBlend(gles3::ToGl(blend.src), gles3::ToGl(blend.dst), gles3::ToGl(blend.op));
  }

  const Lookup lookup{item.properties, material.Properties()};
  // Values from the material alone are set again only when the material changed since.
  const bool refresh = item.properties || program.lastMaterial != &material ||
                       program.lastVersion != material.Version();
  // Textures upload on unit 0: do every upload before any unit is bound for this draw, or a
  // second sampler's upload would take the first sampler's unit.
  for (const UniformSlot& slot : program.uniforms) {
    if (slot.source == UniformSlot::Source::Property && slot.type == GL_SAMPLER_2D) {
      (void)ResolveTexture(lookup, shader, slot.id)->PrepareForSampling();
    }
  }
  for (const UniformSlot& slot : program.uniforms) {
    switch (slot.source) {
      case UniformSlot::Source::MatrixMVP: {
        const glm::mat4 mvp = ItemMvp(viewProjection, item.objectToWorld);
        glUniformMatrix4fv(slot.location, 1, GL_FALSE, glm::value_ptr(mvp));
        break;
      }
      case UniformSlot::Source::BatchMVP:
        glUniformMatrix4fv(slot.location, static_cast<GLsizei>(palette.size()), GL_FALSE,
                           glm::value_ptr(palette.front()));
        break;
      case UniformSlot::Source::ObjectToWorld:
        glUniformMatrix4fv(slot.location, 1, GL_FALSE, glm::value_ptr(item.objectToWorld));
        break;
      case UniformSlot::Source::MatrixVP:
        glUniformMatrix4fv(slot.location, 1, GL_FALSE, glm::value_ptr(viewProjection));
        break;
      case UniformSlot::Source::TextureST:
        if (refresh) {
          const PropertySheet::Value* v = lookup.Find(slot.id);
          const glm::vec4 st = v ? v->textureST : glm::vec4(1.0f, 1.0f, 0.0f, 0.0f);
          glUniform4f(slot.location, st.x, st.y, st.z, st.w);
        }
        break;
      case UniformSlot::Source::TexelSize:
        if (refresh) {
          const Texture* t = ResolveTexture(lookup, shader, slot.id);
          const auto w = static_cast<float>(t->Width());
          const auto h = static_cast<float>(t->Height());
          glUniform4f(slot.location, 1.0f / w, 1.0f / h, w, h);
        }
        break;
      case UniformSlot::Source::DestinationColor:
        CopyDestination(slot.unit);
        break;
      case UniformSlot::Source::DestinationRect: {
        const int* viewport = State().viewport;
        glUniform4f(slot.location, static_cast<float>(viewport[0]), static_cast<float>(viewport[1]),
                    static_cast<float>(std::max(viewport[2], 1)), static_cast<float>(std::max(viewport[3], 1)));
        break;
      }
      case UniformSlot::Source::Property:
        if (slot.type == GL_SAMPLER_2D) {
          Texture* texture = ResolveTexture(lookup, shader, slot.id);
          GLuint name = texture->PrepareForSampling();
          if (name == 0) name = DefaultTexture(shader, slot.id)->PrepareForSampling();
          BindTexture(slot.unit, name);
        } else if (refresh) {
          SetPropertyUniform(slot, lookup, shader);
        }
        break;
    }
  }
  program.lastMaterial = item.properties ? nullptr : &material;
  program.lastVersion = item.properties ? 0 : material.Version();
}

// Batches. Consecutive draws join one when nothing but their mesh and transform differs: the
// same program, and materials and property blocks with the same values. Their vertices go into one
// buffer with the index of their matrix in the program's palette, which holds what each plain
// draw's MVP would have been; the GPU thus computes the same positions, and draws the triangles
// in the same order. Programs whose draws carry other per-draw state (the destination copy, the
// object-to-world matrix, values the renderer leaves as they were) never batch.

struct BatchVertex {
  glm::vec3 position;
  glm::vec2 uv;
  Color color;
  uint32_t matrix;
};

// One draw of the pass: items [begin, end); more than one item is a batch.
struct Run {
  size_t begin = 0;
  size_t end = 0;
  ShaderProgram* program = nullptr;  // the batched form, for a batch
  size_t indexStart = 0;
  size_t indexCount = 0;
  size_t paletteStart = 0;
};

// The mesh part a batch can copy: triangles with their vertices still on the CPU.
bool CopyableMesh(const DrawItem& item) {
  const Mesh* mesh = item.mesh;
  if (!mesh || !mesh->IsReadable()) return false;
  const SubMesh subMesh = mesh->GetSubMesh(item.subMesh);
  const std::vector<uint16_t>& indices = mesh->Indices();
  if (subMesh.topology != MeshTopology::Triangles || subMesh.indexCount == 0 ||
      subMesh.indexStart + subMesh.indexCount > indices.size()) {
    return false;
  }
  // Vertices set anew after the indices may be fewer than the indices name.
  const auto first = indices.begin() + subMesh.indexStart;
  return *std::max_element(first, first + subMesh.indexCount) < mesh->Vertices().size();
}

// The batched program for a first draw, none when it cannot start a batch.
ShaderProgram* BatchProgram(const DrawItem& item) {
  const Material* material = item.material;
  const Shader* shader = material ? material->GetShader() : nullptr;
  if (!shader || !CopyableMesh(item)) return nullptr;
  const ShaderProgram* plain = shader->Variant(material->KeywordMask());
  if (!plain || !plain->batchable) return nullptr;
  return shader->Variant(material->KeywordMask(), true);
}

// The same values in the same order: whatever a shader reads from them is the same.
bool SameSheet(const PropertySheet& a, const PropertySheet& b) {
  const std::span<const PropertySheet::Value> x = a.Values();
  const std::span<const PropertySheet::Value> y = b.Values();
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    const PropertySheet::Value& u = x[i];
    const PropertySheet::Value& v = y[i];
    if (u.id != v.id || u.kind != v.kind || u.integer != v.integer || !(u.texture == v.texture) ||
        std::memcmp(&u.vector, &v.vector, sizeof u.vector) != 0 ||
        std::memcmp(&u.textureST, &v.textureST, sizeof u.textureST) != 0 || u.array.size() != v.array.size() ||
        (!u.array.empty() && std::memcmp(u.array.data(), v.array.data(), u.array.size() * sizeof u.array[0]) != 0)) {
      return false;
    }
  }
  return true;
}

// Whether `item` may share `first`'s draw: the same shader and keywords, and material and
// property block alike value for value (then every uniform and the blend state are the same).
// Values alike in another order, or a value set to the shader's default, only cost a draw.
bool Joins(const DrawItem& first, const DrawItem& item) {
  const Material* a = first.material;
  const Material* b = item.material;
  if (!b || b->GetShader() != a->GetShader() || b->KeywordMask() != a->KeywordMask()) return false;
  const PropertySheet* p = first.properties;
  const PropertySheet* q = item.properties;
  if (!(a == b || SameSheet(a->Properties(), b->Properties()))) return false;
  if (!(p == q || (p && q && SameSheet(*p, *q)))) return false;
  return CopyableMesh(item);
}

// The GPU side of one pass's batches; the buffers only grow.
struct BatchBuffers {
  GpuName vertexArray;
  GpuName vertexBuffer;
  GpuName indexBuffer;
  size_t vertexBytes = 0;
  size_t indexBytes = 0;
};

// Reused from pass to pass. Each pass writes the next of a few sets of buffers: rewriting the
// ones an earlier pass of the frame still draws from would make the driver wait for that pass.
struct Batches {
  std::vector<BatchVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<glm::mat4> palette;
  std::vector<Run> runs;
  std::array<BatchBuffers, 4> sets;
  size_t current = 0;
};
Batches g_batches;

// Appends the submesh of `item` with the palette index `matrix`: the vertices it uses, in order.
void AppendMesh(Batches& batches, const DrawItem& item, uint32_t matrix) {
  const Mesh& mesh = *item.mesh;
  const SubMesh subMesh = mesh.GetSubMesh(item.subMesh);
  const std::vector<uint16_t>& indices = mesh.Indices();
  const auto first = indices.begin() + subMesh.indexStart;
  const auto last = first + subMesh.indexCount;
  const auto [low, high] = std::minmax_element(first, last);
  const std::vector<glm::vec3>& positions = mesh.Vertices();
  const std::vector<glm::vec2>& uvs = mesh.UVs();
  const std::vector<Color>& colors = mesh.Colors();
  // Channels the plain draw does not send read as the constant attributes: uv 0, colour white.
  const bool hasUVs = uvs.size() == positions.size();
  const bool hasColors = colors.size() == positions.size();
  const auto base = static_cast<uint32_t>(batches.vertices.size());
  for (size_t v = *low; v <= *high; ++v) {
    batches.vertices.push_back({positions[v], hasUVs ? uvs[v] : glm::vec2(0.0f),
                                hasColors ? colors[v] : Color::White(), matrix});
  }
  for (auto index = first; index != last; ++index) batches.indices.push_back(base + *index - *low);
}

// Splits the pass into draws and fills the batches' buffers on the CPU.
void PlanRuns(Batches& batches, std::span<const DrawItem> items, const glm::mat4& viewProjection) {
  batches.runs.clear();
  batches.vertices.clear();
  batches.indices.clear();
  batches.palette.clear();
  for (size_t i = 0; i < items.size();) {
    Run run;
    run.begin = i;
    run.end = i + 1;
    const DrawItem& first = items[i];
    // The program is looked up only once a second draw joins.
    ShaderProgram* program = nullptr;
    if (first.material && first.material->GetShader()) {
      while (run.end < items.size() && Joins(first, items[run.end])) {
        if (!program && !(program = BatchProgram(first))) break;
        if (run.end - run.begin >= static_cast<size_t>(program->paletteSize)) break;
        ++run.end;
      }
    }
    if (run.end - run.begin > 1) {
      run.program = program;
      run.indexStart = batches.indices.size();
      run.paletteStart = batches.palette.size();
      for (size_t k = run.begin; k < run.end; ++k) {
        AppendMesh(batches, items[k], static_cast<uint32_t>(k - run.begin));
        batches.palette.push_back(ItemMvp(viewProjection, items[k].objectToWorld));
      }
      run.indexCount = batches.indices.size() - run.indexStart;
    }
    batches.runs.push_back(run);
    i = run.end;
  }
}

void Send(GLenum target, GLuint buffer, const void* data, size_t bytes, size_t& capacity) {
  glBindBuffer(target, buffer);
  if (bytes > capacity) {
    capacity = std::max(bytes, capacity * 2);
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
  }
  glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

// Sends the batches' vertices and indices, making the buffers in a new context.
void UploadBatches(Batches& batches) {
  batches.current = (batches.current + 1) % batches.sets.size();
  BatchBuffers& set = batches.sets[batches.current];
  if (!IsLive(set.vertexArray)) {
    const uint32_t generation = ContextGeneration();
    GLuint vertexArray = 0;
    GLuint buffers[2] = {};
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(2, buffers);
    set.vertexArray = {vertexArray, generation};
    set.vertexBuffer = {buffers[0], generation};
    set.indexBuffer = {buffers[1], generation};
    set.vertexBytes = 0;
    set.indexBytes = 0;
    BindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    constexpr auto stride = static_cast<GLsizei>(sizeof(BatchVertex));
    auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(BatchVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(BatchVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(BatchVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribIPointer(3, 1, GL_UNSIGNED_INT, stride, at(offsetof(BatchVertex, matrix)));
  }
  BindVertexArray(set.vertexArray.name);
  Send(GL_ARRAY_BUFFER, set.vertexBuffer.name, batches.vertices.data(), batches.vertices.size() * sizeof(BatchVertex),
       set.vertexBytes);
  Send(GL_ELEMENT_ARRAY_BUFFER, set.indexBuffer.name, batches.indices.data(),
       batches.indices.size() * sizeof(uint32_t), set.indexBytes);
}

void DrawBatch(Batches& batches, const Run& run, std::span<const DrawItem> items, const glm::mat4& viewProjection) {
  const DrawItem& first = items[run.begin];
  Bind(*run.program, *first.material->GetShader(), *first.material, first, viewProjection,
       std::span(batches.palette).subspan(run.paletteStart, run.end - run.begin));
  BindVertexArray(batches.sets[batches.current].vertexArray.name);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.indexCount), GL_UNSIGNED_INT,
                 reinterpret_cast<const void*>(run.indexStart * sizeof(uint32_t)));
  ++g_drawCalls;
  g_batchedDraws += run.end - run.begin;
}

}  // namespace

void Draw(const DrawItem& item, const glm::mat4& viewProjection) {
  Material* material = item.material;
  const Shader* shader = material ? material->GetShader() : nullptr;
  if (!shader || !item.mesh) return;
  ShaderProgram* program = shader->Variant(material->KeywordMask());
  if (!program) return;
  const SubMesh subMesh = item.mesh->GetSubMesh(item.subMesh);
  if (subMesh.indexCount == 0) return;
  if (item.mesh->PrepareForDraw() == 0) return;
  Bind(*program, *shader, *material, item, viewProjection, {});
  // Sampling may have bound another vertex array while uploading; the mesh's goes last.
  BindVertexArray(item.mesh->PrepareForDraw());
  glDrawElements(ToGl(subMesh.topology), static_cast<GLsizei>(subMesh.indexCount), GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void*>(static_cast<uintptr_t>(subMesh.indexStart) * sizeof(uint16_t)));
  ++g_drawCalls;
}

void DrawAll(std::span<const DrawItem> items, const glm::mat4& viewProjection, bool batching) {
  if (!batching || !ContextCurrent()) {
    for (const DrawItem& item : items) Draw(item, viewProjection);
    return;
  }
  Batches& batches = g_batches;
  PlanRuns(batches, items, viewProjection);
  if (!batches.indices.empty()) UploadBatches(batches);
  for (const Run& run : batches.runs) {
    if (run.program) {
      DrawBatch(batches, run, items, viewProjection);
    } else {
      Draw(items[run.begin], viewProjection);
    }
  }
}

}  // namespace platform::gles3
