#pragma once

#include "spine/skeleton.h"

namespace spine {

// How an applied value meets the pose: from the setup pose (the first track) or from what the
// tracks below left.
enum class MixFrom : uint8_t { Setup, Current };

// Poses `skeleton` with `animation` at `time` (seconds; wrapped when looping), mixed in by
// `alpha`. Attachment and draw-order keys switch only at alpha 0.5 or more.
void ApplyAnimation(const Animation& animation, Skeleton& skeleton, float time, bool loop, float alpha, MixFrom from);

// The values of a numeric timeline at `time`, written to `out` (valueCount of them).
void TimelineValues(const Timeline& timeline, float time, float* out);

}  // namespace spine
