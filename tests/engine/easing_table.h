/*
 * Reference data for checking engine::Ease: a row pairs one easing with its results at four fixed
 * points, and a test walks the rows. The table is inline, so several test sources can include it.
 */
#pragma once

// Expected values of every easing curve at 0, 0.25, 0.5 and 1, worked out in double precision
// from the curve definitions.

#include <array>

#include "engine/easing.h"

namespace engine_test {

using engine::Easing;

struct CurveCase {
  Easing easing;
  // The index is the link to the point: values[1] belongs to 0.25. For InQuad that is 0.25 * 0.25
  // = 0.0625.
  std::array<float, 4> values;  // at 0, 0.25, 0.5, 1
};

// The row count must equal engine::EasingCount, so a new curve needs a row here. Results may leave
// the range 0 to 1, as OutBack does at 0.5, and end points are not always exact: InExpo starts at
// 2^-10 = 0.0009765625.
inline constexpr CurveCase Curves[] = {
    {Easing::Linear, {0.0f, 0.25f, 0.5f, 1.0f}},
    {Easing::InQuad, {0.0f, 0.0625f, 0.25f, 1.0f}},
    {Easing::OutQuad, {0.0f, 0.4375f, 0.75f, 1.0f}},
    {Easing::InOutQuad, {0.0f, 0.125f, 0.5f, 1.0f}},
    {Easing::InCubic, {0.0f, 0.015625f, 0.125f, 1.0f}},
    {Easing::OutCubic, {0.0f, 0.578125f, 0.875f, 1.0f}},
    {Easing::InOutCubic, {0.0f, 0.0625f, 0.5f, 1.0f}},
    {Easing::InExpo, {0.0009765625f, 0.00552427173f, 0.03125f, 1.0f}},
    {Easing::OutExpo, {0.0f, 0.823223305f, 0.96875f, 0.999023438f}},
    {Easing::InOutExpo, {0.00048828125f, 0.015625f, 0.5f, 0.999511719f}},
    {Easing::InBack, {0.0f, -0.0641365625f, -0.0876975f, 1.0f}},
    {Easing::OutBack, {0.0f, 0.817409688f, 1.0876975f, 1.0f}},
    {Easing::InOutBack, {0.0f, -0.0996818437f, 0.5f, 1.0f}},
    {Easing::InSine, {0.0f, 0.0761204675f, 0.292893219f, 1.0f}},
    {Easing::OutSine, {0.0f, 0.382683432f, 0.707106781f, 1.0f}},
    {Easing::InOutSine, {0.0f, 0.146446609f, 0.5f, 1.0f}},
    {Easing::InElastic, {-0.00048828125f, -0.00552427173f, -0.015625f, 1.0f}},
    {Easing::OutElastic, {0.0f, 0.911611652f, 1.015625f, 1.00048828f}},
    {Easing::InOutElastic, {-0.000244140625f, -0.0078125f, 0.5f, 1.00024414f}},
    {Easing::InBounce, {0.0f, 0.02734375f, 0.234375f, 1.0f}},
    {Easing::OutBounce, {0.0f, 0.47265625f, 0.765625f, 1.0f}},
    {Easing::InOutBounce, {0.0f, 0.1171875f, 0.5f, 1.0f}},
    {Easing::Spring, {0.0f, 0.663336709f, 1.0510158f, 1.0f}},
};

}  // namespace engine_test
