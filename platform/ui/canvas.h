#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/component.h"
#include "platform/graphics_types.h"
#include "platform/handle.h"
#include "platform/ui/graphic.h"

namespace platform {
class Camera;
}

namespace platform::ui {

class RectTransform;

enum class CanvasScaleMode : uint8_t {
  ConstantPixelSize,    // one unit is `scaleFactor` pixels
  ScaleWithScreenSize,  // the reference resolution fitted to the screen, by width or height
  ConstantPhysicalSize, // one unit is one point at the display's density (96 per inch assumed)
};

// A graphic as a canvas walks it: where it is drawn (its rectangle space to the canvas's) and
// the clip rectangle of the masks above it, in canvas space.
struct CanvasEntry {
  Graphic* graphic = nullptr;
  glm::mat4 toCanvas{1.0f};
  bool clipped = false;
  Rect clip;
};

// The root of a UI tree, on a root object, shown by a camera: it sits `planeDistance` in front of
// the camera, sized to the camera's pixels over the scale. Its graphics draw in hierarchy order
// through renderers on its own object (sorting order `SortingOrder`), in batches of neighbours
// with the same material and texture, each within 16-bit indices. Everything is rebuilt when a
// UI change happened or a graphic moved since the last build; when only some graphics redrew
// themselves (SetDirty), only they are drawn anew and only the batches they are in are rebuilt.
// Layout (stacks, fit to content) runs first. All of it in LateUpdate, or at once through
// ForceUpdate.
class Canvas final : public Component {
 public:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void LateUpdate() override;

  // None: the first enabled camera.
  Camera* GetCamera() const;
  void SetCamera(Camera* camera);
  float PlaneDistance() const { return _planeDistance; }
  void SetPlaneDistance(float distance) { _planeDistance = distance; }
  int SortingOrder() const { return _sortingOrder; }
  void SetSortingOrder(int order);

  CanvasScaleMode ScaleMode() const { return _scaleMode; }
  void SetScaleMode(CanvasScaleMode mode) { _scaleMode = mode; }
  void SetScaleFactor(float factor) { _scaleFactor = factor; }
  void SetReferenceResolution(glm::vec2 resolution) { _referenceResolution = resolution; }
  glm::vec2 ReferenceResolution() const { return _referenceResolution; }
  // 0 fits the width, 1 the height, between them a blend (logarithmic).
  void SetMatchWidthOrHeight(float match) { _match = match; }
  // Pixels per canvas unit as last placed.
  float ScaleFactor() const { return _appliedScale; }

  // Places the canvas, runs the layout and rebuilds the batches if anything changed.
  void ForceUpdate();
  // Every enabled canvas, for raycasting and for forced updates.
  static const std::vector<Canvas*>& AllCanvases();
  static void ForceUpdateCanvases();

  // The graphics in draw order, walked now.
  void Collect(std::vector<CanvasEntry>& out) const;
  // A screen point on the canvas plane in world space.
  glm::vec3 ScreenToWorld(glm::vec2 screen) const;

  struct Statistics {
    size_t batches = 0;
    size_t vertices = 0;
    uint64_t rebuilds = 0;       // builds of any batch
    uint64_t batchRebuilds = 0;  // batches built, over all builds
  };
  const Statistics& Stats() const { return _stats; }

 private:
  // A graphic as last drawn: its polygons in canvas space, clipped.
  struct Drawn {
    CanvasEntry entry;
    std::shared_ptr<Material> material;
    Texture* texture = nullptr;
    std::vector<UiVertex> vertices;
    std::vector<uint8_t> polygons;  // vertex count of each
  };
  // A batch: polygons from (firstEntry, firstPolygon) up to, not including, (endEntry, endPolygon).
  struct Span {
    std::shared_ptr<Material> material;
    Texture* texture = nullptr;
    size_t firstEntry = 0;
    size_t firstPolygon = 0;
    size_t endEntry = 0;
    size_t endPolygon = 0;
    size_t vertices = 0;
    bool operator==(const Span&) const = default;
  };

  void Place();
  bool SameEntries(const std::vector<CanvasEntry>& entries) const;
  void Rebuild(const std::vector<CanvasEntry>& entries);
  // Draws anew the graphics that redrew themselves; false when everything has to be rebuilt.
  bool RebuildDirty();
  void Draw(Drawn& drawn, std::vector<UiVertex>& quads);
  void Spans(std::vector<Span>& spans) const;
  void BuildBatch(size_t index, const Span& span);
  void Built();

  Handle<Camera> _camera;
  float _planeDistance = 1.0f;
  int _sortingOrder = 0;
  CanvasScaleMode _scaleMode = CanvasScaleMode::ConstantPixelSize;
  float _scaleFactor = 1.0f;
  glm::vec2 _referenceResolution{1280.0f, 720.0f};
  float _match = 0.0f;
  float _appliedScale = 1.0f;
  uint64_t _builtVersion = 0;
  uint64_t _builtAtlas = 0;
  uint64_t _builtStamp = 0;
  std::vector<Drawn> _drawn;
  std::vector<Span> _spans;
  std::vector<UiVertex> _poly;
  std::vector<UiVertex> _scratch;
  std::vector<uint8_t> _shape;
  // Kept between frames, so that a frame that redraws a graphic allocates nothing once warm.
  std::vector<CanvasEntry> _entries;
  std::vector<bool> _dirty;
  std::vector<UiVertex> _quads;
  std::vector<Span> _nextSpans;
  std::vector<glm::vec3> _positions;
  std::vector<glm::vec2> _uvs;
  std::vector<Color> _colors;
  std::vector<uint16_t> _indices;
  std::vector<Component*> _batches;  // CanvasBatch renderers on this object
  size_t _usedBatches = 0;
  bool _registered = false;
  Statistics _stats;
};

}  // namespace platform::ui
