/*
 * Finds where lines may start by running ICU's Japanese line rules over a UTF-16 copy of the text,
 * then mapping the break positions back to code point indices. The CanStartLine and no-break space
 * rules then take positions away, and newlines are applied last.
 */
#include "platform/ui/line_breaking.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace platform::ui {
namespace {

constexpr std::u16string_view NoLineStart = u"\u3063\uFF1F\uFF01\u3002\u3001\u2026\uFF1A\uFF1B\uFF09\u00B0\u30FC\u301C";
constexpr char32_t NoBreakSpace = 0x00A0;

// Created once and shared by later calls. Setting a text changes its state, so FindLineBreaks must
// not run on two threads at once. If creation fails this stays null, and only newlines give
// breaks.
icu::BreakIterator* LineIterator() {
  static std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createLineInstance(icu::Locale::getJapanese(), status));
    if (U_FAILURE(status)) it.reset();
    return it;
  }();
  return iterator.get();
}

}  // namespace

bool CanStartLine(char16_t c) {
  // The second half of a surrogate pair: a break before it would split the character.
  if (c >= 0xDC00 && c <= 0xDFFF) return false;
  return !u_ispunct(c) && NoLineStart.find(c) == std::u16string_view::npos;
}

bool CanStartLine(char32_t c) {
  // Tested before narrowing, since the cast would cut U+13002 down to U+3002, which is in
  // NoLineStart.
  if (c > 0xFFFF) return !u_ispunct(static_cast<UChar32>(c));
  return CanStartLine(static_cast<char16_t>(c));
}

LineBreaks FindLineBreaks(std::u32string_view text) {
  LineBreaks breaks;
  const size_t n = text.size();
  // The extra slot holds the break after a final newline: "ab\n" sets index 3.
  breaks.allowed.assign(n + 1, 0);
  breaks.mandatory.assign(n + 1, 0);
  if (n == 0) return breaks;
  icu::UnicodeString wide;
  std::vector<int32_t> unitToPoint;  // UTF-16 index -> code point index
  unitToPoint.reserve(n + 1);
  for (size_t i = 0; i < n; ++i) {
    // Surrogate values and numbers beyond Unicode become U+FFFD, so each code point still adds one
    // or two units. For "a", U+1F600, "b" the map is 0, 1, 1, 2, then 3 for the end.
    const char32_t c = text[i] > 0x10FFFF || (text[i] >= 0xD800 && text[i] <= 0xDFFF) ? 0xFFFD : text[i];
    wide.append(static_cast<UChar32>(c));
    while (unitToPoint.size() < static_cast<size_t>(wide.length())) unitToPoint.push_back(static_cast<int32_t>(i));
  }
  unitToPoint.push_back(static_cast<int32_t>(n));
  if (icu::BreakIterator* it = LineIterator()) {
    it->setText(wide);
    for (int32_t at = it->next(); at != icu::BreakIterator::DONE; at = it->next()) {
      if (at <= 0 || at >= wide.length()) continue;
      const auto point = static_cast<size_t>(unitToPoint[static_cast<size_t>(at)]);
      if (point > 0 && point < n) breaks.allowed[point] = 1;
    }
  }
  for (size_t i = 1; i < n; ++i) {
    if (!breaks.allowed[i]) continue;
    if (!CanStartLine(text[i]) || text[i] == NoBreakSpace || text[i - 1] == NoBreakSpace) breaks.allowed[i] = 0;
  }
  // Runs after the filter so that a newline wins over it: in "a\n!" a line starts at index 2,
  // although "!" may not otherwise start one.
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == U'\n') {
      breaks.allowed[i + 1] = 1;
      breaks.mandatory[i + 1] = 1;
    }
  }
  return breaks;
}

}  // namespace platform::ui
