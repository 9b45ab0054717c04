// The GPU side of meshes.
#include "platform/gles3/gl_internal.h"
#include "platform/mesh.h"

namespace platform {
namespace {

// Locations 1 and 2 are those for which OnContextMade sets the constant values read while an array
// is disabled.
enum Attribute : GLuint { AttributeVertex = 0, AttributeTexCoord = 1, AttributeColor = 2 };

// Overwrites the buffer in place when the byte count is unchanged, otherwise allocates it anew and
// records the size. With 12-byte positions, 100 vertices sent twice reuse the same 1200 bytes,
// while 101 need 1212 and reallocate.
void Send(GLenum target, GLuint buffer, const void* data, size_t bytes, size_t& gpuSize, bool dynamic) {
  glBindBuffer(target, buffer);
  if (bytes == gpuSize && bytes > 0) {
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
  } else {
    glBufferData(target, static_cast<GLsizeiptr>(bytes), bytes ? data : nullptr,
                 dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    gpuSize = bytes;
  }
}

}  // namespace

Mesh::~Mesh() { ReleaseGpu(); }

void Mesh::ReleaseGpu() {
  // Names from a lost context are only dropped, not deleted: in a newer context the same number
  // may belong to another object.
  if (gles3::IsLive(_vertexArray)) {
    // Deleting the bound vertex array makes GL fall back to 0, so the cache is moved there first;
    // otherwise a reused name would look bound.
    if (gles3::State().vertexArray == _vertexArray.name) gles3::BindVertexArray(0);
    glDeleteVertexArrays(1, &_vertexArray.name);
    for (gles3::GpuName& buffer : _buffers) glDeleteBuffers(1, &buffer.name);
  }
  _vertexArray = {};
  for (gles3::GpuName& buffer : _buffers) buffer = {};
}

uint32_t Mesh::PrepareForDraw() {
  if (!gles3::ContextCurrent()) return 0;
  if (!gles3::IsLive(_vertexArray)) {
    // First draw, or the context was made anew: everything still held goes up again.
    if (!_readable) return 0;
    const uint32_t generation = gles3::ContextGeneration();
    GLuint vertexArray = 0;
    GLuint buffers[4] = {};
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(4, buffers);
    _vertexArray = {vertexArray, generation};
    for (int i = 0; i < 4; ++i) {
      _buffers[i] = {buffers[i], generation};
      // A recorded size of 0 makes Send allocate, since the new buffers have no storage to
      // overwrite.
      _gpuSizes[i] = 0;
    }
    gles3::BindVertexArray(vertexArray);
    // The index buffer binding is stored in the vertex array, so it must be made after that one is
    // bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[3]);
    _dirty = DirtyAll;
  }
  // Has to precede the uploads: the attribute pointers and the index buffer binding below are
  // recorded in whichever vertex array is bound.
  gles3::BindVertexArray(_vertexArray.name);
  if (_dirty == 0 && !_dropAfterUpload) return _vertexArray.name;
  const size_t count = _vertices.size();
  if (_dirty & DirtyVertices) {
    Send(GL_ARRAY_BUFFER, _buffers[0].name, _vertices.data(), count * sizeof(glm::vec3), _gpuSizes[0], _dynamic);
    glEnableVertexAttribArray(AttributeVertex);
    glVertexAttribPointer(AttributeVertex, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
    _gpuVertexCount = count;
  }
  if (_dirty & DirtyUVs) {
    // Coordinates count only if there is one per vertex. With 4 vertices and 3 coordinates the
    // array is disabled, so the draw reads the constant value and not past the buffer's end.
    _gpuHasUVs = count > 0 && _uvs.size() == count;
    if (_gpuHasUVs) {
      Send(GL_ARRAY_BUFFER, _buffers[1].name, _uvs.data(), count * sizeof(glm::vec2), _gpuSizes[1], _dynamic);
      glEnableVertexAttribArray(AttributeTexCoord);
      glVertexAttribPointer(AttributeTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(glm::vec2), nullptr);
    } else {
      glDisableVertexAttribArray(AttributeTexCoord);
    }
  }
  if (_dirty & DirtyColors) {
    _gpuHasColors = count > 0 && _colors.size() == count;
    if (_gpuHasColors) {
      Send(GL_ARRAY_BUFFER, _buffers[2].name, _colors.data(), count * sizeof(Color), _gpuSizes[2], _dynamic);
      glEnableVertexAttribArray(AttributeColor);
      glVertexAttribPointer(AttributeColor, 4, GL_FLOAT, GL_FALSE, sizeof(Color), nullptr);
    } else {
      glDisableVertexAttribArray(AttributeColor);
    }
  }
  if (_dirty & DirtyIndices) {
    Send(GL_ELEMENT_ARRAY_BUFFER, _buffers[3].name, _indices.data(), _indices.size() * sizeof(uint16_t),
         _gpuSizes[3], _dynamic);
  }
  _dirty = 0;
  // Once the CPU copies are dropped, the mesh cannot be rebuilt: in a later context the _readable
  // test above makes this method return 0.
  if (_dropAfterUpload) {
    _dropAfterUpload = false;
    _readable = false;
    _vertices = {};
    _uvs = {};
    _colors = {};
    _indices = {};
  }
  return _vertexArray.name;
}

}  // namespace platform
