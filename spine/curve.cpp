#include "spine/curve.h"

#include <cmath>

namespace spine {
namespace {

float Bezier(float p0, float p1, float p2, float p3, float s) {
  const float u = 1.0f - s;
  return u * u * u * p0 + 3.0f * u * u * s * p1 + 3.0f * u * s * s * p2 + s * s * s * p3;
}

}  // namespace

float EvaluateCurve(const Curve& curve, float t0, float v0, float t1, float v1, float time) {
  if (curve.type == CurveType::Stepped) return v0;
  if (t1 <= t0) return v1;
  if (curve.type == CurveType::Linear) return v0 + (v1 - v0) * (time - t0) / (t1 - t0);
  // The curve's time is monotonic for control times inside the span: bisect for the parameter
  // whose time is `time`. Control times outside the span are clamped to keep it so.
  const float c1 = std::fmin(std::fmax(curve.points[0], t0), t1);
  const float c2 = std::fmin(std::fmax(curve.points[2], t0), t1);
  float lo = 0.0f;
  float hi = 1.0f;
  for (int i = 0; i < 32; ++i) {
    const float mid = 0.5f * (lo + hi);
    if (Bezier(t0, c1, c2, t1, mid) < time) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const float s = 0.5f * (lo + hi);
  return Bezier(v0, curve.points[1], curve.points[3], v1, s);
}

}  // namespace spine
