/*
 * Checks which addresses OpenUrl accepts and hands to the opener. The fixture swaps in an opener
 * that records the URL and reports success, so a test sees both the return value and what got
 * through. Opener and allow list are set through static calls and would outlast a test, which is
 * why TearDown empties both.
 */
#include "platform/application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OpenerFixture : ::testing::Test {
  std::vector<std::string> opened;
  void SetUp() override {
    platform::Application::SetUrlOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    platform::Application::SetUrlOpener({});
    platform::Application::SetOpenUrlSchemes({});
  }
};

struct UrlCase {
  const char* url;
  bool opens;
};

TEST_F(OpenerFixture, OpensOnlyWebLinksWithAHost) {
  const UrlCase cases[] = {
      {"https://example.com/page?id=1", true},
      {"HTTP://Example.com", true},
      {"http://user@host:8080/x", true},
      {"http://[::1]:80/", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"fb://page/1", false},
      {"http://", false},
      {"http:///path", false},
      {"http://user@/x", false},
      {"http://:80/", false},
      {"http://[]/", false},
      {"https:example.com", false},
      {"https://exa mple.com", false},
      {"https://example.com/\\..\\x", false},
      {"https://example.com/\n", false},
      {"https://example.com/\x7f", false},
      {"", false},
      {":x", false},
      {"-x://y", false},
      {"--help", false},
  };
  for (const UrlCase& c : cases) {
    opened.clear();
    EXPECT_EQ(platform::Application::OpenUrl(c.url), c.opens) << c.url;
    // A refused URL must not reach the opener at all; an accepted one reaches it exactly once.
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
  }
}

TEST_F(OpenerFixture, OtherSchemesOnlyFromTheAllowList) {
  EXPECT_FALSE(platform::Application::OpenUrl("fb://page/1"));
  // Upper case in the list still matches the lower-case fb in the URL.
  platform::Application::SetOpenUrlSchemes({"FB"});
  EXPECT_TRUE(platform::Application::OpenUrl("fb://page/1"));
  EXPECT_FALSE(platform::Application::OpenUrl("fb://page /1"));
  EXPECT_FALSE(platform::Application::OpenUrl("javascript:alert(1)"));
  // Of the four calls, just the second got through.
  EXPECT_EQ(opened, std::vector<std::string>{"fb://page/1"});
}

}  // namespace
