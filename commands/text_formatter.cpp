/*
 * Turns UTF-8 text into fixed-width lines and judges whether a text is mainly Japanese. Both jobs
 * convert to UTF-16 first, so every width and count is in code units and a character beyond U+FFFF
 * weighs two. BreakLines normalises the text, then inserts line feeds in place from front to back.
 * The helpers keep no state between calls.
 */
#include "commands/text_formatter.h"

#include <unicode/uchar.h>

#include <exception>

#include "platform/log.h"
#include "platform/ui/line_breaking.h"
#include "platform/unicode.h"
#include "platform/out_of_memory.h"

namespace commands {
namespace {

bool IsPunctuation(char16_t c) { return u_ispunct(c); }

bool IsSeparator(char16_t c) {
  const int8_t type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool IsNumber(char16_t c) {
  const int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool IsJapaneseRange(char16_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FBF) || (c >= 0xFF00 && c <= 0xFFEF);
}

void RemoveAll(std::u16string& text, char16_t c) { std::erase(text, c); }

// Builds a new text: GCC 12 warns wrongly about the overlap of an in-place replace.
void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  // `from` must not be empty: an empty match would leave `at` where it is and the loop below would
  // not end.
  if (text.find(from) == std::u16string::npos) return;
  std::u16string out;
  out.reserve(text.size());
  size_t at = 0;
  // The search goes on behind each match, so matches never overlap: "...." becomes one ellipsis
  // and a single dot.
  for (size_t found; (found = text.find(from, at)) != std::u16string::npos; at = found + from.size()) {
    out.append(text, at, found - at);
    out.append(to);
  }
  out.append(text, at, std::u16string::npos);
  text = std::move(out);
}

}  // namespace

bool TextFormatter::CanStartLine(char16_t c) { return platform::ui::CanStartLine(c); }

std::string TextFormatter::BreakLines(std::string_view text, int charsPerLine) {
  if (charsPerLine < 1 || text.empty()) return std::string(text);
  std::u16string wide;
  try {
    wide = platform::Utf8ToUtf16(text);
    // Runs before the ellipsis step, so dots parted only by zero-width spaces still join.
    RemoveAll(wide, ZeroWidthSpace);
    ReplaceAll(wide, u"...", u"\u2026");
    RemoveAll(wide, u'\r');
    RemoveAll(wide, u'\n');
    const size_t width = static_cast<size_t>(charsPerLine);
    const size_t half = width / 2;
    size_t start = 0;
    // A rest of exactly `width` units stays whole, so no line feed is put at the end of the text.
    while (start + width < wide.size()) {
      size_t i = width;
      while (i >= 1 && !CanStartLine(wide[start + i])) --i;
      // With a width of 18 the break may move back as far as 9; further back the line would be too
      // short, so it is cut at 18 after all.
      if (i < half || i == 0) i = width;
      // The hard break too must not split a surrogate pair.
      if (wide[start + i] >= 0xDC00 && wide[start + i] <= 0xDFFF) i = i > 1 ? i - 1 : i + 1;
      // Stepping forward over a pair can reach the end of the text, where a break would leave an
      // empty last line.
      if (start + i >= wide.size()) break;
      wide.insert(start + i, 1, u'\n');
      start += i + 1;
    }
  } catch (const std::exception& e) {
    platform::RethrowOutOfMemory();
    platform::Log::Warning("commands", e.what());
  }
  return platform::Utf16ToUtf8(wide);
}

bool TextFormatter::IsJapaneseText(std::string_view text) {
  if (text.empty()) return false;
  int japanese = 0;
  int other = 0;
  for (char16_t c : platform::Utf8ToUtf16(text)) {
    if (c < 0x21 || c == ZeroWidthSpace || IsSeparator(c) || IsNumber(c) || IsPunctuation(c)) continue;
    (IsJapaneseRange(c) ? japanese : other) += 1;
  }
  // True when more than a third of the counted units are Japanese: 2 against 3 others passes (3 <
  // 4), 2 against 4 does not. A text with nothing to count gives 0 < 0, false.
  return other < 2 * japanese;
}

}  // namespace commands
