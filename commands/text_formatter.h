#pragma once

#include <string>
#include <string_view>

namespace commands {

// Line breaking for Japanese text, which has no spaces to wrap at: fixed-width lines, with a
// break moved earlier so no line starts with closing punctuation, a small kana or a
// prolonged-sound mark. Counts are UTF-16 code units. Stateless.
class TextFormatter {
 public:
  static constexpr char16_t ZeroWidthSpace = u'\u200B';

  static std::string BreakLines(std::string_view text, int charsPerLine);
  static bool CanStartLine(char16_t c);
  static bool IsJapaneseText(std::string_view text);
};

}  // namespace commands
