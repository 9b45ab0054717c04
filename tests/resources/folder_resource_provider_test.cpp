/*
 * Checks that FolderResourceProvider serves plain relative names under its folder, refuses all
 * others, and logs a line when the name or the file itself is at fault. The fixture installs the
 * provider as the global one, so the tests go through ResourceProvider's static functions as a
 * caller would. The fixture's Load relies on the answer arriving inside the call and fails the
 * test if it does not.
 */
#include "resources/folder_resource_provider.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_io.h"
#include "tests/common/log_capture.h"
#include "tests/common/temp_dir.h"

namespace {

using resources::Bytes;

// Copies exactly the view's length, so no terminating zero ends up in the file or in the expected
// bytes.
Bytes Text(std::string_view text) {
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return Bytes(begin, begin + text.size());
}

class FolderResourceProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::WriteFileAtomic(folder / "root" / "scene.bytes", Text("scene")));
    ASSERT_TRUE(platform::WriteFileAtomic(folder / "root" / "images" / "sky.png", Text("sky")));
    // Lies beside the root, so a name that climbs out would find real content and fail the test.
    ASSERT_TRUE(platform::WriteFileAtomic(folder / "outside.txt", Text("secret")));
    provider = std::make_shared<resources::FolderResourceProvider>(folder / "root");
    resources::ResourceProvider::SetProvider(provider);
  }
  // The provider is global state. Left in place, it would outlast this test's temporary folder and
  // be seen by the next test.
  void TearDown() override { resources::ResourceProvider::SetProvider(nullptr); }

  // The lambda writes to locals by reference, which is valid only because the callback runs before
  // LoadData returns.
  static std::optional<Bytes> Load(std::string_view name) {
    std::optional<Bytes> result;
    bool called = false;
    resources::ResourceProvider::LoadData(name, resources::ResourceProvider::BytesCallback(
                                                    [&](std::optional<Bytes> bytes) {
                                                      called = true;
                                                      result = std::move(bytes);
                                                    }));
    EXPECT_TRUE(called) << "answers inside the call";
    return result;
  }

  testing_support::TempDir folder;
  std::shared_ptr<resources::FolderResourceProvider> provider;
};

TEST_F(FolderResourceProviderTest, ReadsFilesUnderItsFolder) {
  EXPECT_EQ(Load("scene.bytes"), Text("scene"));
  EXPECT_EQ(Load("images/sky.png"), Text("sky"));
  std::string local;
  EXPECT_TRUE(resources::ResourceProvider::TryGetLocalPath("images/sky.png", local));
  EXPECT_EQ(std::filesystem::path(local), folder / "root" / "images" / "sky.png");
}

TEST_F(FolderResourceProviderTest, NamesThatLeaveTheFolderOrNameNoFileGiveNothing) {
  // Stricter than resolving the path: "images//sky.png" and "./scene.bytes" would lead to existing
  // files inside the root but are refused for their form.
  for (const char* name : {"../outside.txt", "images/../../outside.txt", "/etc/passwd", "images//sky.png",
                           "./scene.bytes", "images\\sky.png", "images/", "images", "missing.png", ".."}) {
    SCOPED_TRACE(name);
    testing_support::LogCapture log;
    EXPECT_FALSE(Load(name).has_value());
    // A name refused as outside the folder, or a folder, says so in one line; a missing file is
    // for the caller to report.
    const std::string_view text(name);
    const bool missing = text == "missing.png";
    ASSERT_EQ(log.Lines().size(), missing ? 0u : 1u);
    // "images" is well formed and fails later, for being a folder, so its line has another
    // wording.
    if (!missing && text != "images") {
      EXPECT_NE(log.Lines()[0].text.find("\"" + std::string(name) + "\" is not a file under"), std::string::npos)
          << log.Lines()[0].text;
    }
    std::string local = "stale";
    EXPECT_FALSE(resources::ResourceProvider::TryGetLocalPath(name, local));
    EXPECT_TRUE(local.empty());
  }
  // Length 13 is the 11 characters of "scene.bytes", a zero byte and "x". Cut at the zero, the
  // name would load.
  EXPECT_FALSE(Load(std::string_view("scene.bytes\0x", 13)).has_value());
}

TEST_F(FolderResourceProviderTest, FilesThatAreNoRegularFileOrTooLargeAreRefusedWithALine) {
  std::filesystem::create_directories(folder / "root" / "dir");
  {
    std::ofstream(folder / "root" / "huge.png") << "x";
  }
  // Extends the one-byte file to a single byte over the limit, without the test having to write
  // that much data.
  std::filesystem::resize_file(folder / "root" / "huge.png", platform::InputFileLimits::maxBytes + 1);
  const std::pair<const char*, const char*> cases[] = {{"dir", "not a regular file"}, {"huge.png", "larger than"}};
  for (const auto& [name, problem] : cases) {
    SCOPED_TRACE(name);
    testing_support::LogCapture log;
    EXPECT_FALSE(Load(name).has_value());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].text.find(problem), std::string::npos) << log.Lines()[0].text;
  }
}

}  // namespace
