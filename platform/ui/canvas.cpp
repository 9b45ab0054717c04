#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/renderer.h"
#include "platform/texture.h"
#include "platform/ui/font.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/rect_transform.h"

namespace platform::ui {
namespace {

// One batch of a canvas: a mesh of quads with one material and one main texture.
class CanvasBatch final : public Renderer {
 public:
  Mesh* RenderMesh() override { return &mesh; }
  void SetTexture(Texture* texture) {
    _block.Clear();
    _block.SetTexture(Material::MainTextureId(), texture);
  }
  Mesh mesh;
};

std::vector<Canvas*>& Registry() {
  static std::vector<Canvas*> canvases;
  return canvases;
}

uint64_t AtlasKey() {
  const GlyphAtlas& atlas = GlyphAtlas::Instance();
  return atlas.Generation() * 0x100000001B3ull ^ (static_cast<uint64_t>(atlas.Width()) << 20) ^
         static_cast<uint64_t>(atlas.Height());
}

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x);
  const float y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width);
  const float y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Sutherland-Hodgman against one edge of an axis-aligned rectangle.
template <class Inside, class Cut>
void ClipEdge(std::vector<UiVertex>& poly, std::vector<UiVertex>& scratch, Inside inside, Cut cut) {
  scratch.clear();
  for (size_t i = 0; i < poly.size(); ++i) {
    const UiVertex& a = poly[i];
    const UiVertex& b = poly[(i + 1) % poly.size()];
    const bool ia = inside(a);
    const bool ib = inside(b);
    if (ia) scratch.push_back(a);
    if (ia != ib) {
      const float t = cut(a, b);
      UiVertex v;
      v.position = a.position + (b.position - a.position) * t;
      v.uv = a.uv + (b.uv - a.uv) * t;
      v.color = {a.color.r + (b.color.r - a.color.r) * t, a.color.g + (b.color.g - a.color.g) * t,
                 a.color.b + (b.color.b - a.color.b) * t, a.color.a + (b.color.a - a.color.a) * t};
      scratch.push_back(v);
    }
  }
  poly.swap(scratch);
}

void ClipPolygon(std::vector<UiVertex>& poly, const Rect& r, std::vector<UiVertex>& scratch) {
  const float x0 = r.x;
  const float y0 = r.y;
  const float x1 = r.x + r.width;
  const float y1 = r.y + r.height;
  ClipEdge(poly, scratch, [&](const UiVertex& v) { return v.position.x >= x0; },
           [&](const UiVertex& a, const UiVertex& b) { return (x0 - a.position.x) / (b.position.x - a.position.x); });
  if (poly.empty()) return;
  ClipEdge(poly, scratch, [&](const UiVertex& v) { return v.position.x <= x1; },
           [&](const UiVertex& a, const UiVertex& b) { return (x1 - a.position.x) / (b.position.x - a.position.x); });
  if (poly.empty()) return;
  ClipEdge(poly, scratch, [&](const UiVertex& v) { return v.position.y >= y0; },
           [&](const UiVertex& a, const UiVertex& b) { return (y0 - a.position.y) / (b.position.y - a.position.y); });
  if (poly.empty()) return;
  ClipEdge(poly, scratch, [&](const UiVertex& v) { return v.position.y <= y1; },
           [&](const UiVertex& a, const UiVertex& b) { return (y1 - a.position.y) / (b.position.y - a.position.y); });
}

// Objects under a canvas without a rectangle: their changes count as their nearest rectangle's.
class RectlessWatcher final : public ObjectWatcher {
 public:
  void ObjectChanged(GameObject& object, bool structure) override {
    if (RectTransform* rect = RectAbove(object.Parent())) rect->ObjectChanged(structure ? object : *rect->Owner(), structure);
  }
};
RectlessWatcher g_rectless;

glm::mat4 ChildMatrix(const glm::mat4& parent, const GameObject& child, const RectTransform* rect) {
  return parent * child.Local().LocalMatrix() * (rect ? rect->TurnMatrix() : glm::mat4(1.0f));
}

// What a mask does to the clip of its object's graphics and children.
void EnterMask(const RectMask* mask, const RectTransform* rect, const glm::mat4& toCanvas, bool& clipped, Rect& clip) {
  if (!mask || !mask->Enabled() || !rect) return;
  const Rect r = rect->GetRect();
  glm::vec2 lo(INFINITY);
  glm::vec2 hi(-INFINITY);
  for (glm::vec2 corner : {glm::vec2(r.x, r.y), glm::vec2(r.x + r.width, r.y), glm::vec2(r.x, r.y + r.height),
                           glm::vec2(r.x + r.width, r.y + r.height)}) {
    const glm::vec4 p = toCanvas * glm::vec4(corner, 0.0f, 1.0f);
    lo = glm::min(lo, glm::vec2(p));
    hi = glm::max(hi, glm::vec2(p));
  }
  const Rect own{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
  clip = clipped ? Intersect(clip, own) : own;
  clipped = true;
}

}  // namespace

void Canvas::Walk(GameObject* object, const glm::mat4& toCanvas, bool clipped, const Rect& clip, bool root,
                  std::vector<CanvasEntry>& out, size_t base) {
  if (!object->ActiveInHierarchy()) return;
  if (!root && object->GetComponent<Canvas>()) return;  // a nested canvas draws itself
  ObjectWatcher* watcher = object->Watcher();
  if (!watcher) object->SetWatcher(watcher = &g_rectless);
  auto* rect = watcher == &g_rectless ? nullptr : dynamic_cast<RectTransform*>(watcher);
  if (rect && rect->_listedIn && rect->_listedIn != this) rect->_listedIn->Unlist(rect);
  bool childClipped = clipped;
  Rect childClip = clip;
  const RectMask* mask = object->GetComponent<RectMask>();
  if (root) _rootMask = mask;
  EnterMask(mask, rect, toCanvas, childClipped, childClip);
  const size_t begin = base + out.size();
  for (const auto& component : object->Components()) {
    auto* graphic = dynamic_cast<Graphic*>(component.get());
    if (graphic && graphic->Enabled() && !graphic->IsDestroyPending()) {
      out.push_back({graphic, toCanvas, childClipped, childClip});
    }
  }
  const size_t ownEnd = base + out.size();
  for (GameObject* child : object->Children()) {
    if (child->IsDestroyPending()) continue;
    const auto* childRect = dynamic_cast<const RectTransform*>(child->Watcher());
    Walk(child, ChildMatrix(toCanvas, *child, childRect), childClipped, childClip, false, out, base);
  }
  if (rect) {
    rect->_drawnBy = this;
    rect->_drawBegin = static_cast<uint32_t>(begin);
    rect->_drawOwnEnd = static_cast<uint32_t>(ownEnd);
    rect->_drawEnd = static_cast<uint32_t>(base + out.size());
  }
}

void Canvas::Awake() {
  RectOf(*Owner())->_canvas = this;
  UiShaders::RegisterAll();
}

void Canvas::OnEnable() {
  if (!_registered) Registry().push_back(this);
  _registered = true;
  _builtVersion = 0;
}

void Canvas::OnDisable() {
  std::erase(Registry(), this);
  _registered = false;
  // A disabled canvas draws nothing, even while its object stays active.
  for (Component* batch : _batches) batch->SetEnabled(false);
}

void Canvas::OnDestroy() {
  std::erase(Registry(), this);
  _registered = false;
  DropMarked();
  DropLayoutRoots();
  // Found through the watcher: while it is destroyed, the object's components are hidden.
  if (auto* rect = dynamic_cast<RectTransform*>(Owner()->Watcher()); rect && rect->_canvas == this) rect->_canvas = nullptr;
}

void Canvas::Listed(RectTransform* rect, uint8_t bits) {
  if (rect->_listedIn && rect->_listedIn != this) rect->_listedIn->Unlist(rect);
  constexpr uint8_t drawing = RectTransform::DirtyGeometry | RectTransform::DirtyRedraw;
  if ((bits & drawing) && !(rect->_dirt & drawing)) _marked.push_back(rect);
  if ((bits & RectTransform::DirtyLayoutRoot) && !(rect->_dirt & RectTransform::DirtyLayoutRoot)) {
    _layoutRoots.push_back(rect);
  }
  rect->_dirt |= bits;
  rect->_listedIn = this;
}

void Canvas::Unlist(RectTransform* rect) {
  std::erase(_marked, rect);
  std::erase(_layoutRoots, rect);
  std::erase(_layoutNow, rect);
  rect->_dirt = 0;
  rect->_listedIn = nullptr;
}

bool Canvas::DropMarked() {
  constexpr uint8_t drawing = RectTransform::DirtyGeometry | RectTransform::DirtyRedraw;
  bool moved = false;
  for (RectTransform* rect : _marked) {
    moved = moved || (rect->_dirt & RectTransform::DirtyGeometry);
    rect->_dirt &= ~drawing;
    if (!rect->_dirt) rect->_listedIn = nullptr;
  }
  _marked.clear();
  return moved;
}

void Canvas::DropLayoutRoots() {
  for (RectTransform* rect : _layoutRoots) {
    rect->_dirt &= ~RectTransform::DirtyLayoutRoot;
    if (!rect->_dirt) rect->_listedIn = nullptr;
  }
  _layoutRoots.clear();
}

void Canvas::Batches(std::vector<BatchView>& out) const {
  out.clear();
  for (size_t b = 0; b < _usedBatches && b < _batches.size(); ++b) {
    const auto* batch = static_cast<const CanvasBatch*>(_batches[b]);
    out.push_back({_spans[b].material.get(), _spans[b].texture, &batch->mesh});
  }
}

const std::vector<Canvas*>& Canvas::AllCanvases() { return Registry(); }

void Canvas::ForceUpdateCanvases() {
  const std::vector<Canvas*> canvases = Registry();
  for (Canvas* canvas : canvases) canvas->ForceUpdate();
}

Camera* Canvas::GetCamera() const {
  if (Camera* camera = _camera.Get()) return camera;
  const auto cameras = Camera::AllCameras();
  return cameras.empty() ? nullptr : cameras.front();
}

void Canvas::SetCamera(Camera* camera) { _camera = camera; }

void Canvas::SetSortingOrder(int order) {
  _sortingOrder = order;
  for (Component* batch : _batches) static_cast<CanvasBatch*>(batch)->SetSortingOrder(order);
}

glm::vec3 Canvas::ScreenToWorld(glm::vec2 screen) const {
  Camera* camera = GetCamera();
  if (!camera) return {screen, 0.0f};
  return camera->ScreenToWorldPoint({screen.x, screen.y, _planeDistance});
}

void Canvas::Place() {
  Camera* camera = GetCamera();
  if (!camera) return;
  const int width = camera->PixelWidth();
  const int height = camera->PixelHeight();
  if (width <= 0 || height <= 0) return;
  float scale = 1.0f;
  switch (_scaleMode) {
    case CanvasScaleMode::ConstantPixelSize:
      scale = _scaleFactor > 0.0f && std::isfinite(_scaleFactor) ? _scaleFactor : 1.0f;
      break;
    case CanvasScaleMode::ScaleWithScreenSize: {
      const glm::vec2 reference = glm::max(_referenceResolution, glm::vec2(1.0f));
      const float logWidth = std::log2(static_cast<float>(width) / reference.x);
      const float logHeight = std::log2(static_cast<float>(height) / reference.y);
      const float match = std::clamp(_match, 0.0f, 1.0f);
      scale = std::exp2(logWidth + (logHeight - logWidth) * match);
      break;
    }
    case CanvasScaleMode::ConstantPhysicalSize: scale = 96.0f / 96.0f; break;
  }
  _appliedScale = scale;
  RectTransform* rect = RectOf(*Owner());
  rect->SetPivot({0.5f, 0.5f});
  rect->SetSizeDelta({static_cast<float>(width) / scale, static_cast<float>(height) / scale});
  const float unitsPerPixel = 2.0f * camera->OrthographicSize() / static_cast<float>(height);
  GameObject* eye = camera->Owner();
  // The batches are drawn through this object's placement: moving it redraws nothing.
  Transform& local = Owner()->LocalUnwatched();
  local.position = eye->WorldPosition() + glm::vec3(0.0f, 0.0f, _planeDistance);
  local.rotationZ = std::as_const(*eye).Local().rotationZ;
  local.scale = glm::vec3(unitsPerPixel * scale);
}

void Canvas::Collect(std::vector<CanvasEntry>& out) const {
  out.clear();
  // Walking records where each rectangle's graphics lie; that is bookkeeping, not a change.
  const_cast<Canvas*>(this)->Walk(Owner(), glm::mat4(1.0f), false, Rect{}, true, out, 0);
}

void Canvas::LateUpdate() { ForceUpdate(); }

void Canvas::ForceUpdate() {
  if (!Owner() || !Owner()->ActiveInHierarchy()) return;
  // The batches are components of this object: adding and enabling them changes nothing drawn.
  _updating = true;
  if (!_incremental || !UpdateChanged()) UpdateEverything();
  _updating = false;
}

void Canvas::UpdateEverything() {
  if (!Owner() || !Owner()->ActiveInHierarchy()) return;
  ++_stats.wholeTreePasses;
  Place();
  RectTransform* root = RectOf(*Owner());
  // This layout covers every request so far; what it changes itself is asked again next frame.
  DropLayoutRoots();
  RebuildLayout(*root);
  root->ApplySubtree();
  std::vector<CanvasEntry>& entries = _entries;
  Collect(entries);
  // A rectangle that changed may draw differently in the same place (a new size or pivot).
  const bool moved = DropMarked() || _structureChanged;
  _structureChanged = false;
  _builtScale = _appliedScale;
  const bool same = !moved && _builtVersion == UiVersion() && _builtAtlas == AtlasKey() && SameEntries(entries);
  if (same && _builtStamp == Graphic::LastDirtyStamp()) return;
  if (same && RebuildDirty()) return;
  Rebuild(entries);
}

bool Canvas::SameEntries(const std::vector<CanvasEntry>& entries) const {
  if (entries.size() != _drawn.size()) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const CanvasEntry& a = entries[i];
    const CanvasEntry& b = _drawn[i].entry;
    if (a.graphic != b.graphic || a.toCanvas != b.toCanvas || a.clipped != b.clipped) return false;
    if (a.clipped && (a.clip.x != b.clip.x || a.clip.y != b.clip.y || a.clip.width != b.clip.width ||
                      a.clip.height != b.clip.height)) {
      return false;
    }
  }
  return true;
}

namespace {

// Where the text shader reads no texture and gives the vertex colour.
constexpr glm::vec2 SolidUv{-4.0f, 0.0f};
bool g_solidsJoinText = true;

bool SolidJoinsText(const std::shared_ptr<Material>& material, const Texture* texture) {
  if (!g_solidsJoinText || material != UiShaders::DefaultMaterial() || texture != Texture2D::WhiteTexture()) {
    return false;
  }
  if (GlyphAtlas::Instance().Width() == 0) return false;  // no text yet: nothing to join
  // The two shared materials must agree on the colour the vertex stage applies (the batch's own
  // texture, with its scale and offset, is the canvas's).
  return material->MainColor() == UiShaders::TextMaterial()->MainColor();
}

// What neighbours must share to go in one batch: of two batches, or of a batch and a graphic.
template <class A, class B>
bool SameBatchKey(const A& a, const B& b) {
  return a.material == b.material && a.texture == b.texture && a.solid == b.solid;
}

}  // namespace

void Canvas::SetSolidsJoinText(bool join) { g_solidsJoinText = join; }

void Canvas::Draw(Drawn& drawn, std::vector<UiVertex>& quads) {
  const CanvasEntry& entry = drawn.entry;
  drawn.material = entry.graphic->MaterialForRendering();
  drawn.texture = entry.graphic->MainTexture();
  // A plain quad over white draws as the text material's solid colour, which is the same colour
  // to the bit: panels, buttons and their labels then go to the GPU as one draw of the renderer.
  const bool solid = SolidJoinsText(drawn.material, drawn.texture);
  drawn.solid = solid;
  if (solid) {
    drawn.material = UiShaders::TextMaterial();
    drawn.texture = GlyphAtlas::Instance().Texture();
    for (UiVertex& v : quads) v.uv = SolidUv;
  }
  drawn.vertices.clear();
  drawn.polygons.clear();
  if (!entry.clipped) {
    // Transparent quads are dropped below but still count here: a label typing in its line
    // gives them all, and its buffers take the whole line at once.
    drawn.vertices.reserve(quads.size());
    drawn.polygons.reserve(quads.size() / 4);
  }
  const Color tint = entry.graphic->Tint();
  if (tint != Color::White()) {
    for (UiVertex& v : quads) v.color = v.color * tint;
  }
  for (size_t q = 0; q + 3 < quads.size(); q += 4) {
    const UiVertex* v = &quads[q];
    if (v[0].color.a <= 0.0f && v[1].color.a <= 0.0f && v[2].color.a <= 0.0f && v[3].color.a <= 0.0f) continue;
    if (!entry.clipped) {  // the common case: the quad goes straight in, placed on the canvas
      for (int k = 0; k < 4; ++k) {
        drawn.vertices.push_back(v[k]);
        drawn.vertices.back().position = glm::vec2(entry.toCanvas * glm::vec4(v[k].position, 0.0f, 1.0f));
      }
      drawn.polygons.push_back(4);
      continue;
    }
    _poly.assign(v, v + 4);
    for (UiVertex& p : _poly) p.position = glm::vec2(entry.toCanvas * glm::vec4(p.position, 0.0f, 1.0f));
    ClipPolygon(_poly, entry.clip, _scratch);
    if (_poly.size() < 3) continue;
    drawn.vertices.insert(drawn.vertices.end(), _poly.begin(), _poly.end());
    drawn.polygons.push_back(static_cast<uint8_t>(_poly.size()));
  }
}

void Canvas::Spans(std::vector<Span>& spans) const {
  spans.clear();
  for (size_t i = 0; i < _drawn.size(); ++i) {
    const Drawn& drawn = _drawn[i];
    for (size_t p = 0; p < drawn.polygons.size(); ++p) {
      const size_t count = drawn.polygons[p];
      if (spans.empty() || !SameBatchKey(spans.back(), drawn) || spans.back().vertices + count > 65535) {
        spans.push_back({drawn.material, drawn.texture, drawn.solid, i, p, i, p, 0});
      }
      Span& span = spans.back();
      span.endEntry = i;
      span.endPolygon = p + 1;
      span.vertices += count;
    }
  }
}

void Canvas::BuildBatch(size_t index, const Span& span) {
  ++_stats.batchRebuilds;
  if (index == _batches.size()) _batches.push_back(Owner()->AddComponent<CanvasBatch>());
  auto* renderer = static_cast<CanvasBatch*>(_batches[index]);
  std::vector<glm::vec3>& positions = _positions;
  std::vector<glm::vec2>& uvs = _uvs;
  std::vector<Color>& colors = _colors;
  std::vector<uint16_t>& indices = _indices;
  positions.clear();
  uvs.clear();
  colors.clear();
  indices.clear();
  // Doubled past the largest batch so far: a batch that gains a glyph a frame reallocates now
  // and then, not every frame.
  const auto reserve = [](auto& buffer, size_t size) {
    if (buffer.capacity() < size) buffer.reserve(std::max(size, 2 * buffer.capacity()));
  };
  // Room for what the batch's graphics have room for (a typing label: its whole line), so that
  // neither these buffers nor the mesh grow while it fills.
  size_t room = span.vertices;
  size_t held = 0;
  for (size_t i = span.firstEntry; i <= span.endEntry && i < _drawn.size(); ++i) held += _drawn[i].vertices.capacity();
  room = std::max(room, std::min<size_t>(held, 65535));
  reserve(positions, room);
  reserve(uvs, room);
  reserve(colors, room);
  reserve(indices, room * 3);
  Mesh& mesh = renderer->mesh;
  if (room > 0 && (mesh.Vertices().capacity() < room || mesh.Indices().capacity() < room * 3)) {
    positions.resize(room);
    uvs.resize(room);
    colors.resize(room);
    indices.assign(room * 3, 0);
    mesh.Clear();
    mesh.SetVertices(positions);
    mesh.SetUVs(uvs);
    mesh.SetColors(colors);
    mesh.SetIndices(indices);
    positions.clear();
    uvs.clear();
    colors.clear();
    indices.clear();
  }
  for (size_t i = span.firstEntry; i <= span.endEntry && i < _drawn.size(); ++i) {
    const Drawn& drawn = _drawn[i];
    const size_t firstPolygon = i == span.firstEntry ? span.firstPolygon : 0;
    const size_t endPolygon = i == span.endEntry ? span.endPolygon : drawn.polygons.size();
    size_t offset = 0;
    for (size_t p = 0; p < firstPolygon; ++p) offset += drawn.polygons[p];
    for (size_t p = firstPolygon; p < endPolygon; ++p) {
      const size_t count = drawn.polygons[p];
      const auto base = static_cast<uint16_t>(positions.size());
      for (size_t k = 0; k < count; ++k) {
        const UiVertex& v = drawn.vertices[offset + k];
        positions.emplace_back(v.position, 0.0f);
        uvs.push_back(v.uv);
        colors.push_back(v.color);
      }
      for (size_t k = 1; k + 1 < count; ++k) {
        indices.push_back(base);
        indices.push_back(static_cast<uint16_t>(base + k));
        indices.push_back(static_cast<uint16_t>(base + k + 1));
      }
      offset += count;
    }
  }
  renderer->mesh.MarkDynamic();
  renderer->mesh.Clear();
  renderer->mesh.SetVertices(positions);
  renderer->mesh.SetUVs(uvs);
  renderer->mesh.SetColors(colors);
  renderer->mesh.SetIndices(indices);
  renderer->SetSharedMaterial(span.material);
  renderer->SetTexture(span.texture);
  renderer->SetSortingOrder(_sortingOrder);
}

void Canvas::CountVertices() {
  _stats.vertices = 0;
  for (const Span& span : _spans) _stats.vertices += span.vertices;
}

void Canvas::BuildAllBatches() {
  // Batches are drawn in the order they were enabled: enable the used ones again, in order.
  for (Component* batch : _batches) batch->SetEnabled(false);
  for (size_t b = 0; b < _spans.size(); ++b) {
    BuildBatch(b, _spans[b]);
    _batches[b]->SetEnabled(true);
  }
}

void Canvas::Built() {
  ++_stats.rebuilds;
  _stats.batches = _spans.size();
  _usedBatches = _spans.size();
  _builtVersion = UiVersion();
  _builtAtlas = AtlasKey();
  _builtStamp = Graphic::LastDirtyStamp();
}

bool Canvas::Redraw(Drawn& drawn) {
  std::vector<UiVertex>& quads = _quads;
  quads.clear();
  drawn.entry.graphic->Populate(quads);
  const struct {
    std::shared_ptr<Material> material;
    Texture* texture;
    bool solid;
  } before{drawn.material, drawn.texture, drawn.solid};
  _shape.swap(drawn.polygons);
  Draw(drawn, quads);
  return SameBatchKey(before, drawn) && _shape == drawn.polygons;
}

bool Canvas::RebuildDirty() {
  std::vector<bool>& dirty = _dirty;
  dirty.assign(_drawn.size(), false);
  const uint64_t atlas = GlyphAtlas::Instance().Generation();
  // While every redrawn graphic keeps its polygons' counts, material and texture, the batches
  // keep their bounds.
  bool sameShape = true;
  for (size_t i = 0; i < _drawn.size(); ++i) {
    Drawn& drawn = _drawn[i];
    if (drawn.entry.graphic->DirtyStamp() <= _builtStamp) continue;
    dirty[i] = true;
    sameShape = Redraw(drawn) && sameShape;
  }
  // A label that grew or refilled the glyph atlas moved every other label's glyphs.
  if (GlyphAtlas::Instance().Generation() != atlas) return false;
  if (sameShape) {
    for (size_t b = 0; b < _spans.size(); ++b) {
      bool changed = false;
      for (size_t i = _spans[b].firstEntry; !changed && i <= _spans[b].endEntry; ++i) changed = dirty[i];
      if (changed) BuildBatch(b, _spans[b]);
    }
    Built();
    return true;
  }
  std::vector<Span>& spans = _nextSpans;
  Spans(spans);
  bool sameBatches = spans.size() == _spans.size();
  for (size_t b = 0; sameBatches && b < spans.size(); ++b) {
    sameBatches = SameBatchKey(spans[b], _spans[b]);
  }
  if (!sameBatches) {
    // Batches are drawn in the order they were enabled: a new set is enabled anew, in order.
    _spans.swap(spans);
    BuildAllBatches();
    CountVertices();
    Built();
    return true;
  }
  for (size_t b = 0; b < spans.size(); ++b) {
    bool changed = !(spans[b] == _spans[b]);
    for (size_t i = spans[b].firstEntry; !changed && i <= spans[b].endEntry; ++i) changed = dirty[i];
    if (changed) BuildBatch(b, spans[b]);
  }
  _spans.swap(spans);
  CountVertices();
  Built();
  return true;
}

void Canvas::Rebuild(const std::vector<CanvasEntry>& entries) {
  // Populate everything first: labels may grow or refill the glyph atlas as they go, and the
  // texture and coordinates are only final once all have been drawn.
  std::vector<std::vector<UiVertex>> quads(entries.size());
  for (int attempt = 0; attempt < 2; ++attempt) {
    const uint64_t before = GlyphAtlas::Instance().Generation();
    for (size_t i = 0; i < entries.size(); ++i) {
      quads[i].clear();
      entries[i].graphic->Populate(quads[i]);
    }
    if (GlyphAtlas::Instance().Generation() == before) break;
  }
  _drawn.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    _drawn[i].entry = entries[i];
    Draw(_drawn[i], quads[i]);
  }
  Spans(_spans);
  BuildAllBatches();
  CountVertices();
  Built();
}

bool Canvas::PlaceOf(const RectTransform& rect, glm::mat4& toCanvas, bool& clipped, Rect& clip) {
  _path.clear();
  for (GameObject* o = rect.Owner(); o != Owner(); o = o->Parent()) {
    if (!o || o->IsDestroyPending()) return false;
    _path.push_back(o);
  }
  toCanvas = glm::mat4(1.0f);
  clipped = false;
  clip = Rect{};
  // As Walk goes down: the masks above the rectangle, not its own.
  // The root's as found by the last walk of everything (its object also holds every batch).
  EnterMask(_rootMask, RectOf(*Owner()), toCanvas, clipped, clip);
  for (size_t i = _path.size(); i-- > 0;) {
    const GameObject& object = *_path[i];
    const auto* own = dynamic_cast<const RectTransform*>(object.Watcher());
    toCanvas = ChildMatrix(toCanvas, object, own);
    if (i > 0) EnterMask(object.GetComponent<RectMask>(), own, toCanvas, clipped, clip);
  }
  return true;
}

bool Canvas::UpdateChanged() {
  Place();
  if (_structureChanged || _builtVersion != UiVersion() || _builtAtlas != AtlasKey() || _builtScale != _appliedScale) {
    return false;
  }
  if (_marked.empty() && _layoutRoots.empty()) return true;
  // Layout: the tops of what asked for it, each once (one inside another goes with it).
  _layoutNow.swap(_layoutRoots);
  _layoutRoots.clear();
  constexpr uint8_t now = 8;
  for (RectTransform* rect : _layoutNow) rect->_dirt = static_cast<uint8_t>((rect->_dirt & ~RectTransform::DirtyLayoutRoot) | now);
  size_t kept = 0;
  for (RectTransform* rect : _layoutNow) {
    bool inside = !rect->Owner()->ActiveInHierarchy();
    for (GameObject* o = rect->Owner()->Parent(); o && !inside; o = o->Parent()) {
      const auto* above = dynamic_cast<const RectTransform*>(o->Watcher());
      inside = above && (above->_dirt & now);
    }
    if (!inside) _layoutNow[kept++] = rect;
    else rect->_dirt &= ~now;
  }
  _layoutNow.resize(kept);
  for (RectTransform* rect : _layoutNow) rect->_dirt &= ~now;
  for (RectTransform* rect : _layoutNow) FitLayout(*rect);
  for (RectTransform* rect : _layoutNow) ArrangeLayout(*rect);
  for (RectTransform* rect : _layoutNow) {
    if (!rect->_dirt) rect->_listedIn = nullptr;
  }
  _layoutNow.clear();
  // Placement and drawing of what changed; what the layout moved is in the list by now.
  constexpr uint8_t drawing = RectTransform::DirtyGeometry | RectTransform::DirtyRedraw;
  _redraw.clear();
  RectTransform* root = RectOf(*Owner());
  for (size_t m = 0; m < _marked.size(); ++m) {
    RectTransform* rect = _marked[m];
    const uint8_t bits = rect->_dirt & drawing;
    if (bits & RectTransform::DirtyGeometry) rect->ApplySubtree();
    if (!rect->Owner()->ActiveInHierarchy()) continue;  // draws nothing; showing it again is a change of structure
    if (rect->_drawnBy != this) return false;
    const uint32_t begin = rect->_drawBegin;
    if (bits & RectTransform::DirtyGeometry) {
      glm::mat4 toCanvas;
      bool clipped = false;
      Rect clip;
      if (!PlaceOf(*rect, toCanvas, clipped, clip)) return false;
      _sub.clear();
      Walk(rect->Owner(), toCanvas, clipped, clip, rect == root, _sub, begin);
      if (_sub.size() != rect->_drawEnd - begin) return false;
      for (size_t k = 0; k < _sub.size(); ++k) {
        if (_sub[k].graphic != _drawn[begin + k].entry.graphic) return false;
        _drawn[begin + k].entry = _sub[k];
        _redraw.push_back(static_cast<uint32_t>(begin + k));
      }
    } else {
      for (uint32_t k = begin; k < rect->_drawOwnEnd; ++k) _redraw.push_back(k);
    }
  }
  DropMarked();
  if (_redraw.empty()) return true;
  std::sort(_redraw.begin(), _redraw.end());
  _redraw.erase(std::unique(_redraw.begin(), _redraw.end()), _redraw.end());
  if (_redraw.back() >= _drawn.size()) return false;
  return RedrawEntries(_redraw);
}

bool Canvas::RedrawEntries(const std::vector<uint32_t>& indices) {
  bool sameShape = true;
  for (uint32_t i : indices) sameShape = Redraw(_drawn[i]) && sameShape;
  // A label that grew or refilled the glyph atlas (here or while measured for the layout) moved
  // every other label's glyphs.
  if (AtlasKey() != _builtAtlas) return false;
  const auto firstReaching = [&](size_t entry) {
    return static_cast<size_t>(
        std::lower_bound(_spans.begin(), _spans.end(), entry, [](const Span& s, size_t e) { return s.endEntry < e; }) -
        _spans.begin());
  };
  if (sameShape) {
    // The batches keep their bounds: build again the ones holding a redrawn graphic.
    size_t lastBuilt = SIZE_MAX;
    for (uint32_t i : indices) {
      for (size_t b = firstReaching(i); b < _spans.size() && _spans[b].firstEntry <= i; ++b) {
        if (b == lastBuilt || _drawn[i].polygons.empty()) continue;
        BuildBatch(b, _spans[b]);
        lastBuilt = b;
      }
    }
    Built();
    return true;
  }
  // The batches from the one before the first redrawn graphic are formed again, until one starts
  // where an old one started past the last redrawn graphic: from there on they are the same.
  const size_t d0 = indices.front();
  const size_t d1 = indices.back();
  const size_t f = firstReaching(d0);
  const size_t s = f > 0 ? f - 1 : 0;
  const size_t startEntry = f > 0 ? _spans[s].firstEntry : 0;
  const size_t startPolygon = f > 0 ? _spans[s].firstPolygon : 0;
  std::vector<Span>& fresh = _nextSpans;
  fresh.clear();
  size_t k = _spans.size();
  bool joined = false;
  for (size_t i = startEntry; i < _drawn.size() && !joined; ++i) {
    const Drawn& drawn = _drawn[i];
    for (size_t p = i == startEntry ? startPolygon : 0; p < drawn.polygons.size(); ++p) {
      const size_t count = drawn.polygons[p];
      if (fresh.empty() || !SameBatchKey(fresh.back(), drawn) || fresh.back().vertices + count > 65535) {
        if (i > d1) {
          const auto old = std::lower_bound(_spans.begin() + static_cast<std::ptrdiff_t>(f), _spans.end(), std::pair(i, p),
                                            [](const Span& a, std::pair<size_t, size_t> at) {
                                              return std::pair(a.firstEntry, a.firstPolygon) < at;
                                            });
          if (old != _spans.end() && old->firstEntry == i && old->firstPolygon == p) {
            k = static_cast<size_t>(old - _spans.begin());
            joined = true;
            break;
          }
        }
        fresh.push_back({drawn.material, drawn.texture, drawn.solid, i, p, i, p, 0});
      }
      Span& span = fresh.back();
      span.endEntry = i;
      span.endPolygon = p + 1;
      span.vertices += count;
    }
  }
  bool sameBatches = fresh.size() == k - s;
  for (size_t b = 0; sameBatches && b < fresh.size(); ++b) {
    sameBatches = SameBatchKey(fresh[b], _spans[s + b]);
  }
  for (size_t b = s; b < k; ++b) _stats.vertices -= _spans[b].vertices;
  for (const Span& span : fresh) _stats.vertices += span.vertices;
  if (sameBatches) {
    for (size_t b = 0; b < fresh.size(); ++b) {
      bool changed = !(fresh[b] == _spans[s + b]);
      for (size_t i = fresh[b].firstEntry; !changed && i <= fresh[b].endEntry; ++i) {
        changed = std::binary_search(indices.begin(), indices.end(), static_cast<uint32_t>(i));
      }
      _spans[s + b] = fresh[b];
      if (changed) BuildBatch(s + b, _spans[s + b]);
    }
    Built();
    return true;
  }
  // Batches are drawn in the order they were enabled: a new set is enabled anew, in order.
  _spans.erase(_spans.begin() + static_cast<std::ptrdiff_t>(s), _spans.begin() + static_cast<std::ptrdiff_t>(k));
  _spans.insert(_spans.begin() + static_cast<std::ptrdiff_t>(s), fresh.begin(), fresh.end());
  BuildAllBatches();
  Built();
  return true;
}

}  // namespace platform::ui
