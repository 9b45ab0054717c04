#pragma once

#include <cstdint>
#include <span>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/color.h"
#include "platform/component.h"
#include "platform/graphics_types.h"
#include "platform/handle.h"

namespace platform {

class RenderTexture;

enum class CameraClearFlags : uint8_t { SolidColor, Depth, Nothing };

// An orthographic camera on its object: it looks along the object's +z from the object's
// position, turned with the object about z (scale is ignored). Enabled cameras render every
// frame in ascending depth into their target texture, or the screen; Render draws one at once.
// It sees the renderers of its world whose object layer is in the culling mask.
// Screen points are pixels of the target with (0, 0) at the lower left; their z is the
// distance in front of the camera.
class Camera final : public Component {
 public:
  void OnEnable() override;
  void OnDisable() override;

  float OrthographicSize() const { return _orthographicSize; }
  void SetOrthographicSize(float size) { _orthographicSize = size; }
  float NearClipPlane() const { return _near; }
  float FarClipPlane() const { return _far; }
  void SetClipPlanes(float nearPlane, float farPlane);
  float Depth() const { return _depth; }
  void SetDepth(float depth) { _depth = depth; }
  uint32_t CullingMask() const { return _cullingMask; }
  void SetCullingMask(uint32_t mask) { _cullingMask = mask; }
  CameraClearFlags ClearFlags() const { return _clearFlags; }
  void SetClearFlags(CameraClearFlags flags) { _clearFlags = flags; }
  Color BackgroundColor() const { return _background; }
  void SetBackgroundColor(Color color) { _background = color; }
  // The part of the target drawn into, in fractions of its size.
  Rect ViewportRect() const { return _rect; }
  void SetViewportRect(Rect rect) { _rect = rect; }

  // None: the screen. The camera does not own its target.
  RenderTexture* TargetTexture() const;
  void SetTargetTexture(RenderTexture* texture);

  RectInt PixelRect() const;
  int PixelWidth() const { return PixelRect().width; }
  int PixelHeight() const { return PixelRect().height; }
  float Aspect() const;

  glm::mat4 CameraToWorldMatrix() const;
  glm::mat4 WorldToCameraMatrix() const;
  glm::mat4 ProjectionMatrix() const;

  glm::vec3 WorldToScreenPoint(glm::vec3 world) const;
  glm::vec3 ScreenToWorldPoint(glm::vec3 screen) const;
  glm::vec3 WorldToViewportPoint(glm::vec3 world) const;
  glm::vec3 ViewportToWorldPoint(glm::vec3 viewport) const;

  // Renders now, whether or not the camera is enabled; for render-once captures.
  void Render();

  // Enabled cameras of every world, in the order they were enabled.
  static std::span<Camera* const> AllCameras();

 private:
  float _orthographicSize = 5.0f;
  float _near = 0.3f;
  float _far = 1000.0f;
  float _depth = 0.0f;
  uint32_t _cullingMask = 0xFFFFFFFFu;
  CameraClearFlags _clearFlags = CameraClearFlags::SolidColor;
  Color _background = Color::Black();
  Rect _rect{0.0f, 0.0f, 1.0f, 1.0f};
  Handle<RenderTexture> _target;
  bool _registered = false;
};

}  // namespace platform
