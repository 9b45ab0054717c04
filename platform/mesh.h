#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/color.h"
#include "platform/gles3/context.h"
#include "platform/graphics_types.h"
#include "platform/handle.h"

namespace platform {

// A range of the index list drawn as one piece with one material.
struct SubMesh {
  uint32_t indexStart = 0;
  uint32_t indexCount = 0;
  MeshTopology topology = MeshTopology::Triangles;
};

// Vertices (positions, texture coordinates, colours) and 16-bit indices in submeshes. Built on
// the CPU and sent to the GPU when first drawn after a change; channels that changed are sent
// again. Owned by its creator; renderers share it, draws keep a Handle. Main thread.
class Mesh final : public EngineObject {
 public:
  Mesh() = default;
  ~Mesh() override;

  // Vertex channels; setting the positions recalculates the bounds. UVs and colours with another count than the positions are not drawn
  // (texture coordinates read 0, colours white).
  void SetVertices(std::span<const glm::vec3> vertices);
  void SetUVs(std::span<const glm::vec2> uvs);
  void SetColors(std::span<const Color> colors);
  const std::vector<glm::vec3>& Vertices() const { return _vertices; }
  const std::vector<glm::vec2>& UVs() const { return _uvs; }
  const std::vector<Color>& Colors() const { return _colors; }

  // Replaces the whole index list with one submesh over it. Indices must name existing vertices:
  // otherwise the call is refused with an error and the mesh keeps its indices.
  bool SetIndices(std::span<const uint16_t> indices, MeshTopology topology = MeshTopology::Triangles);
  const std::vector<uint16_t>& Indices() const { return _indices; }
  // Kept when the CPU copy has gone.
  size_t IndexCount() const { return _indexCount; }

  // Changes what submesh `index` draws without touching the index list (grows the list of
  // submeshes as needed). A range outside the index list is refused with an error.
  bool SetSubMesh(size_t index, SubMesh subMesh);
  size_t SubMeshCount() const { return _subMeshes.size(); }
  SubMesh GetSubMesh(size_t index) const { return index < _subMeshes.size() ? _subMeshes[index] : SubMesh{}; }

  const platform::Bounds& Bounds() const { return _bounds; }
  void SetBounds(const platform::Bounds& bounds) { _bounds = bounds; }
  void RecalculateBounds();

  // Changes are frequent: keep the buffers in memory suited to rewriting.
  void MarkDynamic() { _dynamic = true; }
  bool IsDynamic() const { return _dynamic; }
  void Clear();

  // Sends pending changes now (with a context); with markNoLongerReadable the CPU copies go.
  void UploadMeshData(bool markNoLongerReadable);
  bool IsReadable() const { return _readable; }

  // For the renderer: sends what is pending and gives the vertex array to bind (0 when the mesh
  // cannot be drawn).
  uint32_t PrepareForDraw();

 private:
  enum Dirty : uint8_t { DirtyVertices = 1, DirtyUVs = 2, DirtyColors = 4, DirtyIndices = 8, DirtyAll = 15 };
  void ReleaseGpu();

  std::vector<glm::vec3> _vertices;
  std::vector<glm::vec2> _uvs;
  std::vector<Color> _colors;
  std::vector<uint16_t> _indices;
  std::vector<SubMesh> _subMeshes;
  platform::Bounds _bounds;
  bool _dynamic = false;
  bool _readable = true;
  bool _dropAfterUpload = false;
  uint8_t _dirty = DirtyAll;
  size_t _indexCount = 0;
  // GPU copies of the channels: sizes as last sent, to tell a rewrite from a resize.
  gles3::GpuName _vertexArray;
  gles3::GpuName _buffers[4];
  size_t _gpuSizes[4] = {};
  size_t _gpuVertexCount = 0;
  bool _gpuHasUVs = false;
  bool _gpuHasColors = false;
};

}  // namespace platform
