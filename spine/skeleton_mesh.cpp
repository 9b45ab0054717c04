/*
 * Turns a posed skeleton into shared vertex buffers and a list of index ranges, one per run of
 * equal pages. BuildSkeletonMesh walks the draw order, has AttachmentVertices place each visible
 * attachment in world space, then appends its vertices and rebased indices. Bone transforms are
 * read as they stand, so they must be current before either function runs.
 */
#include "spine/skeleton_mesh.h"

namespace spine {
namespace {

// With at most 65535 vertices the highest index is 65534, so the casts to uint16_t in
// BuildSkeletonMesh do not wrap for indices within their attachment.
constexpr size_t MaxVertices = 65535;

void Transform(const Bone& bone, float x, float y, float& outX, float& outY) {
  outX = bone.a * x + bone.b * y + bone.worldX;
  outY = bone.c * x + bone.d * y + bone.worldY;
}

}  // namespace

void SkeletonMeshData::Clear() {
  positions.clear();
  uvs.clear();
  colors.clear();
  indices.clear();
  pieces.clear();
  droppedSlots = 0;
}

// The attachment need not be the one the slot now holds; the slot only supplies the bone, which
// weighted meshes ignore.
void AttachmentVertices(const Skeleton& skeleton, int slot, const Attachment& attachment, std::vector<float>& out) {
  const auto& bones = skeleton.Bones();
  const Bone& bone = bones[static_cast<size_t>(skeleton.Slots()[static_cast<size_t>(slot)].data->bone)];
  out.clear();
  if (attachment.type == AttachmentType::Region) {
    out.resize(8);
    for (int i = 0; i < 4; ++i) {
      Transform(bone, attachment.offsets[i * 2], attachment.offsets[i * 2 + 1], out[static_cast<size_t>(i * 2)],
                out[static_cast<size_t>(i * 2 + 1)]);
    }
    return;
  }
  out.resize(static_cast<size_t>(attachment.vertexCount) * 2);
  if (!attachment.weighted) {
    for (int i = 0; i < attachment.vertexCount; ++i) {
      Transform(bone, attachment.vertices[static_cast<size_t>(i * 2)], attachment.vertices[static_cast<size_t>(i * 2 + 1)],
                out[static_cast<size_t>(i * 2)], out[static_cast<size_t>(i * 2 + 1)]);
    }
    return;
  }
  // Two cursors advance separately: a vertex on two bones takes three entries of bones (the count,
  // then two indices) and six floats of vertices (x, y, weight for each).
  size_t b = 0;
  size_t v = 0;
  for (int i = 0; i < attachment.vertexCount; ++i) {
    const int count = attachment.bones[b++];
    float wx = 0.0f;
    float wy = 0.0f;
    for (int j = 0; j < count; ++j) {
      const Bone& weighted = bones[static_cast<size_t>(attachment.bones[b++])];
      const float x = attachment.vertices[v];
      const float y = attachment.vertices[v + 1];
      const float weight = attachment.vertices[v + 2];
      v += 3;
      float tx;
      float ty;
      Transform(weighted, x, y, tx, ty);
      // The sum is not divided by the total weight: x results of 10 and 20 weighted 0.25 and 0.75
      // give 17.5, but weights not adding up to 1 would scale the position.
      wx += tx * weight;
      wy += ty * weight;
    }
    out[static_cast<size_t>(i * 2)] = wx;
    out[static_cast<size_t>(i * 2 + 1)] = wy;
  }
}

void BuildSkeletonMesh(const Skeleton& skeleton, SkeletonMeshData& out) {
  out.Clear();
  static thread_local std::vector<float> world;
  static constexpr uint16_t QuadIndices[6] = {0, 1, 2, 2, 3, 0};
  const auto& slots = skeleton.Slots();
  for (const int slotIndex : skeleton.DrawOrder()) {
    const Slot& slot = slots[static_cast<size_t>(slotIndex)];
    const Attachment* attachment = slot.attachment;
    if (!attachment) continue;
    const Rgba& sc = skeleton.color;
    const platform::Color color{sc.r * slot.color.r * attachment->color.r, sc.g * slot.color.g * attachment->color.g,
                                sc.b * slot.color.b * attachment->color.b, sc.a * slot.color.a * attachment->color.a};
    if (color.a <= 0.0f) continue;
    const size_t vertexCount = attachment->type == AttachmentType::Region ? 4 : static_cast<size_t>(attachment->vertexCount);
    // An attachment is dropped whole, and later ones may still fit: at 65530 vertices a mesh of 6
    // is skipped, yet a region of 4 is added.
    if (out.positions.size() + vertexCount > MaxVertices) {
      ++out.droppedSlots;
      continue;
    }
    AttachmentVertices(skeleton, slotIndex, *attachment, world);
    const auto first = static_cast<uint16_t>(out.positions.size());
    const float* uvs = attachment->type == AttachmentType::Region ? attachment->uvs : attachment->meshUVs.data();
    for (size_t i = 0; i < vertexCount; ++i) {
      out.positions.emplace_back(world[i * 2], world[i * 2 + 1], 0.0f);
      out.uvs.emplace_back(uvs[i * 2], uvs[i * 2 + 1]);
      out.colors.push_back(color);
    }
    // Runs before the indices are appended, so indexStart is this attachment's first index. Only
    // neighbours merge, which keeps the draw order: pages 0, 0, 1, 0 give three pieces.
    if (out.pieces.empty() || out.pieces.back().page != attachment->page) {
      out.pieces.push_back({attachment->page, static_cast<uint32_t>(out.indices.size()), 0});
    }
    if (attachment->type == AttachmentType::Region) {
      for (const uint16_t index : QuadIndices) out.indices.push_back(static_cast<uint16_t>(first + index));
      out.pieces.back().indexCount += 6;
    } else {
      for (const uint16_t index : attachment->triangles) out.indices.push_back(static_cast<uint16_t>(first + index));
      out.pieces.back().indexCount += static_cast<uint32_t>(attachment->triangles.size());
    }
  }
}

}  // namespace spine
