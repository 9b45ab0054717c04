#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

app::CommandLineResult Parse(std::vector<const char*> args) { return app::ParseCommandLine(args); }

TEST(CommandLine, ReadsKnownOptions) {
  auto result = Parse({"--headless", "--frames", "100", "--data-dir", "/tmp/x"});
  ASSERT_TRUE(result.options) << result.error;
  EXPECT_TRUE(result.options->headless);
  EXPECT_EQ(result.options->frames, 100u);
  EXPECT_EQ(result.options->dataDir, "/tmp/x");
  auto none = Parse({});
  ASSERT_TRUE(none.options);
  EXPECT_FALSE(none.options->headless);
  EXPECT_EQ(none.options->frames, 0u);
}

TEST(CommandLine, RejectsWhatItDoesNotKnow) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--fullscreen"}, "unknown option '--fullscreen'"},
      {{"--frames"}, "--frames needs a number"},
      {{"--frames", "ten"}, "--frames needs a positive number, not 'ten'"},
      {{"--frames", "0"}, "--frames needs a positive number, not '0'"},
      {{"--frames", "-3"}, "--frames needs a positive number, not '-3'"},
      {{"--frames", "12x"}, "--frames needs a positive number, not '12x'"},
      {{"--data-dir"}, "--data-dir needs a path"},
      {{"headless"}, "unknown option 'headless'"},
  };
  for (const Case& c : cases) {
    auto result = Parse(c.args);
    EXPECT_FALSE(result.options) << c.error;
    EXPECT_EQ(result.error, c.error);
  }
}

}  // namespace
