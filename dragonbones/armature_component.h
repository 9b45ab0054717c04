#pragma once

// Shows an armature on its object: one child object per slot carries that slot's mesh and
// renderer, rebuilt at the end of every frame. Time moves only when the owner advances it.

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
  // Makes a new object carrying the component and one child per slot, meshes built.
  static ArmatureComponent* Create(platform::World& world, std::unique_ptr<Armature> armature,
                                   std::string name = "Armature");

  Armature& GetArmature() { return *_armature; }
  // Builds every slot's mesh from the current pose now.
  void RebuildMeshes();
  void LateUpdate() override { RebuildMeshes(); }
  // Disposes of the armature and destroys its object with the slot children.
  void Dispose();

 private:
  struct SlotPiece {
    platform::GameObject* object = nullptr;
    std::shared_ptr<platform::Mesh> mesh;
    platform::MeshRenderer* renderer = nullptr;
  };
  std::unique_ptr<Armature> _armature;
  std::vector<SlotPiece> _pieces;
};

}  // namespace dragonbones
