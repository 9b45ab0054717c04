#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "tests/common/log_capture.h"
#include "tests/common/temp_dir.h"

namespace {

std::vector<std::byte> Bytes(std::string_view text) {
  auto view = std::as_bytes(std::span(text.data(), text.size()));
  return {view.begin(), view.end()};
}

TEST(FileIo, FlushedWriteReplacesTheWholeFile) {
  testing_support::TempDir dir;
  for (bool flush : {true, false}) {
    ASSERT_TRUE(platform::WriteFileFlushed(dir / "f", Bytes("a longer first version"), flush));
    ASSERT_TRUE(platform::WriteFileFlushed(dir / "f", Bytes("short"), flush));
    EXPECT_EQ(platform::ReadFile(dir / "f"), Bytes("short"));
  }
}

TEST(FileIo, FlushedWriteFailsWithItsErrno) {
  testing_support::TempDir dir;
  errno = 0;
  EXPECT_FALSE(platform::WriteFileFlushed(dir / "missing" / "f", Bytes("x")));
  EXPECT_EQ(errno, ENOENT);
}

TEST(FileIo, AtomicWriteLeavesNoTemporaryFile) {
  testing_support::TempDir dir;
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "sub" / "f", Bytes("one")));
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "sub" / "f", Bytes("two")));
  EXPECT_EQ(platform::ReadFile(dir / "sub" / "f"), Bytes("two"));
  EXPECT_FALSE(std::filesystem::exists(platform::TemporaryPathFor(dir / "sub" / "f")));

  testing_support::LogCapture log;
  std::filesystem::create_directories(dir / "dir-in-the-way" / "x");
  EXPECT_FALSE(platform::WriteFileAtomic(dir / "dir-in-the-way", Bytes("y")));
  EXPECT_TRUE(log.Contains("Cannot replace"));
  EXPECT_FALSE(std::filesystem::exists(platform::TemporaryPathFor(dir / "dir-in-the-way")));
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(FileIo, OwnerOnlyWriteGivesModeSixHundredEvenOverAStaleTemporary) {
  testing_support::TempDir dir;
  const auto file = dir / "secret";
  ASSERT_TRUE(platform::WriteFileAtomic(file, Bytes("old")));
  // A temporary left by a crash, readable by all: O_CREAT alone would keep its mode.
  ASSERT_TRUE(platform::WriteFileFlushed(platform::TemporaryPathFor(file), Bytes("torn"), false));
  ASSERT_EQ(::chmod(platform::TemporaryPathFor(file).c_str(), 0666), 0);
  ASSERT_TRUE(platform::WriteFileAtomic(file, Bytes("new"), platform::FileAccess::OwnerOnly));
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(platform::ReadFile(file), Bytes("new"));
}

}  // namespace
