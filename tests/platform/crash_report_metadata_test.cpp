/*
 * Checks the breadcrumbs kept for a crash report: where long values are cut, what reaches the log
 * and the report text, and what ends up on disk after a crash. The breadcrumbs are static state
 * shared by the whole process, so the fixture clears them around each test. The crash cases die in
 * the child process of a death test, and the parent then reads the file the child left behind.
 */
#include "platform/crash_report_metadata.h"

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/common/log_capture.h"
#include "tests/common/temp_dir.h"

namespace {

using platform::CrashReportMetadata;

std::string Units(size_t count) { return std::string(count, 'u'); }
constexpr const char* Pair = "\xF0\x9F\x98\x80";  // one code point, two UTF-16 units

class CrashReportMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override { CrashReportMetadata::Clear(); }
  void TearDown() override { CrashReportMetadata::Clear(); }
};

TEST_F(CrashReportMetadataTest, ValuesAreCutAt1024UnitsWithoutSplittingAPair) {
  struct Case {
    std::string value;
    std::string kept;
  };
  // The limit counts UTF-16 units, not bytes. 1023 units and a pair would make 1025, so the pair
  // goes whole and 1023 remain; 1022 and a pair are exactly 1024, so only the "x" goes. The last
  // case is 1026 bytes but 1 + 1023 units, and is kept in full.
  const std::vector<Case> cases = {
      {Units(1024), Units(1024)},
      {Units(1025), Units(1024)},
      {Units(1023) + Pair, Units(1023)},
      {Units(1022) + Pair + "x", Units(1022) + Pair},
      {std::string(1024, '\xC3') , std::string(1024, '\xC3')},  // broken bytes count one unit each
      {"\xE3\x81\x82" + Units(1023), "\xE3\x81\x82" + Units(1023)},
  };
  for (const Case& c : cases) {
    CrashReportMetadata::SetUiPage(c.value);
    EXPECT_EQ(CrashReportMetadata::Get("ui"), c.kept) << c.value.size();
  }
  CrashReportMetadata::SetUiPage(std::nullopt);
  EXPECT_EQ(CrashReportMetadata::Get("ui"), "") << "none clears the breadcrumb";
}

TEST_F(CrashReportMetadataTest, ChangesAreLoggedAndFormattedForTheReportButTheUserIdIsNotLogged) {
  testing_support::LogCapture log;
  CrashReportMetadata::SetAdvert("am");
  CrashReportMetadata::SetUserId("user-77f0");
  // Kept as it is, the line break would let a value start a report line of its own; a space is
  // expected in its place.
  CrashReportMetadata::Set("suspend", "p\nforged line");
  EXPECT_TRUE(log.Contains("Crash metadata ad: am"));
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find("user-77f0"), std::string::npos) << line.text;
  const std::string report = CrashReportMetadata::ReportText();
  EXPECT_NE(report.find("ad = am\n"), std::string::npos) << report;
  EXPECT_NE(report.find("userID = user-77f0\n"), std::string::npos) << report;
  EXPECT_NE(report.find("suspend = p forged line\n"), std::string::npos) << "one line per breadcrumb";
}

// Returns the first match in directory order, so the folder must hold one report at most. Without
// a match the text is empty and the caller's searches fail.
std::string ReadCrashFile(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("crash-") && name.ends_with(".txt")) {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    }
  }
  return {};
}

TEST_F(CrashReportMetadataTest, ACrashWritesTheBreadcrumbsAndTheBacktrace) {
  struct Case {
    const char* name;
    void (*crash)();
    const char* cause;
  };
  const Case cases[] = {
      {"abort", [] { std::raise(SIGABRT); }, "cause: SIGABRT"},
      {"bus", [] { std::raise(SIGBUS); }, "cause: SIGBUS"},
      {"terminate",
       [] {
         try {
           throw std::runtime_error("unhandled");
         } catch (...) {
           // Called inside the catch block, while the exception is still current, so that its
           // message can appear in the cause.
           std::terminate();
         }
       },
       "cause: std::terminate: unhandled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that an earlier case's report cannot be read by mistake.
    testing_support::TempDir folder;
    // The handler and the breadcrumb are set in the child only. If installing fails, the ASSERT
    // returns from the statement, which a death test counts as a failure. The empty pattern
    // accepts any error output.
    EXPECT_DEATH(
        {
          ASSERT_TRUE(CrashReportMetadata::InstallCrashHandler(folder.Path()));
          CrashReportMetadata::SetUiPage("shop");
          c.crash();
        },
        "");
    const std::string report = ReadCrashFile(folder.Path());
    EXPECT_NE(report.find(c.cause), std::string::npos) << report;
    EXPECT_NE(report.find("ui = shop"), std::string::npos) << report;
    EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
  }
}

}  // namespace
