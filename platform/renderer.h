#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/component.h"
#include "platform/graphics_types.h"
#include "platform/property_sheet.h"

namespace platform {

class Material;
class Mesh;

// Draws a mesh with its object's transform while enabled. Within a camera, renderers draw
// ordered by sorting layer, then sorting order (both ascending), then from far to near (camera
// depth of the bounds centre), then in the order they were enabled. Submesh i uses material i
// (the last material for the rest).
class Renderer : public Component {
 public:
  // Subclasses that override these call them.
  void OnEnable() override;
  void OnDisable() override;

  int SortingLayer() const { return _sortingLayer; }
  void SetSortingLayer(int layer) { _sortingLayer = layer; }
  int SortingOrder() const { return _sortingOrder; }
  void SetSortingOrder(int order) { _sortingOrder = order; }

  Material* SharedMaterial() const { return _materials.empty() ? nullptr : _materials.front().get(); }
  void SetSharedMaterial(std::shared_ptr<Material> material);
  const std::vector<std::shared_ptr<Material>>& SharedMaterials() const { return _materials; }
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) { _materials = std::move(materials); }

  // Values over the materials' for this renderer's draws; an empty block removes them.
  void SetPropertyBlock(const MaterialPropertyBlock& block) { _block.Assign(block.Sheet()); }
  void GetPropertyBlock(MaterialPropertyBlock& block) const;

  // World-space box of what it draws; zero size when it draws nothing.
  Bounds GetBounds() const;

  // For the renderer pipeline.
  virtual Mesh* RenderMesh() = 0;
  virtual const PropertySheet* DrawProperties() { return _block.Empty() ? nullptr : &_block; }
  uint64_t EnableSequence() const { return _sequence; }
  static std::span<Renderer* const> AllRenderers();

 protected:
  PropertySheet _block;

 private:
  std::vector<std::shared_ptr<Material>> _materials;
  int _sortingLayer = 0;
  int _sortingOrder = 0;
  uint64_t _sequence = 0;
  bool _registered = false;
};

// Holds the mesh that a MeshRenderer on the same object draws.
class MeshFilter final : public Component {
 public:
  Mesh* SharedMesh() const { return _mesh.get(); }
  void SetSharedMesh(std::shared_ptr<Mesh> mesh) { _mesh = std::move(mesh); }

 private:
  std::shared_ptr<Mesh> _mesh;
};

class MeshRenderer final : public Renderer {
 public:
  Mesh* RenderMesh() override;
};

}  // namespace platform
