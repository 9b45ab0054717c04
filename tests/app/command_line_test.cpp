/*
 * Feeds argument lists to app::ParseCommandLine and checks what comes back. A result carries
 * either options or an error text, so the accepting tests assert on the options first and print
 * the error if they are absent, while the rejecting test compares the exact message. The last test
 * hands parsed options to app::UseWindow together with the information whether a display exists.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The list holds the arguments alone, with no program name in front, so an empty list stands for a
// start without options.
app::CommandLineResult Parse(std::vector<const char*> args) { return app::ParseCommandLine(args); }

TEST(CommandLine, ReadsKnownOptions) {
  auto result = Parse({"--headless", "--frames", "100", "--screenshot", "out.png", "--data-dir", "/tmp/x", "--scene",
                       "data/sample/scene.bytes", "--deep-link", "narrio://referrer?referrer=x"});
  ASSERT_TRUE(result.options) << result.error;
  EXPECT_EQ(result.options->scene, "data/sample/scene.bytes");
  EXPECT_EQ(result.options->deepLink, "narrio://referrer?referrer=x");
  EXPECT_EQ(result.options->display, app::DisplayChoice::Headless);
  EXPECT_EQ(result.options->frames, 100u);
  EXPECT_EQ(result.options->screenshot, "out.png");
  EXPECT_EQ(result.options->dataDir, "/tmp/x");
  auto window = Parse({"--window"});
  ASSERT_TRUE(window.options) << window.error;
  EXPECT_EQ(window.options->display, app::DisplayChoice::Window);
  auto none = Parse({});
  ASSERT_TRUE(none.options);
  EXPECT_EQ(none.options->display, app::DisplayChoice::Auto);
  // 0 means that no limit was given. It cannot be confused with a typed value, because the parser
  // refuses --frames 0.
  EXPECT_EQ(none.options->frames, 0u);
  EXPECT_TRUE(none.options->screenshot.empty());
  EXPECT_FALSE(none.options->memoryReport);
  // --frames has to be here for the sake of --screenshot, which is refused without it.
  auto report = Parse({"--memory-report", "--frames", "3", "--screenshot", "out.png"});
  ASSERT_TRUE(report.options) << report.error;
  EXPECT_TRUE(report.options->memoryReport);
}

TEST(CommandLine, ReadsTheChapterPlayOptions) {
  // The tap value 48:500,550.5 splits into frame 48, x 500 and y 550.5; the coordinates may have
  // fractions, the frame is a whole number.
  auto result = Parse({"--scene", "s.bytes", "--chapter", "c.bytes", "--fixed-step", "0.0333", "--frame-dump", "out",
                       "--tap", "48:500,550.5"});
  ASSERT_TRUE(result.options) << result.error;
  EXPECT_EQ(result.options->chapter, "c.bytes");
  EXPECT_DOUBLE_EQ(result.options->fixedStep, 0.0333);
  EXPECT_EQ(result.options->frameDump, "out");
  EXPECT_EQ(result.options->tapFrame, 48u);
  EXPECT_FLOAT_EQ(result.options->tapX, 500.0f);
  EXPECT_FLOAT_EQ(result.options->tapY, 550.5f);
  // 0 marks the step as not set; typed on the command line it would be an error.
  EXPECT_DOUBLE_EQ(Parse({}).options->fixedStep, 0.0);
  EXPECT_EQ(Parse({"--video", "clip.mp4"}).options->video, "clip.mp4");
  auto alone = Parse({"--chapter", "c.bytes", "--auto"});  // the story screen alone, no scene
  ASSERT_TRUE(alone.options) << alone.error;
  EXPECT_TRUE(alone.options->autoMode);
  EXPECT_FALSE(Parse({}).options->autoMode);
  auto played = Parse({"--autoplay", "steps.txt", "--frame-dump", "out", "--frame-every", "20"});
  ASSERT_TRUE(played.options) << played.error;
  EXPECT_EQ(played.options->autoplay, "steps.txt");
  EXPECT_EQ(played.options->frameEvery, 20u);
  // Unlike the frame limit, this defaults to 1 and not to 0, so a reader of the options gets a
  // usable interval without checking for "not set".
  EXPECT_EQ(Parse({}).options->frameEvery, 1u);
}

TEST(CommandLine, RejectsWhatItDoesNotKnow) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  // An empty value counts as a missing one for --scene and --screenshot. Numbers must be used up
  // to their last character, so 12x and 4:1,2x fail although they begin well. 1e9 is a valid
  // number but lies above the limit of 10, and a missing --fixed-step value is quoted as an empty
  // text. Tap frames count from 1.
  const Case cases[] = {
      {{"--fullscreen"}, "unknown option '--fullscreen'"},
      {{"--frames"}, "--frames needs a number"},
      {{"--frames", "ten"}, "--frames needs a positive number, not 'ten'"},
      {{"--frames", "0"}, "--frames needs a positive number, not '0'"},
      {{"--frames", "-3"}, "--frames needs a positive number, not '-3'"},
      {{"--frames", "12x"}, "--frames needs a positive number, not '12x'"},
      {{"--data-dir"}, "--data-dir needs a path"},
      {{"--scene"}, "--scene needs a scene data file"},
      {{"--scene", ""}, "--scene needs a scene data file"},
      {{"--deep-link"}, "--deep-link needs a link"},
      {{"--video"}, "--video needs a video file"},
      {{"headless"}, "unknown option 'headless'"},
      {{"--window", "--headless"}, "--window and --headless cannot be used together"},
      {{"--screenshot"}, "--screenshot needs a file name"},
      {{"--screenshot", ""}, "--screenshot needs a file name"},
      {{"--screenshot", "out.png"}, "--screenshot needs --frames N to know which frame to write"},
      {{"--auto"}, "--auto needs --chapter FILE"},
      {{"--chapter"}, "--chapter needs a chapter file"},
      {{"--frame-dump"}, "--frame-dump needs a folder"},
      {{"--autoplay"}, "--autoplay needs a steps file"},
      {{"--frame-every", "0"}, "--frame-every needs a positive number, not '0'"},
      {{"--frame-every"}, "--frame-every needs a number"},
      {{"--fixed-step", "0"}, "--fixed-step needs seconds above 0 and at most 10, not '0'"},
      {{"--fixed-step", "-1"}, "--fixed-step needs seconds above 0 and at most 10, not '-1'"},
      {{"--fixed-step", "nan"}, "--fixed-step needs seconds above 0 and at most 10, not 'nan'"},
      {{"--fixed-step", "1e9"}, "--fixed-step needs seconds above 0 and at most 10, not '1e9'"},
      {{"--fixed-step"}, "--fixed-step needs seconds above 0 and at most 10, not ''"},
      {{"--tap", "48"}, "--tap needs FRAME:X,Y, not '48'"},
      {{"--tap", "0:1,2"}, "--tap needs FRAME:X,Y, not '0:1,2'"},
      {{"--tap", "4:1,2x"}, "--tap needs FRAME:X,Y, not '4:1,2x'"},
  };
  for (const Case& c : cases) {
    auto result = Parse(c.args);
    // The expected message is printed too, as it tells which row failed.
    EXPECT_FALSE(result.options) << c.error;
    EXPECT_EQ(result.error, c.error);
  }
}

TEST(CommandLine, WindowWhenAskedOrWhenADisplayIsThere) {
  struct Case {
    std::vector<const char*> args;
    bool displayAvailable;
    bool window;
  };
  // The display decides only when neither option is given; --headless and --window win over it in
  // both directions.
  const Case cases[] = {
      {{}, true, true},
      {{}, false, false},
      {{"--headless"}, true, false},
      {{"--window"}, false, true},
  };
  for (const Case& c : cases) {
    auto result = Parse(c.args);
    ASSERT_TRUE(result.options);
    EXPECT_EQ(app::UseWindow(*result.options, c.displayAvailable), c.window)
        << c.args.size() << " args, display " << c.displayAvailable;
  }
}

}  // namespace
