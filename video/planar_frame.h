#pragma once

// A picture kept as its three 4:2:0 planes in single-channel textures, for a draw that turns them
// into RGB in its own fragment stage instead of converting every picture on the CPU first.

#include <array>

#include <glm/vec4.hpp>

namespace platform {
class Material;
class Texture;
}  // namespace platform

namespace video {

struct PlanarFrame {
  // Owned by the player; the planes hold the picture's top row first.
  platform::Texture* luma = nullptr;
  platform::Texture* cb = nullptr;
  platform::Texture* cr = nullptr;
  bool bt709 = false;     // else BT.601, as FFmpeg gives streams that name no matrix
  bool fullRange = false;  // else 16..235 luma, 16..240 chroma

  // Rows giving R, G and B (0..1) from (Y, Cb, Cr, 1) as sampled (0..1).
  std::array<glm::vec4, 3> Matrix() const;
  // Points a material of a shader built on FrameSamplingGlsl() at these planes.
  void ApplyTo(platform::Material& material) const;
};

// The keyword that switches FrameSamplingGlsl() to the planes.
inline constexpr const char* PlanarKeyword = "PLANAR_YUV";

// GLSL declaring the frame's samplers and `vec4 SampleFrame(vec2 uv)`: the RGBA texture
// "_MainTex" (bottom row first, as textures are), or with PlanarKeyword the planes "_MainTex"
// (luma), "_CbTex" and "_CrTex" and the rows "_YuvToR", "_YuvToG", "_YuvToB", at the same uv.
const char* FrameSamplingGlsl();

}  // namespace video
