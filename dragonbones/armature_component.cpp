/*
 * Draws an armature by packing its draw items into as few meshes as their order allows, each mesh
 * on a child object. RebuildMeshes gathers consecutive items into shared buffers and flushes them
 * into a pooled piece from PieceAt when the atlas changes or 16-bit indices run out. The pool only
 * grows between disposals: pieces a frame doesn't need are switched off and reused later. Create
 * hands over the armature before the first rebuild, since a rebuild without one returns at once.
 */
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
  component->RebuildMeshes();
  return component;
}

ArmatureComponent::Piece& ArmatureComponent::PieceAt(size_t index) {
  // Growing the pool can move its elements, so a returned reference holds only until the next call
  // that adds a piece.
  while (_pieces.size() <= index) {
    Piece piece;
    piece.object = GetWorld().CreateObject("slots " + std::to_string(_pieces.size()), Owner());
    piece.object->SetLayer(Owner()->Layer());
    piece.mesh = std::make_shared<platform::Mesh>();
    piece.mesh->MarkDynamic();
    piece.object->AddComponent<platform::MeshFilter>()->SetSharedMesh(piece.mesh);
    piece.renderer = piece.object->AddComponent<platform::MeshRenderer>();
    _pieces.push_back(std::move(piece));
  }
  return _pieces[index];
}

void ArmatureComponent::RebuildMeshes() {
  if (!_armature || _armature->IsDisposed()) return;
  // Slots keep their order: a later slot draws over an earlier one, so only neighbours drawn
  // from one atlas share a mesh.
  std::vector<glm::vec3> positions;
  std::vector<glm::vec2> uvs;
  std::vector<platform::Color> colors;
  std::vector<uint16_t> indices;
  size_t used = 0;
  const AtlasData* runAtlas = nullptr;
  const auto flush = [&] {
    // A run without triangles takes no piece, so the pieces in use stay numbered from 0 without
    // gaps.
    if (!runAtlas || indices.empty()) return;
    Piece& piece = PieceAt(used);
    piece.mesh->Clear();
    piece.mesh->SetVertices(positions);
    piece.mesh->SetUVs(uvs);
    piece.mesh->SetColors(colors);
    piece.mesh->SetIndices(indices);
    const auto& materials = piece.renderer->SharedMaterials();
    if (materials.size() != 1 || materials.front() != runAtlas->material) piece.renderer->SetSharedMaterial(runAtlas->material);
    // The run's number is its sorting order, which carries the slot order over to separate
    // renderers.
    piece.renderer->SetSortingOrder(static_cast<int>(used));
    if (!piece.renderer->Enabled()) piece.renderer->SetEnabled(true);
    ++used;
    positions.clear();
    uvs.clear();
    colors.clear();
    indices.clear();
  };
  for (const DrawItem& item : _armature->BuildDrawItems()) {
    const size_t count = item.positions.size() / 2;
    // Indices are 16 bits wide, so a run stops at 65535 vertices: with 65530 gathered, a quad
    // still fits (65534), but the next one would make 65538 and starts a new mesh.
    if (item.atlas != runAtlas || positions.size() + count > 65535) {
      flush();
      runAtlas = item.atlas;
    }
    // Taken before this item's vertices go in, because its triangles count from 0: after two quads
    // base is 8, and index 2 becomes 10.
    const auto base = static_cast<uint16_t>(positions.size());
    for (size_t v = 0; v < count; ++v) {
      positions.push_back({item.positions[2 * v], item.positions[2 * v + 1], 0.0f});
      // Page rows run top down in the atlas; textures are sampled bottom up.
      uvs.push_back({item.uvs[2 * v], 1.0f - item.uvs[2 * v + 1]});
      colors.push_back({item.color.r, item.color.g, item.color.b, item.color.a});
    }
    for (const uint16_t index : item.triangles) indices.push_back(static_cast<uint16_t>(base + index));
  }
  // The loop flushes only when a run ends, so the last run is still waiting here.
  flush();
  // With five pieces and three runs, pieces 3 and 4 would otherwise keep showing an earlier pose.
  for (size_t i = used; i < _pieces.size(); ++i) {
    if (_pieces[i].renderer->Enabled()) _pieces[i].renderer->SetEnabled(false);
  }
}

void ArmatureComponent::Dispose() {
  if (_armature) _armature->Dispose();
  platform::GameObject* object = Owner();
  // The pieces hold plain pointers to the child objects and renderers, so they are dropped before
  // the owner is destroyed.
  _pieces.clear();
  GetWorld().Destroy(object);
}

}  // namespace dragonbones
