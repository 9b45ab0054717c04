#pragma once

// Shows an animated skeleton on its object: advances the animation every frame while active
// and rebuilds the mesh at the end of the frame, one submesh per run of slots on one page.

#include <memory>

#include "platform/component.h"
#include "platform/graphics_types.h"
#include "spine/animation_state.h"
#include "spine/skeleton.h"
#include "spine/skeleton_mesh.h"

namespace platform {
class GameObject;
class Material;
class Mesh;
class MeshRenderer;
class World;
}  // namespace platform

namespace spine {

class SkeletonComponent final : public platform::Component {
 public:
  // Makes a new object carrying the component, a mesh filter and a mesh renderer for `data`,
  // posed at setup with its mesh built.
  static SkeletonComponent* Create(platform::World& world, std::shared_ptr<const SkeletonData> data,
                                   std::string name = "Skeleton");

  Skeleton& GetSkeleton() { return *_skeleton; }
  AnimationState& State() { return *_state; }
  const SkeletonMeshData& MeshData() const { return _meshData; }

  // Moves the animation by `step` seconds, applies it and poses the bones.
  void Advance(float step);
  // Builds the mesh from the current pose now.
  void RebuildMesh();
  platform::Bounds WorldBounds() const;

  void Update() override;
  void LateUpdate() override { RebuildMesh(); }

 private:
  void Setup(std::shared_ptr<const SkeletonData> data);

  std::unique_ptr<Skeleton> _skeleton;
  std::unique_ptr<AnimationState> _state;
  std::shared_ptr<platform::Mesh> _mesh;
  platform::MeshRenderer* _renderer = nullptr;
  SkeletonMeshData _meshData;
  std::vector<std::shared_ptr<platform::Material>> _pieceMaterials;
};

}  // namespace spine
