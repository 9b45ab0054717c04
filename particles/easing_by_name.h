#pragma once

// The particle curves, by the names bundles use. f(t, b, c, d): t elapsed, b start value,
// c change over the curve, d duration. These are the particle system's own: their exponential
// ends and elastic periods are not those of the script engine's easing.

#include <string_view>

namespace particles {

using EasingFunction = float (*)(float t, float b, float c, float d);

class EasingByName {
 public:
  // Exact, case-sensitive names; an empty or unknown name gives "linear".
  static EasingFunction Lookup(std::string_view name);
};

}  // namespace particles
