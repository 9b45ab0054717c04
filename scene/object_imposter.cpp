/*
 * Captures a scene object layer by layer into pooled textures and shows them on quads under a new
 * node that copies the root's position, scale, rotation and z. Each quad has its own material
 * copy, through which SetProgress drives one shader property. An early return in the constructor
 * leaves the node null and the lists empty, which the other methods accept. The textures are
 * borrowed from RenderTexturePool and go back in Dispose, which the destructor also calls.
 */
#include <cmath>
#include <string>

#include <glm/geometric.hpp>

#include "platform/game_object.h"
#include "platform/mesh.h"
#include "platform/renderer.h"
#include "scene/layers.h"
#include "scene/render_texture_pool.h"

namespace scene {

namespace {

void SetLayerRecursively(platform::GameObject& object, int layer) {
  object.SetLayer(layer);
  for (platform::GameObject* child : object.Children()) SetLayerRecursively(*child, layer);
}

}  // namespace

ObjectImposter::ObjectImposter(std::string_view objectId, SceneObject& object, const platform::Material* material,
                               platform::Camera* camera, float marginPixels) {
  ObjectRootNode* root = object.root;
  // Without a capture camera or a material there is nothing to draw the picture with.
  if (!root || !camera || !material) return;
  const std::optional<std::vector<std::string>> layers = root->GetLayers();
  if (!layers || layers->empty()) return;
  Bounds box;
  if (!root->GetBounds(box)) return;
  if (glm::length(2.0f * box.extents) < 0.01f) return;
  progressProperty = platform::ShaderPropertyId("_k");

  node = std::make_unique<TransformNodeRuntime>("Imposter<" + std::string(objectId) + ">", root->Parent());
  const glm::vec2 position = root->GetPosition();
  node->SetPosition(position.x, position.y);
  node->SetScale(root->GetScale());
  node->SetRotation(root->GetRotation());
  node->SetZ(root->GetZ());

  // An inactive root is switched on for the captures and off again at the end; no return lies
  // between the two.
  const bool wasActive = root->IsActive();
  if (!wasActive) root->SetActive(true);
  object.Tick(0.0f);

  platform::GameObject* eye = camera->Owner();
  glm::vec3 extents = box.extents;
  if (marginPixels > 0.0f && std::isfinite(marginPixels) && camera->PixelHeight() > 0) {
    // Pixels to world units: the view is twice the orthographic size high, so with size 5 and 1000
    // pixels a margin of 10 becomes 10 * 2 * 5 / 1000 = 0.1.
    const float margin =
        marginPixels * 2.0f * camera->OrthographicSize() / static_cast<float>(camera->PixelHeight());
    extents.x += margin;
    extents.y += margin;
  }
  const glm::vec3 low = box.center - extents;
  const glm::vec3 high = box.center + extents;
  for (const std::string& layer : *layers) {
    const glm::vec3 lo = camera->WorldToScreenPoint(low);
    const glm::vec3 hi = camera->WorldToScreenPoint(high);
    const float heightPixels = std::trunc(hi.y - lo.y);
    const float widthPixels = std::trunc(hi.x - lo.x);
    // The negated comparisons skip a NaN as well. The cap below is applied while the value is
    // still a float, because converting an out-of-range float to int is undefined.
    if (!(heightPixels >= 1.0f) || !(widthPixels >= 1.0f)) continue;
    const int h = static_cast<int>(std::min(heightPixels, 16384.0f));
    const int w = static_cast<int>(std::min(widthPixels, 16384.0f));
    auto copy = std::make_shared<platform::Material>(*material);
    materials.push_back(copy);
    platform::GameObject* target = node->GetOrAdd(layer);
    if (!target) continue;
    platform::GameObject* own = root->FindLayerTransform(layer);
    if (own) SetLayerRecursively(*own, eye->Layer());
    platform::RenderTexture* texture = RenderTexturePool::Acquire(w, h, false, false, true);
    if (texture) {
      textures.push_back(texture);
      const glm::vec3 savedPosition = eye->Local().position;
      const float savedSize = camera->OrthographicSize();
      const int pixelHeight = camera->PixelHeight();
      eye->SetWorldPosition({box.center.x, box.center.y, eye->WorldPosition().z});
      // Fits the view height to the texture: with 1000 screen pixels, size 5 and h = 400, the size
      // becomes 2. Size and position are put back after the render because the next layer measures
      // its pixels through the same camera.
      if (pixelHeight > 0) camera->SetOrthographicSize(savedSize * static_cast<float>(h) / static_cast<float>(pixelHeight));
      camera->SetTargetTexture(texture);
      camera->Render();
      camera->SetTargetTexture(nullptr);
      camera->SetOrthographicSize(savedSize);
      eye->Local().position = savedPosition;
      copy->SetMainTexture(texture);
    }
    if (own) SetLayerRecursively(*own, target->Layer());

    // The corners go into the target's local space because the node already carries the root's
    // transform, which would otherwise be applied on top of world coordinates.
    const glm::vec3 a = target->InverseTransformPoint(low);
    const glm::vec3 b = target->InverseTransformPoint(high);
    auto mesh = std::make_shared<platform::Mesh>();
    const glm::vec3 vertices[] = {{a.x, a.y, 0}, {b.x, a.y, 0}, {a.x, b.y, 0}, {b.x, b.y, 0}};
    const glm::vec2 uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const uint16_t indices[] = {0, 2, 1, 2, 3, 1};
    mesh->SetVertices(vertices);
    mesh->SetUVs(uvs);
    (void)mesh->SetIndices(indices);
    target->AddComponent<platform::MeshFilter>()->SetSharedMesh(std::move(mesh));
    target->AddComponent<platform::MeshRenderer>()->SetSharedMaterial(copy);
  }
  if (!wasActive) root->SetActive(false);
}

ObjectImposter::~ObjectImposter() { Dispose(); }

void ObjectImposter::SetProgress(float t) {
  // NaN fails the comparison and gives 0; 1.5 gives 1.
  const float k = t >= 0.0f ? std::min(t, 1.0f) : 0.0f;
  for (const auto& material : materials) material->SetFloat(progressProperty, k);
}

void ObjectImposter::SetZ(float z) {
  if (node) node->SetZ(z);
}

void ObjectImposter::Dispose() {
  if (node) node->Destroy();
  for (platform::RenderTexture* texture : textures) RenderTexturePool::Release(texture);
  // Emptied so that a later Dispose, such as the destructor's, releases no texture twice.
  textures.clear();
}

}  // namespace scene
