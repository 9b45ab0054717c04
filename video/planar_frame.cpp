#include "video/planar_frame.h"

#include "platform/material.h"

namespace video {

std::array<glm::vec4, 3> PlanarFrame::Matrix() const {
  const float kr = bt709 ? 0.2126f : 0.299f;
  const float kb = bt709 ? 0.0722f : 0.114f;
  const float kg = 1.0f - kr - kb;
  // Y' = ys * Y + yo and C' = cs * C + co bring the samples to 0..1 and -0.5..0.5.
  const float ys = fullRange ? 1.0f : 255.0f / 219.0f;
  const float yo = fullRange ? 0.0f : -16.0f / 219.0f;
  const float cs = fullRange ? 1.0f : 255.0f / 224.0f;
  const float co = fullRange ? -128.0f / 255.0f : -128.0f / 224.0f;
  // FFmpeg's own conversion rounds down, by half a step on average: doing the same keeps a
  // picture drawn from the planes within a step of one converted on the CPU.
  const float rounding = -0.5f / 255.0f;
  const float rFromCr = 2.0f * (1.0f - kr);
  const float bFromCb = 2.0f * (1.0f - kb);
  const float gFromCb = bFromCb * kb / kg;
  const float gFromCr = rFromCr * kr / kg;
  return {glm::vec4(ys, 0.0f, rFromCr * cs, yo + rFromCr * co + rounding),
          glm::vec4(ys, -gFromCb * cs, -gFromCr * cs, yo - (gFromCb + gFromCr) * co + rounding),
          glm::vec4(ys, bFromCb * cs, 0.0f, yo + bFromCb * co + rounding)};
}

void PlanarFrame::ApplyTo(platform::Material& material) const {
  const auto rows = Matrix();
  material.SetMainTexture(luma);
  material.SetTexture("_CbTex", cb);
  material.SetTexture("_CrTex", cr);
  material.SetVector("_YuvToR", rows[0]);
  material.SetVector("_YuvToG", rows[1]);
  material.SetVector("_YuvToB", rows[2]);
  material.EnableKeyword(PlanarKeyword);
}

const char* FrameSamplingGlsl() {
  return R"(
uniform sampler2D _MainTex;
#ifdef PLANAR_YUV
uniform sampler2D _CbTex;
uniform sampler2D _CrTex;
uniform vec4 _YuvToR;
uniform vec4 _YuvToG;
uniform vec4 _YuvToB;
#endif
vec4 SampleFrame(vec2 uv) {
#ifdef PLANAR_YUV
  vec2 p = vec2(uv.x, 1.0 - uv.y);  // the planes hold the top row first
  vec4 yuv = vec4(texture(_MainTex, p).r, texture(_CbTex, p).r, texture(_CrTex, p).r, 1.0);
  return vec4(clamp(vec3(dot(_YuvToR, yuv), dot(_YuvToG, yuv), dot(_YuvToB, yuv)), 0.0, 1.0), 1.0);
#else
  return texture(_MainTex, uv);
#endif
}
)";
}

}  // namespace video
