#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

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

void Walk(GameObject* object, const glm::mat4& toCanvas, bool clipped, const Rect& clip, bool root,
          std::vector<CanvasEntry>& out) {
  if (!object->ActiveInHierarchy()) return;
  if (!root && object->GetComponent<Canvas>()) return;  // a nested canvas draws itself
  bool childClipped = clipped;
  Rect childClip = clip;
  const RectMask* mask = object->GetComponent<RectMask>();
  if (mask && mask->Enabled()) {
    if (const RectTransform* rect = object->GetComponent<RectTransform>()) {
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
      childClip = clipped ? Intersect(clip, own) : own;
      childClipped = true;
    }
  }
  for (const auto& component : object->Components()) {
    auto* graphic = dynamic_cast<Graphic*>(component.get());
    if (graphic && graphic->Enabled() && !graphic->IsDestroyPending()) {
      out.push_back({graphic, toCanvas, childClipped, childClip});
    }
  }
  for (GameObject* child : object->Children()) {
    if (child->IsDestroyPending()) continue;
    const RectTransform* rect = child->GetComponent<RectTransform>();
    Walk(child, toCanvas * child->Local().LocalMatrix() * (rect ? rect->TurnMatrix() : glm::mat4(1.0f)), childClipped,
         childClip, false, out);
  }
}

}  // namespace

void Canvas::Awake() {
  RectOf(*Owner());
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
  Transform& local = Owner()->Local();
  local.position = eye->WorldPosition() + glm::vec3(0.0f, 0.0f, _planeDistance);
  local.rotationZ = eye->Local().rotationZ;
  local.scale = glm::vec3(unitsPerPixel * scale);
}

void Canvas::Collect(std::vector<CanvasEntry>& out) const {
  out.clear();
  Walk(Owner(), glm::mat4(1.0f), false, Rect{}, true, out);
}

void Canvas::LateUpdate() { ForceUpdate(); }

void Canvas::ForceUpdate() {
  if (!Owner() || !Owner()->ActiveInHierarchy()) return;
  Place();
  RectTransform* root = RectOf(*Owner());
  RebuildLayout(*root);
  root->ApplySubtree();
  std::vector<CanvasEntry>& entries = _entries;
  Collect(entries);
  const bool same = _builtVersion == UiVersion() && _builtAtlas == AtlasKey() && SameEntries(entries);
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

void Canvas::Draw(Drawn& drawn, std::vector<UiVertex>& quads) {
  const CanvasEntry& entry = drawn.entry;
  drawn.material = entry.graphic->MaterialForRendering();
  drawn.texture = entry.graphic->MainTexture();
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
      if (spans.empty() || spans.back().material != drawn.material || spans.back().texture != drawn.texture ||
          spans.back().vertices + count > 65535) {
        spans.push_back({drawn.material, drawn.texture, i, p, i, p, 0});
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

void Canvas::Built() {
  ++_stats.rebuilds;
  _stats.batches = _spans.size();
  _stats.vertices = 0;
  for (const Span& span : _spans) _stats.vertices += span.vertices;
  _usedBatches = _spans.size();
  _builtVersion = UiVersion();
  _builtAtlas = AtlasKey();
  _builtStamp = Graphic::LastDirtyStamp();
}

bool Canvas::RebuildDirty() {
  std::vector<bool>& dirty = _dirty;
  dirty.assign(_drawn.size(), false);
  std::vector<UiVertex>& quads = _quads;
  const uint64_t atlas = GlyphAtlas::Instance().Generation();
  // While every redrawn graphic keeps its polygons' counts, material and texture, the batches
  // keep their bounds.
  bool sameShape = true;
  for (size_t i = 0; i < _drawn.size(); ++i) {
    Drawn& drawn = _drawn[i];
    if (drawn.entry.graphic->DirtyStamp() <= _builtStamp) continue;
    dirty[i] = true;
    quads.clear();
    drawn.entry.graphic->Populate(quads);
    const std::shared_ptr<Material> material = drawn.material;
    Texture* texture = drawn.texture;
    _shape.swap(drawn.polygons);
    Draw(drawn, quads);
    sameShape = sameShape && material == drawn.material && texture == drawn.texture && _shape == drawn.polygons;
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
    sameBatches = spans[b].material == _spans[b].material && spans[b].texture == _spans[b].texture;
  }
  if (!sameBatches) {
    // Batches are drawn in the order they were enabled: a new set is enabled anew, in order.
    _spans.swap(spans);
    for (Component* batch : _batches) batch->SetEnabled(false);
    for (size_t b = 0; b < _spans.size(); ++b) {
      BuildBatch(b, _spans[b]);
      _batches[b]->SetEnabled(true);
    }
    Built();
    return true;
  }
  for (size_t b = 0; b < spans.size(); ++b) {
    bool changed = !(spans[b] == _spans[b]);
    for (size_t i = spans[b].firstEntry; !changed && i <= spans[b].endEntry; ++i) changed = dirty[i];
    if (changed) BuildBatch(b, spans[b]);
  }
  _spans.swap(spans);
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
  // Batches are ordered by their enabling: enable the used ones again, in order.
  for (Component* batch : _batches) batch->SetEnabled(false);
  for (size_t b = 0; b < _spans.size(); ++b) {
    BuildBatch(b, _spans[b]);
    _batches[b]->SetEnabled(true);
  }
  Built();
}

}  // namespace platform::ui
