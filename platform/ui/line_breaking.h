#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform::ui {

// Where a line may start: not with closing punctuation, a small kana, a prolonged-sound mark or
// the second half of a surrogate pair. Shared by the text box's fixed-width breaker and labels.
bool CanStartLine(char16_t c);
bool CanStartLine(char32_t c);

// Break opportunities of a text of code points: result[i] is true when a line may start at
// code point i (i > 0). ICU's line rules, minus the positions CanStartLine refuses; never
// next to U+00A0; always after "\n" (which `mandatory` marks).
struct LineBreaks {
  std::vector<uint8_t> allowed;
  std::vector<uint8_t> mandatory;
};
LineBreaks FindLineBreaks(std::u32string_view text);

}  // namespace platform::ui
