#include "platform/unicode.h"

#include <gtest/gtest.h>

namespace {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

TEST(Unicode, RoundTripsEveryPlane) {
  const std::string text = "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80z";  // a é あ 😀 z
  const std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, (std::u16string{u'a', u'\u00E9', u'\u3042', 0xD83D, 0xDE00, u'z'}));
  EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(Unicode, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  const Case cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\xC3", u"a\uFFFD"},                   // truncated sequence
      {"\xE0\x80\x80", u"\uFFFD"},             // overlong
      {"\xED\xA0\x80", u"\uFFFD"},             // encoded surrogate
      {"\xC3\xA9\x80x", u"\u00E9\uFFFDx"},     // stray continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
}

TEST(Unicode, LowerCasingIsTheSameWhateverTheLocaleAndKeepsBytesThatAreNoUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Images/BG.PNG", "images/bg.png"},
      {"I", "i"},                            // never the dotless i of a Turkish locale
      {"\xC3\x84PFEL", "\xC3\xA4pfel"},      // Ä
      {"\xCE\xA3", "\xCF\x83"},              // Σ to σ, one to one
      {"\xD0\x96", "\xD0\xB6"},              // Ж
      {"a\xFF" "B\xC3", "a\xFF" "b\xC3"},    // stray and truncated bytes kept
      {"\xE0\x80\x80Z", "\xE0\x80\x80z"},    // an overlong form is kept as it was
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ToLowerInvariant(c.in), c.out) << c.in;
}

}  // namespace
