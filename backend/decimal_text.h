#pragma once

#include <cstdint>
#include <string>

namespace backend {

// Numbers that requests carry as text, whatever the locale: ASCII digits, a leading minus,
// no grouping; fractions with a point and the fewest digits that read back to the same value
// (1.0 gives "1", 0.25 gives "0.25").
std::string DecimalText(int32_t value);
std::string DecimalText(float value);
std::string DecimalText(double value);

}  // namespace backend
