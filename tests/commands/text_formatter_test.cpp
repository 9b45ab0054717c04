#include "commands/text_formatter.h"

#include <gtest/gtest.h>

#include "platform/unicode.h"

namespace {

using commands::TextFormatter;

TEST(TextFormatter, BreakLines) {
  struct Case {
    const char* text;
    int width;
    const char* expected;
  };
  const Case cases[] = {
      {"abc\ndef", 0, "abc\ndef"},
      {"abc", -1, "abc"},
      {"", 3, ""},
      {"abc", 1, "a\nb\nc"},
      {"abcd", 4, "abcd"},
      {"abcde", 4, "abcd\ne"},
      {"ab\r\ncd\nef", 3, "abc\ndef"},  // re-flowed from scratch
      {"a\xE2\x80\x8B" "bc", 2, "ab\nc"},  // zero-width spaces go first
      {"a...", 1, "a\n\xE2\x80\xA6"},  // "..." counts as one ellipsis
      // "あいう。" at width 3: "。" may not begin a line, so the break moves back to keep "う。" together.
      {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x80\x82", 3, "\xE3\x81\x82\xE3\x81\x84\n\xE3\x81\x86\xE3\x80\x82"},
      // Width 4 over "あいうえ、、、、": the commas at 4, 3 and 2 keep moving the break below half: cut hard.
      {"\xE3\x81\x82\xE3\x81\x84\xE3\x80\x81\xE3\x80\x81\xE3\x80\x81", 4,
       "\xE3\x81\x82\xE3\x81\x84\xE3\x80\x81\xE3\x80\x81\n\xE3\x80\x81"},
      // An emoji is two code units: no break between them, by choice or by a hard cut.
      {"ab\xF0\x9F\x98\x80" "cd", 3, "ab\n\xF0\x9F\x98\x80" "c\nd"},
      {"a\xF0\x9F\x98\x80" "b", 1, "a\n\xF0\x9F\x98\x80\nb"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextFormatter::BreakLines(c.text, c.width), c.expected) << c.text;
}

TEST(TextFormatter, CanStartLine) {
  for (char16_t c : std::u16string_view(u"っ？！。、…：；）°ー〜.,!)]-\u300D")) {
    EXPECT_FALSE(TextFormatter::CanStartLine(c)) << static_cast<int>(c);
  }
  EXPECT_FALSE(TextFormatter::CanStartLine(u'\xDE00'));  // the second half of an emoji
  for (char16_t c : std::u16string_view(u"aあ漢1 ア")) EXPECT_TRUE(TextFormatter::CanStartLine(c)) << static_cast<int>(c);
}

TEST(TextFormatter, IsJapaneseText) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"", false},
      {"123 !?", false},
      {"\xE6\xBC\xA2" "a", true},    // one kanji, one Latin letter
      {"\xE6\xBC\xA2" "ab", false},  // one kanji, two Latin letters
      {"\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE3\x80\x81" "Ann", true},
      {"Hello, world", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TextFormatter::IsJapaneseText(c.text), c.expected) << c.text;
}

}  // namespace
