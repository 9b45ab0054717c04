/*
 * Connects the animation state, the skeleton and the platform's mesh renderer. Each step runs from
 * animation time to local pose to world matrices, and RebuildMesh later turns those matrices into
 * vertices, submeshes and materials. Setup must run before anything else, since the other methods
 * use the objects it makes.
 */
#include "spine/skeleton_component.h"

#include "platform/game_object.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/renderer.h"
#include "platform/world.h"
#include "spine/atlas.h"

namespace spine {

SkeletonComponent* SkeletonComponent::Create(platform::World& world, std::shared_ptr<const SkeletonData> data,
                                             std::string name) {
  platform::GameObject* object = world.CreateObject(std::move(name));
  auto* component = object->AddComponent<SkeletonComponent>();
  component->Setup(std::move(data));
  return component;
}

void SkeletonComponent::Setup(std::shared_ptr<const SkeletonData> data) {
  // The skeleton takes a copy of the pointer and the state takes the original; swapping these two
  // lines would hand the skeleton a null one.
  _skeleton = std::make_unique<Skeleton>(data);
  _state = std::make_unique<AnimationState>(std::move(data));
  _mesh = std::make_shared<platform::Mesh>();
  _mesh->MarkDynamic();
  platform::GameObject* object = Owner();
  object->AddComponent<platform::MeshFilter>()->SetSharedMesh(_mesh);
  _renderer = object->AddComponent<platform::MeshRenderer>();
  RebuildMesh();
}

void SkeletonComponent::Advance(float step) {
  // The order matters: applying before the update would show the previous time, and the matrices
  // must follow the new local values.
  _state->Update(step);
  _state->Apply(*_skeleton);
  _skeleton->UpdateWorldTransform();
}

void SkeletonComponent::Update() { Advance(GetWorld().Clock().DeltaTime()); }

void SkeletonComponent::RebuildMesh() {
  BuildSkeletonMesh(*_skeleton, _meshData);
  _mesh->Clear();
  _mesh->SetVertices(_meshData.positions);
  _mesh->SetUVs(_meshData.uvs);
  _mesh->SetColors(_meshData.colors);
  _mesh->SetIndices(_meshData.indices);
  const SkeletonData& data = _skeleton->Data();
  const AtlasAsset* atlas = data.atlases.empty() ? nullptr : data.atlases.front().get();
  _pieceMaterials.clear();
  for (size_t i = 0; i < _meshData.pieces.size(); ++i) {
    const auto& piece = _meshData.pieces[i];
    _mesh->SetSubMesh(i, {piece.indexStart, piece.indexCount, platform::MeshTopology::Triangles});
    std::shared_ptr<platform::Material> material;
    // Pages index the materials of the first atlas only. Without an atlas, or with a page out of
    // range, the entry stays null so that materials still line up with submeshes.
    if (atlas && static_cast<size_t>(piece.page) < atlas->Materials().size()) {
      material = atlas->Materials()[static_cast<size_t>(piece.page)];
    }
    _pieceMaterials.push_back(std::move(material));
  }
  // The list is assigned only when it differs from the renderer's, as the pieces often stay the
  // same between frames.
  if (_renderer && _pieceMaterials != _renderer->SharedMaterials()) _renderer->SetSharedMaterials(_pieceMaterials);
}

platform::Bounds SkeletonComponent::WorldBounds() const {
  return _renderer ? _renderer->GetBounds() : platform::Bounds{};
}

}  // namespace spine
