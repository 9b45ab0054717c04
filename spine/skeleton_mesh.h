#pragma once

// A posed skeleton as triangles: each slot's attachment in draw order, cut into pieces wherever
// the page changes. Needs no graphics context.

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/color.h"
#include "spine/skeleton.h"

namespace spine {

struct SkeletonMeshData {
  struct Piece {
    int page = 0;
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
  };
  std::vector<glm::vec3> positions;
  std::vector<glm::vec2> uvs;
  std::vector<platform::Color> colors;
  std::vector<uint16_t> indices;
  std::vector<Piece> pieces;
  // Slots left out because the mesh would pass 65,535 vertices.
  int droppedSlots = 0;

  void Clear();
};

// Fills `out` from the skeleton's world transforms (call UpdateWorldTransform first). Keeps the
// buffers' capacity, so a steady pose allocates nothing.
void BuildSkeletonMesh(const Skeleton& skeleton, SkeletonMeshData& out);

// World positions of one attachment's vertices on its slot (x, y pairs).
void AttachmentVertices(const Skeleton& skeleton, int slot, const Attachment& attachment, std::vector<float>& out);

}  // namespace spine
