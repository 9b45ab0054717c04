#pragma once

#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace platform {

// Pixel layouts of textures. The 16-bit formats keep red in the high bits of each little-endian
// 16-bit word. DXT1/DXT5 (S3TC) and the ETC formats exist only where the device decodes them.
enum class TextureFormat : int32_t {
  Alpha8,
  RGB24,
  RGBA32,
  RGB565,
  RGBA4444,
  DXT1,
  DXT5,
  ETC_RGB4,
  ETC2_RGB,
  ETC2_RGBA8,
  BGRA32,  // 8 bits per channel stored blue, green, red, alpha (as TGA files keep them)
  PVRTC_RGB2,
  PVRTC_RGBA2,
  PVRTC_RGB4,
  PVRTC_RGBA4,
  ETC2_RGBA1,  // ETC2 colour with 1-bit (punch-through) alpha
};

// Colour formats of render textures. Default is 8 bits per channel with alpha.
enum class RenderTextureFormat : int32_t { Default, ARGB32, RGB565, ARGB4444 };

enum class TextureWrapMode : uint8_t { Repeat, Clamp, Mirror };
enum class FilterMode : uint8_t { Point, Bilinear, Trilinear };

// Blend factors and operations, numbered as materials store them in integer properties.
enum class BlendFactor : int32_t {
  Zero = 0,
  One = 1,
  DstColor = 2,
  SrcColor = 3,
  OneMinusDstColor = 4,
  SrcAlpha = 5,
  OneMinusSrcColor = 6,
  DstAlpha = 7,
  OneMinusDstAlpha = 8,
  SrcAlphaSaturate = 9,
  OneMinusSrcAlpha = 10,
};
enum class BlendOp : int32_t { Add = 0, Subtract = 1, ReverseSubtract = 2, Min = 3, Max = 4 };

enum class MeshTopology : uint8_t { Triangles, Lines, Points };

// An axis-aligned box given by its centre and half size.
struct Bounds {
  glm::vec3 center{0.0f};
  glm::vec3 extents{0.0f};

  static Bounds FromMinMax(glm::vec3 min, glm::vec3 max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }
  glm::vec3 Min() const { return center - extents; }
  glm::vec3 Max() const { return center + extents; }
  glm::vec3 Size() const { return extents * 2.0f; }
  bool Contains(glm::vec3 point) const;
  bool Intersects(const Bounds& other) const;
  void Encapsulate(glm::vec3 point);
};

// A rectangle in pixels or units: lower-left corner and size.
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

struct RectInt {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

}  // namespace platform
