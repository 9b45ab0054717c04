/*
 * Keeps the CPU side of a mesh and the box tests used for culling. Setters copy their channel into
 * a vector and add its bit to `_dirty`, so the GPU copy lags behind until the mesh is uploaded.
 * Positions must come before indices, because SetIndices checks against the vertices present, and
 * indices before submeshes, because SetSubMesh checks against `_indexCount`.
 */
#include "platform/mesh.h"

#include <algorithm>
#include <string>

#include <glm/common.hpp>

#include "platform/log.h"

namespace platform {
namespace {

// A mesh rebuilt every frame with a little more each time (text typing in) doubles its buffers
// rather than growing them to the exact size, so that it reallocates now and then, not per frame.
template <typename T>
void AssignGrowing(std::vector<T>& to, std::span<const T> from) {
  // With room for 100 and 101 needed, 200 are reserved. An empty vector skips this and is sized by
  // the assign alone.
  if (to.capacity() < from.size() && to.capacity() > 0) to.reserve(std::max(from.size(), 2 * to.capacity()));
  to.assign(from.begin(), from.end());
}

}  // namespace

void Mesh::SetVertices(std::span<const glm::vec3> vertices) {
  AssignGrowing(_vertices, vertices);
  _readable = true;
  // Replaces a box given through SetBounds, so a custom box has to be set after the positions.
  RecalculateBounds();
  // Channel counts decide whether uvs and colours are drawn, so those are sent again too.
  _dirty |= DirtyVertices | DirtyUVs | DirtyColors;
}

void Mesh::SetUVs(std::span<const glm::vec2> uvs) {
  AssignGrowing(_uvs, uvs);
  _dirty |= DirtyUVs;
}

void Mesh::SetColors(std::span<const Color> colors) {
  AssignGrowing(_colors, colors);
  _dirty |= DirtyColors;
}

bool Mesh::SetIndices(std::span<const uint16_t> indices, MeshTopology topology) {
  for (uint16_t index : indices) {
    if (index >= _vertices.size()) {
      Log::Error("platform", "Mesh index " + std::to_string(index) + " is out of range for " +
                                 std::to_string(_vertices.size()) + " vertices");
      return false;
    }
  }
  AssignGrowing(_indices, indices);
  _indexCount = _indices.size();
  _readable = true;
  // Earlier submesh ranges are dropped, since they referred to the old list.
  _subMeshes.assign(1, SubMesh{0, static_cast<uint32_t>(_indices.size()), topology});
  _dirty |= DirtyIndices;
  return true;
}

bool Mesh::SetSubMesh(size_t index, SubMesh subMesh) {
  // Added in 64 bits: in 32 bits a start of 4294967295 and a count of 2 would wrap to 1 and pass.
  if (static_cast<uint64_t>(subMesh.indexStart) + subMesh.indexCount > _indexCount) {
    Log::Error("platform", "Submesh range " + std::to_string(subMesh.indexStart) + "+" +
                               std::to_string(subMesh.indexCount) + " is outside the " +
                               std::to_string(_indexCount) + " indices");
    return false;
  }
  // Entries skipped over are empty ranges: setting index 2 on a list of one leaves index 1 with no
  // indices.
  if (_subMeshes.size() <= index) _subMeshes.resize(index + 1);
  _subMeshes[index] = subMesh;
  return true;
}

void Mesh::RecalculateBounds() {
  if (_vertices.empty()) {
    _bounds = {};
    return;
  }
  glm::vec3 low = _vertices[0];
  glm::vec3 high = _vertices[0];
  for (const glm::vec3& v : _vertices) {
    low = glm::min(low, v);
    high = glm::max(high, v);
  }
  _bounds = platform::Bounds::FromMinMax(low, high);
}

void Mesh::Clear() {
  _vertices.clear();
  _uvs.clear();
  _colors.clear();
  _indices.clear();
  _subMeshes.clear();
  _indexCount = 0;
  _readable = true;
  _dirty = DirtyAll;
}

void Mesh::UploadMeshData(bool markNoLongerReadable) {
  // Remembered in a flag, so the wish holds even when no context is current and nothing can be
  // sent yet.
  if (markNoLongerReadable) _dropAfterUpload = true;
  if (gles3::ContextCurrent()) (void)PrepareForDraw();
}

bool Bounds::Contains(glm::vec3 point) const {
  const glm::vec3 d = glm::abs(point - center);
  return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

bool Bounds::Intersects(const Bounds& other) const {
  const glm::vec3 d = glm::abs(other.center - center);
  // Boxes meet on an axis when their centres are no further apart than both half sizes together:
  // extents 1 and 2 with centres 3 apart just touch, which counts.
  const glm::vec3 reach = extents + other.extents;
  return d.x <= reach.x && d.y <= reach.y && d.z <= reach.z;
}

void Bounds::Encapsulate(glm::vec3 point) {
  const glm::vec3 low = glm::min(Min(), point);
  const glm::vec3 high = glm::max(Max(), point);
  *this = FromMinMax(low, high);
}

}  // namespace platform
