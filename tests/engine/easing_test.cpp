#include "engine/easing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/engine/easing_table.h"

namespace {

using engine::Easing;
using engine_test::CurveCase;
using engine_test::Curves;

TEST(Easing, EveryCurveMatchesItsDefinition) {
  static_assert(std::size(Curves) == engine::EasingCount);
  constexpr float Points[] = {0.0f, 0.25f, 0.5f, 1.0f};
  for (const CurveCase& curve : Curves) {
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(engine::Ease(curve.easing, Points[i]), curve.values[i], 2e-6f)
          << "curve " << static_cast<int>(curve.easing) << " at " << Points[i];
    }
  }
}

TEST(Easing, SinglePrecisionBoundaries) {
  EXPECT_EQ(engine::EaseOutBounce(1.0f), 1.0f);
  // The in-out curves switch halves at exactly 0.5, except InOutBack whose first half covers it.
  EXPECT_EQ(engine::Ease(Easing::InOutQuad, 0.5f), 0.5f);
  EXPECT_EQ(engine::Ease(Easing::InOutBack, 0.5f), 0.5f);
  EXPECT_EQ(engine::Ease(Easing::InOutCubic, 0.5f), 0.5f);
  // Spring clamps its own input; the others take the clamped progress as given.
  EXPECT_EQ(engine::Ease(Easing::Spring, 1.5f), engine::Ease(Easing::Spring, 1.0f));
  EXPECT_EQ(engine::Ease(Easing::Spring, -0.5f), 0.0f);
}

TEST(Easing, UnknownValuesAreLinear) {
  for (int32_t easing : {0, 23, -1, 1000}) EXPECT_EQ(engine::Ease(easing, 0.3f), 0.3f) << easing;
}

}  // namespace
