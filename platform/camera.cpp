/*
 * Keeps the list of enabled cameras and converts points between world, viewport (0 to 1) and
 * target pixels. PixelRect gives the pixel area, and Aspect derives the visible width from it for
 * the projection and the viewport conversions. The screen conversions build on the viewport ones,
 * which use the camera matrix or its inverse.
 */
#include "platform/camera.h"

#include <algorithm>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "platform/game_object.h"
#include "platform/graphics.h"
#include "platform/render_texture.h"

namespace platform {
namespace {

// A local static is built on first use, whatever the order in which other statics are initialised.
std::vector<Camera*>& Registry() {
  static std::vector<Camera*> cameras;
  return cameras;
}

}  // namespace

void Camera::OnEnable() {
  if (_registered) return;
  _registered = true;
  Registry().push_back(this);
}

void Camera::OnDisable() {
  if (!_registered) return;
  _registered = false;
  std::erase(Registry(), this);
}

// A view of the live list: enabling or disabling a camera can invalidate it, so do neither while
// iterating.
std::span<Camera* const> Camera::AllCameras() { return Registry(); }

void Camera::SetClipPlanes(float nearPlane, float farPlane) {
  _near = nearPlane;
  // Keeps far beyond near, because ProjectionMatrix divides by their difference: near 5 with far 3
  // gives far 5.01.
  _far = farPlane > nearPlane ? farPlane : nearPlane + 0.01f;
}

RenderTexture* Camera::TargetTexture() const { return _target.Get(); }
void Camera::SetTargetTexture(RenderTexture* texture) { _target = texture; }

RectInt Camera::PixelRect() const {
  const RenderTexture* target = _target.Get();
  const int width = target ? target->Width() : Screen::Width();
  const int height = target ? target->Height() : Screen::Height();
  // Edges are truncated, not sizes, so neighbouring rectangles meet without a gap: halves of a 101
  // pixel target are 50 and 51 wide.
  const auto x0 = static_cast<int>(_rect.x * static_cast<float>(width));
  const auto y0 = static_cast<int>(_rect.y * static_cast<float>(height));
  const auto x1 = static_cast<int>((_rect.x + _rect.width) * static_cast<float>(width));
  const auto y1 = static_cast<int>((_rect.y + _rect.height) * static_cast<float>(height));
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

float Camera::Aspect() const {
  const RectInt r = PixelRect();
  return r.height > 0 ? static_cast<float>(r.width) / static_cast<float>(r.height) : 1.0f;
}

glm::mat4 Camera::CameraToWorldMatrix() const {
  // Position and turn of the object, without its scale.
  const glm::mat4 m = Owner()->LocalToWorld();
  glm::vec3 right = glm::vec3(m[0]);
  glm::vec3 up = glm::vec3(m[1]);
  // An axis scaled to zero cannot be normalised, so the world axis stands in for it.
  right = glm::length(right) > 0.0f ? glm::normalize(right) : glm::vec3(1, 0, 0);
  up = glm::length(up) > 0.0f ? glm::normalize(up) : glm::vec3(0, 1, 0);
  // Built from the other two axes, so the object's z scale has no effect.
  const glm::vec3 forward = glm::normalize(glm::cross(right, up));
  glm::mat4 result(1.0f);
  result[0] = glm::vec4(right, 0.0f);
  result[1] = glm::vec4(up, 0.0f);
  result[2] = glm::vec4(forward, 0.0f);
  result[3] = m[3];
  return result;
}

glm::mat4 Camera::WorldToCameraMatrix() const { return glm::inverse(CameraToWorldMatrix()); }

glm::mat4 Camera::ProjectionMatrix() const {
  const float halfHeight = _orthographicSize;
  const float halfWidth = _orthographicSize * Aspect();
  glm::mat4 p(0.0f);
  p[0][0] = 1.0f / halfWidth;
  p[1][1] = 1.0f / halfHeight;
  // Depth maps near to -1 and far to 1. The last row leaves w at 1, so distance does not change
  // size.
  p[2][2] = 2.0f / (_far - _near);
  p[3][2] = -(_far + _near) / (_far - _near);
  p[3][3] = 1.0f;
  return p;
}

// With a half height of 5, a point 2.5 above the centre gets y 0.75. z stays the distance along
// the view.
glm::vec3 Camera::WorldToViewportPoint(glm::vec3 world) const {
  const glm::vec4 view = WorldToCameraMatrix() * glm::vec4(world, 1.0f);
  const float halfHeight = _orthographicSize;
  const float halfWidth = _orthographicSize * Aspect();
  return {view.x / halfWidth * 0.5f + 0.5f, view.y / halfHeight * 0.5f + 0.5f, view.z};
}

// Exact reverse of WorldToViewportPoint: y 0.75 gives 2.5 above the centre again.
glm::vec3 Camera::ViewportToWorldPoint(glm::vec3 viewport) const {
  const float halfHeight = _orthographicSize;
  const float halfWidth = _orthographicSize * Aspect();
  const glm::vec4 view((viewport.x - 0.5f) * 2.0f * halfWidth, (viewport.y - 0.5f) * 2.0f * halfHeight, viewport.z,
                       1.0f);
  return glm::vec3(CameraToWorldMatrix() * view);
}

// Offsets by the camera's own rectangle: viewport x 0.5 in one starting at 100 and 800 wide is
// pixel 500.
glm::vec3 Camera::WorldToScreenPoint(glm::vec3 world) const {
  const RectInt r = PixelRect();
  const glm::vec3 v = WorldToViewportPoint(world);
  return {static_cast<float>(r.x) + v.x * static_cast<float>(r.width),
          static_cast<float>(r.y) + v.y * static_cast<float>(r.height), v.z};
}

glm::vec3 Camera::ScreenToWorldPoint(glm::vec3 screen) const {
  const RectInt r = PixelRect();
  // An empty rectangle counts as one pixel, which avoids dividing by zero.
  const float w = r.width > 0 ? static_cast<float>(r.width) : 1.0f;
  const float h = r.height > 0 ? static_cast<float>(r.height) : 1.0f;
  return ViewportToWorldPoint(
      {(screen.x - static_cast<float>(r.x)) / w, (screen.y - static_cast<float>(r.y)) / h, screen.z});
}

}  // namespace platform
