// Culling, ordering and frame orchestration of the renderer. GL-free: draws go to gles3.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include <glm/common.hpp>
#include <glm/matrix.hpp>

#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/graphics.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/render_pipeline_internal.h"
#include "platform/render_texture.h"
#include "platform/renderer.h"
#include "platform/sprite_renderer.h"
#include "platform/texture.h"
#include "platform/world.h"

namespace platform {
namespace {

// Places immediate draws after renderers of equal layer, order and depth: renderer numbers count
// up from 1 and stay far below 2^62. The entry's index is added, which keeps the order of the
// DrawMesh calls.
constexpr uint64_t ImmediateSequenceBase = uint64_t{1} << 62;

// One DrawMesh call, kept until RenderFrame has run. Mesh, material and camera are handles looked
// up again at render time, where a draw whose mesh or material is gone is skipped.
struct ImmediateDraw {
  Handle<Mesh> mesh;
  Handle<Material> material;
  Handle<Camera> camera;
  glm::mat4 matrix{1.0f};
  int layer = 0;
  uint32_t subMesh = 0;
  bool hasProperties = false;
  PropertySheet properties;
};

// The one state shared by Renderer, Graphics and Screen. Its vectors are emptied but not freed
// between frames, so a steady scene stops allocating.
struct PipelineState {
  std::vector<Renderer*> renderers;
  uint64_t nextSequence = 1;
  // Entries are reused from frame to frame; `immediateCount` are this frame's.
  std::vector<ImmediateDraw> immediate;
  // Entries from this index on are left over from fuller frames and must not be drawn.
  size_t immediateCount = 0;
  // Refilled for each camera. Items hold plain pointers into renderers and immediate entries, so
  // neither may change before the draws are handed over.
  std::vector<DrawItem> items;
  std::vector<Camera*> cameras;
  // This frame's renderers with a material whose shader fills its target: the only ones that can
  // hide the cameras before theirs.
  std::vector<Renderer*> fillers;
  uint64_t cameraRenders = 0;
  // NARRIO_BATCHING=0 starts with batching off, to compare the plain path.
  bool batching = [] {
    const char* value = std::getenv("NARRIO_BATCHING");
    // Any other value, and no value at all, leaves batching on.
    return !value || std::string_view(value) != "0";
  }();
  int screenWidth = 0;
  int screenHeight = 0;
};

// Built on first use, so it is ready whichever caller comes first.
PipelineState& State() {
  static PipelineState state;
  return state;
}

// Gives the axis-aligned box around the transformed box. Each matrix column, made absolute and
// scaled by its half size, adds its reach per axis: extents (2, 1, 0) turned 90 degrees about z
// become (1, 2, 0). At other angles the result is larger than the shape, so culling may keep too
// much but does not drop what is visible.
Bounds TransformBounds(const Bounds& bounds, const glm::mat4& m) {
  const glm::vec3 center = glm::vec3(m * glm::vec4(bounds.center, 1.0f));
  const glm::mat3 a = glm::mat3(m);
  glm::vec3 extents(0.0f);
  for (int column = 0; column < 3; ++column) extents += glm::abs(a[column]) * bounds.extents[column];
  return {center, extents};
}

// The range is checked before the shift, which is undefined for a negative count or one of 32 and
// more. Layer 5 tests the bit of value 32.
bool LayerIn(int layer, uint32_t mask) { return layer >= 0 && layer < 32 && (mask & (1u << layer)) != 0; }

struct View {
  glm::mat4 worldToCamera;
  Bounds box;  // what the camera sees, in camera space
};

// Adds the draws of one mesh when its box is in view.
void Collect(const View& view, Mesh* mesh, const glm::mat4& objectToWorld, std::span<const std::shared_ptr<Material>> materials,
             Material* single, const PropertySheet* properties, int sortingLayer, int sortingOrder, uint64_t sequence,
             uint32_t onlySubMesh, bool allSubMeshes) {
  // Culling is done in camera space, where the view is a plain box and one box test per mesh is
  // enough.
  const Bounds inCamera = TransformBounds(mesh->Bounds(), view.worldToCamera * objectToWorld);
  if (!inCamera.Intersects(view.box)) return;
  auto& items = State().items;
  auto add = [&](uint32_t subMesh, Material* material) {
    // An empty material slot drops its own submesh and leaves the others.
    if (!material) return;
    DrawItem& item = items.emplace_back();
    item.mesh = mesh;
    item.material = material;
    item.properties = properties;
    item.objectToWorld = objectToWorld;
    item.subMesh = subMesh;
    item.sortingLayer = sortingLayer;
    item.sortingOrder = sortingOrder;
    // Camera space runs along +z from the near to the far plane, so a larger z is further away.
    // The centre of the whole mesh counts, so its submeshes share one depth.
    item.depth = inCamera.center.z;
    item.sequence = sequence;
  };
  if (!allSubMeshes) {
    add(onlySubMesh, single);
    return;
  }
  // A mesh without submeshes still gives one item. When materials run short the last one repeats:
  // three submeshes with two materials use 0, 1 and 1. `materials` must not be empty, or `size() -
  // 1` would wrap.
  const size_t count = std::max<size_t>(1, mesh->SubMeshCount());
  for (size_t i = 0; i < count; ++i) {
    add(static_cast<uint32_t>(i), materials[std::min(i, materials.size() - 1)].get());
  }
}

// Draws one camera: begins its pass, collects what its world, mask and view box let through, sorts
// that and hands it to gles3.
void RenderCamera(Camera& camera) {
  PipelineState& state = State();
  const RectInt rect = camera.PixelRect();
  if (rect.width <= 0 || rect.height <= 0) return;
  RenderTexture* target = camera.TargetTexture();
  // Begun before anything is collected, so a camera with nothing in view still gets its pass and
  // clear flags. If the pass cannot begin, the camera is not counted either.
  if (!gles3::BeginPass(target, rect, camera.ClearFlags(), camera.BackgroundColor(),
                        target ? target->Width() : Screen::Width(), target ? target->Height() : Screen::Height()))
    return;
  ++state.cameraRenders;
  // The orthographic size is half the view's height: size 5 at aspect 1.6 sees 16 by 10 units.
  const float halfHeight = camera.OrthographicSize();
  const float halfWidth = halfHeight * camera.Aspect();
  const float nearPlane = camera.NearClipPlane();
  const float farPlane = camera.FarClipPlane();
  View view{camera.WorldToCameraMatrix(),
            Bounds::FromMinMax({-halfWidth, -halfHeight, nearPlane}, {halfWidth, halfHeight, farPlane})};
  const glm::mat4 viewProjection = camera.ProjectionMatrix() * view.worldToCamera;
  const World* world = &camera.GetWorld();
  const uint32_t mask = camera.CullingMask();

  state.items.clear();
  for (Renderer* renderer : state.renderers) {
    GameObject* owner = renderer->Owner();
    // Renderers without materials stop here, which Collect relies on when it picks the last
    // material.
    if (&owner->GetWorld() != world || !LayerIn(owner->Layer(), mask) || renderer->SharedMaterials().empty()) continue;
    // May rebuild the mesh, as sprites do after a change, so it has to run before Collect reads
    // the bounds.
    Mesh* mesh = renderer->RenderMesh();
    if (!mesh) continue;
    Collect(view, mesh, owner->LocalToWorld(), renderer->SharedMaterials(), nullptr, renderer->DrawProperties(),
            renderer->SortingLayer(), renderer->SortingOrder(), renderer->EnableSequence(), 0, true);
  }
  for (size_t i = 0; i < state.immediateCount; ++i) {
    ImmediateDraw& draw = state.immediate[i];
    if (!LayerIn(draw.layer, mask)) continue;
    // A handle with slot 0 names no camera, and the draw goes to each camera whose mask takes its
    // layer. Otherwise only the named camera draws it.
    if (draw.camera.Id().slot != 0 && draw.camera.Get() != &camera) continue;
    Mesh* mesh = draw.mesh.Get();
    Material* material = draw.material.Get();
    if (!mesh || !material) continue;
    Collect(view, mesh, draw.matrix, {}, material, draw.hasProperties ? &draw.properties : nullptr, 0, 0,
            ImmediateSequenceBase + i, draw.subMesh, false);
  }
  // std::sort is not stable, so sequence and submesh settle what is still equal; without them,
  // overlapping draws at one depth could swap from frame to frame.
  std::sort(state.items.begin(), state.items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.sortingLayer != b.sortingLayer) return a.sortingLayer < b.sortingLayer;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
    if (a.depth != b.depth) return a.depth > b.depth;  // far first
    if (a.sequence != b.sequence) return a.sequence < b.sequence;
    return a.subMesh < b.subMesh;
  });
  gles3::DrawAll(state.items, viewProjection, state.batching);
}

// The submesh is two triangles that tile a rectangle holding the whole of -1..1 in x and y:
// four corners, the triangles sharing a diagonal.
bool TilesClipSpace(const Mesh& mesh, uint32_t subMeshIndex) {
  const SubMesh subMesh = mesh.GetSubMesh(subMeshIndex);
  const std::vector<uint16_t>& indices = mesh.Indices();
  const std::vector<glm::vec3>& vertices = mesh.Vertices();
  // Exactly two triangles that are still in the CPU copy. A mesh whose copies have gone answers
  // false, which merely costs drawing the cameras beneath.
  if (subMesh.topology != MeshTopology::Triangles || subMesh.indexCount != 6 ||
      subMesh.indexStart + 6 > indices.size())
    return false;
  glm::vec2 corner[6];
  // Start inside out, so that the first corner sets both.
  glm::vec2 low(INFINITY), high(-INFINITY);
  for (uint32_t i = 0; i < 6; ++i) {
    const uint16_t index = indices[subMesh.indexStart + i];
    if (index >= vertices.size()) return false;
    corner[i] = glm::vec2(vertices[index]);
    low = glm::min(low, corner[i]);
    high = glm::max(high, corner[i]);
  }
  // Reaching beyond -1..1 is fine; falling short on one side would leave a strip of the target
  // uncovered.
  if (low.x > -1.0f || low.y > -1.0f || high.x < 1.0f || high.y < 1.0f) return false;
  // Every point a corner of the box; each triangle a different one of its two halves.
  for (const glm::vec2& point : corner)
    if ((point.x != low.x && point.x != high.x) || (point.y != low.y && point.y != high.y)) return false;
  const auto missing = [&](int first) {
    // The corner the triangle leaves out (each triangle of corners leaves exactly one).
    int mask = 0;
    // Corners are numbered by their sides: 1 for high x plus 2 for high y, so low-left is bit 0
    // and high-right bit 3.
    for (int i = first; i < first + 3; ++i) mask |= 1 << ((corner[i].x == high.x ? 1 : 0) + (corner[i].y == high.y ? 2 : 0));
    return mask;
  };
  // For the quad with indices 0, 2, 1 and 2, 3, 1 the masks are 0b0111 and 0b1110. They leave out
  // corners 3 and 0, so `out` is 0b1001 and the quad passes.
  const int a = missing(0), b = missing(3);
  const auto bits = [](int mask) { return __builtin_popcount(static_cast<unsigned>(mask)); };
  // Fewer than three bits means a corner was used twice and the triangle has no area.
  if (bits(a) != 3 || bits(b) != 3) return false;
  // Halves of one diagonal miss the two opposite corners (bit positions 0 and 3, or 1 and 2).
  const int out = (~a & 15) | (~b & 15);
  // The same triangle twice leaves out one corner, giving a single bit, and halves of different
  // diagonals leave out two neighbours, such as 0b0011. Both leave a gap and are refused.
  return out == 0b1001 || out == 0b0110;
}

bool FillsTarget(const Material* material) {
  const Shader* shader = material ? material->GetShader() : nullptr;
  return shader && shader->Source().fillsTarget;
}

// Whether the camera draws, over its whole target, something that hides all that is under it;
// `fillers` are the renderers that may.
bool PaintsOverWholeTarget(Camera& camera, std::span<Renderer* const> fillers) {
  const RectInt rect = camera.PixelRect();
  RenderTexture* target = camera.TargetTexture();
  // A camera confined to part of its target leaves the rest of it showing what lies beneath.
  if (rect.x != 0 || rect.y != 0 || rect.width != (target ? target->Width() : Screen::Width()) ||
      rect.height != (target ? target->Height() : Screen::Height()))
    return false;
  const float halfHeight = camera.OrthographicSize();
  const float halfWidth = halfHeight * camera.Aspect();
  const Bounds box = Bounds::FromMinMax({-halfWidth, -halfHeight, camera.NearClipPlane()},
                                        {halfWidth, halfHeight, camera.FarClipPlane()});
  const glm::mat4 worldToCamera = camera.WorldToCameraMatrix();
  const World* world = &camera.GetWorld();
  const uint32_t mask = camera.CullingMask();
  for (Renderer* renderer : fillers) {
    GameObject* owner = renderer->Owner();
    // Not empty: a renderer becomes a filler by having at least one material that fills, so
    // `size() - 1` below cannot wrap.
    const auto& materials = renderer->SharedMaterials();
    if (&owner->GetWorld() != world || !LayerIn(owner->Layer(), mask)) continue;
    Mesh* mesh = renderer->RenderMesh();
    if (!mesh) continue;
    const size_t count = std::max<size_t>(1, mesh->SubMeshCount());
    for (size_t i = 0; i < count; ++i) {
      Material* material = materials[std::min(i, materials.size() - 1)].get();
      if (!FillsTarget(material)) continue;
      const Shader* shader = material->GetShader();
      const BlendState blend = material->ResolvedBlend();
      // The new colour times one plus the old times zero: nothing of the old picture is left.
      // Alpha follows the same factors unless it is blended separately, and then has to meet the
      // same terms.
      const bool opaque = blend.src == BlendFactor::One && blend.dst == BlendFactor::Zero && blend.op == BlendOp::Add &&
                          (!blend.separateAlpha || (blend.srcAlpha == BlendFactor::One && blend.dstAlpha == BlendFactor::Zero));
      if (!opaque || !TilesClipSpace(*mesh, static_cast<uint32_t>(i))) continue;
      // Drawn only when in view and when its program and mesh are usable, as the draw itself asks.
      if (!TransformBounds(mesh->Bounds(), worldToCamera * owner->LocalToWorld()).Intersects(box)) continue;
      // PrepareForDraw also sends pending changes, so the mesh may reach the GPU here, ahead of
      // its draw.
      if (!shader->Variant(material->KeywordMask()) || mesh->PrepareForDraw() == 0) continue;
      return true;
    }
  }
  return false;
}

// A quad over -1..1 with texture coordinates 0..1, made at the first blit and kept for all later
// ones.
Mesh& BlitQuad() {
  static std::unique_ptr<Mesh> mesh = [] {
    auto quad = std::make_unique<Mesh>();
    const glm::vec3 vertices[] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    const glm::vec2 uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const uint16_t indices[] = {0, 2, 1, 2, 3, 1};
    quad->SetVertices(vertices);
    quad->SetUVs(uvs);
    (void)quad->SetIndices(indices);
    return quad;
  }();
  return *mesh;
}

void BlitWith(Texture* source, RenderTexture* target, Material& material, const PropertySheet& properties) {
  const int width = target ? target->Width() : Screen::Width();
  const int height = target ? target->Height() : Screen::Height();
  // Nothing is cleared, so where the material blends or discards, the target's old content stays.
  if (!gles3::BeginPass(target, {0, 0, width, height}, CameraClearFlags::Nothing, {}, width, height)) return;
  (void)source;
  DrawItem item;
  item.mesh = &BlitQuad();
  item.material = &material;
  // The source reaches the shader through this sheet, where both forms of Blit have stored it as
  // the main texture.
  item.properties = &properties;
  // With the identity matrix the quad's corners stay at -1 and 1 and span the whole target.
  gles3::Draw(item, glm::mat4(1.0f));
}

}  // namespace

// Renderer

void Renderer::OnEnable() {
  // A second enable must not add the renderer again, or it would be drawn twice.
  if (_registered) return;
  _registered = true;
  // A new number at each enable: a renderer switched off and on again moves behind others of equal
  // layer, order and depth.
  _sequence = State().nextSequence++;
  State().renderers.push_back(this);
}

void Renderer::OnDisable() {
  if (!_registered) return;
  _registered = false;
  // The list holds plain pointers, so a renderer has to leave it before it is destroyed.
  std::erase(State().renderers, this);
}

// A view of the live list: enabling or disabling a renderer while walking it can invalidate the
// span.
std::span<Renderer* const> Renderer::AllRenderers() { return State().renderers; }

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  _materials.clear();
  // A null material leaves the list empty, and the renderer is then passed over when cameras
  // collect their draws.
  if (material) _materials.push_back(std::move(material));
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& block) const {
  // Emptied first, so values the caller left in the block do not mix with the renderer's own.
  block.Clear();
  for (const PropertySheet::Value& v : _block.Values()) {
    switch (v.kind) {
      // SetFloat stores its number in x of the vector, so it is read back from there.
      case PropertySheet::Kind::Float: block.SetFloat(v.id, v.vector.x); break;
      case PropertySheet::Kind::Int: block.SetInt(v.id, v.integer); break;
      case PropertySheet::Kind::Vector: block.SetVector(v.id, v.vector); break;
      case PropertySheet::Kind::Texture: block.SetTexture(v.id, v.texture.Get()); break;
      case PropertySheet::Kind::VectorArray: block.SetVectorArray(v.id, v.array); break;
    }
  }
}

Bounds Renderer::GetBounds() const {
  // RenderMesh is not const because it may rebuild the mesh; asking for the bounds can therefore
  // do so too.
  Mesh* mesh = const_cast<Renderer*>(this)->RenderMesh();
  // Without a mesh the bounds shrink to a point at the owner's position.
  if (!mesh) return {Owner()->WorldPosition(), glm::vec3(0.0f)};
  return TransformBounds(mesh->Bounds(), Owner()->LocalToWorld());
}

Mesh* MeshRenderer::RenderMesh() {
  // Looked up on each call, so a filter that is added, removed or given another mesh counts from
  // the next draw on.
  const MeshFilter* filter = Owner()->GetComponent<MeshFilter>();
  return filter ? filter->SharedMesh() : nullptr;
}

// SpriteRenderer

Bounds Sprite::LocalBounds() const {
  // Pixels to world units: 200 pixels at 100 per unit are 2 units, and a pivot of 0.5 puts them at
  // -1..1 around the origin. `pixelsPerUnit` must not be zero, which RenderMesh checks before it
  // calls.
  const float w = rect.width / pixelsPerUnit;
  const float h = rect.height / pixelsPerUnit;
  const glm::vec3 low(-pivot.x * w, -pivot.y * h, 0.0f);
  return Bounds::FromMinMax(low, low + glm::vec3(w, h, 0.0f));
}

SpriteRenderer::SpriteRenderer() {
  // One material serves all sprite renderers, so a change to it shows on each that has not been
  // given its own.
  static std::shared_ptr<Material> shared = std::make_shared<Material>(Shader::Find("Narrio/Unlit"));
  SetSharedMaterial(shared);
}

SpriteRenderer::~SpriteRenderer() = default;

void SpriteRenderer::SetSprite(const platform::Sprite& sprite) {
  _sprite = sprite;
  // Only marked here; RenderMesh rebuilds at the next draw, so several changes in between cost one
  // rebuild.
  _meshDirty = true;
}

void SpriteRenderer::SetColor(platform::Color color) {
  // Setting the same colour again, as code that runs every frame may do, does not cause a rebuild.
  if (color == _color) return;
  _color = color;
  _meshDirty = true;
}

Mesh* SpriteRenderer::RenderMesh() {
  const Texture* texture = _sprite.texture.Get();
  // Returns before the dirty flag is cleared, so a sprite that becomes drawable later still gets
  // its mesh built.
  if (!texture || _sprite.pixelsPerUnit <= 0.0f) return nullptr;
  if (!_mesh) _mesh = std::make_unique<Mesh>();
  if (_meshDirty) {
    _meshDirty = false;
    const Bounds local = _sprite.LocalBounds();
    const glm::vec3 low = local.Min();
    const glm::vec3 high = local.Max();
    const auto tw = static_cast<float>(texture->Width());
    const auto th = static_cast<float>(texture->Height());
    // Pixel rectangle to texture coordinates: x 64 and width 32 in a texture 256 wide give u from
    // 0.25 to 0.375.
    const glm::vec2 uv0(_sprite.rect.x / tw, _sprite.rect.y / th);
    const glm::vec2 uv1((_sprite.rect.x + _sprite.rect.width) / tw, (_sprite.rect.y + _sprite.rect.height) / th);
    const glm::vec3 vertices[] = {{low.x, low.y, 0}, {high.x, low.y, 0}, {low.x, high.y, 0}, {high.x, high.y, 0}};
    const glm::vec2 uvs[] = {{uv0.x, uv0.y}, {uv1.x, uv0.y}, {uv0.x, uv1.y}, {uv1.x, uv1.y}};
    // The tint goes into the vertices, so sprites of different colours can keep the same material.
    const Color colors[] = {_color, _color, _color, _color};
    const uint16_t indices[] = {0, 2, 1, 2, 3, 1};
    _mesh->SetVertices(vertices);
    _mesh->SetUVs(uvs);
    _mesh->SetColors(colors);
    (void)_mesh->SetIndices(indices);
  }
  return _mesh.get();
}

const PropertySheet* SpriteRenderer::DrawProperties() {
  // Works on a copy, so the sprite's texture overrides the main texture without changing the
  // renderer's own block. The returned sheet is rewritten by the next call.
  _drawSheet.Assign(_block);
  _drawSheet.SetTexture(Material::MainTextureId(), _sprite.texture.Get());
  return &_drawSheet;
}

// Camera

void Camera::Render() {
  if (!Owner()) return;
  RenderCamera(*this);
}

// Graphics

void Graphics::RenderFrame(World& world) {
  // Works in a fixed order: gather this world's cameras, sort them by depth, find the topmost one
  // that hides those beneath, then render. Lower depths are drawn first and end up underneath.
  PipelineState& state = State();
  state.cameras.clear();
  for (Camera* camera : Camera::AllCameras()) {
    if (&camera->GetWorld() == &world) state.cameras.push_back(camera);
  }
  // Insertion sort: stable, and unlike std::stable_sort it needs no buffer; there are few cameras.
  for (size_t i = 1; i < state.cameras.size(); ++i) {
    for (size_t j = i; j > 0 && state.cameras[j]->Depth() < state.cameras[j - 1]->Depth(); --j) {
      std::swap(state.cameras[j], state.cameras[j - 1]);
    }
  }
  // Cameras drawing on the screen before one that paints over all of it show nothing.
  state.fillers.clear();
  // A single camera has nothing beneath it to hide, so the search is spared.
  if (state.cameras.size() > 1) {
    for (Renderer* renderer : state.renderers) {
      if (&renderer->Owner()->GetWorld() != &world) continue;
      const auto& materials = renderer->SharedMaterials();
      // One filling material is enough to be a candidate; PaintsOverWholeTarget then looks at each
      // submesh.
      if (std::any_of(materials.begin(), materials.end(), [](const auto& m) { return FillsTarget(m.get()); }))
        state.fillers.push_back(renderer);
    }
  }
  size_t first = 0;
  // Searches from the top down, so the first hit hides the most. It stops after camera 1, as
  // nothing lies beneath camera 0: of three cameras, 2 and 1 are tested.
  for (size_t i = state.cameras.size(); !state.fillers.empty() && i-- > 1;) {
    if (!state.cameras[i]->TargetTexture() && PaintsOverWholeTarget(*state.cameras[i], state.fillers)) {
      first = i;
      break;
    }
  }
  for (size_t i = 0; i < state.cameras.size(); ++i) {
    Camera* camera = state.cameras[i];
    // Cameras that draw into a texture are still rendered, because a later camera may show that
    // texture.
    if (i < first && !camera->TargetTexture()) continue;
    RenderCamera(*camera);
  }
  // The entries keep their property sheets, so that their arrays keep their storage for the
  // next frame's draws; a reused entry's sheet is overwritten whole.
  state.immediateCount = 0;
  RenderTexture::EndFrame();
}

void Graphics::DrawMesh(Mesh* mesh, const glm::mat4& matrix, Material* material, int layer, Camera* camera,
                        int subMesh, const MaterialPropertyBlock* properties) {
  // A negative submesh would turn into a huge index in the cast below.
  if (!mesh || !material || subMesh < 0) return;
  PipelineState& state = State();
  // Grows only when a frame makes more draws than any before it; otherwise an old entry is taken
  // over.
  if (state.immediateCount == state.immediate.size()) state.immediate.emplace_back();
  ImmediateDraw& draw = state.immediate[state.immediateCount++];
  // Kept by handle, not copied: changes made to the mesh or material before the frame is rendered
  // show in this draw.
  draw.mesh = mesh;
  draw.material = material;
  draw.camera = camera;
  draw.matrix = matrix;
  draw.layer = layer;
  draw.subMesh = static_cast<uint32_t>(subMesh);
  // An empty block counts as none. The entry's sheet may then still hold an earlier draw's values,
  // which this flag keeps from being used.
  draw.hasProperties = properties && !properties->IsEmpty();
  if (draw.hasProperties) draw.properties.Assign(properties->Sheet());
}

void Graphics::Blit(Texture* source, RenderTexture* target, glm::vec2 scale, glm::vec2 offset) {
  static Material material(Shader::Find("Hidden/Narrio/Blit"));
  static PropertySheet properties;
  const PropertyId mainTexture = Material::MainTextureId();
  // The static sheet is reused between blits, so it is emptied to keep values of the last one out.
  properties.Clear();
  properties.SetTexture(mainTexture, source);
  properties.SetTextureScale(mainTexture, scale);
  properties.SetTextureOffset(mainTexture, offset);
  BlitWith(source, target, material, properties);
}

void Graphics::Blit(Texture* source, RenderTexture* target, Material* material) {
  if (!material) return;
  static PropertySheet properties;
  properties.Clear();
  // Scale and offset stay at their defaults of 1 and 0, so the source is mapped whole.
  properties.SetTexture(Material::MainTextureId(), source);
  BlitWith(source, target, *material, properties);
}

void Graphics::SetBatching(bool on) { State().batching = on; }
bool Graphics::Batching() { return State().batching; }

Graphics::Statistics Graphics::Counters() {
  // `cameraRenders` is a running total that is not reset per frame; a caller who wants one frame's
  // figure takes the difference of two readings.
  return {gles3::DrawCallCounter(), State().cameraRenders, gles3::BatchedDrawCounter()};
}

int Screen::Width() { return State().screenWidth; }
int Screen::Height() { return State().screenHeight; }
void Screen::SetSize(int width, int height) {
  State().screenWidth = width;
  State().screenHeight = height;
}

}  // namespace platform
