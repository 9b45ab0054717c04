/*
 * Holds the easing curves and the table through which bundle data picks one by name. Each curve
 * turns t / d into a progress that runs from 0 to 1 and returns b plus c times that progress; the
 * elastic and back curves leave that range on the way. The curves keep no state, do not clamp t
 * and divide by d, so callers pass a d above 0 and a t from 0 to d. Lookup hands out a plain
 * function pointer.
 */
#include "particles/easing_by_name.h"

#include <cmath>
#include <utility>

namespace particles {
namespace {

constexpr float Pi = 3.1415927f;
constexpr float HalfPi = 1.5707964f;
constexpr float TwoPi = 6.2831855f;

float Linear(float t, float b, float c, float d) { return c * t / d + b; }

float InQuad(float t, float b, float c, float d) {
  t /= d;
  return c * t * t + b;
}
float OutQuad(float t, float b, float c, float d) {
  t /= d;
  return -c * t * (t - 2.0f) + b;
}
// Scales t to 0..2 so that the halves meet at 1. With b = 0, c = 1, d = 2 and t = 1.5, t becomes
// 0.5 after the shift and the result is -0.5 * (0.5 * -1.5 - 1) = 0.875.
float InOutQuad(float t, float b, float c, float d) {
  t /= d / 2.0f;
  if (t < 1.0f) return c / 2.0f * t * t + b;
  t -= 1.0f;
  return -c / 2.0f * (t * (t - 2.0f) - 1.0f) + b;
}

float InCubic(float t, float b, float c, float d) {
  t /= d;
  return c * t * t * t + b;
}
// Shifts t to -1..0 and lifts the cube by 1: halfway, -0.125 + 1 gives 0.875.
float OutCubic(float t, float b, float c, float d) {
  t = t / d - 1.0f;
  return c * (t * t * t + 1.0f) + b;
}
float InOutCubic(float t, float b, float c, float d) {
  t /= d / 2.0f;
  if (t < 1.0f) return c / 2.0f * t * t * t + b;
  // The second half runs from -1 to 0; at the join (-1 + 2) / 2 gives 0.5, just where the first
  // half ends.
  t -= 2.0f;
  return c / 2.0f * (t * t * t + 2.0f) + b;
}

float InQuart(float t, float b, float c, float d) {
  t /= d;
  return c * t * t * t * t + b;
}
// An even power loses the sign of the shifted t, hence -c and the - 1 where the cubic and quintic
// curves have c and + 1.
float OutQuart(float t, float b, float c, float d) {
  t = t / d - 1.0f;
  return -c * (t * t * t * t - 1.0f) + b;
}
float InOutQuart(float t, float b, float c, float d) {
  t /= d / 2.0f;
  if (t < 1.0f) return c / 2.0f * t * t * t * t + b;
  t -= 2.0f;
  return -c / 2.0f * (t * t * t * t - 2.0f) + b;
}

float InQuint(float t, float b, float c, float d) {
  t /= d;
  return c * t * t * t * t * t + b;
}
float OutQuint(float t, float b, float c, float d) {
  t = t / d - 1.0f;
  return c * (t * t * t * t * t + 1.0f) + b;
}
float InOutQuint(float t, float b, float c, float d) {
  t /= d / 2.0f;
  if (t < 1.0f) return c / 2.0f * t * t * t * t * t + b;
  t -= 2.0f;
  return c / 2.0f * (t * t * t * t * t + 2.0f) + b;
}

float InSine(float t, float b, float c, float d) { return -c * std::cos(t / d * HalfPi) + c + b; }
float OutSine(float t, float b, float c, float d) { return c * std::sin(t / d * HalfPi) + b; }
float InOutSine(float t, float b, float c, float d) { return -c / 2.0f * (std::cos(Pi * t / d) - 1.0f) + b; }

// At t = 0 the power would still give 2^-10, about a thousandth of c, so the start value is
// returned outright.
float InExpo(float t, float b, float c, float d) {
  return t == 0.0f ? b : c * std::pow(2.0f, 10.0f * (t / d - 1.0f)) + b;
}
// The mirror case: the formula stops at 1 - 2^-10 of the change, so t == d is answered exactly.
float OutExpo(float t, float b, float c, float d) {
  return t == d ? b + c : c * (-std::pow(2.0f, -10.0f * t / d) + 1.0f) + b;
}
float InOutExpo(float t, float b, float c, float d) {
  if (t == 0.0f) return b;
  if (t == d) return b + c;
  t /= d / 2.0f;
  if (t < 1.0f) return c / 2.0f * std::pow(2.0f, 10.0f * (t - 1.0f)) + b;
  t -= 1.0f;
  return c / 2.0f * (-std::pow(2.0f, -10.0f * t) + 2.0f) + b;
}

// A quarter circle. A t beyond d makes the root's argument negative and the result NaN.
float InCirc(float t, float b, float c, float d) {
  t /= d;
  return -c * (std::sqrt(1.0f - t * t) - 1.0f) + b;
}
float OutCirc(float t, float b, float c, float d) {
  t = t / d - 1.0f;
  return c * std::sqrt(1.0f - t * t) + b;
}
float InOutCirc(float t, float b, float c, float d) {
  t /= d / 2.0f;
  if (t < 1.0f) return -c / 2.0f * (std::sqrt(1.0f - t * t) - 1.0f) + b;
  t -= 2.0f;
  return c / 2.0f * (std::sqrt(1.0f - t * t) + 1.0f) + b;
}

// A sine that swells by powers of two, with a period of 0.3 d. The shift `s` is a quarter period,
// which puts the sine at -1 when t reaches d, so that the curve lands on b + c.
float InElastic(float t, float b, float c, float d) {
  if (t == 0.0f) return b;
  t /= d;
  if (t == 1.0f) return b + c;
  const float p = d * 0.3f;
  const float s = p / 4.0f;
  t -= 1.0f;
  return -(c * std::pow(2.0f, 10.0f * t) * std::sin((t * d - s) * TwoPi / p)) + b;
}
float OutElastic(float t, float b, float c, float d) {
  if (t == 0.0f) return b;
  t /= d;
  if (t == 1.0f) return b + c;
  const float p = d * 0.3f;
  const float s = p / 4.0f;
  return c * std::pow(2.0f, -10.0f * t) * std::sin((t * d - s) * TwoPi / p) + c + b;
}
// The period here is 0.45 d, over a t that runs from -1 to 1 after the shift. Both branches come
// to b + c / 2 at 0, so they join without a jump.
float InOutElastic(float t, float b, float c, float d) {
  if (t == 0.0f) return b;
  t /= d / 2.0f;
  if (t == 2.0f) return b + c;
  const float p = d * 0.45f;
  const float s = p / 4.0f;
  t -= 1.0f;
  if (t < 0.0f) return -0.5f * (c * std::pow(2.0f, 10.0f * t) * std::sin((t * d - s) * TwoPi / p)) + b;
  return c * std::pow(2.0f, -10.0f * t) * std::sin((t * d - s) * TwoPi / p) * 0.5f + c + b;
}

// `s` sets how far the curve backs off: with 1.70158 it dips about a tenth of c below b, near t /
// d = 0.42.
float InBack(float t, float b, float c, float d) {
  const float s = 1.70158f;
  t /= d;
  return c * t * t * ((s + 1.0f) * t - s) + b;
}
float OutBack(float t, float b, float c, float d) {
  const float s = 1.70158f;
  t = t / d - 1.0f;
  return c * (t * t * ((s + 1.0f) * t + s) + 1.0f) + b;
}
float InOutBack(float t, float b, float c, float d) {
  // Each half is drawn at half height, so `s` is raised to keep the dip at about a tenth of c.
  const float s = 1.70158f * 1.525f;
  t /= d / 2.0f;
  if (t < 1.0f) return c / 2.0f * (t * t * ((s + 1.0f) * t - s)) + b;
  t -= 2.0f;
  return c / 2.0f * (t * t * ((s + 1.0f) * t + s) + 2.0f) + b;
}

// Four parabolas of the same steepness, 7.5625 being 2.75 squared. The first reaches c at t / d =
// 1 / 2.75; the later ones dip to 0.75, 0.9375 and 0.984375 of c and touch c at each join, as in
// 0.25 + 0.75 = 1.
float OutBounce(float t, float b, float c, float d) {
  t /= d;
  if (t < 1.0f / 2.75f) return c * (7.5625f * t * t) + b;
  if (t < 2.0f / 2.75f) {
    t -= 1.5f / 2.75f;
    return c * (7.5625f * t * t + 0.75f) + b;
  }
  if (t < 2.5f / 2.75f) {
    t -= 2.25f / 2.75f;
    return c * (7.5625f * t * t + 0.9375f) + b;
  }
  t -= 2.625f / 2.75f;
  return c * (7.5625f * t * t + 0.984375f) + b;
}
// OutBounce played backwards and turned over; b is added only at the end, so the inner call starts
// from 0.
float InBounce(float t, float b, float c, float d) { return c - OutBounce(d - t, 0.0f, c, d) + b; }
float InOutBounce(float t, float b, float c, float d) {
  if (t < d / 2.0f) return InBounce(t * 2.0f, 0.0f, c, d) * 0.5f + b;
  return OutBounce(t * 2.0f - d, 0.0f, c, d) * 0.5f + c * 0.5f + b;
}

// Names must be unique, since the first match wins.
constexpr std::pair<std::string_view, EasingFunction> Table[] = {
    {"linear", Linear},
    {"easeInQuad", InQuad},       {"easeOutQuad", OutQuad},       {"easeInOutQuad", InOutQuad},
    {"easeInCubic", InCubic},     {"easeOutCubic", OutCubic},     {"easeInOutCubic", InOutCubic},
    {"easeInQuart", InQuart},     {"easeOutQuart", OutQuart},     {"easeInOutQuart", InOutQuart},
    {"easeInQuint", InQuint},     {"easeOutQuint", OutQuint},     {"easeInOutQuint", InOutQuint},
    {"easeInSine", InSine},       {"easeOutSine", OutSine},       {"easeInOutSine", InOutSine},
    {"easeInExpo", InExpo},       {"easeOutExpo", OutExpo},       {"easeInOutExpo", InOutExpo},
    {"easeInCirc", InCirc},       {"easeOutCirc", OutCirc},       {"easeInOutCirc", InOutCirc},
    {"easeInElastic", InElastic}, {"easeOutElastic", OutElastic}, {"easeInOutElastic", InOutElastic},
    {"easeInBack", InBack},       {"easeOutBack", OutBack},       {"easeInOutBack", InOutBack},
    {"easeInBounce", InBounce},   {"easeOutBounce", OutBounce},   {"easeInOutBounce", InOutBounce},
};

}  // namespace

EasingFunction EasingByName::Lookup(std::string_view name) {
  for (const auto& [key, function] : Table)
    if (key == name) return function;
  // The result is never null, so callers can use it without a test.
  return Linear;
}

}  // namespace particles
