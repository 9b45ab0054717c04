/*
 * Checks whole-file reads and the two ways of writing a file, against real files in a temporary
 * folder made for each test. The flushed write puts bytes straight at the path, while the atomic
 * write goes through a temporary beside the target and then replaces it. The tests therefore look
 * at the folder's names and the file modes as well as at the contents, since a stray temporary or
 * a wrong mode would not show in the bytes read back.
 */
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>
#include <string_view>

#include "tests/common/log_capture.h"
#include "tests/common/temp_dir.h"

namespace {

std::vector<std::byte> Bytes(std::string_view text) {
  auto view = std::as_bytes(std::span(text.data(), text.size()));
  return {view.begin(), view.end()};
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // Keeps the nine permission bits and drops the file type, so a mode compares directly with 0600.
  return info.st_mode & 0777;
}

TEST(FileIo, FlushedWriteReplacesTheWholeFile) {
  testing_support::TempDir dir;
  for (bool flush : {true, false}) {
    ASSERT_TRUE(platform::WriteFileFlushed(dir / "f", Bytes("a longer first version"), flush));
    // The second text is shorter on purpose: 5 bytes over 22 would leave 17 old ones behind if the
    // file were not truncated.
    ASSERT_TRUE(platform::WriteFileFlushed(dir / "f", Bytes("short"), flush));
    EXPECT_EQ(platform::ReadFile(dir / "f"), Bytes("short"));
  }
}

TEST(FileIo, FlushedWriteFailsWithItsErrno) {
  testing_support::TempDir dir;
  // Cleared first, so that ENOENT can only have been set after this point.
  errno = 0;
  EXPECT_FALSE(platform::WriteFileFlushed(dir / "missing" / "f", Bytes("x")));
  EXPECT_EQ(errno, ENOENT);
}

TEST(FileIo, AtomicWriteLeavesNoTemporaryFile) {
  testing_support::TempDir dir;
  // The folder "sub" does not exist yet: the atomic write makes it, whereas the flushed write
  // above fails on a missing folder.
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "sub" / "f", Bytes("one")));
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "sub" / "f", Bytes("two")));
  EXPECT_EQ(platform::ReadFile(dir / "sub" / "f"), Bytes("two"));
  EXPECT_EQ(Names(dir / "sub"), (std::vector<std::string>{"f"}));

  testing_support::LogCapture log;
  // A directory with something in it cannot be replaced by a file, so the last step of the write
  // fails. The names checked below show that the temporary is removed then too.
  std::filesystem::create_directories(dir / "dir-in-the-way" / "x");
  EXPECT_FALSE(platform::WriteFileAtomic(dir / "dir-in-the-way", Bytes("y")));
  EXPECT_TRUE(log.Contains("Cannot replace"));
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"dir-in-the-way", "sub"}));
}

// The temporary is a file that did not exist: whatever is beside the target under any name (a
// user's file called like a temporary, a link) is never written through, moved or removed.
TEST(FileIo, AtomicWriteNeverTakesAnExistingFileForItsTemporary) {
  testing_support::TempDir dir;
  const auto file = dir / "f";
  ASSERT_TRUE(platform::WriteFileFlushed(dir / "f.tmp", Bytes("input"), false));
  ASSERT_TRUE(platform::WriteFileFlushed(dir / "victim", Bytes("victim"), false));
  // Writing through this link would change "victim", which is why both the link and its target are
  // checked.
  std::filesystem::create_symlink(dir / "victim", dir / "f.part");
  // The second round replaces the file made by the first with other access, so the 0600 checked
  // after the loop is not left over from the first write.
  for (const auto access : {platform::FileAccess::Shared, platform::FileAccess::OwnerOnly}) {
    ASSERT_TRUE(platform::WriteFileAtomic(file, Bytes("new"), access));
    EXPECT_EQ(platform::ReadFile(file), Bytes("new"));
    EXPECT_EQ(platform::ReadFile(dir / "f.tmp"), Bytes("input"));
    EXPECT_EQ(platform::ReadFile(dir / "victim"), Bytes("victim"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "f.part"));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"f", "f.part", "f.tmp", "victim"}));
  }
  EXPECT_EQ(ModeOf(file), 0600u);

  // The same new name for a writer that fills the file itself: a fresh empty file each time.
  const auto first = platform::CreateTemporaryBeside(file);
  const auto second = platform::CreateTemporaryBeside(file, platform::FileAccess::OwnerOnly);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->parent_path(), dir.Path());
  EXPECT_EQ(platform::ReadFile(*first), Bytes(""));
  EXPECT_EQ(ModeOf(*second), 0600u);
  // The four names from the loop and the two new temporaries.
  EXPECT_EQ(Names(dir.Path()).size(), 6u);
  EXPECT_EQ(platform::ReadFile(dir / "f.tmp"), Bytes("input"));
  EXPECT_FALSE(platform::CreateTemporaryBeside(dir / "missing" / "f"));
}

// A whole-file read takes one buffer of the file's size, not a grown one: reading a large file
// must not cost twice its size.
TEST(FileIo, WholeFileReadsTakeABufferOfTheFilesSize) {
  testing_support::TempDir dir;
  // Covers the empty file, both sides of 64 KiB, and sizes that are not a multiple of it.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{3 * 65536 + 5},
                            size_t{1} << 20, (size_t{5} << 20) + 3}) {
    SCOPED_TRACE(size);
    std::vector<std::byte> content(size);
    // i * 7 alone repeats every 256 bytes. The second term shifts the pattern by one every 251
    // bytes, so 64 KiB pieces that were swapped or read twice would not compare equal.
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<std::byte>(i * 7 + i / 251);
    const auto file = dir / ("f" + std::to_string(size));
    ASSERT_TRUE(platform::WriteFileFlushed(file, content, false));
    const auto whole = platform::ReadFile(file);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, content);
    // A vector grown by appending usually ends with spare capacity, so equality here shows that
    // the size was known before reading.
    EXPECT_EQ(whole->capacity(), size);
    std::string problem;
    const auto input = platform::ReadInputFile(file, problem);
    ASSERT_TRUE(input) << problem;
    EXPECT_EQ(*input, content);
    EXPECT_EQ(input->capacity(), size);
  }
}


TEST(FileIo, OwnerOnlyWriteGivesModeSixHundredEvenOverAStaleTemporary) {
  testing_support::TempDir dir;
  const auto file = dir / "secret";
  ASSERT_TRUE(platform::WriteFileAtomic(file, Bytes("old")));
  // A temporary left by a crash, readable by all: O_CREAT alone would keep its mode.
  ASSERT_TRUE(platform::WriteFileFlushed(platform::TemporaryPathFor(file), Bytes("torn"), false));
  // chmod ignores the umask, which could have removed bits from the mode given at creation.
  ASSERT_EQ(::chmod(platform::TemporaryPathFor(file).c_str(), 0666), 0);
  ASSERT_TRUE(platform::WriteFileAtomic(file, Bytes("new"), platform::FileAccess::OwnerOnly));
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(platform::ReadFile(file), Bytes("new"));
}

}  // namespace
