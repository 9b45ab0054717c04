/*
 * Copies the format in one pass from left to right, swapping numbered braces for arguments;
 * inserted text is not scanned again.
 */
#include "ui/placeholder_format.h"

namespace ui {

std::string FormatPlaceholders(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size());
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c == '{') {
      size_t j = i + 1;
      size_t index = 0;
      bool digits = false;
      // At most nine digits: no table holds that many arguments, and no overflow.
      while (j < format.size() && j - i <= 9 && format[j] >= '0' && format[j] <= '9') {
        index = index * 10 + static_cast<size_t>(format[j] - '0');
        digits = true;
        ++j;
      }
      // With two arguments "{1}" gives the second, while "{2}", "{}" and "{1" fall through and
      // copy just the brace.
      if (digits && j < format.size() && format[j] == '}' && index < args.size()) {
        out += args[index];
        i = j + 1;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace ui
