#include "backend/decimal_text.h"

#include <charconv>

namespace backend {
namespace {

template <class T>
std::string ToText(T value) {
  char text[64];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

std::string DecimalText(int32_t value) { return ToText(value); }
std::string DecimalText(float value) { return ToText(value); }
std::string DecimalText(double value) { return ToText(value); }

}  // namespace backend
