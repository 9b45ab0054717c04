/*
 * Maps a progress value p, normally 0 to 1, to an eased value through the curve chosen by number.
 * Ease holds the formulas, and the three bounce curves share EaseOutBounce. Apart from Spring, the
 * curves do not clamp p, and the back, elastic and spring curves can leave the range 0 to 1 on the
 * way.
 */
#include "engine/easing.h"

#include <cmath>

namespace engine {

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
constexpr float Back = 1.70158f;
// Has to stay Back + 1, as InOutBackK1 has to stay InOutBackK + 1: the difference of 1 is what
// makes InBack reach exactly 1 at p = 1.
constexpr float Back1 = 2.70158f;
constexpr float InOutBackK = 2.5949094f;
constexpr float InOutBackK1 = 3.5949094f;
constexpr float Period = 0.3f;
// A quarter of Period, so OutElastic at p = 0 takes the sine of minus a quarter turn: -1 + 1 = 0.
constexpr float Phase = 0.075f;

// Transcendentals are taken in double and rounded once, so each result is the nearest float.
float Pow(float base, float exponent) {
  return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}
float Exp2(float x) { return Pow(2.0f, x); }
float Sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float Cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }

}  // namespace

// Four arcs of one parabola, each shifted so that it meets its neighbour at height 1. At x = 8/11
// the second arc is 2/11 from its centre: 7.5625 * 4/121 + 0.75 = 1.
float EaseOutBounce(float x) {
  if (x < 0.36363637f) return 7.5625f * x * x;
  if (x < 0.72727275f) {
    x -= 0.54545456f;
    return 7.5625f * x * x + 0.75f;
  }
  if (x < 0.90909094f) {
    x -= 0.8181818f;
    return 7.5625f * x * x + 0.9375f;
  }
  x -= 0.95454544f;
  return 7.5625f * x * x + 0.984375f;
}

float Ease(int32_t easing, float p) {
  switch (static_cast<Easing>(easing)) {
    case Easing::InQuad:
      return p * p;
    case Easing::OutQuad:
      return (2.0f - p) * p;
    case Easing::InOutQuad:
      if (p < 0.5f) return 2.0f * p * p;
      return (4.0f - 2.0f * p) * p - 1.0f;
    case Easing::InCubic:
      return p * p * p;
    case Easing::OutCubic: {
      const float u = p - 1.0f;
      return u * u * u + 1.0f;
    }
    case Easing::InOutCubic: {
      if (p < 0.5f) return 4.0f * p * p * p;
      const float u = p - 1.0f;
      return 4.0f * u * u * u + 1.0f;
    }
    case Easing::InExpo:
      // Starts at 2^-10, about 0.001, and not at exactly 0; OutExpo ends as far below 1.
      return Exp2(10.0f * (p - 1.0f));
    case Easing::OutExpo:
      return 1.0f - Exp2(-10.0f * p);
    case Easing::InOutExpo: {
      const float u = 2.0f * p - 1.0f;
      if (p < 0.5f) return 0.5f * Exp2(10.0f * u);
      return 0.5f * (2.0f - Exp2(-10.0f * u));
    }
    case Easing::InBack:
      // Dips below zero first: p = 0.5 gives 0.25 * (1.35079 - 1.70158), about -0.088.
      return p * p * (Back1 * p - Back);
    case Easing::OutBack: {
      const float u = p - 1.0f;
      return u * u * (Back1 * u + Back) + 1.0f;
    }
    case Easing::InOutBack: {
      const float v = 2.0f * p;
      if (v <= 1.0f) return 0.5f * v * v * (InOutBackK1 * v - InOutBackK);
      const float w = v - 2.0f;
      return 0.5f * (w * w * (InOutBackK1 * w + InOutBackK) + 2.0f);
    }
    case Easing::InSine:
      return 1.0f - Cos(p * Pi / 2.0f);
    case Easing::OutSine:
      return Sin(p * Pi / 2.0f);
    case Easing::InOutSine:
      return -0.5f * (Cos(Pi * p) - 1.0f);
    case Easing::InElastic: {
      const float u = p - 1.0f;
      return Exp2(10.0f * u) * Sin((u - Phase) * -TwoPi / Period);
    }
    case Easing::OutElastic:
      return Exp2(-10.0f * p) * Sin((p - Phase) * TwoPi / Period) + 1.0f;
    case Easing::InOutElastic: {
      const float u = 2.0f * p - 1.0f;
      if (u < 0.0f) return -0.5f * Exp2(10.0f * u) * Sin((u - Phase) * TwoPi / Period);
      return 0.5f * Exp2(-10.0f * u) * Sin((u - Phase) * TwoPi / Period) + 1.0f;
    }
    case Easing::InBounce:
      return 1.0f - EaseOutBounce(1.0f - p);
    case Easing::OutBounce:
      return EaseOutBounce(p);
    case Easing::InOutBounce:
      // Each half runs the full bounce at double speed and half height: p = 0.25 gives 0.5 * (1 -
      // 0.765625), about 0.117.
      if (p < 0.5f) return 0.5f * (1.0f - EaseOutBounce(1.0f - 2.0f * p));
      return 0.5f * EaseOutBounce(2.0f * p - 1.0f) + 0.5f;
    case Easing::Spring: {
      // Without the clamp, p above 1 would make rest negative, and a negative base with the
      // exponent 2.2 gives NaN.
      const float c = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
      const float rest = 1.0f - c;
      return (1.0f + 1.2f * rest) * (c + Pow(rest, 2.2f) * Sin(c * Pi * (2.5f * c * c * c + 0.2f)));
    }
    case Easing::Linear:
    // A number that matches no case also gives p unchanged.
    default:
      return p;
  }
}

}  // namespace engine
