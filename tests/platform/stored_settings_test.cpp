/*
 * Writes integers and strings to a settings file in a temporary folder, then opens the same path
 * with a new StoredSettings to see what reached the disk. Setters change only the object in
 * memory, Save writes the file, and the constructor loads it. Other tests cut the file short,
 * leave a stray temporary file or block the path, and check both the result of Save and what is
 * left in the folder.
 */
#include "platform/stored_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/file_io.h"
#include "tests/common/log_capture.h"
#include "tests/common/temp_dir.h"

namespace {

using platform::StoredSettings;
using testing_support::TempDir;

void WriteText(const std::filesystem::path& path, std::string_view text) {
  // Binary mode keeps the bytes as given. The stream is a temporary, so the file is closed by the
  // end of the statement.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(StoredSettings, ValuesSurviveARestart) {
  TempDir dir;
  {
    StoredSettings settings(dir / "settings.dat");
    settings.SetInt("ep_count", 7);
    settings.SetInt("negative", -42);
    settings.SetString("uuid", "d0c4-\xE3\x81\x82");
    settings.SetString("empty", "");
    ASSERT_TRUE(settings.Save());
    // Set after Save and never saved again, so it must be gone after reopening: the destructor
    // does not write.
    settings.SetInt("unsaved", 1);
  }
  StoredSettings settings(dir / "settings.dat");
  EXPECT_EQ(settings.GetInt("ep_count"), 7);
  EXPECT_EQ(settings.GetInt("negative"), -42);
  EXPECT_EQ(settings.GetString("uuid"), "d0c4-\xE3\x81\x82");
  EXPECT_TRUE(settings.HasKey("empty"));
  EXPECT_FALSE(settings.HasKey("unsaved"));
  EXPECT_EQ(settings.GetInt("missing", 5), 5);
  EXPECT_EQ(settings.GetString("ep_count", "x"), "x") << "a value of the other kind reads as missing";
}

TEST(StoredSettings, TornTemporaryFileIsIgnored) {
  TempDir dir;
  {
    StoredSettings settings(dir / "settings.dat");
    settings.SetInt("lreid", 3);
    ASSERT_TRUE(settings.Save());
  }
  // A crash in the middle of the next save leaves half a temporary file behind.
  WriteText(platform::TemporaryPathFor(dir / "settings.dat"), "NSET\x01\x00");
  StoredSettings settings(dir / "settings.dat");
  EXPECT_EQ(settings.GetInt("lreid"), 3);
  // Saving again has to get past the leftover temporary file, and a third object then reads 4 from
  // the disk.
  settings.SetInt("lreid", 4);
  ASSERT_TRUE(settings.Save());
  EXPECT_EQ(StoredSettings(dir / "settings.dat").GetInt("lreid"), 4);
}

TEST(StoredSettings, DamagedFileIsSetAsideNotLost) {
  TempDir dir;
  {
    StoredSettings settings(dir / "settings.dat");
    settings.SetString("guid", "abc");
    ASSERT_TRUE(settings.Save());
  }
  auto bytes = platform::ReadFile(dir / "settings.dat");
  ASSERT_TRUE(bytes);
  // Three bytes are cut and the shorter content is put under the real name, so the loader finds a
  // file that ends too early.
  bytes->resize(bytes->size() - 3);  // truncated
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "settings.dat", *bytes));

  // Has to exist before the settings object, because the warning is logged while the file is
  // loaded.
  testing_support::LogCapture log;
  StoredSettings settings(dir / "settings.dat");
  EXPECT_FALSE(settings.HasKey("guid"));
  EXPECT_EQ(log.Count(platform::Log::Level::Warning), 1u);
  EXPECT_TRUE(std::filesystem::exists(dir / "settings.dat.bad"));
}

TEST(StoredSettings, FailedSaveKeepsTheOldFile) {
  TempDir dir;
  // A folder where the file should be: the rename cannot replace it.
  std::filesystem::create_directories(dir / "settings.dat");
  testing_support::LogCapture log;
  StoredSettings settings(dir / "settings.dat");
  settings.SetInt("a", 1);
  EXPECT_FALSE(settings.Save());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "settings.dat"));
  // No temporary is left beside it, whatever its name.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().filename(), "settings.dat");

  // Parent path is a file: nothing can be created.
  WriteText(dir / "plain", "x");
  StoredSettings blocked(dir / "plain" / "settings.dat");
  blocked.SetInt("a", 1);
  EXPECT_FALSE(blocked.Save());
}

TEST(StoredSettings, DeleteKeyAndDeleteAll) {
  TempDir dir;
  StoredSettings settings(dir / "s.dat");
  settings.SetInt("a", 1);
  settings.SetInt("b", 2);
  settings.DeleteKey("a");
  // Deleting a key that was never set leaves the other entries alone.
  settings.DeleteKey("never");
  EXPECT_FALSE(settings.HasKey("a"));
  EXPECT_TRUE(settings.HasKey("b"));
  settings.DeleteAll();
  EXPECT_FALSE(settings.HasKey("b"));
}

}  // namespace
