#include "dragonbones/armature_component.h"

#include "platform/game_object.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/renderer.h"
#include "platform/world.h"

namespace dragonbones {

ArmatureComponent* ArmatureComponent::Create(platform::World& world, std::unique_ptr<Armature> armature,
                                             std::string name) {
  platform::GameObject* object = world.CreateObject(std::move(name));
  auto* component = object->AddComponent<ArmatureComponent>();
  component->_armature = std::move(armature);
  for (Slot& slot : component->_armature->Slots()) {
    SlotPiece piece;
    piece.object = world.CreateObject(slot.Name(), object);
    piece.mesh = std::make_shared<platform::Mesh>();
    piece.mesh->MarkDynamic();
    piece.object->AddComponent<platform::MeshFilter>()->SetSharedMesh(piece.mesh);
    piece.renderer = piece.object->AddComponent<platform::MeshRenderer>();
    component->_pieces.push_back(std::move(piece));
  }
  component->RebuildMeshes();
  return component;
}

void ArmatureComponent::RebuildMeshes() {
  if (!_armature || _armature->IsDisposed()) return;
  for (SlotPiece& piece : _pieces) piece.mesh->Clear();
  // Slots keep their order: a later slot draws over an earlier one.
  std::vector<glm::vec3> positions;
  std::vector<glm::vec2> uvs;
  std::vector<platform::Color> colors;
  const auto items = _armature->BuildDrawItems();
  std::vector<bool> shown(_pieces.size(), false);
  for (const DrawItem& item : items) {
    const size_t index = static_cast<size_t>(item.slot - _armature->Slots().data());
    if (index >= _pieces.size()) continue;
    SlotPiece& piece = _pieces[index];
    positions.clear();
    uvs.clear();
    colors.clear();
    for (size_t v = 0; v + 1 < item.positions.size(); v += 2) {
      positions.push_back({item.positions[v], item.positions[v + 1], 0.0f});
      // Page rows run top down in the atlas; textures are sampled bottom up.
      uvs.push_back({item.uvs[v], 1.0f - item.uvs[v + 1]});
      colors.push_back({item.color.r, item.color.g, item.color.b, item.color.a});
    }
    piece.mesh->SetVertices(positions);
    piece.mesh->SetUVs(uvs);
    piece.mesh->SetColors(colors);
    piece.mesh->SetIndices(item.triangles);
    if (piece.renderer->SharedMaterials().empty() || piece.renderer->SharedMaterials().front() != item.atlas->material) {
      piece.renderer->SetSharedMaterial(item.atlas->material);
    }
    piece.renderer->SetSortingOrder(static_cast<int>(index));
    shown[index] = true;
  }
  for (size_t i = 0; i < _pieces.size(); ++i) {
    if (_pieces[i].renderer->Enabled() != shown[i]) _pieces[i].renderer->SetEnabled(shown[i]);
  }
}

void ArmatureComponent::Dispose() {
  if (_armature) _armature->Dispose();
  platform::GameObject* object = Owner();
  _pieces.clear();
  GetWorld().Destroy(object);
}

}  // namespace dragonbones
