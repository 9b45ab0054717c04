#pragma once

// Shows an armature on its object: each run of consecutive slots drawn from one atlas is one mesh
// on a child object of its own, rebuilt at the end of every frame. Time moves only when the owner
// advances it.

#include <memory>
#include <string>
#include <vector>

#include "dragonbones/armature.h"
#include "platform/component.h"

namespace platform {
class GameObject;
class Mesh;
class MeshRenderer;
class World;
}  // namespace platform

namespace dragonbones {

class ArmatureComponent final : public platform::Component {
 public:
  // Makes a new object carrying the component, meshes built.
  static ArmatureComponent* Create(platform::World& world, std::unique_ptr<Armature> armature,
                                   std::string name = "Armature");

  Armature& GetArmature() { return *_armature; }
  // Builds every slot's mesh from the current pose now.
  void RebuildMeshes();
  void LateUpdate() override { RebuildMeshes(); }
  // Disposes of the armature and destroys its object with the slot children.
  void Dispose();

 private:
  struct Piece {
    platform::GameObject* object = nullptr;
    std::shared_ptr<platform::Mesh> mesh;
    platform::MeshRenderer* renderer = nullptr;
  };
  std::unique_ptr<Armature> _armature;
  Piece& PieceAt(size_t index);
  std::vector<Piece> _pieces;
};

}  // namespace dragonbones
