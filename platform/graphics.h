#pragma once

#include <cstdint>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "platform/graphics_types.h"

namespace platform {

class Camera;
class Material;
class MaterialPropertyBlock;
class Mesh;
class RenderTexture;
class Texture;
class World;

// Frame-level drawing: the world's render hook calls RenderFrame once per frame.
class Graphics {
 public:
  // Every enabled camera of the world, in ascending depth (ties: enabling order). Then the
  // immediate draws are dropped and the temporary render texture pool is tidied.
  static void RenderFrame(World& world);

  // Queues a draw for the cameras of this frame (only `camera`, when given) whose culling mask
  // holds `layer`. It takes part in the ordering as a renderer of sorting layer 0, order 0.
  // The property block is copied as it stands now.
  static void DrawMesh(Mesh* mesh, const glm::mat4& matrix, Material* material, int layer, Camera* camera = nullptr,
                       int subMesh = 0, const MaterialPropertyBlock* properties = nullptr);

  // Copies a texture into a render texture (the screen for none), sampling source coordinates
  // uv * scale + offset; or draws a full-target quad with a material whose "_MainTex" is source.
  static void Blit(Texture* source, RenderTexture* target, glm::vec2 scale = {1.0f, 1.0f},
                   glm::vec2 offset = {0.0f, 0.0f});
  static void Blit(Texture* source, RenderTexture* target, Material* material);

  // Consecutive draws that differ only in their mesh and transform go to the GPU as one (on by
  // default); off, every draw is its own, as a plain reference.
  static void SetBatching(bool on);
  static bool Batching();

  struct Statistics {
    uint64_t drawCalls = 0;
    uint64_t cameraRenders = 0;
    uint64_t batchedItems = 0;  // draws that went to the GPU inside a batch
  };
  // Counts since the start of the process; tests take differences.
  static Statistics Counters();
};

// The device and the machine, as the renderer needs them.
class SystemInfo {
 public:
  // 0 without a graphics context.
  static int MaxTextureSize();
  // Four-float uniform vectors a vertex stage may declare (at least 256 on GL ES 3.0).
  static int MaxVertexUniformVectors();
  static int SystemMemorySizeMB();
  // Compressed formats depend on the device; false without a context.
  static bool SupportsTextureFormat(TextureFormat format);
  static bool SupportsRenderTextureFormat(RenderTextureFormat format);
  static std::string GraphicsDeviceVersion();
};

// The size of the screen target in pixels: the window's drawable area, or the offscreen size.
class Screen {
 public:
  static int Width();
  static int Height();
  static void SetSize(int width, int height);  // by the display
};

}  // namespace platform
