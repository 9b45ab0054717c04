#pragma once

#include <string>
#include <string_view>

namespace ui {

class TextUtil {
 public:
  // Every space U+0020 becomes a no-break space U+00A0, so a label never wraps inside the text.
  static std::string NoBreakSpaces(std::string_view text);
  // True when the text is empty or only white space.
  static bool IsBlank(std::string_view text);
};

}  // namespace ui
