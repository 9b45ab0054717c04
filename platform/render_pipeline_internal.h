#pragma once

// What the pipeline (culling and ordering, GL-free) hands the GL back end. Folder-private.

#include <cstdint>
#include <span>

#include <glm/mat4x4.hpp>

#include "platform/camera.h"
#include "platform/color.h"
#include "platform/graphics_types.h"

namespace platform {

class Material;
class Mesh;
class PropertySheet;
class RenderTexture;

struct DrawItem {
  Mesh* mesh = nullptr;
  Material* material = nullptr;
  const PropertySheet* properties = nullptr;
  glm::mat4 objectToWorld{1.0f};
  uint32_t subMesh = 0;
  int sortingLayer = 0;
  int sortingOrder = 0;
  float depth = 0.0f;
  uint64_t sequence = 0;
};

namespace gles3 {

// Binds a target (the screen for none), sets the viewport and clears; false when the target
// cannot be drawn into.
bool BeginPass(RenderTexture* target, RectInt viewport, CameraClearFlags clear, Color background, int targetWidth,
               int targetHeight);
void Draw(const DrawItem& item, const glm::mat4& viewProjection);
// The items of a pass in order; with `batching`, consecutive ones that can share a draw do.
void DrawAll(std::span<const DrawItem> items, const glm::mat4& viewProjection, bool batching);
uint64_t& DrawCallCounter();
// Items drawn inside batches.
uint64_t& BatchedDrawCounter();

}  // namespace gles3
}  // namespace platform
