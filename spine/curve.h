#pragma once

#include <array>
#include <cstdint>

namespace spine {

// How a key eases into the next one.
enum class CurveType : uint8_t { Linear, Stepped, Bezier };

// One value's curve from a key to the next: a cubic bezier through (time, value) control points,
// as the skeleton file writes them (absolute times and values).
struct Curve {
  CurveType type = CurveType::Linear;
  std::array<float, 4> points{};  // cx1, cy1, cx2, cy2
};

// The value at `time` between the keys (t0, v0) and (t1, v1).
float EvaluateCurve(const Curve& curve, float t0, float v0, float t1, float v1, float time);

}  // namespace spine
