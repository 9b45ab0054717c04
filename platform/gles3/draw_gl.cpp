// Executing draws.
#include <algorithm>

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

void Draw(const DrawItem& item, const glm::mat4& viewProjection) {
  Material* material = item.material;
  const Shader* shader = material ? material->GetShader() : nullptr;
  if (!shader || !item.mesh) return;
  ShaderProgram* program = shader->Variant(material->KeywordMask());
  if (!program) return;
  const SubMesh subMesh = item.mesh->GetSubMesh(item.subMesh);
  if (subMesh.indexCount == 0) return;
  if (item.mesh->PrepareForDraw() == 0) return;
  UseProgram(program->program.name);
  const BlendState blend = material->ResolvedBlend();
  if (blend.separateAlpha) {
    SetBlend(ToGl(blend.src), ToGl(blend.dst), ToGl(blend.srcAlpha), ToGl(blend.dstAlpha), ToGl(blend.op));
  } else {
    SetBlend(ToGl(blend.src), ToGl(blend.dst), ToGl(blend.op));
  }

  const Lookup lookup{item.properties, material->Properties()};
  // Values from the material alone are set again only when the material changed since.
  const bool refresh = item.properties || program->lastMaterial != material ||
                       program->lastVersion != material->Version();
  // Textures upload on unit 0: do every upload before any unit is bound for this draw, or a
  // second sampler's upload would take the first sampler's unit.
  for (const UniformSlot& slot : program->uniforms) {
    if (slot.source == UniformSlot::Source::Property && slot.type == GL_SAMPLER_2D) {
      (void)ResolveTexture(lookup, *shader, slot.id)->PrepareForSampling();
    }
  }
  for (const UniformSlot& slot : program->uniforms) {
    switch (slot.source) {
      case UniformSlot::Source::MatrixMVP: {
        const glm::mat4 mvp = viewProjection * item.objectToWorld;
        glUniformMatrix4fv(slot.location, 1, GL_FALSE, glm::value_ptr(mvp));
        break;
      }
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
          const Texture* t = ResolveTexture(lookup, *shader, slot.id);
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
          Texture* texture = ResolveTexture(lookup, *shader, slot.id);
          GLuint name = texture->PrepareForSampling();
          if (name == 0) name = DefaultTexture(*shader, slot.id)->PrepareForSampling();
          BindTexture(slot.unit, name);
        } else if (refresh) {
          SetPropertyUniform(slot, lookup, *shader);
        }
        break;
    }
  }
  program->lastMaterial = item.properties ? nullptr : material;
  program->lastVersion = item.properties ? 0 : material->Version();
  // Sampling may have bound another vertex array while uploading; the mesh's goes last.
  BindVertexArray(item.mesh->PrepareForDraw());
  glDrawElements(ToGl(subMesh.topology), static_cast<GLsizei>(subMesh.indexCount), GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void*>(static_cast<uintptr_t>(subMesh.indexStart) * sizeof(uint16_t)));
  ++g_drawCalls;
}

}  // namespace platform::gles3
