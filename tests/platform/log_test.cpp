#include "platform/log.h"

#include <gtest/gtest.h>

#include "tests/common/log_capture.h"

// Outside the anonymous namespace so its name is in the dynamic symbol table; kept out of line and
// without a tail call, as a function that does more than report would be, even in Release.
void ReportBrokenThing();
[[gnu::noinline]] void ReportBrokenThing() {
  platform::Log::ErrorOnce("test", "broken thing");
  asm volatile("");
}

namespace {

using platform::Log;

TEST(Log, ErrorOnceLogsEachTextOnceWithItsStackTrace) {
  testing_support::LogCapture log;
  ReportBrokenThing();
  ReportBrokenThing();
  Log::ErrorOnce("test", "other thing");
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[0].text, "broken thing");
  EXPECT_EQ(log.Lines()[0].tag, "test");
  EXPECT_NE(log.Lines()[0].stackTrace.find("ReportBrokenThing"), std::string::npos) << log.Lines()[0].stackTrace;
  EXPECT_EQ(log.Lines()[1].text, "other thing");
}

TEST(Log, PlainErrorsRepeatAndLevelsFilter) {
  testing_support::LogCapture log;
  Log::Error("t", "e");
  Log::Error("t", "e");
  Log::SetMinimumLevel(Log::Level::Warning);
  Log::Info("t", "hidden");
  Log::Warning("t", "shown");
  Log::SetMinimumLevel(Log::Level::Debug);
  EXPECT_EQ(log.Count(Log::Level::Error), 2u);
  EXPECT_EQ(log.Count(Log::Level::Info), 0u);
  EXPECT_EQ(log.Count(Log::Level::Warning), 1u);
  EXPECT_TRUE(log.Lines()[0].stackTrace.empty());
}

}  // namespace
