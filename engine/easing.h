/*
 * Ties the curve numbers to enumerators and to text names, and declares the functions that compute
 * the curves. The enum overload of Ease only casts to the integer one, so a single function
 * decides what a number means. The EnumInfo specialisation gives storage code the same enumerators
 * paired with their names. A new curve therefore touches the enum, EasingCount and the name table
 * together.
 */
#pragma once

// The easing curves that lerps can pass their progress through. The command data carries the
// number; any value outside 1 to 22 is linear.

#include <array>
#include <cstdint>

#include "storage/record.h"

namespace engine {

// The fixed underlying type lets any int32_t be cast to Easing and back unchanged, even one that
// has no enumerator.
enum class Easing : int32_t {
  Linear = 0,
  InQuad = 1,
  OutQuad = 2,
  InOutQuad = 3,
  InCubic = 4,
  OutCubic = 5,
  InOutCubic = 6,
  InExpo = 7,
  OutExpo = 8,
  InOutExpo = 9,
  InBack = 10,
  OutBack = 11,
  InOutBack = 12,
  InSine = 13,
  OutSine = 14,
  InOutSine = 15,
  InElastic = 16,
  OutElastic = 17,
  InOutElastic = 18,
  InBounce = 19,
  OutBounce = 20,
  InOutBounce = 21,
  Spring = 22,
};

// One more than the highest value, Spring = 22, because Linear = 0 counts too; it does not follow
// the enum by itself.
inline constexpr int32_t EasingCount = 23;

// Curve `easing` at progress p, in single precision; linear for unknown values.
float Ease(int32_t easing, float p);
inline float Ease(Easing easing, float p) { return Ease(static_cast<int32_t>(easing), p); }
float EaseOutBounce(float x);

}  // namespace engine

template <>
struct storage::EnumInfo<engine::Easing> {
  using E = engine::Easing;
  static constexpr std::string_view fullName = "Narrio.Player.Easing";
  static constexpr bool flags = false;
  // The length is deduced from the initialisers, so leaving a curve out still compiles.
  static constexpr std::array names = {
      EnumName<E>{"Linear", E::Linear},           EnumName<E>{"InQuad", E::InQuad},
      EnumName<E>{"OutQuad", E::OutQuad},         EnumName<E>{"InOutQuad", E::InOutQuad},
      EnumName<E>{"InCubic", E::InCubic},         EnumName<E>{"OutCubic", E::OutCubic},
      EnumName<E>{"InOutCubic", E::InOutCubic},   EnumName<E>{"InExpo", E::InExpo},
      EnumName<E>{"OutExpo", E::OutExpo},         EnumName<E>{"InOutExpo", E::InOutExpo},
      EnumName<E>{"InBack", E::InBack},           EnumName<E>{"OutBack", E::OutBack},
      EnumName<E>{"InOutBack", E::InOutBack},     EnumName<E>{"InSine", E::InSine},
      EnumName<E>{"OutSine", E::OutSine},         EnumName<E>{"InOutSine", E::InOutSine},
      EnumName<E>{"InElastic", E::InElastic},     EnumName<E>{"OutElastic", E::OutElastic},
      EnumName<E>{"InOutElastic", E::InOutElastic}, EnumName<E>{"InBounce", E::InBounce},
      EnumName<E>{"OutBounce", E::OutBounce},     EnumName<E>{"InOutBounce", E::InOutBounce},
      EnumName<E>{"Spring", E::Spring},
  };
};
