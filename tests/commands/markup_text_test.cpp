#include "commands/markup_text.h"

#include <gtest/gtest.h>

namespace {

using commands::MarkupText;

TEST(MarkupText, WorkedExample) {
  MarkupText text("Hi <b>there</b>!");
  EXPECT_EQ(text.VisibleLength(), 9);
  EXPECT_EQ(text.GetPlainText(), "Hi there!");
  EXPECT_EQ(text.GetTypedText(5), "Hi <b>th</b><color=#00000000>ere!</color>");
  EXPECT_EQ(text.GetTypedText(3), "Hi <color=#00000000>there!</color>");
  EXPECT_EQ(text.GetTypedText(4), "Hi <b>t</b><color=#00000000>here!</color>");
  EXPECT_EQ(text.GetTypedText(9), "Hi <b>there</b>!");
  EXPECT_EQ(text.GetTypedText(0), "");
}

TEST(MarkupText, TypingNeverSplitsACharacterOutsideTheBasicPlane) {
  // The emoji takes two UTF-16 units, counted as such.
  MarkupText text("a\U0001F600<b>b</b>");
  ASSERT_EQ(text.VisibleLength(), 4);
  EXPECT_EQ(text.GetTypedText(1), "a<color=#00000000>\U0001F600b</color>");
  EXPECT_EQ(text.GetTypedText(2), "a<color=#00000000>\U0001F600b</color>");  // half an emoji waits
  EXPECT_EQ(text.GetTypedText(3), "a\U0001F600<color=#00000000>b</color>");
  for (int count = 0; count <= 4; ++count)
    EXPECT_EQ(text.GetTypedText(count).find("\xEF\xBF\xBD"), std::string::npos) << count;  // no U+FFFD
}

TEST(MarkupText, VisibleCodePointsCountWhatTheTypedFormShows) {
  MarkupText plain("a\U0001F600bc");
  const int32_t expected[] = {0, 1, 1, 2, 3, 4};  // half an emoji waits
  for (int32_t count = 0; count <= 5; ++count) EXPECT_EQ(plain.VisibleCodePoints(count), expected[count]) << count;
  EXPECT_EQ(plain.VisibleCodePoints(99), 4);
  MarkupText tagged("Hi <b>there</b>!");
  EXPECT_EQ(tagged.VisibleCodePoints(5), 5);  // tags are not characters
}

struct Case {
  const char* source;
  int visible;
  const char* plain;
  int count;
  const char* typed;
};

class MarkupCases : public testing::TestWithParam<Case> {};

TEST_P(MarkupCases, PlainAndTyped) {
  const Case& c = GetParam();
  MarkupText text(c.source);
  EXPECT_EQ(text.VisibleLength(), c.visible);
  EXPECT_EQ(text.GetPlainText(), c.plain);
  EXPECT_EQ(text.GetTypedText(c.count), c.typed);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, MarkupCases,
    testing::Values(
        Case{"", 0, "", 1, ""},
        Case{"a < b > c", 9, "a < b > c", 2, "a <color=#00000000>< b > c</color>"},
        Case{"a<b", 3, "a<b", 1, "a<color=#00000000><b</color>"},
        Case{"x<>y", 2, "xy", 1, "x<color=#00000000>y</color>"},
        Case{"ab</i>cd", 4, "abcd", 1, "a</i><color=#00000000>bcd</color>"},  // unpaired close always emitted
        Case{"<b></b>", 0, "", 1, "<b></b>"},
        // Attribute tag pairs with its closing tag by name.
        Case{"<color=#ff0000ff>red</color> x", 5, "red x", 2,
             "<color=#ff0000ff>re</color><color=#00000000>d x</color>"},
        // Same names nest innermost first.
        Case{"<b>a<b>b</b>c</b>", 3, "abc", 1, "<b>a</b><color=#00000000>bc</color>"},
        // Crossed tags pair by name.
        Case{"<b>a<i>b</b>c</i>", 3, "abc", 2, "<b>a<i>b</b></i><color=#00000000>c</color>"},
        // A one-letter tag does not match a longer closing name.
        Case{"<b>a</bold>b", 2, "ab", 1, "<b>a</bold><color=#00000000>b</color>"},
        // Case matters.
        Case{"<B>a</b>b", 2, "ab", 1, "<B>a</b><color=#00000000>b</color>"},
        // Counts are UTF-16 code units.
        Case{"\xE3\x81\x82\xE3\x81\x84<b>\xE3\x81\x86</b>", 3, "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86", 2,
             "\xE3\x81\x82\xE3\x81\x84<color=#00000000>\xE3\x81\x86</color>"}));

}  // namespace
