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
class GameObject;
class Mesh;
}

namespace platform::ui {

class RectMask;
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
// with the same material and texture, each within 16-bit indices (a plain quad over white draws
// with the text material, in the same colour, in a batch of its own that the renderer can join
// with its neighbours' in one draw). The rectangles below tell it what changed (placement, size,
// anchors, turns, texts, colours, typing, and through their objects any write of the placement);
// only the layouts above a change run again, only the changed subtrees are placed and walked, and
// only the batches holding a redrawn graphic are rebuilt. A change of structure (activity,
// parents, children, components), of the scale or of the glyph atlas, or MarkUiChanged, does the
// whole tree again. Layout (stacks, fit to content) runs first. All of it in LateUpdate, or at
// once through ForceUpdate.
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

  // Places the canvas, runs the layout and rebuilds the batches if anything changed: only the
  // rectangles told to have changed are laid out, placed and drawn anew.
  void ForceUpdate();
  // Lays out, places, walks and draws the whole tree anew, as the first frame does.
  void UpdateEverything();
  // Off: every frame does UpdateEverything's layout and walk (the plain way, for comparison).
  void SetIncremental(bool incremental) { _incremental = incremental; }
  // Off: plain quads over white keep the default material, in batches of their own (the plain
  // way, for comparison); takes effect with the next whole redraw (MarkUiChanged).
  static void SetSolidsJoinText(bool join);

  // Each batch as last built, in draw order.
  struct BatchView {
    const Material* material = nullptr;
    const Texture* texture = nullptr;
    const Mesh* mesh = nullptr;
  };
  void Batches(std::vector<BatchView>& out) const;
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
    uint64_t wholeTreePasses = 0;  // updates that laid out, placed and walked the whole tree
  };
  const Statistics& Stats() const { return _stats; }

 private:
  // A graphic as last drawn: its polygons in canvas space, clipped.
  struct Drawn {
    CanvasEntry entry;
    std::shared_ptr<Material> material;
    Texture* texture = nullptr;
    bool solid = false;  // a plain quad drawn as text: batched apart, so that batches keep their bounds
    std::vector<UiVertex> vertices;
    std::vector<uint8_t> polygons;  // vertex count of each
  };
  // A batch: polygons from (firstEntry, firstPolygon) up to, not including, (endEntry, endPolygon).
  struct Span {
    std::shared_ptr<Material> material;
    Texture* texture = nullptr;
    bool solid = false;
    size_t firstEntry = 0;
    size_t firstPolygon = 0;
    size_t endEntry = 0;
    size_t endPolygon = 0;
    size_t vertices = 0;
    bool operator==(const Span&) const = default;
  };

  friend class RectTransform;
  void Listed(RectTransform* rect, uint8_t bits);
  void Unlist(RectTransform* rect);
  void StructureChanged() {
    if (!_updating) _structureChanged = true;
  }
  // True when one of them had changed its geometry.
  bool DropMarked();
  void DropLayoutRoots();
  // False: the change reaches beyond what it can redo alone (everything is done anew).
  bool UpdateChanged();
  bool PlaceOf(const RectTransform& rect, glm::mat4& toCanvas, bool& clipped, Rect& clip);
  bool RedrawEntries(const std::vector<uint32_t>& indices);
  void Walk(GameObject* object, const glm::mat4& toCanvas, bool clipped, const Rect& clip, bool root,
            std::vector<CanvasEntry>& out, size_t base);

  void Place();
  bool SameEntries(const std::vector<CanvasEntry>& entries) const;
  void Rebuild(const std::vector<CanvasEntry>& entries);
  // Draws anew the graphics that redrew themselves; false when everything has to be rebuilt.
  bool RebuildDirty();
  void Draw(Drawn& drawn, std::vector<UiVertex>& quads);
  // Populates and draws one graphic again; true when it kept its material, texture and shape.
  bool Redraw(Drawn& drawn);
  void Spans(std::vector<Span>& spans) const;
  void BuildBatch(size_t index, const Span& span);
  void BuildAllBatches();
  void Built();
  void CountVertices();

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
  // Rectangles told to have changed, and the tops of the layouts to run again.
  std::vector<RectTransform*> _marked;
  std::vector<RectTransform*> _layoutRoots;
  std::vector<RectTransform*> _layoutNow;
  std::vector<GameObject*> _path;
  std::vector<uint32_t> _redraw;
  std::vector<CanvasEntry> _sub;
  const RectMask* _rootMask = nullptr;
  bool _structureChanged = true;
  bool _incremental = true;
  bool _updating = false;
  float _builtScale = 0.0f;
};

}  // namespace platform::ui
